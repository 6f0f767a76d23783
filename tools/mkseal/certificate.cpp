/*
 * Builds and signs an X.509 version 3 certificate for a signing key, either self-signed or issued
 * by a given certificate and key. MakeCertificate picks the signing key, fills the fields, adds
 * the extensions and signs last, since the signature covers all the rest. A failing step sets
 * *error and returns null, and the owning pointers free what was made so far.
 */
#include "tools/mkseal/certificate.h"

#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include "softseal/seal_algorithm.h"

namespace mkseal {

namespace {

using softseal::X509Ptr;
using IntegerPtr = softseal::OsslPtr<ASN1_INTEGER, ASN1_INTEGER_free>;
using ExtensionPtr = softseal::OsslPtr<X509_EXTENSION, X509_EXTENSION_free>;
using BignumPtr = softseal::OsslPtr<BIGNUM, BN_free>;

bool AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  // X509_add_ext stores a copy, so ext is still freed here; -1 appends it after the others.
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// 127 random bits: unique and positive.
bool SetRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return false;
  // Clears the sign bit: a first byte of 0xff becomes 0x7f, and the number fits 16 bytes without a
  // leading zero byte.
  bytes[0] &= 0x7f;
  BignumPtr bn(BN_bin2bn(bytes, sizeof(bytes), nullptr));
  IntegerPtr serial(bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr);
  return serial && X509_set_serialNumber(cert, serial.get()) == 1;
}

}  // namespace

X509Ptr MakeCertificate(const CertificateRequest& request, std::string* error) {
  // Without an issuer certificate the subject key signs, and issuer_key is not looked at.
  const bool self_signed = request.issuer_cert == nullptr;
  EVP_PKEY* signing_key = self_signed ? request.subject_key : request.issuer_key;
  softseal::SealAlgorithm signing_algorithm;
  // Besides refusing other keys, this finds the algorithm that selects the digest for X509_sign
  // below.
  if (!softseal::AlgorithmOfKey(signing_key, &signing_algorithm)) {
    *error = "the issuer key must be an SM2 or a P-256 key";
    return nullptr;
  }
  X509Ptr cert(X509_new());
  X509_NAME* subject = cert ? X509_get_subject_name(cert.get()) : nullptr;
  const auto* cn = reinterpret_cast<const unsigned char*>(request.common_name.c_str());
  const auto* org = reinterpret_cast<const unsigned char*>("SoftSeal");
  // The conditions run in order and stop at the first failure. The name is edited in place inside
  // the certificate, so both entries must be added before a self-signed one copies it as its
  // issuer.
  if (!subject || X509_set_version(cert.get(), X509_VERSION_3) != 1 || !SetRandomSerial(cert.get()) ||
      X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, org, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, cn, -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), self_signed ? subject : X509_get_subject_name(request.issuer_cert)) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) == nullptr ||
      X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(request.validity_days), 0, nullptr) == nullptr ||
      X509_set_pubkey(cert.get(), request.subject_key) != 1) {
    *error = "cannot fill the certificate";
    return nullptr;
  }
  X509V3_CTX ctx;
  // The extensions read their keys through this context: "hash" needs the public key set above,
  // and "keyid:always" needs a subject key identifier in the issuer's certificate.
  X509V3_set_ctx(&ctx, self_signed ? cert.get() : request.issuer_cert, cert.get(), nullptr, nullptr, 0);
  if (!AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,nonRepudiation") ||
      !AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") ||
      (!self_signed && !AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always"))) {
    *error = "cannot add the certificate extensions";
    return nullptr;
  }
  // X509_sign returns the signature's size, not 1, so success is any positive result.
  if (X509_sign(cert.get(), signing_key, softseal::AlgorithmDigest(signing_algorithm)) <= 0) {
    *error = "cannot sign the certificate";
    return nullptr;
  }
  return cert;
}

}  // namespace mkseal
