/*
 * Fetches four provider texts through CallFrame::Twice with null destinations, then reads them
 * from the buffers itself.
 */
#include "adapters/common/provider_info.h"

int32_t ReadProviderInfo(const CallFrame& frame, const TwoCall& spec,
                         PFN_OES_GetProviderInfo get_info, ProviderInfo* info) {
  OutputBuffers out({nullptr, nullptr, nullptr, nullptr});
  const int32_t result = frame.Twice(spec, 0, &out, [&] {
    if (get_info == nullptr) return kOesNotSupported;
    return CallWithOutputPairs<4>(get_info, &out);
  });
  if (!out.allocated()) return result;

  info->name = out.Text(0);
  // For "abcd" followed by two zero bytes and reported as 6, the text size 4 differs.
  info->name_length_differs = static_cast<int32_t>(info->name.size()) != *out.len(0);
  info->company = out.Bytes(1);
  info->version = out.Bytes(2);
  info->extend = out.Bytes(3);
  return result;
}
