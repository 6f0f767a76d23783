// SoftSeal signature values: CMS SignedData (RFC 5652), DER, with
//
//   - the signed digest as embedded id-data content (not detached), so a
//     signature value carries what it signs;
//   - one SignerInfo, signed with the seal's key: SM2-with-SM3 or
//     ecdsa-with-SHA256 over the signed attributes;
//   - signed attributes contentType, messageDigest, signingTime, and three of
//     our own under the arc 2.25.260027611816050165735437056350761132162
//     (a UUID-derived arc, X.667):
//       .1  seal identifier, UTF8String (absent in RawSign values)
//       .2  document property, OCTET STRING (may be empty)
//       .3  digest method of the document, OBJECT IDENTIFIER (sm3 or
//           sha256); absent in values made before it was recorded, and
//           when the signer could not tell
//     The SignerInfo's own digestAlgorithm is fixed by the key's signature
//     scheme (SM3 for SM2, SHA-256 for P-256), while a document may be
//     digested with either, so the document's method needs an attribute.
//   - the seal's certificate, and its issuer's when it has one.

#ifndef KXOES_SOFTSEAL_CMS_SIGNATURE_H_
#define KXOES_SOFTSEAL_CMS_SIGNATURE_H_

#include <ctime>
#include <string>

#include "softseal/ossl.h"
#include "softseal/seal_algorithm.h"

namespace softseal {

struct SigningKey {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  X509* issuer = nullptr;  // may be null
  SealAlgorithm algorithm = SealAlgorithm::kSm2;
};

// What a signature value holds, read without judging it.
struct SignatureFacts {
  std::string digest;
  std::string doc_property;
  const EVP_MD* digest_method = nullptr;  // the document's, when recorded
  bool names_seal = false;
  std::string seal_id;
  X509Ptr signer;
  std::string signer_der;
  std::time_t sign_time = 0;
  std::string sign_method_oid;
  std::string sign_value;
};

enum class SignatureCheck {
  kValid,
  kMalformed,
  kDigestMismatch,
  kBadSignature,
  kCertNotValidAtSignTime,
};

// DER signature value; seal_id empty leaves the seal attribute out, a null
// digest_method the digest method attribute.  Empty on failure.
std::string MakeCmsSignature(const SigningKey& signer, const std::string& digest,
                             const EVP_MD* digest_method, const std::string& doc_property,
                             const std::string& seal_id);

// False when der is not a signature value of this shape, or its signer's
// key is not SM2 or P-256, or its algorithm fields do not match that key,
// or it records a digest method other than SM3 and SHA-256.
bool ReadCmsSignature(const std::string& der, SignatureFacts* facts);

// Checks that der is well formed, signs exactly digest, that its signature
// holds for the embedded signer certificate, and that this certificate was
// valid at the signing time.  Chains of trust are not judged.  facts is
// filled whenever the value is well formed.
SignatureCheck VerifyCmsSignature(const std::string& der, const std::string& digest,
                                  SignatureFacts* facts);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_CMS_SIGNATURE_H_
