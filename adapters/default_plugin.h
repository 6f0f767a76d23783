// CRF_DefaultPlugin answers every request for a provider that is not
// registered: no library, fixed not-supported answers.

#ifndef KXOES_ADAPTERS_DEFAULT_PLUGIN_H_
#define KXOES_ADAPTERS_DEFAULT_PLUGIN_H_

#include "adapters/oes_plugin.h"

class CRF_DefaultPlugin : public CRF_OESPlugin {
 public:
  CRF_DefaultPlugin();
  bool HasGetSeal() override { return false; }
};

#endif  // KXOES_ADAPTERS_DEFAULT_PLUGIN_H_
