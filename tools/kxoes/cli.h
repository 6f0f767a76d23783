// The kxoes command line: global options, the commands, exit codes.

#ifndef KXOES_TOOLS_KXOES_CLI_H_
#define KXOES_TOOLS_KXOES_CLI_H_

namespace kxoes {

// Parses the command line, runs the command it names and returns the
// process exit code (cli_error.h); messages go to standard error.
int RunCli(int argc, char** argv);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_CLI_H_
