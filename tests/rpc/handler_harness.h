// Test harness of the RPC handlers: a real registry with scanning off and
// a FakePlugin registered as "Fake", request builders, a readable form of
// replies, and capture of standard output and of the server log.

#ifndef KXOES_TESTS_RPC_HANDLER_HARNESS_H_
#define KXOES_TESTS_RPC_HANDLER_HARNESS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "irpc/value.h"
#include "plugins/sign_wrapper.h"
#include "rpc/service.h"
#include "tests/rpc/fake_plugin.h"

namespace rpc_test {

using Handler = void (*)(OesService&, const IRPCParams&, IRPCParams*);

// Request values.
inline IRPCValue Txt(const std::string& text) { return IRPCValue::Text(text); }
inline IRPCValue Bin(const std::string& bytes) { return IRPCValue::Bytes(bytes); }
inline IRPCValue Num(int32_t value) { return IRPCValue::Int(value); }
inline IRPCValue Flag(bool value) { return IRPCValue::Bool(value); }

// A request of keyed values, in order.
IRPCParams Request(std::initializer_list<std::pair<std::string, IRPCValue>> members);

// Reply values in readable form: "Key=kind:'value'", unkeyed values with
// an empty key, non-printable bytes as \xNN.
std::vector<std::string> Describe(const IRPCParams& reply);
std::string TextEntry(const std::string& key, const std::string& text);
std::string BytesEntry(const std::string& key, const std::string& bytes);
std::string IntEntry(const std::string& key, int32_t value);
// "StatusCode" and "StatusMsg".
std::vector<std::string> StatusEntries(int32_t code, const std::string& message);
// An unkeyed list of text items.
std::string ListEntry(const std::vector<std::string>& items);
// The concatenation of parts.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// Log lines written since the previous call, as "LEVEL message".  The log
// is initialised once per process, into a temporary folder.
std::vector<std::string> TakeLogLines();
// Everything the log file holds.
std::string WholeLog();

struct Outcome {
  std::vector<std::string> reply;
  std::string out;                // standard output
  std::vector<std::string> log;   // "LEVEL message"
  std::vector<FakeCall> calls;    // of the fake, for this request only
};

class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest();

  // Runs handler on request against service (default: the fixture's).
  Outcome Run(Handler handler, const IRPCParams& request, OesService* service = nullptr);

  std::unique_ptr<SignWrapper> registry_;
  FakePlugin* fake_ = nullptr;  // owned by the registry
  OesService service_;
  OesService no_registry_;  // finds no adapter at all
};

}  // namespace rpc_test

#endif  // KXOES_TESTS_RPC_HANDLER_HARNESS_H_
