// Errors that end a kxoes command, with the process exit code they map to.

#ifndef KXOES_TOOLS_KXOES_CLI_ERROR_H_
#define KXOES_TOOLS_KXOES_CLI_ERROR_H_

#include <stdexcept>
#include <string>

namespace kxoes {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,       // the server answered with a failure status or a fault
  kExitUsage = 2,        // bad arguments, unreadable input, unwritable output
  kExitUnreachable = 3,  // no answer from the server
  kExitNoProvider = 4,   // the server lists no such provider
};

class CliError : public std::runtime_error {
 public:
  CliError(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_CLI_ERROR_H_
