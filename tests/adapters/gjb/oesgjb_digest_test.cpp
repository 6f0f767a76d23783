// Digests in steps: clients hold keys of the adapter's table, the library
// sees only the handle it wrote into the context, keys that name no live
// digest are refused without calling the library, and only a successful
// final ends a digest.

#include <string>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::kFirstLibraryDigestHandle;

class GjbDigestTest : public GjbTest {
 protected:
  int32_t Init(const std::string& method) {
    int32_t handle = 0;
    EXPECT_EQ(plugin_->DigestInit(kSession, &handle, method), 0);
    return handle;
  }
};

TEST_F(GjbDigestTest, StepsReachTheLibraryWithItsOwnHandle) {
  const int32_t handle = Init("SM3");
  // A new context's word is 0 when the library gets it.
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Init"), Record({I(0), Q("SM3")}));
  EXPECT_NE(handle, kFirstLibraryDigestHandle);  // a key, not the library's value
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, std::string("a\0", 2)), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Update"),
            Record({I(kFirstLibraryDigestHandle), Q(std::string("a\0", 2))}));
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, "b"), 0);
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Final"), Record({I(kFirstLibraryDigestHandle)}));
  EXPECT_EQ(digest, Derived("FINAL", {std::string("SM3:a\0b", 7)}, true));
}

TEST_F(GjbDigestTest, InterleavedDigestsKeepTheirOwnContexts) {
  const int32_t first = Init("A");
  const int32_t second = Init("B");
  EXPECT_NE(first, second);
  ASSERT_EQ(plugin_->DigestUpdate(kSession, second, "2"), 0);
  ASSERT_EQ(plugin_->DigestUpdate(kSession, first, "1"), 0);
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, second, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"B:2"}, true));
  ASSERT_EQ(plugin_->DigestFinal(kSession, first, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"A:1"}, true));
}

TEST_F(GjbDigestTest, UnknownHandlesAreRefusedWithoutCallingTheLibrary) {
  Init("SM3");
  LogCapture::Clear();
  std::string digest = "untouched";
  for (int32_t handle : {0, -1, 12345, kFirstLibraryDigestHandle}) {
    EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
    EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  }
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Update"), 0);
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 0);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
  // One error line per refusal.
  EXPECT_EQ(Lines(kLogError).size(), 8u);
  EXPECT_TRUE(Logged(kLogError, "OES_Digest_Final: no digest in progress with handle 12345"));
}

TEST_F(GjbDigestTest, AFinishedDigestIsGone) {
  const int32_t handle = Init("SM3");
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 2);
}

// Whichever call fails, or when the library reports a length it did not
// keep to, the digest stays open for another try.
TEST_F(GjbDigestTest, FailedFinalKeepsTheDigest) {
  for (int which_call : {1, 2}) {
    const int32_t handle = Init("SM3");
    fixture_.Script("OES_Digest_Final", which_call, 31);
    std::string digest = "untouched";
    EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 31);
    EXPECT_EQ(digest, "untouched");
    ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), 0);
    EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
    EXPECT_EQ(digest, Derived("FINAL", {"SM3:x"}, true));
  }
  // The fixture itself ended the digest, but the adapter still asks it.
  const int32_t handle = Init("SM3");
  fixture_.ScriptLength("OES_Digest_Final", 2, 0, 1 << 20);
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesBadOutputLength);
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), fixture_values::kUnknownDigest);
}

TEST_F(GjbDigestTest, FailedInitGivesNoHandle) {
  fixture_.Script("OES_Digest_Init", 1, 33);
  int32_t handle = 0;
  EXPECT_EQ(plugin_->DigestInit(kSession, &handle, "SM3"), 33);
  EXPECT_EQ(handle, 0);
  const int32_t next = Init("SM3");
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, next, &digest), 0);
  // Only the successful init left a digest behind.
  for (int32_t other = next - 3; other <= next + 3; ++other) {
    EXPECT_EQ(plugin_->DigestFinal(kSession, other, &digest), kOesUnknownHandle);
  }
}

TEST_F(GjbDigestTest, UnloadForgetsOpenDigests) {
  const int32_t handle = Init("SM3");
  plugin_->Unload();
  std::string digest;
  EXPECT_NE(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 0);
}

}  // namespace
