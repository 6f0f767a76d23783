// Deciding which interface generation a loaded seal library implements.

#ifndef KXOES_PLUGINS_DETECTION_H_
#define KXOES_PLUGINS_DETECTION_H_

#include <string>

#include "adapters/adapter_factory.h"
#include "adapters/oes_plugin.h"
#include "support/library.h"

// Decides from the exports (and, for the older generations, the version
// text of "OES_GetProviderInfo") in the order V4, GJB, version text,
// "OES_GetSeal".  log may be null.
OesGeneration DetectGeneration(CLibrary* library, const std::string& path, OESLogFunc log);

#endif  // KXOES_PLUGINS_DETECTION_H_
