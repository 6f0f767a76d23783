#include "tools/kxoes/empty_store_hint.h"

#include <filesystem>
#include <vector>

#include "tools/kxoes/providers.h"

namespace kxoes {

namespace {

constexpr char kBundledProvider[] = "SoftSeal";

// The folder of the provider's library as "GetOESInfo" names it; empty when
// the server does not say.
std::string LibraryFolder(Connection* connection, const std::string& provider) {
  for (const ProviderInfo& info : ListProviders(connection)) {
    if (info.name != provider || info.path.empty()) continue;
    const std::filesystem::path path(info.path);
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? path.string()
                                                      : path.parent_path().string();
  }
  return "";
}

}  // namespace

std::string EmptySealListHint(Connection* connection, const std::string& provider) {
  std::string hint = "kxoes: " + provider + " lists no seals\n";
  if (provider != kBundledProvider || !connection->IsLocal()) return hint;
  const std::string folder = LibraryFolder(connection, provider);
  if (folder.empty()) return hint;
  // The provider's own rules, in their order; the environment is the
  // server's, which this client cannot see.
  hint += "kxoes: its seal store is the folder named by KXOES_SOFTSEAL_STORE in the "
          "server's environment, else the \"SealStore\" key of " + folder +
          "/plugin.ini (relative to that folder), else " + folder + "/seals\n";
  hint += "kxoes: make a seal there with: kxoes-mkseal --store FOLDER --name NAME\n";
  return hint;
}

}  // namespace kxoes
