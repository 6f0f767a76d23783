// Typed reading of request values.
//
// Each value is read as exactly the kind asked for: a value of another kind
// counts as absent, so a client that sends text where bytes are expected
// gets the same answer as one that sends nothing.

#ifndef KXOES_RPC_HANDLERS_REQUEST_H_
#define KXOES_RPC_HANDLERS_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "irpc/value.h"

namespace oes_rpc {

class RequestReader {
 public:
  explicit RequestReader(const IRPCParams& request) : request_(request) {}

  // Text up to its first zero byte; nothing when key holds no text.
  std::optional<std::string> FindText(const std::string& key) const;
  // As FindText, empty when absent.
  std::string Text(const std::string& key) const { return FindText(key).value_or(""); }
  // The value at position index, keyed or not, as text; empty otherwise.
  std::string TextAt(size_t index) const;
  // Exact bytes, zero bytes kept; empty when key holds no bytes.  Lives as
  // long as the request.
  const std::string& Bytes(const std::string& key) const;
  // An integer's value; 0 when key holds no integer.
  int32_t Int(const std::string& key) const;
  // A boolean's value or an integer tested for non-zero; false otherwise.
  bool Bool(const std::string& key) const;

 private:
  static std::string TextOf(const IRPCValue* value);

  const IRPCParams& request_;
};

// Decimal text to a 32-bit number the way atol reads it: leading white
// space, an optional sign, digits up to the first other character.  No
// digits gives 0; values beyond the 32-bit range stop at its limits.
int32_t ParseDecimal(const std::string& text);

// The number under key ("Session", "DigestHandle"); 0 when the request holds
// no text there.  A converted number is logged at ERROR as
// "<log_label>: <number>" unless log_label is null.
int32_t ReadDecimal(const RequestReader& in, const std::string& key, const char* log_label);

}  // namespace oes_rpc

#endif  // KXOES_RPC_HANDLERS_REQUEST_H_
