// Digest methods offered by OESV4_Digest and OESV4_Digest_Init.

#ifndef KXOES_SOFTSEAL_DIGEST_METHOD_H_
#define KXOES_SOFTSEAL_DIGEST_METHOD_H_

#include <string_view>

#include <openssl/evp.h>

namespace softseal {

// "SM3" or "SHA256", case-insensitively; null for anything else.
const EVP_MD* DigestByName(std::string_view name);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_DIGEST_METHOD_H_
