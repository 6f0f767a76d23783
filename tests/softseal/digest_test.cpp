// Digests, one-shot and in steps, against OpenSSL's.

#include "tests/softseal/openssl_oracle.h"
#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// Multiplying by 131 modulo the prime 251 runs through all 251 values before it repeats: 7, 138,
// 18 and so on. The same size gives the same bytes in every run, and 4093-byte steps start at a
// different point of the cycle, so a swapped chunk would change the digest.
std::string Data(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
  return data;
}

// Stops at the first call that fails and returns its code. The chunk must be above zero, or the
// loop never moves on.
int32_t StepDigest(const std::string& method, const std::string& data, size_t chunk, std::string* digest) {
  int32_t handle = 0;
  int32_t rc = Lib().OESV4_Digest_Init(0, Bytes(method), Len(method), &handle);
  if (rc != kOk) return rc;
  // With 100000 bytes and chunks of 4093 this makes 24 full parts and a last one of 1768, which
  // substr cuts short by itself. Empty data goes straight from Init to Final.
  for (size_t at = 0; at < data.size(); at += chunk) {
    const std::string part = data.substr(at, chunk);
    rc = Lib().OESV4_Digest_Update(1, handle, Bytes(part), Len(part));
    if (rc != kOk) return rc;
  }
  return CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_Digest_Final(0, handle, b, n); },
                   digest);
}

TEST(SoftSealDigest, MatchesOpensslOneShotAndInSteps) {
  struct Case {
    const char* method;
    const char* openssl_name;
  };
  const Case methods[] = {{"SM3", "sm3"}, {"sm3", "sm3"}, {"SHA256", "sha256"}, {"Sha256", "sha256"}};
  for (const Case& m : methods) {
    for (size_t size : {size_t{0}, size_t{3}, size_t{100000}}) {
      SCOPED_TRACE(std::string(m.method) + ", " + std::to_string(size) + " bytes");
      const std::string data = Data(size);
      const std::string expected = OpensslDigest(m.openssl_name, data);
      // OpensslDigest answers an empty string for a name it can't resolve; this stops the test
      // before that could serve as the reference.
      ASSERT_EQ(expected.size(), 32u);
      std::string one_shot, stepped;
      ASSERT_EQ(Digest(m.method, data, &one_shot), kOk);
      EXPECT_EQ(one_shot, expected);
      ASSERT_EQ(StepDigest(m.method, data, 4093, &stepped), kOk);
      EXPECT_EQ(stepped, expected);
    }
  }
}

TEST(SoftSealDigest, UnknownMethodsFailClearly) {
  // The explicit length 4 keeps the NUL in the last name, so a method compared as a C string would
  // wrongly pass as SM3.
  const std::vector<std::string> methods = {"MD5", "", "SHA-1", "SM3 ", std::string("SM3\0", 4)};
  for (const std::string& method : methods) {
    std::string digest;
    EXPECT_EQ(Digest(method, "abc", &digest), kUnknownDigestMethod) << method;
    // A value set beforehand shows that a failed Init leaves the caller's handle as it was.
    int32_t handle = 77;
    EXPECT_EQ(Lib().OESV4_Digest_Init(0, Bytes(method), Len(method), &handle), kUnknownDigestMethod);
    EXPECT_EQ(handle, 77);
  }
  EXPECT_NE(ErrorMessage(kUnknownDigestMethod).find("SM3 or SHA256"), std::string::npos);
}

TEST(SoftSealDigest, HandlesAreCheckedAndEndAtFinal) {
  const std::string method = "SM3";
  int32_t handle = 0;
  ASSERT_EQ(Lib().OESV4_Digest_Init(0, Bytes(method), Len(method), &handle), kOk);
  EXPECT_NE(handle, 0);
  // The sizing call of Final leaves the digest open.
  int32_t len = 0;
  ASSERT_EQ(Lib().OESV4_Digest_Final(0, handle, nullptr, &len), kOk);
  EXPECT_EQ(len, 32);
  unsigned char out[32];
  // The sizing call left 32 in len, which is exactly the room in out.
  ASSERT_EQ(Lib().OESV4_Digest_Final(0, handle, out, &len), kOk);
  EXPECT_EQ(Lib().OESV4_Digest_Final(0, handle, out, &len), kUnknownDigestHandle);
  EXPECT_EQ(Lib().OESV4_Digest_Update(0, handle, out, 1), kUnknownDigestHandle);
  for (int32_t never : {0, -1, 123456789}) {
    EXPECT_EQ(Lib().OESV4_Digest_Update(0, never, out, 1), kUnknownDigestHandle);
  }
}

}  // namespace
}  // namespace softseal_test
