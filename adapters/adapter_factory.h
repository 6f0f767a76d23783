// The one place that knows every adapter class.  The registry asks it for
// "an adapter for generation N" and never names a concrete adapter; adding
// a generation adds a case here and the adapter's own folder.

#ifndef KXOES_ADAPTERS_ADAPTER_FACTORY_H_
#define KXOES_ADAPTERS_ADAPTER_FACTORY_H_

#include <cstdint>
#include <memory>

#include "adapters/oes_plugin.h"

// Seal-library generations; the values are the adapters' OES versions.
enum class OesGeneration : int32_t { kV2 = 2, kV3 = 3, kV4 = 4, kGJB = 5 };

// A new, unloaded adapter for the generation, or null when none exists.
std::unique_ptr<CRF_OESPlugin> CreateAdapter(OesGeneration generation);

#endif  // KXOES_ADAPTERS_ADAPTER_FACTORY_H_
