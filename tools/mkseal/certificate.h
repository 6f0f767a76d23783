// X.509 certificates for new seals.

#ifndef KXOES_TOOLS_MKSEAL_CERTIFICATE_H_
#define KXOES_TOOLS_MKSEAL_CERTIFICATE_H_

#include <string>

#include "softseal/ossl.h"

namespace mkseal {

struct CertificateRequest {
  EVP_PKEY* subject_key = nullptr;
  std::string common_name;   // UTF-8
  long validity_days = 0;
  // Both null for a self-signed certificate.
  X509* issuer_cert = nullptr;
  EVP_PKEY* issuer_key = nullptr;
};

// An end-entity certificate for signing (digitalSignature, nonRepudiation),
// signed with the issuer's key (or the subject's own) and that key's digest.
// Null with a reason on failure.
softseal::X509Ptr MakeCertificate(const CertificateRequest& request, std::string* error);

}  // namespace mkseal

#endif  // KXOES_TOOLS_MKSEAL_CERTIFICATE_H_
