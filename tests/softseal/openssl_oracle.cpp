/*
 * Wraps OpenSSL's own digest, X.509 and CMS calls so that tests get a second opinion on what the
 * library produces. Certificates come in through ReadCertificate; StoreOf turns one into a trust
 * store, which both the chain check and the CMS check verify against. MakeCa goes the other way
 * and writes a key and a certificate that those functions can then read by path. OpenSSL objects
 * sit in owning pointers, so an early return frees them, and failure is reported as an empty
 * string or false.
 */
#include "tests/softseal/openssl_oracle.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace softseal_test {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// BIO_free returns an int and so doesn't fit the void function that Owned takes; this drops the
// result.
void FreeBio(BIO* bio) { BIO_free(bio); }
using OwnedBio = Owned<BIO, FreeBio>;
using OwnedX509 = Owned<X509, X509_free>;
using OwnedStore = Owned<X509_STORE, X509_STORE_free>;
using OwnedStoreContext = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;
using OwnedCms = Owned<CMS_ContentInfo, CMS_ContentInfo_free>;
using OwnedKey = Owned<EVP_PKEY, EVP_PKEY_free>;

// Reads just the first certificate of the file, and gives null both when the file can't be opened
// and when it holds none.
OwnedX509 ReadCertificate(const std::string& pem_path) {
  OwnedBio file(BIO_new_file(pem_path.c_str(), "rb"));
  if (!file) return nullptr;
  return OwnedX509(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
}

// A store trusting the CA of ca_pem_path alone.
OwnedStore StoreOf(const std::string& ca_pem_path) {
  OwnedX509 ca = ReadCertificate(ca_pem_path);
  OwnedStore store(X509_STORE_new());
  // The store takes its own reference to the certificate, so ca may be freed on return.
  if (!ca || !store || X509_STORE_add_cert(store.get(), ca.get()) != 1) return nullptr;
  return store;
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate stands as both issuer and subject because it is self-signed. The value "hash"
  // is worked out from the subject's public key, so that key must be set before this runs.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  // X509_add_ext stores a copy, appended at the end by -1, which is why the extension is freed
  // whether or not it was added.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace

std::string OpensslDigest(const std::string& name, const std::string& data) {
  const EVP_MD* md = EVP_get_digestbyname(name.c_str());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (md == nullptr || EVP_Digest(data.data(), data.size(), digest, &size, md, nullptr) != 1) {
    return "";
  }
  return std::string(reinterpret_cast<char*>(digest), size);
}

std::string CertificateDer(const std::string& pem_path) {
  OwnedX509 cert = ReadCertificate(pem_path);
  if (!cert) return "";
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free once the bytes are copied.
  const int size = i2d_X509(cert.get(), &der);
  if (size <= 0) return "";
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

bool CertificateChainsTo(const std::string& cert_pem_path, const std::string& ca_pem_path) {
  OwnedX509 cert = ReadCertificate(cert_pem_path);
  OwnedStore store = StoreOf(ca_pem_path);
  OwnedStoreContext context(X509_STORE_CTX_new());
  // No intermediate certificates are passed, so the certificate must be signed directly by the CA
  // in the store. The null checks come first because the calls after them use all three objects.
  return cert && store && context &&
         X509_STORE_CTX_init(context.get(), store.get(), cert.get(), nullptr) == 1 &&
         X509_verify_cert(context.get()) == 1;
}

bool VerifyCms(const std::string& der, const std::string& ca_pem_path, std::string* content) {
  OwnedBio in(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
  OwnedCms cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
  OwnedStore store = StoreOf(ca_pem_path);
  OwnedBio out(BIO_new(BIO_s_mem()));
  // Signer certificates are taken from the CMS itself and must chain to the store. No detached
  // data is given, so the content has to be inside, and CMS_BINARY keeps it from being rewritten
  // as text.
  if (!cms || !store || !out ||
      CMS_verify(cms.get(), nullptr, store.get(), nullptr, out.get(), CMS_BINARY) != 1) {
    return false;
  }
  // These bytes belong to the BIO, so they are copied out before it is freed. On failure *content
  // stays untouched.
  char* bytes = nullptr;
  const long size = BIO_get_mem_data(out.get(), &bytes);
  content->assign(bytes, static_cast<size_t>(size));
  return true;
}

bool MakeCa(const std::string& key_path, const std::string& cert_path,
            const std::string& password) {
  OwnedKey key(EVP_EC_gen("P-256"));
  OwnedX509 cert(X509_new());
  if (!key || !cert) return false;
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The order matters: the subject is filled before it is copied as issuer, the public key is set
  // before the key identifier is hashed from it, and signing comes last because it covers all the
  // rest. Version 2 encodes X.509 v3, and X509_sign returns the signature's size, hence the test
  // above zero.
  const bool built =
      X509_set_version(cert.get(), 2) == 1 &&
      ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("TestCA"), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(cert.get(), name) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1 &&
      AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
      AddExtension(cert.get(), NID_key_usage, "critical,keyCertSign") &&
      AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!built) return false;
  // The files are opened only once the certificate is built, so a failed build leaves none behind.
  OwnedBio key_file(BIO_new_file(key_path.c_str(), "wb"));
  OwnedBio cert_file(BIO_new_file(cert_path.c_str(), "wb"));
  return key_file && cert_file &&
         PEM_write_bio_PrivateKey(key_file.get(), key.get(), EVP_aes_256_cbc(),
                                  reinterpret_cast<const unsigned char*>(password.data()),
                                  static_cast<int>(password.size()), nullptr, nullptr) == 1 &&
         PEM_write_bio_X509(cert_file.get(), cert.get()) == 1;
}

}  // namespace softseal_test
