/*
 * Reads the access settings from the configuration file and turns folders and library paths into
 * real paths. PathBelowRoots compares text only, so its roots must have been through RealFolders
 * first.
 */
#include "rpc/access_policy.h"

#include "support/config.h"
#include "support/platform.h"

namespace {

constexpr char kDefaultTokenFile[] = "KxOESServer.token";

bool IsOn(const std::string& config_path, const char* key) {
  // Only the exact text "1" switches a setting on; "true" or "yes" leaves it off.
  return ReadConfigValue(config_path, key) == "1";
}

}  // namespace

AccessSettings ReadAccessSettings(const std::string& config_path, const std::string& exe_folder) {
  AccessSettings settings;
  settings.tls_certificate = ReadConfigValue(config_path, "TLSCertificate");
  settings.tls_private_key = ReadConfigValue(config_path, "TLSPrivateKey");
  settings.token_file = ReadConfigValue(config_path, "TokenFile");
  if (settings.token_file.empty()) settings.token_file = exe_folder + kDefaultTokenFile;
  settings.token_group = ReadConfigValue(config_path, "TokenGroup");
  settings.require_token = IsOn(config_path, "RequireToken");
  settings.admin_requires_token = IsOn(config_path, "AdminRequiresToken");
  settings.restrict_start_plugin = IsOn(config_path, "RestrictStartOESPlugin");
  settings.plugin_roots = SplitString(ReadConfigValue(config_path, "PluginRoots"), ";");
  return settings;
}

std::vector<std::string> RealFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> real;
  for (const std::string& folder : folders) {
    const std::string path = platform::RealPath(folder);
    if (!path.empty()) real.push_back(path);
  }
  return real;
}

std::string PathBelowRoots(const std::string& path, const std::vector<std::string>& roots) {
  const std::string real = platform::RealPath(path);
  if (real.empty()) return "";
  for (const std::string& root : roots) {
    // The closing "/" keeps root /opt/seal from matching /opt/seal2/a.so; "/" already ends in one,
    // and "//" would match no real path.
    const std::string prefix = root == "/" ? root : root + "/";
    // The size must be strictly greater, so a root itself is refused and only something below it
    // passes.
    if (real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0) return real;
  }
  return "";
}
