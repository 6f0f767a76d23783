#include "adapters/adapter_factory.h"

#include "adapters/gjb/oesgjb_plugin.h"
#include "adapters/v4/oesv4_plugin.h"

std::unique_ptr<CRF_OESPlugin> CreateAdapter(OesGeneration generation) {
  switch (generation) {
    case OesGeneration::kV4:
      return std::make_unique<CRF_OESV4Plugin>();
    case OesGeneration::kGJB:
      return std::make_unique<CRF_OESGJBPlugin>();
    case OesGeneration::kV2:
    case OesGeneration::kV3:
      break;
  }
  return nullptr;
}
