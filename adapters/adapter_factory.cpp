/*
 * Turns a generation value into a newly constructed adapter that the caller owns, through one
 * switch without a default label; callers must be ready for a null result.
 */
#include "adapters/adapter_factory.h"

#include "adapters/gjb/oesgjb_plugin.h"
#include "adapters/v2/oesv2_plugin.h"
#include "adapters/v3/oesapi_plugin.h"
#include "adapters/v4/oesv4_plugin.h"

std::unique_ptr<CRF_OESPlugin> CreateAdapter(OesGeneration generation) {
  switch (generation) {
    case OesGeneration::kV2:
      return std::make_unique<CRF_OESV2Plugin>();
    case OesGeneration::kV3:
      return std::make_unique<CRF_OESAPIPlugin>();
    case OesGeneration::kV4:
      return std::make_unique<CRF_OESV4Plugin>();
    case OesGeneration::kGJB:
      return std::make_unique<CRF_OESGJBPlugin>();
  }
  return nullptr;  // a value outside the enumeration
}
