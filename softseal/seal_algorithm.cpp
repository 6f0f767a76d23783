/*
 * Holds what differs between the two seal algorithms, SM2 and P-256, so that callers pass a
 * SealAlgorithm instead of choosing OpenSSL constants themselves. ParseAlgorithmName and
 * AlgorithmOfKey turn stored text or a key into the enum, and leave the output untouched when they
 * return false. The other functions go from the enum to names, digests, identifiers, new keys and
 * signatures.
 */
#include "softseal/seal_algorithm.h"

#include "softseal/text_util.h"

namespace softseal {

const char* AlgorithmName(SealAlgorithm algorithm) {
  return algorithm == SealAlgorithm::kSm2 ? "SM2" : "P-256";
}

bool ParseAlgorithmName(const std::string& name, SealAlgorithm* algorithm) {
  if (EqualsIgnoreCase(name, "SM2")) {
    *algorithm = SealAlgorithm::kSm2;
    return true;
  }
  if (EqualsIgnoreCase(name, "P-256") || EqualsIgnoreCase(name, "P256")) {
    *algorithm = SealAlgorithm::kP256;
    return true;
  }
  return false;
}

bool AlgorithmOfKey(EVP_PKEY* key, SealAlgorithm* algorithm) {
  if (EVP_PKEY_is_a(key, "SM2")) {
    *algorithm = SealAlgorithm::kSm2;
    return true;
  }
  // OpenSSL reports the curve as "prime256v1" even though GenerateKey asks for it as "P-256". An
  // EC key on another curve, such as P-384, ends in false.
  char group[64] = {0};
  size_t group_len = 0;
  if (EVP_PKEY_is_a(key, "EC") &&
      EVP_PKEY_get_group_name(key, group, sizeof(group), &group_len) == 1 &&
      std::string(group, group_len) == "prime256v1") {
    *algorithm = SealAlgorithm::kP256;
    return true;
  }
  return false;
}

const EVP_MD* AlgorithmDigest(SealAlgorithm algorithm) {
  return algorithm == SealAlgorithm::kSm2 ? EVP_sm3() : EVP_sha256();
}

const char* AlgorithmSignatureOid(SealAlgorithm algorithm) {
  return algorithm == SealAlgorithm::kSm2 ? "1.2.156.10197.1.501" : "1.2.840.10045.4.3.2";
}

int AlgorithmSignatureNid(SealAlgorithm algorithm) {
  return algorithm == SealAlgorithm::kSm2 ? NID_SM2_with_SM3 : NID_ecdsa_with_SHA256;
}

PkeyPtr GenerateKey(SealAlgorithm algorithm) {
  if (algorithm == SealAlgorithm::kSm2) return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// The first EVP_DigestSign call, without a buffer, only asks for the largest possible length; the
// second one signs.
std::string SignData(EVP_PKEY* key, SealAlgorithm algorithm, const std::string& data) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  size_t len = 0;
  if (!ctx ||
      EVP_DigestSignInit(ctx.get(), nullptr, AlgorithmDigest(algorithm), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return std::string();
  }
  std::string signature(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&signature[0]), &len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return std::string();
  }
  // A DER signature varies in length: for P-256 the bound is 72 bytes but 70 or 71 are common, and
  // the unused zeros must go.
  signature.resize(len);
  return signature;
}

}  // namespace softseal
