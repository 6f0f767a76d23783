/*
 * Creates and checks CMS signatures whose embedded content is a document digest and whose signed
 * attributes carry the document property, seal id and digest method. MakeCmsSignature writes the
 * layout that ReadFacts expects, so the two must change together. Both reading functions go
 * through ParseCms and ReadFacts; VerifyCmsSignature then compares the digest, checks the
 * signature and tests the certificate's dates. Whether the certificate chains to a trusted issuer
 * is not decided here.
 */
#include "softseal/cms_signature.h"

#include "softseal/digest_method.h"
#include "softseal/time_text.h"

namespace softseal {

namespace {

// Shared by writer and reader: if one of these changes, that attribute in existing signatures
// reads as absent.
const char kSealIdOid[] = "2.25.260027611816050165735437056350761132162.1";
const char kDocPropertyOid[] = "2.25.260027611816050165735437056350761132162.2";
const char kDigestMethodOid[] = "2.25.260027611816050165735437056350761132162.3";

// The 1 accepts only the dotted numeric form, not object names; the result is null on failure,
// which callers check.
ObjectPtr Oid(const char* dotted) { return ObjectPtr(OBJ_txt2obj(dotted, 1)); }

std::string AsnBytes(const ASN1_STRING* s) {
  // Copied by length, so zero bytes inside a digest or signature survive.
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<size_t>(ASN1_STRING_length(s)));
}

// The whole of der must be one ContentInfo.
CmsPtr ParseCms(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  // The decoder moves p past what it consumed. If a 500-byte value is followed by one extra byte,
  // p stops at 500 of 501 and the whole input is rejected.
  if (cms && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) cms.reset();
  return cms;
}

// The value of a single-valued signed attribute of the given ASN.1 type.
// absent: the attribute is not there (true is returned).  False when it is
// there but malformed or repeated.
bool SignedAttribute(CMS_SignerInfo* si, const char* oid, int type, std::string* value,
                     bool* present) {
  ObjectPtr obj = Oid(oid);
  if (!obj) return false;
  *present = CMS_signed_get_attr_by_OBJ(si, obj.get(), -1) >= 0;
  if (!*present) return true;
  // The -3 makes OpenSSL return null when the attribute occurs twice or holds more than one value;
  // a value of another type gives null too.
  const auto* data = static_cast<const ASN1_STRING*>(CMS_signed_get0_data_by_OBJ(si, obj.get(), -3, type));
  if (data == nullptr) return false;
  *value = AsnBytes(data);
  return true;
}

// The recorded digest method; null when there is none.  False when the
// attribute is malformed or names another algorithm.
bool DigestMethodAttribute(CMS_SignerInfo* si, const EVP_MD** md) {
  ObjectPtr obj = Oid(kDigestMethodOid);
  if (!obj) return false;
  *md = nullptr;
  if (CMS_signed_get_attr_by_OBJ(si, obj.get(), -1) < 0) return true;
  // For this type the data pointer is the ASN1_OBJECT itself, not an ASN1_STRING, hence the
  // different cast.
  const auto* value =
      static_cast<const ASN1_OBJECT*>(CMS_signed_get0_data_by_OBJ(si, obj.get(), -3, V_ASN1_OBJECT));
  *md = value != nullptr ? DigestByNid(OBJ_obj2nid(value)) : nullptr;
  return *md != nullptr;
}

bool SigningTime(CMS_SignerInfo* si, std::time_t* t) {
  const int idx = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
  X509_ATTRIBUTE* attr = idx >= 0 ? CMS_signed_get_attr(si, idx) : nullptr;
  // A signing time is mandatory: a missing one fails here, unlike the optional attributes above.
  if (attr == nullptr || X509_ATTRIBUTE_count(attr) != 1) return false;
  const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attr, 0);
  if (value == nullptr ||
      (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) {
    return false;
  }
  // Both time types share one C structure, so the utctime member serves for either.
  return Asn1TimeToTime(value->value.utctime, t);
}

// Reads everything but the signature's validity from a parsed value.
bool ReadFacts(CMS_ContentInfo* cms, SignatureFacts* facts) {
  if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed ||
      OBJ_obj2nid(CMS_get0_eContentType(cms)) != NID_pkcs7_data) {
    return false;
  }
  ASN1_OCTET_STRING** content = CMS_get0_content(cms);
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  // The content must be embedded, as it is the signed digest, and exactly one signer is accepted
  // so that the facts describe a single signature.
  if (content == nullptr || *content == nullptr || signers == nullptr ||
      sk_CMS_SignerInfo_num(signers) != 1) {
    return false;
  }
  // Matches each SignerInfo with its certificate among those embedded.
  if (CMS_set1_signers_certs(cms, nullptr, 0) != 1) return false;
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
  X509* signer = nullptr;
  X509_ALGOR* digest_alg = nullptr;
  X509_ALGOR* sig_alg = nullptr;
  // These pointers are borrowed from cms; signer stays null when no embedded certificate matched.
  CMS_SignerInfo_get0_algs(si, nullptr, &signer, &digest_alg, &sig_alg);
  ASN1_OCTET_STRING* sign_value = CMS_SignerInfo_get0_signature(si);
  // Receives the presence flag but is not examined: a missing document property is accepted and
  // leaves facts->doc_property as it was.
  bool doc_property_present = false;
  // The checks write into facts as they go, so a false result can leave it partly filled.
  if (signer == nullptr || sig_alg == nullptr || sign_value == nullptr ||
      !SigningTime(si, &facts->sign_time) ||
      !SignedAttribute(si, kSealIdOid, V_ASN1_UTF8STRING, &facts->seal_id, &facts->names_seal) ||
      !SignedAttribute(si, kDocPropertyOid, V_ASN1_OCTET_STRING, &facts->doc_property,
                       &doc_property_present) ||
      !DigestMethodAttribute(si, &facts->digest_method)) {
    return false;
  }
  // OpenSSL verifies with the key's own scheme whatever the algorithm
  // fields say, so they are checked here: the method reported is the one used.
  SealAlgorithm algorithm;
  if (!AlgorithmOfKey(X509_get0_pubkey(signer), &algorithm) ||
      OBJ_obj2nid(sig_alg->algorithm) != AlgorithmSignatureNid(algorithm) || digest_alg == nullptr ||
      OBJ_obj2nid(digest_alg->algorithm) != EVP_MD_get_type(AlgorithmDigest(algorithm))) {
    return false;
  }
  // facts->signer needs a reference of its own, because it outlives cms, which releases its own
  // when freed.
  X509_up_ref(signer);
  facts->signer.reset(signer);
  facts->signer_der = CertificateDer(signer);
  facts->digest = AsnBytes(*content);
  facts->sign_method_oid = AlgorithmSignatureOid(algorithm);
  facts->sign_value = AsnBytes(sign_value);
  return !facts->signer_der.empty();
}

bool ValidAt(X509* cert, std::time_t t) {
  // X509_cmp_time gives -1 for earlier or equal, 1 for later and 0 on error. With validity from
  // 1000 to 2000, t = 1000 passes, t = 2000 fails, and an unreadable date fails as well.
  return X509_cmp_time(X509_get0_notBefore(cert), &t) == -1 &&
         X509_cmp_time(X509_get0_notAfter(cert), &t) == 1;
}

}  // namespace

std::string MakeCmsSignature(const SigningKey& signer, const std::string& digest,
                             const EVP_MD* digest_method, const std::string& doc_property,
                             const std::string& seal_id) {
  // CMS_PARTIAL postpones signing until CMS_final, so attributes can still be added. CMS_BINARY
  // keeps the digest bytes from being converted as text. Without CMS_DETACHED the content is
  // embedded, as ReadFacts requires.
  const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  CMS_SignerInfo* si =
      cms ? CMS_add1_signer(cms.get(), signer.cert, signer.key, AlgorithmDigest(signer.algorithm), flags)
          : nullptr;
  ObjectPtr doc_oid = Oid(kDocPropertyOid);
  if (si == nullptr || !doc_oid ||
      CMS_signed_add1_attr_by_OBJ(si, doc_oid.get(), V_ASN1_OCTET_STRING, doc_property.data(),
                                  static_cast<int>(doc_property.size())) != 1) {
    return std::string();
  }
  // An empty seal id writes no attribute, and names_seal then reads back as false.
  if (!seal_id.empty()) {
    ObjectPtr seal_oid = Oid(kSealIdOid);
    if (!seal_oid ||
        CMS_signed_add1_attr_by_OBJ(si, seal_oid.get(), V_ASN1_UTF8STRING, seal_id.data(),
                                    static_cast<int>(seal_id.size())) != 1) {
      return std::string();
    }
  }
  if (digest_method != nullptr) {
    ObjectPtr method_oid = Oid(kDigestMethodOid);
    // A length of -1 hands over the ASN1_OBJECT itself rather than bytes.
    if (!method_oid ||
        CMS_signed_add1_attr_by_OBJ(si, method_oid.get(), V_ASN1_OBJECT,
                                    OBJ_nid2obj(EVP_MD_get_type(digest_method)), -1) != 1) {
      return std::string();
    }
  }
  if (signer.issuer != nullptr && CMS_add1_cert(cms.get(), signer.issuer) != 1) return std::string();
  if (signer.algorithm == SealAlgorithm::kSm2) {
    // OpenSSL 3.0 leaves the signature algorithm of SM2 signers unset.
    X509_ALGOR* sig_alg = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, nullptr, &sig_alg);
    if (sig_alg == nullptr ||
        X509_ALGOR_set0(sig_alg, OBJ_nid2obj(AlgorithmSignatureNid(signer.algorithm)), V_ASN1_UNDEF,
                        nullptr) != 1) {
      return std::string();
    }
  }
  BioPtr content = MemoryBio(digest);
  // Hashes the content and signs the attributes, so every signed attribute must be in place by
  // now; OpenSSL adds the signing time itself.
  if (!content || CMS_final(cms.get(), content.get(), nullptr, CMS_BINARY) != 1) return std::string();
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer, which is freed below once copied.
  const int len = i2d_CMS_ContentInfo(cms.get(), &der);
  if (len <= 0) return std::string();
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

// Success means only that the structure is well formed; the facts stay unproven until
// VerifyCmsSignature accepts the same bytes.
bool ReadCmsSignature(const std::string& der, SignatureFacts* facts) {
  CmsPtr cms = ParseCms(der);
  return cms && ReadFacts(cms.get(), facts);
}

SignatureCheck VerifyCmsSignature(const std::string& der, const std::string& digest,
                                  SignatureFacts* facts) {
  CmsPtr cms = ParseCms(der);
  if (!cms || !ReadFacts(cms.get(), facts)) return SignatureCheck::kMalformed;
  // The first failing check decides the result; from here on facts is completely filled, even when
  // the answer is a failure.
  if (facts->digest != digest) return SignatureCheck::kDigestMismatch;
  // No certificate store is passed, because the flag skips the chain check; the embedded content
  // is what gets verified.
  if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr,
                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    return SignatureCheck::kBadSignature;
  }
  // Uses the signing time rather than the present, so a signature outlives its certificate's
  // expiry. It comes after CMS_verify because that time is a signed attribute and is covered only
  // by a good signature.
  if (!ValidAt(facts->signer.get(), facts->sign_time)) return SignatureCheck::kCertNotValidAtSignTime;
  return SignatureCheck::kValid;
}

}  // namespace softseal
