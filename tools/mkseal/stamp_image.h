// A generated seal picture: a round red stamp (double ring and a star) on a
// transparent background.

#ifndef KXOES_TOOLS_MKSEAL_STAMP_IMAGE_H_
#define KXOES_TOOLS_MKSEAL_STAMP_IMAGE_H_

#include <cstdint>
#include <string>

namespace mkseal {

// PNG bytes of a size x size stamp; empty on failure.
std::string DrawStampPng(uint32_t size);

}  // namespace mkseal

#endif  // KXOES_TOOLS_MKSEAL_STAMP_IMAGE_H_
