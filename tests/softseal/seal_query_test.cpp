// Provider information, seal lists, seal information, pictures and
// certificates.

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

TEST(SoftSealQuery, ProviderInfoAndProtocolVersion) {
  std::array<std::string, 4> info;
  ASSERT_EQ(CallTwice<4>(
                [](auto& b, auto& n) {
                  return Lib().OESV4_GetProviderInfo(b[0], &n[0], b[1], &n[1], b[2], &n[2], b[3], &n[3]);
                },
                &info),
            kOk);
  // Only the first text is pinned to a value. The second and third need merely be present, and the
  // fourth may be empty.
  EXPECT_EQ(info[0], "SoftSeal");
  EXPECT_FALSE(info[1].empty());
  EXPECT_FALSE(info[2].empty());
  std::string protocol;
  EXPECT_EQ(CallTwice([](unsigned char* b, int32_t* n) { return Lib().OESV4_GetProtocolVersion(b, n); },
                      &protocol),
            kOk);
  EXPECT_EQ(protocol, "4");
}

TEST(SoftSealQuery, SealAndCertificateListsNameEverySealInOrder) {
  // Each id is followed by one NUL: 9 + 8 + 7 = 24 bytes. Without the explicit length the string
  // would end after "p256seal".
  const std::string expected("p256seal\0sm2seal\0zother\0", 24);
  std::string seals, certs;
  ASSERT_EQ(CallTwice([](unsigned char* b, int32_t* n) { return Lib().OESV4_GetSealList(0, b, n); }, &seals), kOk);
  ASSERT_EQ(CallTwice([](unsigned char* b, int32_t* n) { return Lib().OESV4_GetCertList(0, b, n); }, &certs), kOk);
  EXPECT_EQ(seals, expected);
  EXPECT_EQ(certs, expected);
}

// Passes the eleven buffer and length pairs in index order, so info[i] is the call's i-th output.
// The code is returned unchecked because some tests expect a failure.
int32_t SealInfo(const std::string& id, std::array<std::string, 11>* info) {
  return CallTwice<11>(
      [&](auto& b, auto& n) {
        return Lib().OESV4_GetSealInfoById(0, Bytes(id), Len(id), b[0], &n[0], b[1], &n[1], b[2], &n[2], b[3],
                                           &n[3], b[4], &n[4], b[5], &n[5], b[6], &n[6], b[7], &n[7], b[8],
                                           &n[8], b[9], &n[9], b[10], &n[10]);
      },
      info);
}

TEST(SoftSealQuery, SealInfoDescribesTheSeal) {
  struct Case {
    const char* id;
    const char* sign_method;
  };
  // The first identifier is SM2 with SM3, the second ECDSA with SHA-256, so the reported method
  // must follow the seal's key type.
  for (const Case& c : {Case{"sm2seal", "1.2.156.10197.1.501"}, Case{"p256seal", "1.2.840.10045.4.3.2"}}) {
    SCOPED_TRACE(c.id);
    std::array<std::string, 11> info;
    ASSERT_EQ(SealInfo(c.id, &info), kOk);
    const std::string cert = SealCertDer(c.id);
    EXPECT_EQ(info[0], "1");                          // version
    EXPECT_EQ(info[1], "SoftSeal");                   // vendor
    EXPECT_EQ(info[2], "Test type");                  // type
    EXPECT_EQ(info[3], std::string("Seal ") + c.id);  // name
    EXPECT_EQ(info[4], cert);                         // certificate list (self-signed: one)
    for (int i : {5, 6, 7}) EXPECT_TRUE(IsTimeText(info[i])) << i << ": " << info[i];
    // The times are compared as text, which matches their order in time only while the form has a
    // fixed width and runs from year down to second.
    EXPECT_LT(info[6], info[7]);                      // valid start before valid end
    EXPECT_EQ(info[8], cert);                         // the seal signs itself
    EXPECT_EQ(info[9], c.sign_method);
    EXPECT_FALSE(info[10].empty());                   // seal signature
  }
}

TEST(SoftSealQuery, UnknownOrUnsafeSealIdsAreNotFound) {
  // Joined to the store's path as they are, ".." would lead out of the store and "sm2seal/" would
  // reach a real seal's folder. Such ids must get the same answer as one that simply doesn't
  // exist.
  for (const std::string id : {"nosuchseal", "..", "../store/sm2seal", ".hidden", "sm2seal/"}) {
    std::array<std::string, 11> info;
    EXPECT_EQ(SealInfo(id, &info), kSealNotFound) << id;
  }
  EXPECT_NE(ErrorMessage(kSealNotFound).find("no seal"), std::string::npos);
}

TEST(SoftSealQuery, SealImageIsThePngWithItsRealSize) {
  const std::string id = "sm2seal";
  std::array<std::string, 2> image;
  // Width and height come back through plain integers, not buffers. Starting from 0, they fail the
  // check below if the call never sets them.
  int32_t width = 0, height = 0;
  ASSERT_EQ(CallTwice<2>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetSealImageById(0, Bytes(id), Len(id), b[0], &n[0], b[1], &n[1], &width,
                                                      &height);
                },
                &image),
            kOk);
  EXPECT_EQ(image[0], ReadFile(StoreDir() + "/sm2seal/seal.png"));
  // A PNG file starts with the byte 0x89, so its readable name begins at index 1.
  EXPECT_EQ(image[0].substr(1, 3), "PNG");
  EXPECT_EQ(image[1], "PNG");
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 240);

  std::string list;
  ASSERT_EQ(CallTwice([&](unsigned char* b, int32_t* n) {
                        return Lib().OESV4_GetImageListById(0, Bytes(id), Len(id), b, n);
                      },
                      &list),
            kOk);
  EXPECT_EQ(list.front(), '[');
  // The search relies on compact JSON with no space after the colon. A failure prints only the
  // first 80 characters of the list.
  EXPECT_NE(list.find("\"imageType\":\"PNG\""), std::string::npos) << list.substr(0, 80);
  EXPECT_NE(list.find("\"width\":240"), std::string::npos);
}

TEST(SoftSealQuery, CertificateByIdIsTheSealCertificate) {
  const std::string id = "p256seal";
  std::string cert;
  ASSERT_EQ(CallTwice([&](unsigned char* b, int32_t* n) {
                        return Lib().OESV4_GetCertById(0, Bytes(id), Len(id), b, n);
                      },
                      &cert),
            kOk);
  // The call must return the certificate as DER, byte for byte the one in the store, so a PEM
  // answer would fail here.
  EXPECT_EQ(cert, SealCertDer(id));
}

TEST(SoftSealQuery, DateTimeIsReported) {
  std::string time;
  ASSERT_EQ(CallTwice([](unsigned char* b, int32_t* n) { return Lib().OESV4_GetDateTime(0, b, n); }, &time), kOk);
  // The time changes from run to run, so only its form can be checked.
  EXPECT_TRUE(IsTimeText(time)) << time;
}

}  // namespace
}  // namespace softseal_test
