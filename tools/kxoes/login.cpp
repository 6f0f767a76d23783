/*
 * Binds the login options to a LoginOptions and, once they are parsed, turns them into a PIN.
 * Parsing lets through one source at most, and ReadPin tries file, variable and prompt in that
 * order. A source that yields nothing ends in a usage error, so no login is sent without a PIN
 * having been read.
 */
#include "tools/kxoes/login.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "support/platform.h"
#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/files.h"

namespace kxoes {

// CLI11 writes through options while parsing, so the object must outlive this call.
void AddLoginOptions(CLI::App* command, LoginOptions* options) {
  CLI::Option* prompt =
      command->add_flag("--login", options->prompt, "Log in, asking for the PIN without echo");
  // This alone asks for no login, as requested() does not look at the user name.
  command->add_option("--user", options->user, "User name to log in with");
  CLI::Option* file = command->add_option("--pin-file", options->pin_file,
                                          "Log in with the PIN on the first line of this file");
  CLI::Option* env = command->add_option("--pin-env", options->pin_env,
                                         "Log in with the PIN held by this environment variable");
  // One source of the PIN: with two, which one counts would be a guess.
  file->excludes(env)->excludes(prompt);
  // CLI11 records an exclusion on both options, so each pair is named once.
  env->excludes(prompt);
}

std::string ReadPin(const LoginOptions& options, const std::string& provider) {
  if (!options.pin_file.empty()) {
    const std::string text = ReadWholeFile(options.pin_file);
    // Without a newline find() gives npos and the whole text is taken. "1234\r\n" becomes "1234\r"
    // here and "1234" below, so files with Windows line ends work too.
    std::string pin = text.substr(0, text.find('\n'));
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
    if (pin.empty()) {
      throw CliError(kExitUsage, "the PIN file " + options.pin_file +
                                     (text.empty() ? " is empty" : " has an empty first line"));
    }
    return pin;
  }
  if (!options.pin_env.empty()) {
    const char* pin = std::getenv(options.pin_env.c_str());
    if (pin == nullptr) {
      throw CliError(kExitUsage, "the environment variable " + options.pin_env + " is not set");
    }
    if (*pin == '\0') {
      throw CliError(kExitUsage, "the environment variable " + options.pin_env + " is empty");
    }
    return pin;
  }
  // Also reached without --login, when a session must log in and no source was named. The prompt
  // appears only on a terminal, so a piped PIN causes no stray text, and it goes to standard error
  // to leave standard output to the command.
  const bool terminal = platform::IsTerminal(platform::StdStream::kIn);
  if (terminal) std::cerr << "PIN for " << provider << ": " << std::flush;
  std::string pin;
  const bool got = platform::ReadLineWithoutEcho(&pin);
  // The user's Enter is not echoed, so the line is ended here.
  if (terminal) std::cerr << std::endl;
  if (!got) throw CliError(kExitUsage, "no PIN was typed");
  return pin;
}

}  // namespace kxoes
