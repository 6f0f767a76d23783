// PNG seal images: reading their size, and encoding generated pictures.

#ifndef KXOES_SOFTSEAL_PNG_IMAGE_H_
#define KXOES_SOFTSEAL_PNG_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace softseal {

// Width and height from the PNG header; false when png is not a PNG image.
bool PngSize(const std::string& png, int32_t* width, int32_t* height);

// PNG file bytes of an 8-bit RGBA picture (rows top to bottom, 4 bytes per
// pixel); empty on failure.
std::string EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_PNG_IMAGE_H_
