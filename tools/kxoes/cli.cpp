/*
 * Builds the command-line parser, lets each command group register its sub-commands, then parses
 * and runs the selected one. The global options live in one local object that the parser fills and
 * the commands read through a pointer, so they see values only after parsing. Parser errors and
 * CliError exceptions are both turned into exit codes here.
 */
#include "tools/kxoes/cli.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "kx_version.h"
#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"

namespace kxoes {

int RunCli(int argc, char** argv) {
  CLI::App app(
      "kxoes: the command-line client of KxOESServer.  Lists providers and seals,\n"
      "signs, verifies and digests through a provider, and calls any method.",
      "kxoes");
  app.footer(
      "Exit status: 0 success, 1 the server reported a failure, 2 bad usage or\n"
      "unreadable/unwritable file, 3 no answer from the server, 4 no such provider.\n"
      "Global options may also follow the command.  Run 'kxoes COMMAND --help'\n"
      "for a command's options.");
  // Set before the commands are added, which copy it.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    return "kxoes: " + CLI::FailureMessage::simple(failed, error);
  });
  app.set_version_flag("--version", std::string("kxoes ") + KX_VERSION);
  GlobalOptions global;
  // The parser refuses a repeated single-value option by default; with TakeLast, "--server 1
  // --server 2" uses 2. The environment variable counts only when the option is not given.
  app.add_option("--server", global.server,
                 "Server address: PORT (loopback), HOST:PORT, [ADDR]:PORT, "
                 "http://HOST:PORT/RPC2 or https://HOST:PORT/RPC2")
      ->envname("KXOES_SERVER")
      ->capture_default_str()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--token-file", global.token_file,
                 std::string("File whose first line is the server's access token; default: ") +
                     kDefaultTokenFile + " when readable")
      ->envname("KXOES_TOKEN_FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--cacert", global.ca_file,
                 "https: PEM file of the certificate authorities to trust (default: the "
                 "system's)")
      ->envname("KXOES_CACERT")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("-p,--provider", global.provider,
                 "Provider (\"OESName\"); default: the only one the server hosts")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--timeout", global.timeout_s, "Seconds to wait for each answer")
      ->check(CLI::PositiveNumber)
      ->capture_default_str()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Global options may follow the command name too.
  app.fallthrough();
  app.require_subcommand(1);

  Commands commands;
  // Added after the settings above because sub-commands inherit them, fallthrough included, at the
  // moment they are created.
  AddProviderCommands(&app, &global, &commands);
  AddSealCommands(&app, &global, &commands);
  AddSigningCommands(&app, &global, &commands);
  AddCertificateCommands(&app, &global, &commands);
  AddDigestCommand(&app, &global, &commands);
  AddCallCommand(&app, &global, &commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version also arrive as ParseError, with exit code 0. Real errors have the
    // parser's own codes, which are folded into kExitUsage to keep to the documented range.
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  for (const Command& command : commands) {
    if (!command.app->parsed()) continue;
    try {
      return command.run();
    } catch (const CliError& error) {
      std::cerr << "kxoes: " << error.what() << std::endl;
      return error.code();
    }
  }
  // A fallback: parsing already fails when no sub-command is given.
  return kExitUsage;
}

}  // namespace kxoes
