// Output lengths a library should never report: the adapter reads nothing
// past its buffers and fails the operation with kBadOutputLength.

#include <string>

#include "tests/adapters/v4/v4_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;

// These tests script a false output length into one library call, run the adapter operation that
// makes it, and check the return code, the caller's output and the log. ScriptLength takes the
// export name, which of its calls to affect, the output index and the length to report.
constexpr int32_t kBad = CRF_OESV4Plugin::kBadOutputLength;

TEST_F(V4Test, NegativeFirstLengthStopsBeforeTheSecondCall) {
  fixture_.ScriptLength("OESV4_Sign", 1, 0, -5);
  std::string signature = "untouched";
  EXPECT_EQ(plugin_->Sign(kSession, SignRequest(), &signature), kBad);
  EXPECT_EQ(signature, "untouched");
  EXPECT_EQ(fixture_.CallCount("OESV4_Sign"), 1);
  // The refusal is the adapter's own, so the library is not asked for an error text.
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 0);
  EXPECT_TRUE(Logged(kLogError, "OESV4_Sign reported an output length out of range: -5"));
}

TEST_F(V4Test, SecondLengthBeyondTheBufferIsRefused) {
  // Call 2 claims 1 << 20, that is 1048576 bytes, far beyond the buffer passed to it.
  fixture_.ScriptLength("OESV4_Sign", 2, 0, 1 << 20);
  std::string signature = "untouched";
  EXPECT_EQ(plugin_->Sign(kSession, SignRequest(), &signature), kBad);
  EXPECT_EQ(signature, "untouched");

  // One bad output of many leaves the whole record alone.
  fixture_.ScriptLength("OESV4_GetSealInfoById", 2, 5, 1 << 20);
  SealInfo info;
  EXPECT_EQ(plugin_->GetSealInfoById(kSession, "S1", &info), kBad);
  EXPECT_EQ(info.Version, "");
  EXPECT_EQ(info.SealID, "");
}

TEST_F(V4Test, ShorterSecondLengthIsHonoured) {
  // Output 0 shrinks to 3 bytes on call 2, so Version keeps its first 3 characters while VenderID
  // stays whole.
  fixture_.ScriptLength("OESV4_GetSealInfoById", 2, 0, 3);
  SealInfo info;
  ASSERT_EQ(plugin_->GetSealInfoById(kSession, "S1", &info), 0);
  EXPECT_EQ(info.Version, Field("Version", "S1").substr(0, 3));
  EXPECT_EQ(info.VenderID, Field("VenderID", "S1"));
}

TEST_F(V4Test, ErrorMessageLengthsAreClampedToTheBuffer) {
  fixture_.ScriptLength("OESV4_GetErrMessage", 2, 0, 1 << 20);
  const std::string expected = Derived("ERR", {"3", std::to_string(kSession)}, false);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), expected);
  // A negative length counts as no text, which gives the fixed fallback message.
  fixture_.ScriptLength("OESV4_GetErrMessage", 1, 0, -4);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "OESV4_GetErrMessage Return Message Is Empty.");
}

}  // namespace
