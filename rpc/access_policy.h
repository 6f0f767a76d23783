// Who may call: the settings of KxOESServer.conf that guard the port (TLS,
// the access token) and the administration methods ("StartOESPlugin",
// "CloseOESPlugin", "ShutDownServer").  All are off by default: a server
// on loopback then answers every local caller as before.
//
//   TLSCertificate=FILE, TLSPrivateKey=FILE  PEM files; with them the
//                          server speaks HTTPS only
//   TokenFile=FILE         the access token; default KxOESServer.token
//                          beside the executable; written (mode 0640) on
//                          first start when missing
//   TokenGroup=GROUP       the group a new token file is given to
//   RequireToken=1         every request must carry the token
//   AdminRequiresToken=1   the administration methods need the token even
//                          when nothing else does
//   RestrictStartOESPlugin=1  "StartOESPlugin" takes only libraries below
//                          the plug-in roots
//   PluginRoots=DIR;DIR    those roots; default the folders the server
//                          scans for plug-ins
//
// A listen address other than loopback always requires the token, and
// TLS: without TLS files the server does not start.

#ifndef KXOES_RPC_ACCESS_POLICY_H_
#define KXOES_RPC_ACCESS_POLICY_H_

#include <string>
#include <vector>

struct AccessSettings {
  std::string tls_certificate;
  std::string tls_private_key;
  std::string token_file;
  std::string token_group;
  bool require_token = false;
  bool admin_requires_token = false;
  bool restrict_start_plugin = false;
  std::vector<std::string> plugin_roots;  // as configured; empty: the scanned folders
};

// The settings of the configuration file at config_path; exe_folder (ending
// with "/") holds the default token file.
AccessSettings ReadAccessSettings(const std::string& config_path, const std::string& exe_folder);

// What the administration methods check, fixed at start-up.
struct AdminPolicy {
  bool require_token = false;
  bool restrict_start_plugin = false;
  std::vector<std::string> plugin_roots;  // real paths, links resolved
};

// The real paths of the folders that exist; the others are left out.
std::vector<std::string> RealFolders(const std::vector<std::string>& folders);

// path's real path when it is a file below one of roots (real paths), so
// that neither ".." nor a link leads out of them; empty otherwise.
std::string PathBelowRoots(const std::string& path, const std::vector<std::string>& roots);

#endif  // KXOES_RPC_ACCESS_POLICY_H_
