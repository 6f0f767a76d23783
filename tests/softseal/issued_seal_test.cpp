// A seal whose certificate an issuer (a CA of the user's) signed: the chain
// reaches the CA, and signatures carry the CA's certificate.

#include "tests/common/test_process.h"
#include "tests/softseal/openssl_oracle.h"
#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

TEST(SoftSealIssuedSeal, CertificateAndSignaturesChainToTheIssuer) {
  const std::string dir = ScratchDir();
  const std::string store = dir + "/store";
  // A P-256 CA with an encrypted key; the seal itself is SM2.
  ASSERT_TRUE(MakeCa(dir + "/ca.key", dir + "/ca.pem", "ca-pass-1"));
  ASSERT_EQ(test_process::Run(MKSEAL_TOOL,
                              {"--store", store, "--id", "issued", "--name", "Issued",
                               "--issuer-cert", dir + "/ca.pem", "--issuer-key", dir + "/ca.key",
                               "--issuer-pin-env", "SOFTSEAL_TEST_CA_PASS", "--pin-env",
                               "SOFTSEAL_TEST_PIN"},
                              {{"SOFTSEAL_TEST_CA_PASS", "ca-pass-1"}, {"SOFTSEAL_TEST_PIN", kPin}}),
            0);
  EXPECT_TRUE(CertificateChainsTo(store + "/issued/cert.pem", dir + "/ca.pem"));
  const std::string ca_der = CertificateDer(dir + "/ca.pem");
  const std::string seal_der = CertificateDer(store + "/issued/cert.pem");
  ASSERT_NE(ca_der, "");
  ASSERT_NE(seal_der, "");

  ScopedStoreVariable use(store);
  const std::string id = "issued";
  std::array<std::string, 11> info;
  ASSERT_EQ(CallTwice<11>(
                [&](auto& b, auto& n) {
                  return Lib().OESV4_GetSealInfoById(0, Bytes(id), Len(id), b[0], &n[0], b[1], &n[1], b[2], &n[2],
                                                     b[3], &n[3], b[4], &n[4], b[5], &n[5], b[6], &n[6], b[7],
                                                     &n[7], b[8], &n[8], b[9], &n[9], b[10], &n[10]);
                },
                &info),
            kOk);
  EXPECT_EQ(info[4], seal_der + ca_der);          // certificate list: seal, then issuer
  EXPECT_EQ(info[8], ca_der);                     // the issuer signed the seal
  EXPECT_EQ(info[9], "1.2.840.10045.4.3.2");      // with its P-256 key

  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  const std::string digest(32, '\x33');
  std::string signature;
  ASSERT_EQ(Sign(s.id(), id, "", digest, &signature), kOk);
  EXPECT_EQ(Verify(digest, signature), kOk);
  std::string content;
  EXPECT_TRUE(VerifyCms(signature, dir + "/ca.pem", &content));
  EXPECT_EQ(content, digest);
}

}  // namespace
}  // namespace softseal_test
