// Digest methods offered by OESV4_Digest and OESV4_Digest_Init, and
// recorded in signatures.

#ifndef KXOES_SOFTSEAL_DIGEST_METHOD_H_
#define KXOES_SOFTSEAL_DIGEST_METHOD_H_

#include <string_view>

#include <openssl/evp.h>

namespace softseal {

// "SM3" or "SHA256", case-insensitively; null for anything else.
const EVP_MD* DigestByName(std::string_view name);
// The same two by OpenSSL's number; null for any other.
const EVP_MD* DigestByNid(int nid);
// "SM3" or "SHA256", as DigestByName accepts them; md is one of the two.
const char* DigestName(const EVP_MD* md);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_DIGEST_METHOD_H_
