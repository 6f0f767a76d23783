#include "adapters/default_plugin.h"

// The base bodies are exactly the default answers: not supported, 0 with an
// untouched output for the seal-data calls, -1 for the image calls and an
// empty error message.
CRF_DefaultPlugin::CRF_DefaultPlugin() {
  m_nOESVersion = 0;
  SetName("Default");
}
