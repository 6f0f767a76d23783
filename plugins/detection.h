// Deciding which interface generation a loaded seal library implements.

#ifndef KXOES_PLUGINS_DETECTION_H_
#define KXOES_PLUGINS_DETECTION_H_

#include <cstdint>
#include <memory>

#include "adapters/oes_plugin.h"

enum class OesGeneration : int32_t { kV2 = 2, kV3 = 3, kV4 = 4, kGJB = 5 };

// Decides from the exports (and, for the older generations, the version
// text of "OES_GetProviderInfo") in the order V4, GJB, version text,
// "OES_GetSeal".  log may be null.
OesGeneration DetectGeneration(CLibrary* library, const std::string& path, OESLogFunc log);

// The adapter for a generation, or null while none exists for it.
std::unique_ptr<CRF_OESPlugin> CreateAdapter(OesGeneration generation);

#endif  // KXOES_PLUGINS_DETECTION_H_
