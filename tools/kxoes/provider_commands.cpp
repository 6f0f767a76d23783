// kxoes providers

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/connection.h"
#include "tools/kxoes/providers.h"

namespace kxoes {

void AddProviderCommands(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  CLI::App* providers =
      app->add_subcommand("providers", "List the providers (seal libraries) the server hosts");
  // The flag is set during parsing, after this function has returned; the callback's copy of the
  // pointer keeps it alive until the command runs.
  auto json = std::make_shared<bool>(false);
  AddJsonFlag(providers, json.get());
  // The connection is built when the command runs, not while it is registered, so it sees the
  // parsed global options. global is captured as a plain pointer and must outlive the callback.
  commands->push_back({providers, [global, json] {
                         Connection connection(*global);
                         const std::vector<ProviderInfo> list = ListProviders(&connection);
                         std::cout << (*json ? FormatProviderJson(list) : FormatProviderTable(list));
                         return static_cast<int>(kExitOk);
                       }});
}

}  // namespace kxoes
