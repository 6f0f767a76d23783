/*
 * Turns a reply into what a command can act on: a status with a readable text, or the bytes of its
 * output values. RequireSuccess takes the status from ReadStatus and, on a failure, throws the
 * text DescribeFailure builds. ReplyBytes and ReplyList give empty results for what is absent, so
 * a caller that needs a value must check for it.
 */
#include "tools/kxoes/reply_values.h"

#include "tools/kxoes/cli_error.h"

namespace kxoes {

bool IsSuccessCode(int32_t code) { return code == 0 || code == 1 || code == 512; }

ReplyStatus ReadStatus(const IRPCParams& reply) {
  ReplyStatus status;
  const IRPCValue* code = reply.GetMap("StatusCode");
  // A "StatusCode" of another kind counts as absent, which ok() takes as success.
  if (code != nullptr && code->IsInt()) {
    status.present = true;
    status.code = code->GetInt();
  }
  status.message = ReplyBytes(reply, "StatusMsg");
  return status;
}

std::string DescribeStatus(const ReplyStatus& status) {
  std::string text = status.message;
  // The provider's own message wins, even for kNotSupported; code 5 without one gives "no message
  // (status 5)".
  if (text.empty()) {
    text = status.code == kNotSupported ? "the provider does not offer this operation"
                                        : "no message";
  }
  return text + " (status " + std::to_string(status.code) + ")";
}

std::string DescribeFailure(const std::string& what, const ReplyStatus& status) {
  return what + " failed: " + DescribeStatus(status);
}

void RequireSuccess(const IRPCParams& reply, const std::string& what) {
  const ReplyStatus status = ReadStatus(reply);
  if (!status.ok()) throw CliError(kExitFailed, DescribeFailure(what, status));
}

std::string ReplyBytes(const IRPCParams& reply, const std::string& key) {
  const IRPCValue* value = reply.GetMap(key);
  if (value == nullptr || !(value->IsString() || value->IsStream())) return "";
  return value->bytes();
}

std::vector<std::string> ReplyList(const IRPCParams& reply) {
  std::vector<std::string> items;
  for (const IRPCParams::Entry& entry : reply.entries()) {
    if (!entry.value.IsList()) continue;
    for (const IRPCValue& item : entry.value.items()) items.push_back(item.bytes());
    // Later lists are ignored.
    break;
  }
  return items;
}

}  // namespace kxoes
