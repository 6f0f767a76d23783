// The reply of a data method: status values, output values and the order
// in which they are appended.

#ifndef KXOES_RPC_HANDLERS_REPLY_H_
#define KXOES_RPC_HANDLERS_REPLY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "irpc/value.h"

namespace oes_rpc {

// Result of one request as the client sees it in "StatusCode"/"StatusMsg".
struct Status {
  int32_t code = 0;
  std::string message;
};

// 0, 1 and 512 are the adapter results that count as success.
bool IsSuccessCode(int32_t code);

// -1 with "No Find OESName: <name>": the answer when no adapter was found.
Status MissingProviderStatus(const std::string& name);

// One output value of a reply: its key, its kind and the variable the
// adapter operation writes into.  The variable must outlive the reply.
class OutputValue {
 public:
  // Text, sent with its exact length.
  static OutputValue Text(const char* key, const std::string* value);
  static OutputValue Bytes(const char* key, const std::string* value);
  static OutputValue Int(const char* key, const int32_t* value);

  void AppendTo(IRPCParams* reply) const;

 private:
  enum class Kind { kText, kBytes, kInt };
  OutputValue(const char* key, Kind kind, const std::string* text, const int32_t* number)
      : key_(key), kind_(kind), text_(text), number_(number) {}

  const char* key_;
  Kind kind_;
  const std::string* text_;
  const int32_t* number_;
};
using Outputs = std::vector<OutputValue>;

// Appends the values of list `more` to `outputs`.
void Append(Outputs* outputs, const Outputs& more);

enum class ReplyOrder {
  // "StatusCode", "StatusMsg", then every output, whatever the result.
  kStatusFirst,
  // The outputs only on a success code, then the two status values.
  kOutputsFirst,
};

// The one writer of data-method replies.  A list, when given, follows the
// status values and takes the place of outputs.
void WriteReply(const Status& status, ReplyOrder order, const Outputs& outputs,
                std::unique_ptr<ListParams> list, IRPCParams* reply);

}  // namespace oes_rpc

#endif  // KXOES_RPC_HANDLERS_REPLY_H_
