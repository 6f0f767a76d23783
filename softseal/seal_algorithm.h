// The two key types a seal can have and what goes with each.
//
//   SM2:   SM2 key, SM3 digest, signature SM2-with-SM3 (1.2.156.10197.1.501)
//   P-256: ECDSA key on NIST P-256, SHA-256 digest, ecdsa-with-SHA256
//          (1.2.840.10045.4.3.2)

#ifndef KXOES_SOFTSEAL_SEAL_ALGORITHM_H_
#define KXOES_SOFTSEAL_SEAL_ALGORITHM_H_

#include <string>

#include "softseal/ossl.h"

namespace softseal {

enum class SealAlgorithm { kSm2, kP256 };

// "SM2" or "P-256".
const char* AlgorithmName(SealAlgorithm algorithm);
// Accepts the names above, case-insensitively, and "P256".
bool ParseAlgorithmName(const std::string& name, SealAlgorithm* algorithm);
// The algorithm of a key; false for any other key type.
bool AlgorithmOfKey(EVP_PKEY* key, SealAlgorithm* algorithm);

const EVP_MD* AlgorithmDigest(SealAlgorithm algorithm);
// The signature algorithm: dotted OID, and OpenSSL's number for it.
const char* AlgorithmSignatureOid(SealAlgorithm algorithm);
int AlgorithmSignatureNid(SealAlgorithm algorithm);

PkeyPtr GenerateKey(SealAlgorithm algorithm);
// DER signature over data (hashed with the algorithm's digest); empty on failure.
std::string SignData(EVP_PKEY* key, SealAlgorithm algorithm, const std::string& data);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_SEAL_ALGORITHM_H_
