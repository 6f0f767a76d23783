// Seal private keys at rest: PEM "ENCRYPTED PRIVATE KEY" (PKCS#8), encrypted
// with AES-256-CBC under a key derived from the PIN with scrypt
// (N = 2^14, r = 8, p = 1, 16-byte random salt).  Plain keys are refused.

#ifndef KXOES_SOFTSEAL_KEY_FILE_H_
#define KXOES_SOFTSEAL_KEY_FILE_H_

#include <string>
#include <string_view>

#include "softseal/ossl.h"
#include "softseal/seal_algorithm.h"

namespace softseal {

// Empty on failure.
std::string EncryptPrivateKey(EVP_PKEY* key, std::string_view pin);
// Null when the PIN is wrong or the text is not an encrypted key.
PkeyPtr DecryptPrivateKey(const std::string& pem, std::string_view pin);
// A seal's key: null unless the PIN decrypts pem and the key is of the
// given algorithm and belongs to the certificate (DER).
PkeyPtr OpenSealKey(const std::string& pem, const std::string& cert_der, SealAlgorithm algorithm,
                    std::string_view pin);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_KEY_FILE_H_
