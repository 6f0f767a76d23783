// The digest method of the document: recorded in signatures, reported in
// sign information, used to explain a digest that is not the signed one,
// and the default that GetDigestMethod and GetSignMethod give.

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// DigestMethod of OESV4_GetSignInfoPro (output 17 of 26).
int32_t SignInfoDigestMethod(const std::string& signature, std::string* method) {
  std::array<std::string, 26> info;
  const int32_t rc = CallTwice<26>(
      [&](auto& b, auto& n) {
        return Lib().OESV4_GetSignInfoPro(
            0, Bytes(signature), Len(signature), b[0], &n[0], b[1], &n[1], b[2], &n[2], b[3], &n[3], b[4],
            &n[4], b[5], &n[5], b[6], &n[6], b[7], &n[7], b[8], &n[8], b[9], &n[9], b[10], &n[10], b[11],
            &n[11], b[12], &n[12], b[13], &n[13], b[14], &n[14], b[15], &n[15], b[16], &n[16], b[17], &n[17],
            b[18], &n[18], b[19], &n[19], b[20], &n[20], b[21], &n[21], b[22], &n[22], b[23], &n[23], b[24],
            &n[24], b[25], &n[25]);
      },
      &info);
  *method = info[17];
  for (size_t i = 20; i < 26; ++i) EXPECT_EQ(info[i], "") << "timestamp value " << i;
  return rc;
}

// DigestMethod of OESV4_GetRawSignInfoPro (output 5 of 14).
int32_t RawSignInfoDigestMethod(const std::string& signature, std::string* method) {
  std::array<std::string, 14> info;
  const int32_t rc = CallTwice<14>(
      [&](auto& b, auto& n) {
        return Lib().OESV4_GetRawSignInfoPro(0, Bytes(signature), Len(signature), b[0], &n[0], b[1], &n[1],
                                             b[2], &n[2], b[3], &n[3], b[4], &n[4], b[5], &n[5], b[6], &n[6],
                                             b[7], &n[7], b[8], &n[8], b[9], &n[9], b[10], &n[10], b[11],
                                             &n[11], b[12], &n[12], b[13], &n[13]);
      },
      &info);
  *method = info[5];
  return rc;
}

// A digest in steps, as the server's "Degist_Init" hands it to the library.
int32_t StepDigest(int32_t session, const std::string& method, const std::string& data, std::string* digest) {
  int32_t handle = 0;
  const int32_t rc = Lib().OESV4_Digest_Init(session, Bytes(method), Len(method), &handle);
  if (rc != kOk) return rc;
  if (Lib().OESV4_Digest_Update(session, handle, Bytes(data), Len(data)) != kOk) return kInvalidArgument;
  return CallTwice(
      [&](unsigned char* b, int32_t* n) { return Lib().OESV4_Digest_Final(session, handle, b, n); }, digest);
}

struct MethodCase {
  const char* seal_id;
  const char* method;  // the document is digested with this
  const char* other;   // and wrongly with this at verification
};

TEST(SoftSealDigestMethod, SignaturesRecordTheMethodTheSessionDigestedWith) {
  const MethodCase cases[] = {
      {"p256seal", "SHA256", "SM3"},
      {"p256seal", "SM3", "SHA256"},
      {"sm2seal", "SM3", "SHA256"},
      {"sm2seal", "SHA256", "SM3"},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::string(c.seal_id) + " with " + c.method);
    Session s;
    ASSERT_EQ(s.Login(kPin), kOk);
    std::string digest, wrong;
    ASSERT_EQ(StepDigest(s.id(), c.method, "the document", &digest), kOk);
    std::string signature, raw_signature;
    ASSERT_EQ(Sign(s.id(), c.seal_id, "", digest, &signature), kOk);
    ASSERT_EQ(RawSign(s.id(), c.seal_id, "", digest, &raw_signature), kOk);

    std::string recorded;
    ASSERT_EQ(SignInfoDigestMethod(signature, &recorded), kOk);
    EXPECT_EQ(recorded, c.method);
    ASSERT_EQ(RawSignInfoDigestMethod(raw_signature, &recorded), kOk);
    EXPECT_EQ(recorded, c.method);
    EXPECT_EQ(Verify(digest, signature, s.id()), kOk);

    // The right document digested the wrong way: the message says so
    // instead of suggesting another document.
    ASSERT_EQ(Digest(c.other, "the document", &wrong, s.id()), kOk);
    EXPECT_EQ(Verify(wrong, signature, s.id()), kDigestMismatch);
    const std::string message = ErrorMessage(kDigestMismatch, s.id());
    EXPECT_NE(message.find(std::string("made with ") + c.other), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("over a ") + c.method + " digest"), std::string::npos) << message;
    EXPECT_EQ(message.find("not the document"), std::string::npos) << message;

    // Another document digested the right way: that is what it says then.
    ASSERT_EQ(Digest(c.method, "another document", &wrong, s.id()), kOk);
    EXPECT_EQ(Verify(wrong, signature, s.id()), kDigestMismatch);
    EXPECT_NE(ErrorMessage(kDigestMismatch, s.id()).find("it is not the document that was signed"),
              std::string::npos);
    // The explanation belongs to that session's last verification.
    EXPECT_EQ(ErrorMessage(kDigestMismatch), ErrorMessage(kDigestMismatch, Session().id()));
    EXPECT_EQ(Verify(digest, signature, s.id()), kOk);
    EXPECT_EQ(ErrorMessage(kDigestMismatch, s.id()), ErrorMessage(kDigestMismatch));
  }
}

TEST(SoftSealDigestMethod, DigestsMadeElsewhereAreTakenForTheSealsOwnMethod) {
  struct Case {
    const char* seal_id;
    size_t digest_size;
    const char* recorded;  // "" when the length rules the seal's method out
  };
  const Case cases[] = {
      {"p256seal", 32, "SHA256"},
      {"sm2seal", 32, "SM3"},
      {"sm2seal", 20, ""},
      {"p256seal", 64, ""},
  };
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seal_id) + ", " + std::to_string(c.digest_size) + " bytes");
    const std::string digest(c.digest_size, '\x5a');
    std::string signature, recorded;
    ASSERT_EQ(Sign(s.id(), c.seal_id, "", digest, &signature), kOk);
    ASSERT_EQ(SignInfoDigestMethod(signature, &recorded), kOk);
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_EQ(Verify(digest, signature, s.id()), kOk);
  }
}

// data/legacy-p256.sig was made by the library before it recorded digest
// methods: P-256 seal "legacy" (of another store), SHA-256 digest of the
// text below.  Stored signatures like it must keep working.
TEST(SoftSealDigestMethod, SignaturesWithoutARecordedMethodStillWork) {
  const std::string signature = ReadFile(std::string(SOFTSEAL_TEST_DATA) + "/legacy-p256.sig");
  std::string digest, recorded;
  ASSERT_EQ(Digest("SHA256", "a document signed before digest methods were recorded\n", &digest), kOk);
  Session s;
  EXPECT_EQ(Verify(digest, signature, s.id()), kOk);
  ASSERT_EQ(SignInfoDigestMethod(signature, &recorded), kOk);
  EXPECT_EQ(recorded, "");
  // Nothing recorded to explain a wrong digest by: the code's own text.
  ASSERT_EQ(Digest("SM3", "a document signed before digest methods were recorded\n", &digest, s.id()), kOk);
  EXPECT_EQ(Verify(digest, signature, s.id()), kDigestMismatch);
  const std::string message = ErrorMessage(kDigestMismatch, s.id());
  EXPECT_EQ(message, ErrorMessage(kDigestMismatch));
  EXPECT_NE(message.find("digested with another method"), std::string::npos) << message;
}

TEST(SoftSealDigestMethod, ADigestOfAnotherLengthIsExplainedByTheRecordedMethod) {
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  const std::string digest(32, '\x44');
  std::string signature;
  ASSERT_EQ(Sign(s.id(), "p256seal", "", digest, &signature), kOk);
  EXPECT_EQ(Verify(digest.substr(12), signature, s.id()), kDigestMismatch);
  const std::string message = ErrorMessage(kDigestMismatch, s.id());
  EXPECT_NE(message.find("has 20 bytes"), std::string::npos) << message;
  EXPECT_NE(message.find("SHA256"), std::string::npos) << message;
}

TEST(SoftSealDigestMethod, DefaultMethodsFollowTheSessionsSeals) {
  std::string only_p256 = ScratchDir() + "/only-p256";
  ASSERT_EQ(MakeSeal(only_p256, "p256only", "p256", kPin), 0);
  struct Case {
    std::string store;  // empty: the test store (SM2 and P-256 seals)
    const char* pin;    // null: no login
    const char* digest_method;
    const char* sign_method;
  };
  const Case cases[] = {
      // One PIN unlocks seals of both kinds, as does the store: SM2's.
      {"", kPin, "SM3", "1.2.156.10197.1.501"},
      {"", nullptr, "SM3", "1.2.156.10197.1.501"},
      {"", kOtherPin, "SM3", "1.2.156.10197.1.501"},
      {only_p256, kPin, "SHA256", "1.2.840.10045.4.3.2"},
      {only_p256, nullptr, "SHA256", "1.2.840.10045.4.3.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.store.empty() ? "test store" : c.store) + (c.pin != nullptr ? ", logged in" : ""));
    std::unique_ptr<ScopedStoreVariable> use;
    if (!c.store.empty()) use.reset(new ScopedStoreVariable(c.store));
    Session s;
    if (c.pin != nullptr) {
      ASSERT_EQ(s.Login(c.pin), kOk);
    }
    std::string digest_method, sign_method;
    ASSERT_EQ(CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_GetDigestMethod(s.id(), b, n); },
                        &digest_method),
              kOk);
    ASSERT_EQ(CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_GetSignMethod(s.id(), b, n); },
                        &sign_method),
              kOk);
    EXPECT_EQ(digest_method, c.digest_method);
    EXPECT_EQ(sign_method, c.sign_method);
  }
}

TEST(SoftSealDigestMethod, AnEmptySealIdentifierIsCalledSo) {
  const std::string empty;
  std::array<std::string, 11> info;
  EXPECT_EQ(CallTwice<11>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetSealInfoById(0, Bytes(empty), 0, b[0], &n[0], b[1], &n[1], b[2], &n[2],
                                                     b[3], &n[3], b[4], &n[4], b[5], &n[5], b[6], &n[6], b[7],
                                                     &n[7], b[8], &n[8], b[9], &n[9], b[10], &n[10]);
                },
                &info),
            kEmptySealId);
  std::string der;
  EXPECT_EQ(CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_GetCertById(0, nullptr, 0, b, n); },
                      &der),
            kEmptySealId);
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  std::string signature;
  EXPECT_EQ(Sign(s.id(), "", "", std::string(32, '\x01'), &signature), kEmptySealId);
  EXPECT_NE(ErrorMessage(kEmptySealId).find("empty seal identifier"), std::string::npos);
}

}  // namespace
}  // namespace softseal_test
