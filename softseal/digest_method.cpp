#include "softseal/digest_method.h"

#include "softseal/text_util.h"

namespace softseal {

const EVP_MD* DigestByName(std::string_view name) {
  if (EqualsIgnoreCase(name, "SM3")) return EVP_sm3();
  if (EqualsIgnoreCase(name, "SHA256")) return EVP_sha256();
  return nullptr;
}

}  // namespace softseal
