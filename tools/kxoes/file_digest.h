// Digests through the provider: a file in chunks with "Degist_Init",
// "Degist_Update" and "Degist_Final", so that no file is held in memory
// whole and the provider's own algorithm is used.

#ifndef KXOES_TOOLS_KXOES_FILE_DIGEST_H_
#define KXOES_TOOLS_KXOES_FILE_DIGEST_H_

#include <cstddef>
#include <string>

#include "tools/kxoes/provider_session.h"

namespace kxoes {

struct FileDigestOptions {
  std::string method;  // "DigestMethod"; empty: what "GetDigestMethod" names
  size_t chunk_size = 1024 * 1024;
  bool progress = false;  // a bar on standard error, when it is a terminal
};

// Throws CliError for an unreadable file or a failed step.
std::string DigestFile(ProviderSession* session, const std::string& path,
                       const FileDigestOptions& options);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_FILE_DIGEST_H_
