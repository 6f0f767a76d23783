// Digests in steps: clients hold keys of the adapter's table, the library
// sees only the context word it wrote, and keys that name no live digest
// are refused without calling the library.

#include <string>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::kFirstLibraryDigestHandle;

// Each test here gets a key from Init, passes it to DigestUpdate and DigestFinal in the same
// session, and reads from fixture_ what reached the library. The expected digest is built from one
// string, the method, a colon and the data of the updates that took effect, in order, so a lost or
// misdirected update changes it.
class V3DigestTest : public V3Test {
 protected:
  // A failed init is reported without stopping the test, since the fatal ASSERT macros need a void
  // function. The caller then goes on with the handle as it stands, 0 if nothing was written.
  int32_t Init(const std::string& method) {
    int32_t handle = 0;
    EXPECT_EQ(plugin_->DigestInit(kSession, &handle, method), 0);
    return handle;
  }
};

TEST_F(V3DigestTest, StepsReachTheLibraryWithItsOwnContext) {
  const int32_t handle = Init("SM3");
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Init"), Record({Q("SM3")}));
  EXPECT_NE(handle, kFirstLibraryDigestHandle);  // a key, not the library's value
  // The explicit length 2 keeps the zero byte, which would end a plain literal.
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, std::string("a\0", 2)), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Update"),
            Record({I(kFirstLibraryDigestHandle), Q(std::string("a\0", 2))}));
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, "b"), 0);
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Final"), Record({I(kFirstLibraryDigestHandle)}));
  // Updates of 2 bytes and 1 byte join to "a\0b"; with the prefix "SM3:" that makes 7 bytes.
  EXPECT_EQ(digest, Derived("FINAL", {std::string("SM3:a\0b", 7)}, true));
  // One DigestFinal logs two begin and end pairs because it calls the library twice. The two
  // updates add no info line.
  EXPECT_EQ(Lines(kLogInfo),
            (std::vector<std::string>{
                "OESAPIDegistInit begin", "OESAPIDegistInit end", "OESAPIDegist_Final first begin",
                "OESAPIDegist_Final first end", "OESAPIDegist_Final second begin",
                "OESAPIDegist_Final second end"}));
}

TEST_F(V3DigestTest, InterleavedDigestsKeepTheirOwnContexts) {
  const int32_t first = Init("A");
  const int32_t second = Init("B");
  EXPECT_NE(first, second);
  // Updates and finals run in the opposite order to the inits, so a plugin that kept just the
  // latest context would mix up "A:1" and "B:2".
  ASSERT_EQ(plugin_->DigestUpdate(kSession, second, "2"), 0);
  ASSERT_EQ(plugin_->DigestUpdate(kSession, first, "1"), 0);
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, second, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"B:2"}, true));
  ASSERT_EQ(plugin_->DigestFinal(kSession, first, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"A:1"}, true));
}

TEST_F(V3DigestTest, SecondDoneCodeStillIssuesAHandleAndCountsAsAnUpdate) {
  fixture_.Script("OES_Digest_Init", 1, kDone);
  const int32_t handle = Init("SM3");
  EXPECT_NE(handle, 0);
  // The scripted call answers kDone and "x" never enters the digest, yet the plugin reports 0. The
  // result below is therefore "SM3:y", not "SM3:xy".
  fixture_.Script("OES_Digest_Update", 1, kDone);
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), 0);
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "y"), 0);
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"SM3:y"}, true));
  EXPECT_EQ(MessageFetches(), 0);
}

TEST_F(V3DigestTest, UnknownHandlesAreRefusedWithoutCallingTheLibrary) {
  Init("SM3");
  std::string digest = "untouched";
  // A live digest exists, so refusal depends on the key itself. The last value is the library's
  // own context word, which must not work as a key.
  for (int32_t handle : {0, -1, 12345, kFirstLibraryDigestHandle}) {
    EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
    EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  }
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Update"), 0);
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 0);
  EXPECT_EQ(MessageFetches(), 0);
  // Four handles with two refused calls each give 8 error lines.
  EXPECT_EQ(Lines(kLogError).size(), 8u);
}

TEST_F(V3DigestTest, AFinishedDigestIsGone) {
  const int32_t handle = Init("SM3");
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
  // The successful final made both library calls; the refused final added none.
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 2);
}

TEST_F(V3DigestTest, FailedFirstFinalCallKeepsTheDigestOpen) {
  const int32_t handle = Init("SM3");
  // The first of the two library calls fails, so the key stays valid and the caller may repeat
  // DigestFinal from its start. For this step kDone is a failure, unlike in init and update.
  fixture_.Script("OES_Digest_Final", 1, kDone);
  std::string digest = "untouched";
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kDone);
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"SM3:"}, true));
}

TEST_F(V3DigestTest, FailedSecondFinalCallEndsTheDigest) {
  const int32_t handle = Init("SM3");
  // Once the second call has failed the key is gone, so a repeated final is refused instead of
  // reaching the library again.
  fixture_.Script("OES_Digest_Final", 2, 32);
  std::string digest = "untouched";
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 32);
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
}

TEST_F(V3DigestTest, FailedInitGivesNoHandle) {
  fixture_.Script("OES_Digest_Init", 1, 33);
  int32_t handle = 0;
  EXPECT_EQ(plugin_->DigestInit(kSession, &handle, "SM3"), 33);
  EXPECT_EQ(handle, 0);
  const int32_t next = Init("SM3");
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, next, &digest), 0);
  // Only the successful init left a digest behind.
  for (int32_t other = next - 3; other <= next + 3; ++other) {
    // The range covers seven keys, next itself included because the final above ended it. A digest
    // left by the failed init under a neighbouring key would answer something else.
    EXPECT_EQ(plugin_->DigestFinal(kSession, other, &digest), kOesUnknownHandle);
  }
}

}  // namespace
