// The commands of kxoes.  Each Add... function adds its sub-commands to the
// application; the one the command line selects is run after parsing.

#ifndef KXOES_TOOLS_KXOES_COMMANDS_H_
#define KXOES_TOOLS_KXOES_COMMANDS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/kxoes/connection.h"
#include "tools/kxoes/file_digest.h"
#include "tools/kxoes/login.h"
#include "tools/kxoes/provider_session.h"

namespace CLI {
class App;
}

namespace kxoes {

struct GlobalOptions : ServerOptions {
  std::string provider;  // "OESName"; empty: the only provider there is
};

struct Command {
  CLI::App* app;
  // The process exit code.  Throws CliError for what ends a command early.
  std::function<int()> run;
};
using Commands = std::vector<Command>;

void AddProviderCommands(CLI::App* app, const GlobalOptions* global, Commands* commands);
void AddSealCommands(CLI::App* app, const GlobalOptions* global, Commands* commands);
void AddSigningCommands(CLI::App* app, const GlobalOptions* global, Commands* commands);
void AddCertificateCommands(CLI::App* app, const GlobalOptions* global, Commands* commands);
void AddDigestCommand(CLI::App* app, const GlobalOptions* global, Commands* commands);
void AddCallCommand(CLI::App* app, const GlobalOptions* global, Commands* commands);

// Connects, checks the provider against the server's list, opens a session
// (logging in when asked or when must_log_in), runs body and closes the
// session.  Returns body's exit code.
int WithSession(const GlobalOptions& global, const LoginOptions& login, bool must_log_in,
                const std::function<int(ProviderSession*)>& body);

// Adds --json: print the result as JSON for scripts.
void AddJsonFlag(CLI::App* command, bool* json);

// Adds --digest-method and --chunk-size.
void AddFileDigestOptions(CLI::App* command, FileDigestOptions* options);

// Adds the login options to command and registers it to run body on a
// session; Options holds a LoginOptions named login.
template <typename Options>
void AddSessionCommand(CLI::App* command, const GlobalOptions* global,
                       std::shared_ptr<Options> options, bool must_log_in,
                       int (*body)(ProviderSession*, const Options&), Commands* commands) {
  AddLoginOptions(command, &options->login);
  commands->push_back({command, [global, options, must_log_in, body] {
                         return WithSession(*global, options->login, must_log_in,
                                            [&](ProviderSession* session) {
                                              return body(session, *options);
                                            });
                       }});
}

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_COMMANDS_H_
