#include "tools/kxoes/commands.h"

#include <CLI/CLI.hpp>

#include "tools/kxoes/connection.h"
#include "tools/kxoes/providers.h"

namespace kxoes {

int WithSession(const GlobalOptions& global, const LoginOptions& login, bool must_log_in,
                const std::function<int(ProviderSession*)>& body) {
  Connection connection(global);
  // Listing the providers also makes the server load its plug-ins; until
  // some client has listed them, every name reaches its stand-in provider.
  const std::string provider = ChooseProvider(ListProviderNames(&connection), global.provider);
  ProviderSession session(&connection, provider, login, must_log_in);
  const int exit_code = body(&session);
  session.Close();
  return exit_code;
}

void AddJsonFlag(CLI::App* command, bool* json) {
  command->add_flag("--json", *json, "Print JSON for scripts");
}

void AddFileDigestOptions(CLI::App* command, FileDigestOptions* options) {
  command->add_option("-m,--digest-method", options->method,
                      "Digest algorithm (default: what the provider's GetDigestMethod names)");
  command->add_option("--chunk-size", options->chunk_size, "Bytes sent per request")
      ->check(CLI::Range(1, 64 * 1024 * 1024))
      ->capture_default_str();
}

}  // namespace kxoes
