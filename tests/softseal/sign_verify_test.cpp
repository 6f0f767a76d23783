// Signing, verification and reading signatures back, for both key types.

#include "tests/softseal/openssl_oracle.h"
#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// One key type under test. The seal must be in the shared store and open with kPin, as SetUp logs
// in with that PIN; each TEST_P runs once for each case.
struct SealCase {
  const char* seal_id;
  const char* digest_method;  // what a client hashes documents with
  const char* sign_method;    // OID in the signature
};

// gtest finds this by argument-dependent lookup and shows the seal id in failures, instead of the
// raw bytes of three pointers.
void PrintTo(const SealCase& c, std::ostream* os) { *os << c.seal_id; }

class SoftSealSignTest : public testing::TestWithParam<SealCase> {
 protected:
  // Gives each test its own logged-in session and a digest made with the method that belongs to
  // the seal's key. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(session_.Login(kPin), kOk);
    ASSERT_EQ(Digest(GetParam().digest_method, "the document", &digest_), kOk);
  }

  // Uses EXPECT because ASSERT macros return no value and cannot stand in a function that returns
  // a string. When signing fails, the result is an empty string.
  std::string SignDigest(const std::string& doc_property = "doc-property-1") {
    std::string signature;
    EXPECT_EQ(Sign(session_.id(), GetParam().seal_id, doc_property, digest_, &signature), kOk);
    return signature;
  }

  Session session_;
  std::string digest_;
};

TEST_P(SoftSealSignTest, SignedDigestVerifies) {
  EXPECT_EQ(Verify(digest_, SignDigest()), kOk);
}

TEST_P(SoftSealSignTest, OneFlippedBitInTheDigestFails) {
  const std::string signature = SignDigest();
  // The first and the last bit. For a 32-byte digest the last is bit 255, so byte 31 is changed
  // with the mask 0x80.
  for (size_t bit : {size_t{0}, digest_.size() * 8 - 1}) {
    std::string tampered = digest_;
    tampered[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    EXPECT_EQ(Verify(tampered, signature), kDigestMismatch) << "bit " << bit;
  }
  // A digest that lacks its first byte must fail too, so a length difference counts as a mismatch.
  EXPECT_EQ(Verify(digest_.substr(1), signature), kDigestMismatch);
  EXPECT_NE(ErrorMessage(kDigestMismatch).find("verification failed"), std::string::npos);
}

TEST_P(SoftSealSignTest, FlippedBitsInTheSignatureFail) {
  const std::string signature = SignDigest();
  // The DER ends with the SignerInfo's signature value.
  std::string tampered = signature;
  // Changes only the value of the last byte, not a tag or length, so the structure still parses
  // and the answer is precisely kBadSignature.
  tampered.back() ^= 0x01;
  EXPECT_EQ(Verify(digest_, tampered), kBadSignature);
  EXPECT_NE(ErrorMessage(kBadSignature).find("verification failed"), std::string::npos);
  // The embedded digest sits right before the signer's certificates.
  const size_t digest_at = signature.find(digest_);
  // Without a match the index below would be npos, far outside the string.
  ASSERT_NE(digest_at, std::string::npos);
  tampered = signature;
  tampered[digest_at] ^= 0x80;
  // Which check refuses this is left open; only success is ruled out.
  EXPECT_NE(Verify(digest_, tampered), kOk);
  // Any single bit: never a crash.  Only fields that no signature covers and
  // nothing reads may change: the version numbers of SignedData and
  // SignerInfo, and the NULL parameters of the SM3 algorithm identifiers.
  int verified = 0;
  for (size_t i = 0; i < signature.size(); ++i) {
    tampered = signature;
    // Flips bit 4 of one byte at a time, starting from the good signature again in each round.
    tampered[i] ^= 0x10;
    if (Verify(digest_, tampered) == kOk) ++verified;
  }
  // An upper bound, not an exact count: the NULL parameters belong to the SM3 identifiers, so the
  // p256seal case may have fewer such bytes.
  EXPECT_LE(verified, 4);
}

TEST_P(SoftSealSignTest, SignInfoReportsSealAndSignature) {
  const std::string signature = SignDigest("doc-property-1");
  std::array<std::string, 19> info;
  ASSERT_EQ(CallTwice<19>(
                [&](auto& b, auto& n) {
                  // Session 0 is enough, since reading a signature back needs no login. Each of
                  // the 19 outputs is a buffer and length pair; CallTwice passes null buffers
                  // first to collect the lengths.
                  return Lib().OESV4_GetSignInfo(
                      0, Bytes(signature), Len(signature), b[0], &n[0], b[1], &n[1], b[2], &n[2], b[3], &n[3],
                      b[4], &n[4], b[5], &n[5], b[6], &n[6], b[7], &n[7], b[8], &n[8], b[9], &n[9], b[10],
                      &n[10], b[11], &n[11], b[12], &n[12], b[13], &n[13], b[14], &n[14], b[15], &n[15], b[16],
                      &n[16], b[17], &n[17], b[18], &n[18]);
                },
                &info),
            kOk);
  // Read from the store's cert.pem and not through the library, so the comparisons below have an
  // independent source.
  const std::string cert = SealCertDer(GetParam().seal_id);
  EXPECT_EQ(info[0], "1");                                             // signature version
  EXPECT_EQ(info[1], GetParam().seal_id);                              // seal id
  EXPECT_EQ(info[3], "SoftSeal");                                      // vendor
  EXPECT_EQ(info[5], std::string("Seal ") + GetParam().seal_id);       // seal name
  EXPECT_EQ(info[6], cert);                                            // seal certificate list
  EXPECT_TRUE(IsTimeText(info[13]));
  EXPECT_EQ(info[14], digest_);
  EXPECT_EQ(info[15], "doc-property-1");
  EXPECT_EQ(info[16], cert);                                           // signer certificate
  EXPECT_EQ(info[17], GetParam().sign_method);
  // r and s are numbers of up to 32 bytes each on a 256-bit curve, and the DER headers add at
  // least 6 bytes to their sum.
  EXPECT_GE(info[18].size(), 64u);                                     // DER (r, s)
  // The reported value has to be an unchanged slice of the signature, not a re-encoded one.
  EXPECT_NE(signature.find(info[18]), std::string::npos);
}

TEST_P(SoftSealSignTest, RawSignatureNamesNoSeal) {
  std::string signature;
  ASSERT_EQ(RawSign(session_.id(), GetParam().seal_id, "prop", digest_, &signature), kOk);
  EXPECT_EQ(Verify(digest_, signature), kOk);
  std::array<std::string, 7> info;
  ASSERT_EQ(CallTwice<7>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetRawSignInfo(0, Bytes(signature), Len(signature), b[0], &n[0], b[1], &n[1],
                                                    b[2], &n[2], b[3], &n[3], b[4], &n[4], b[5], &n[5], b[6],
                                                    &n[6]);
                },
                &info),
            kOk);
  EXPECT_EQ(info[2], digest_);
  EXPECT_EQ(info[3], "prop");
  EXPECT_EQ(info[4], SealCertDer(GetParam().seal_id));
  EXPECT_EQ(info[5], GetParam().sign_method);
  std::array<std::string, 2> image;
  int32_t w = 0, h = 0;
  // Without a seal in the signature there is no picture to look up. CallTwice passes the refusal
  // on and leaves image untouched.
  EXPECT_EQ(CallTwice<2>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetSignImage(0, Bytes(signature), Len(signature), nullptr, 0, b[0], &n[0], b[1],
                                                  &n[1], &w, &h);
                },
                &image),
            kNoSealInSignature);
}

TEST_P(SoftSealSignTest, SignImageIsTheSigningSealsPicture) {
  const std::string signature = SignDigest();
  const std::string ext = "{\"RenderFlag\" : 0}";
  std::array<std::string, 2> image;
  int32_t w = 0, h = 0;
  ASSERT_EQ(CallTwice<2>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetSignImage(0, Bytes(signature), Len(signature), Bytes(ext), Len(ext), b[0],
                                                  &n[0], b[1], &n[1], &w, &h);
                },
                &image),
            kOk);
  // Byte for byte the file in the store. The store's seals are made without naming a picture, so
  // 240 by 240 is what the seal tool produces by itself.
  EXPECT_EQ(image[0], ReadFile(StoreDir() + "/" + GetParam().seal_id + "/seal.png"));
  EXPECT_EQ(image[1], "PNG");
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 240);
}

// The value is standard CMS: OpenSSL's own verification takes it against
// the seal's certificate and gives back the signed digest.
TEST_P(SoftSealSignTest, OpensslCmsVerifiesTheSignature) {
  std::string content;
  EXPECT_TRUE(VerifyCms(SignDigest(), StoreDir() + "/" + GetParam().seal_id + "/cert.pem", &content));
  // Comparing the content shows that the digest itself was signed; a valid signature over
  // something else would pass the line above.
  EXPECT_EQ(content, digest_);
}

TEST_P(SoftSealSignTest, TwoCallsOfOneSignSeeOneSignature) {
  // Signatures are randomised; the second call must deliver the value whose
  // length the first call reported, byte for byte.
  const std::string seal = GetParam().seal_id;
  int32_t len = 0;
  // All calls share len: it goes in as the size of the buffer and comes out as the length of the
  // signature.
  auto sign = [&](unsigned char* buf) {
    return Lib().OESV4_Sign(session_.id(), Bytes(seal), Len(seal), nullptr, 0, Bytes(digest_), Len(digest_), buf,
                            &len);
  };
  ASSERT_EQ(sign(nullptr), kOk);
  const int32_t reported = len;
  // Really has the full size although len will claim one byte less, so a library that ignored len
  // would fail the check and not write past the end.
  std::vector<unsigned char> short_buf(static_cast<size_t>(reported));
  len = reported - 1;
  EXPECT_EQ(sign(short_buf.data()), kBufferTooSmall);
  // The refusal must report the needed length again and keep the pending signature for the next
  // call.
  EXPECT_EQ(len, reported);
  std::vector<unsigned char> exact(static_cast<size_t>(reported));
  // An exactly fitting buffer, which CallTwice never offers because it adds one spare byte.
  ASSERT_EQ(sign(exact.data()), kOk);
  EXPECT_EQ(len, reported);
  EXPECT_EQ(Verify(digest_, std::string(exact.begin(), exact.end())), kOk);
}

// The seal id becomes part of the test name. gtest accepts only letters, digits and underscores
// there, so a new seal's id must keep to them.
INSTANTIATE_TEST_SUITE_P(KeyTypes, SoftSealSignTest,
                         testing::Values(SealCase{"sm2seal", "SM3", "1.2.156.10197.1.501"},
                                         SealCase{"p256seal", "SHA256", "1.2.840.10045.4.3.2"}),
                         [](const testing::TestParamInfo<SealCase>& info) { return std::string(info.param.seal_id); });

TEST(SoftSealSign, RenamingTheSealInsideASignatureBreaksIt) {
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  const std::string digest(32, '\x11');
  std::string signature;
  ASSERT_EQ(Sign(s.id(), "sm2seal", "", digest, &signature), kOk);
  // The seal identifier is a signed attribute.
  const size_t at = signature.rfind("sm2seal");  // not the certificate's name
  ASSERT_NE(at, std::string::npos);
  std::string renamed = signature;
  // The new name has seven bytes like the old one, so every DER length stays right and the failure
  // comes from the signature, not from parsing.
  renamed.replace(at, 7, "zother_");
  EXPECT_EQ(Verify(digest, renamed), kBadSignature);
}

TEST(SoftSealSign, EmptyDigestIsRefused) {
  Session s;
  // Logged in first, so that the refusal below is about the empty digest and not about a locked
  // seal.
  ASSERT_EQ(s.Login(kPin), kOk);
  std::string signature;
  EXPECT_EQ(Sign(s.id(), "sm2seal", "", "", &signature), kInvalidArgument);
}

}  // namespace
}  // namespace softseal_test
