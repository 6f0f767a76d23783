// libFuzzer entry: any request body is decoded, and whatever was decoded
// is encoded again as a reply.  Neither may crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string>

#include "irpc/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string method;
  IRPCParams params;
  IRPCDecodeError error;
  if (DecodeMethodCall(reinterpret_cast<const char*>(data), size, &method, &params, &error)) {
    EncodeMethodResponse(params);
  } else {
    EncodeFault(error.code, error.message);
  }
  return 0;
}
