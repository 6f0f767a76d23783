// The providers a server hosts ("GetOESPlugins", "GetOESInfo") and the
// choice of the one a command works with.

#ifndef KXOES_TOOLS_KXOES_PROVIDERS_H_
#define KXOES_TOOLS_KXOES_PROVIDERS_H_

#include <string>
#include <vector>

#include "tools/kxoes/connection.h"

namespace kxoes {

struct ProviderInfo {
  std::string name;
  int version = 0;  // interface generation; 0 for the stand-in "Default"
  std::string company;
  std::string path;
};

// Names from "GetOESPlugins"' JSON object, ordered by their numeric
// position keys.  Throws CliError (kExitFailed) for text that is not one.
std::vector<std::string> ParsePluginNames(const std::string& json);

// One item of "GetOESInfo".  Throws CliError (kExitFailed) for bad JSON.
ProviderInfo ParseProviderInfo(const std::string& json);

// Asks "GetOESPlugins" (which also makes the server load its plug-ins).
std::vector<std::string> ListProviderNames(Connection* connection);

// The providers in the server's order, with "GetOESInfo"'s details.
std::vector<ProviderInfo> ListProviders(Connection* connection);

// requested when names holds it; with nothing requested, the only name
// besides "Default".  Throws CliError (kExitNoProvider) otherwise.
std::string ChooseProvider(const std::vector<std::string>& names, const std::string& requested);

// A table with a heading line, and a JSON array of objects with the members
// "name", "version", "company" and "path".
std::string FormatProviderTable(const std::vector<ProviderInfo>& providers);
std::string FormatProviderJson(const std::vector<ProviderInfo>& providers);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_PROVIDERS_H_
