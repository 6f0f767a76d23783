// What the SoftSeal tests hold the library's output against: OpenSSL's own
// reading of digests, certificates and signatures, and a CA of the
// user's made with it.

#ifndef KXOES_TESTS_SOFTSEAL_OPENSSL_ORACLE_H_
#define KXOES_TESTS_SOFTSEAL_OPENSSL_ORACLE_H_

#include <string>

namespace softseal_test {

// The digest OpenSSL computes under its name for the method ("sm3",
// "sha256"); empty when it has none such.
std::string OpensslDigest(const std::string& name, const std::string& data);
// The DER of the certificate in a PEM file; empty when there is none.
std::string CertificateDer(const std::string& pem_path);
// Whether the certificate in cert_pem_path chains to the CA in ca_pem_path.
bool CertificateChainsTo(const std::string& cert_pem_path, const std::string& ca_pem_path);
// Verifies a CMS SignedData (DER) against the CA in ca_pem_path and sets
// *content to what it carries; false when it does not verify.
bool VerifyCms(const std::string& der, const std::string& ca_pem_path, std::string* content);
// Writes a P-256 CA: its key, encrypted with AES-256 under password, and a
// self-signed certificate (CN=TestCA, basicConstraints critical CA:TRUE,
// keyUsage critical keyCertSign, 30 days).
bool MakeCa(const std::string& key_path, const std::string& cert_path,
            const std::string& password);

}  // namespace softseal_test

#endif  // KXOES_TESTS_SOFTSEAL_OPENSSL_ORACLE_H_
