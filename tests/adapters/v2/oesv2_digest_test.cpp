// Digests in steps: clients hold keys of the adapter's table, the library
// sees only the context it wrote at Digest_Init, and keys that name no live
// digest are refused without calling the library.

#include <memory>
#include <string>

#include "tests/adapters/v2/v2_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::kFirstLibraryDigestHandle;

// Adds a helper to the V2 fixture that starts a digest, so that each test can begin with a live
// key.
class V2DigestTest : public V2Test {
 protected:
  // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. If
  // the init fails, the test goes on with whatever the handle holds, 0 when it was not written.
  int32_t Init(const std::string& method) {
    int32_t handle = 0;
    EXPECT_EQ(plugin_->DigestInit(kSession, &handle, method), 0);
    return handle;
  }
};

TEST_F(V2DigestTest, StepsReachTheLibraryWithItsOwnContext) {
  const int32_t handle = Init("SM3");
  EXPECT_NE(handle, kFirstLibraryDigestHandle);  // a key, not the library's value
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, std::string("a\0", 2)), 0);
  // The adapter has replaced the client's key with the library's context, and the data keeps its
  // zero byte.
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Update"),
            Record({I(kFirstLibraryDigestHandle), Q(std::string("a\0", 2))}));
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, "b"), 0);
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Digest_Final"), Record({I(kFirstLibraryDigestHandle)}));
  // Both updates end up in the digest in order: "SM3:", then "a" and a zero byte, then "b", which
  // makes 4 + 2 + 1 = 7 bytes.
  EXPECT_EQ(digest, Derived("FINAL", {std::string("SM3:a\0b", 7)}, true));
}

// The second digest is updated and finished before the first, so an adapter that kept only one
// current context would mix up "A:1" and "B:2".
TEST_F(V2DigestTest, InterleavedDigestsKeepTheirOwnContexts) {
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

TEST_F(V2DigestTest, UnknownHandlesAreRefusedWithoutCallingTheLibrary) {
  // Starts a digest so that the keys below are refused while the table is not empty.
  Init("SM3");
  std::string digest = "untouched";
  // The last value is the context the library itself uses for the open digest; accepting it would
  // mean that clients could bypass the table.
  for (int32_t handle : {0, -1, 12345, kFirstLibraryDigestHandle}) {
    LogCapture::Clear();
    EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
    EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
    // The log is cleared in each round, so the two lines come from this update and this final.
    EXPECT_EQ(Lines(kLogError).size(), 2u);  // one line each, no library message
  }
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Update"), 0);
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 0);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

TEST_F(V2DigestTest, AFinishedDigestIsGone) {
  const int32_t handle = Init("SM3");
  std::string digest;
  ASSERT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "x"), kOesUnknownHandle);
  // Both library calls belong to the first, successful final; the refused attempts add none.
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 2);
}

TEST_F(V2DigestTest, FailedFirstFinalCallKeepsTheDigestOpen) {
  const int32_t handle = Init("SM3");
  // Fails the first of the two calls that DigestFinal makes. The key must stay valid so that the
  // client can try again, and the retry then succeeds.
  fixture_.Script("OES_Digest_Final", 1, 31);
  std::string digest = "untouched";
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 31);
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  // No data was added, so only the method and the colon go into the result.
  EXPECT_EQ(digest, Derived("FINAL", {"SM3:"}, true));
}

TEST_F(V2DigestTest, FailedSecondFinalCallEndsTheDigest) {
  const int32_t handle = Init("SM3");
  // When the second call fails, the key is dropped all the same, and a retry is refused with
  // kOesUnknownHandle instead of reaching the library.
  fixture_.Script("OES_Digest_Final", 2, 32);
  std::string digest = "untouched";
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 32);
  EXPECT_EQ(digest, "untouched");
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
}

TEST_F(V2DigestTest, FailedUpdateKeepsTheDigestOpen) {
  const int32_t handle = Init("SM3");
  fixture_.Script("OES_Digest_Update", 1, 33);
  // The rejected data must not be part of the result, while the update after it continues the same
  // digest, which gives "SM3:kept".
  EXPECT_EQ(plugin_->DigestUpdate(kSession, handle, "lost"), 33);
  ASSERT_EQ(plugin_->DigestUpdate(kSession, handle, "kept"), 0);
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), 0);
  EXPECT_EQ(digest, Derived("FINAL", {"SM3:kept"}, true));
}

TEST_F(V2DigestTest, FailedInitGivesNoHandle) {
  fixture_.Script("OES_Digest_Init", 1, 34);
  int32_t handle = 0;
  EXPECT_EQ(plugin_->DigestInit(kSession, &handle, "SM3"), 34);
  // The caller's handle keeps its initial value when the init fails.
  EXPECT_EQ(handle, 0);
  // A second init supplies a key near which an entry left over from the failed one would be
  // expected.
  const int32_t next = Init("SM3");
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, next, &digest), 0);
  // Only the successful init left a digest behind.
  for (int32_t other = next - 3; other <= next + 3; ++other) {
    // The range covers seven keys including next itself, which was finished just above, so each of
    // them has to be refused.
    EXPECT_EQ(plugin_->DigestFinal(kSession, other, &digest), kOesUnknownHandle);
  }
}

TEST_F(V2DigestTest, DigestsDoNotOutliveTheirLibrary) {
  const int32_t handle = Init("SM3");
  // Unloading must clear the table. The same library file is then loaded again, so the key is
  // refused because its digest ended and not because no library is present.
  plugin_->Unload();
  auto library = std::make_unique<CLibrary>(path_.c_str(), "lib");
  ASSERT_TRUE(library->Load());
  ASSERT_TRUE(plugin_->Load(std::move(library)));
  std::string digest;
  EXPECT_EQ(plugin_->DigestFinal(kSession, handle, &digest), kOesUnknownHandle);
  // The old context never reaches the newly loaded library.
  EXPECT_EQ(fixture_.CallCount("OES_Digest_Final"), 0);
}

}  // namespace
