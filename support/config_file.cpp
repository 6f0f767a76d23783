#include "support/config_file.h"

#include "support/config.h"

namespace {

constexpr const char* kConfigName = "KxOESServer.conf";
constexpr const char* kSystemFolder = "etc/kxoes-server/";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The prefix's configuration file, or empty when folder is not the
// server folder of an installed layout.
std::string SystemConfigPath(const std::string& folder) {
  const std::string server_dir = std::string("/") + KX_INSTALL_SERVER_DIR + "/";
  if (!EndsWith(folder, server_dir)) return "";
  const std::string prefix = folder.substr(0, folder.size() - server_dir.size());
  // /usr keeps its configuration in /etc, as the file system layout has it.
  const std::string root = EndsWith(prefix, "/usr") ? prefix.substr(0, prefix.size() - 3)
                                                    : prefix + "/";
  return root + kSystemFolder + kConfigName;
}

}  // namespace

std::string ConfigFilePath(const std::string& folder) {
  const std::string beside = folder + kConfigName;
  if (FileExists(beside)) return beside;
  const std::string system = SystemConfigPath(folder);
  if (!system.empty() && FileExists(system)) return system;
  return beside;
}
