// Reading what a method answered: its status and its output values.

#ifndef KXOES_TOOLS_KXOES_REPLY_VALUES_H_
#define KXOES_TOOLS_KXOES_REPLY_VALUES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "irpc/value.h"

namespace kxoes {

// What the server's stand-in provider, and a provider lacking an operation,
// answer for an operation nobody offers.
constexpr int32_t kNotSupported = 0x0EEEEEEE;

// The codes the server counts as success.
bool IsSuccessCode(int32_t code);

struct ReplyStatus {
  bool present = false;  // the reply holds an integer "StatusCode"
  int32_t code = 0;
  std::string message;   // "StatusMsg"
  // Replies without a status (plug-in lists, HasFunc, ...) count as success.
  bool ok() const { return !present || IsSuccessCode(code); }
};

ReplyStatus ReadStatus(const IRPCParams& reply);

// "<message> (status N)", with a hint for codes that have one and no message.
std::string DescribeStatus(const ReplyStatus& status);
// "<what> failed: " and DescribeStatus.
std::string DescribeFailure(const std::string& what, const ReplyStatus& status);

// Throws CliError (kExitFailed) with DescribeFailure when the status is a
// failure.
void RequireSuccess(const IRPCParams& reply, const std::string& what);

// The bytes of the keyed text or byte value; empty when absent.
std::string ReplyBytes(const IRPCParams& reply, const std::string& key);

// The items of the reply's first list, as their bytes.
std::vector<std::string> ReplyList(const IRPCParams& reply);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_REPLY_VALUES_H_
