// Reading a library's provider information: name, company, version text
// and extension text, through the two-call protocol of every generation.
// The adapters' Load and the generation probe of plugins/detection.cpp
// both read it here.

#ifndef KXOES_ADAPTERS_COMMON_PROVIDER_INFO_H_
#define KXOES_ADAPTERS_COMMON_PROVIDER_INFO_H_

#include <cstdint>
#include <string>

#include "adapters/common/call_frame.h"
#include "oes/oes_call.h"

struct ProviderInfo {
  std::string name;  // up to its first zero byte
  std::string company;
  std::string version;
  std::string extend;
  // The reported name length counts more than the bytes before the first
  // zero byte.
  bool name_length_differs = false;
};

// Calls get_info (which may be null: the calls then answer
// kOesNotSupported) under spec's lines and error names.  Answers the
// protocol's code: 0, a library code, or kOesBadOutputLength.  info is
// filled whenever the second call was made, whatever it answered (outputs
// never read past their buffers); otherwise it is left as it was.
int32_t ReadProviderInfo(const CallFrame& frame, const TwoCall& spec,
                         PFN_OES_GetProviderInfo get_info, ProviderInfo* info);

#endif  // KXOES_ADAPTERS_COMMON_PROVIDER_INFO_H_
