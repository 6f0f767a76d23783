/*
 * Finds the seal store by trying the environment, then plugin.ini, then a default folder. Nothing
 * is cached, so a changed setting takes effect at the next call.
 */
#include "softseal/store_location.h"

#include <sstream>

#include "softseal/os.h"

namespace softseal {

const char kStoreEnvVar[] = "KXOES_SOFTSEAL_STORE";

namespace {

std::string Trim(const std::string& s) {
  const char* kBlank = " \t\r\n";
  const size_t begin = s.find_first_not_of(kBlank);
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(kBlank) - begin + 1);
}

}  // namespace

// Splits at the first "=", so "SealStore = /a=b" gives "/a=b". Keys are case-sensitive. A key with
// an empty value ends the search too, and ResolveStoreFolder then uses the default folder.
std::string IniValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && Trim(line.substr(0, eq)) == key) return Trim(line.substr(eq + 1));
  }
  return std::string();
}

std::string ResolveStoreFolder() {
  const std::string from_env = os::GetEnv(kStoreEnvVar);
  if (!from_env.empty()) return from_env;
  const std::string module_dir = os::OwnModuleDir();
  std::string ini;
  if (os::ReadFile(module_dir + "/plugin.ini", &ini)) {
    const std::string configured = IniValue(ini, "SealStore");
    if (!configured.empty()) return configured[0] == '/' ? configured : module_dir + "/" + configured;
  }
  return module_dir + "/seals";
}

}  // namespace softseal
