// Logging in to a provider: whether to, as whom, and the PIN.  The PIN comes
// from a prompt without echo, a file or an environment variable, never from
// the command line, where other users of the machine could read it.

#ifndef KXOES_TOOLS_KXOES_LOGIN_H_
#define KXOES_TOOLS_KXOES_LOGIN_H_

#include <string>

namespace CLI {
class App;
}

namespace kxoes {

struct LoginOptions {
  bool prompt = false;   // --login: ask for the PIN
  std::string user;      // "usr.UserName"; empty sends none
  std::string pin_file;  // first line of this file
  std::string pin_env;   // value of this environment variable

  // True when any option asks for a login.
  bool requested() const { return prompt || !pin_file.empty() || !pin_env.empty(); }
};

// Adds --login, --user, --pin-file and --pin-env to a command.
void AddLoginOptions(CLI::App* command, LoginOptions* options);

// The PIN: from --pin-file, else --pin-env, else typed at a prompt (read
// from standard input, echo off on a terminal).  Throws CliError
// (kExitUsage) when the source gives nothing.
std::string ReadPin(const LoginOptions& options, const std::string& provider);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_LOGIN_H_
