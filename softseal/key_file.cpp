#include "softseal/key_file.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace softseal {

namespace {

// scrypt cost: 16 MiB of memory per derivation, well inside OpenSSL's
// default scrypt memory limit, so every OpenSSL build can decrypt the key.
constexpr uint64_t kScryptN = 1u << 14;
constexpr uint64_t kScryptR = 8;
constexpr uint64_t kScryptP = 1;
constexpr int kSaltBytes = 16;

using P8InfoPtr = OsslPtr<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using X509SigPtr = OsslPtr<X509_SIG, X509_SIG_free>;
using AlgorPtr = OsslPtr<X509_ALGOR, X509_ALGOR_free>;

}  // namespace

std::string EncryptPrivateKey(EVP_PKEY* key, std::string_view pin) {
  P8InfoPtr info(EVP_PKEY2PKCS8(key));
  AlgorPtr pbe(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, kSaltBytes, nullptr,
                                     kScryptN, kScryptR, kScryptP));
  if (!info || !pbe) return std::string();
  X509SigPtr sealed(PKCS8_set0_pbe(pin.data(), static_cast<int>(pin.size()), info.get(), pbe.get()));
  if (!sealed) return std::string();
  pbe.release();  // now owned by sealed
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PKCS8(out.get(), sealed.get()) != 1) return std::string();
  return BioContents(out.get());
}

PkeyPtr DecryptPrivateKey(const std::string& pem, std::string_view pin) {
  BioPtr in = MemoryBio(pem);
  X509SigPtr sealed(in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!sealed) return nullptr;
  // The explicit length keeps a PIN with a zero byte from matching its prefix.
  P8InfoPtr info(PKCS8_decrypt(sealed.get(), pin.data(), static_cast<int>(pin.size())));
  if (!info) return nullptr;
  return PkeyPtr(EVP_PKCS82PKEY(info.get()));
}

PkeyPtr OpenSealKey(const std::string& pem, const std::string& cert_der, SealAlgorithm algorithm,
                    std::string_view pin) {
  PkeyPtr key = DecryptPrivateKey(pem, pin);
  X509Ptr cert = CertificateFromDer(cert_der);
  SealAlgorithm key_algorithm;
  if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1 ||
      !AlgorithmOfKey(key.get(), &key_algorithm) || key_algorithm != algorithm) {
    return nullptr;
  }
  return key;
}

}  // namespace softseal
