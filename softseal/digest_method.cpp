/*
 * Translates between names, OpenSSL numbers and EVP_MD for SM3 and SHA-256, with null for a failed
 * lookup.
 */
#include "softseal/digest_method.h"

#include "softseal/text_util.h"

namespace softseal {

const EVP_MD* DigestByName(std::string_view name) {
  if (EqualsIgnoreCase(name, "SM3")) return EVP_sm3();
  if (EqualsIgnoreCase(name, "SHA256")) return EVP_sha256();
  return nullptr;
}

const EVP_MD* DigestByNid(int nid) {
  if (nid == NID_sm3) return EVP_sm3();
  if (nid == NID_sha256) return EVP_sha256();
  return nullptr;
}

// Whatever is not SM3 comes out as SHA256, so a third method needs its own case here.
const char* DigestName(const EVP_MD* md) {
  return EVP_MD_get_type(md) == NID_sm3 ? "SM3" : "SHA256";
}

}  // namespace softseal
