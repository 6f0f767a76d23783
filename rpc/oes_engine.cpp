/*
 * Sets up the service behind the RPC server and wraps each listed method name in an object that
 * forwards to its handler. The constructor settles the folder, logging, plug-in registry and
 * configuration values. The base class's Start then calls Prepare, ServerOptions,
 * RegisterRpcMethod and OnListening in that order, and ServerOptions depends on the token fields
 * that Prepare fills. The method objects reach the shared service_ through a pointer to the
 * engine, so the engine must outlive each call.
 */
#include "rpc/oes_engine.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "rpc/health.h"
#include "rpc/introspection.h"
#include "support/access_token.h"
#include "support/config.h"
#include "support/config_file.h"
#include "support/console.h"
#include "support/log.h"
#include "support/platform.h"

namespace {

// One method object per RPC name; each forwards to its handler.
#define KX_DEFINE_METHOD_CLASS(name)                                             \
  class M3KMem##name : public IServerMethod {                                    \
   public:                                                                       \
    explicit M3KMem##name(OES_XmlRpcEngine* engine) : engine_(engine) {}         \
    void Execute(void* context, const IRPCParams& request, IRPCParams* reply)    \
        override {                                                               \
      if constexpr (IsAdminMethod(#name)) {                                      \
        const auto* caller = static_cast<const IRequestContext*>(context);       \
        if (!AdminCallPermitted(engine_->service(), #name, caller, reply)) {     \
          return;                                                                \
        }                                                                        \
      }                                                                          \
      Handle##name(engine_->service(), request, reply);                          \
    }                                                                            \
                                                                                 \
   private:                                                                      \
    OES_XmlRpcEngine* engine_;                                                   \
  };
// The administration test is settled at compile time per name: StartOESPlugin passes through
// AdminCallPermitted, while Sign goes straight to HandleSign. On a refusal the handler must not
// run, because reply already holds the answer.
KX_OES_RPC_METHODS(KX_DEFINE_METHOD_CLASS)
#undef KX_DEFINE_METHOD_CLASS

// After the drain deadline the hosts still busy are ended; their calls then
// answer at once, and this long is left for those replies to go out.
constexpr double kReplyAfterDrainSeconds = 5;

}  // namespace

double ReadDrainTimeout(const std::string& config_path) {
  // atof yields 0 for a missing key or text that is not a number, so these fall back to 10 just as
  // zero and negative values do; "2.5" is kept as 2.5.
  const double seconds = std::atof(ReadConfigValue(config_path, "DrainTimeout").c_str());
  return seconds > 0 ? seconds : 10;
}

void FinishRequestOutput() {
  WaitForLogWritten();
  WriteOwnConsoleLines();
}

OES_XmlRpcEngine::OES_XmlRpcEngine(const std::string& port, const std::string& exe_folder,
                                   int scan_flag, const std::string& log_folder)
    : port_(port), started_(std::chrono::steady_clock::now()) {
  std::cout << "IRPC Port: " << port_ << std::endl;
  // The folder must be known before InitLog and ConfigFilePath use it; it arrives empty when
  // argument 0 had no slash.
  cur_path_ = exe_folder.empty() ? GetModuleDir("KxOESServer.exe") : exe_folder;
  std::cout << "CurPath: " << cur_path_ << std::endl;

  InitLog(log_folder, cur_path_);
  SetLogLevel("DEBUG");
  LogInfo("KxOESServer build: %s", __DATE__);
  LogInfo("CurPath: %s", cur_path_.c_str());

  registry_ = std::make_unique<SignWrapper>(cur_path_);
  if (scan_flag == 0) registry_->SetScanEnabled(false);
  registry_->SetLogFunc(LogCallback);
  const std::string config_path = ConfigFilePath(cur_path_);
  // Only the exact text "none" keeps seal libraries in this process; a missing key or "None" still
  // selects separate hosts.
  if (ReadConfigValue(config_path, "Isolation") != "none") {
    registry_->HostInProcesses({platform::ExecutablePath(), config_path});
  }
  // A borrowed pointer: registry_ remains the owner, and the destructor clears this one first.
  service_.registry = registry_.get();

  const std::string check = ReadConfigValue(config_path, "CheckUTF8");
  // Missing or non-numeric text becomes 0 and leaves the check off; any other number turns it on.
  service_.check_utf8 = std::atoi(check.c_str());
  if (service_.check_utf8 != 0) LogCallback(2, "CheckUTF8");
  load_at_startup_ = std::atoi(ReadConfigValue(config_path, "LoadAtStartup").c_str()) != 0;
  access_ = ReadAccessSettings(config_path, cur_path_);

  LogCallback(2, "Starting IRPC server port. " + port_);
}

OES_XmlRpcEngine::~OES_XmlRpcEngine() {
  // Cleared before the registry goes, so that service_ never points at a destroyed object.
  service_.registry = nullptr;
  registry_.reset();  // unloads every plug-in
  LogInfo("Shutdown IRPC server port. %s", port_.c_str());
}

IServerOptions OES_XmlRpcEngine::ServerOptions() const {
  IServerOptions options;
  options.serialize_methods = false;
  options.before_reply = FinishRequestOutput;
  const SignWrapper* registry = registry_.get();
  const auto started = started_;
  // The route captures a raw registry pointer and a copy of the start time, so it must not be
  // served once the destructor has reset registry_.
  options.get_routes["/health"] = [registry, started] {
    const auto uptime = std::chrono::steady_clock::now() - started;
    return HealthJson(registry->LoadedNames(),
                      std::chrono::duration_cast<std::chrono::seconds>(uptime).count());
  };
  options.tls_certificate_file = access_.tls_certificate;
  options.tls_private_key_file = access_.tls_private_key;
  // The token is passed on even when only administration methods need it; require_token is then
  // false and AdminCallPermitted decides for each of those calls.
  options.access_token = access_token_;
  options.require_token = require_token_;
  // The log line tells only whether credentials were sent, never what they were.
  options.on_unauthorized = [](const std::string& peer, bool had_credentials) {
    LogError("Refused request from %s: %s access token", peer.c_str(),
             had_credentials ? "wrong" : "no");
  };
  // With the default of 10 seconds this is (10 + 5) * 1000 = 15000 ms: busy hosts are ended after
  // 10 seconds, which leaves 5 for their replies.
  options.drain_timeout_ms = static_cast<int>(
      (ReadDrainTimeout(ConfigFilePath(cur_path_)) + kReplyAfterDrainSeconds) * 1000);
  return options;
}

// The result is false in every case, so that Prepare can report and refuse in one return
// statement.
bool OES_XmlRpcEngine::Refuse(const std::string& reason) {
  std::cout << "Not starting: " << reason << std::endl;
  LogError("Not starting: %s", reason.c_str());
  return false;
}

bool OES_XmlRpcEngine::Prepare(const char* port) {
  const std::string config_path = ConfigFilePath(cur_path_);
  std::string host;
  int number = 0;
  // An address Listen refuses is reported by Listen.
  const bool remote = ParseListenAddress(port, &host, &number) && !IsLoopbackHost(host);
  // One path alone already counts as TLS, so a half-filled configuration reaches the file check
  // below instead of being taken for plain HTTP.
  const bool tls = !access_.tls_certificate.empty() || !access_.tls_private_key.empty();
  if (remote && !tls) {
    return Refuse(std::string("listening on ") + port +
                  ", which is not a loopback address, needs TLS: set TLSCertificate and "
                  "TLSPrivateKey in " + config_path +
                  " (clients then also need the access token of TokenFile)");
  }
  if (tls) {
    const std::string error = ServerTlsFilesError(access_.tls_certificate, access_.tls_private_key);
    if (!error.empty()) {
      return Refuse("TLS (TLSCertificate, TLSPrivateKey in " + config_path + "): " + error);
    }
  }
  // A remote address forces the token on every request, even when the configuration does not ask
  // for it.
  require_token_ = access_.require_token || remote;
  if (require_token_ || access_.admin_requires_token) {
    const AccessTokenFile file = LoadOrCreateAccessToken(access_.token_file, access_.token_group);
    if (!file.error.empty()) {
      return Refuse("access token (TokenFile in " + config_path + "): " + file.error);
    }
    // Unlike an error, a warning does not stop the start; the token is still used.
    if (!file.warning.empty()) {
      std::cout << "TokenGroup: " << file.warning << std::endl;
      LogWarn("TokenGroup: %s", file.warning.c_str());
    }
    if (file.created) LogInfo("Access token written to %s", access_.token_file.c_str());
    access_token_ = file.token;
  }
  // The policy is in place before the server is created, so no handler can see the defaults.
  service_.admin.require_token = access_.admin_requires_token;
  service_.admin.restrict_start_plugin = access_.restrict_start_plugin;
  if (access_.restrict_start_plugin) {
    // Configured roots replace the registry's own plug-in folders rather than adding to them.
    service_.admin.plugin_roots = RealFolders(
        access_.plugin_roots.empty() ? registry_->PluginFolders() : access_.plugin_roots);
  }
  LogInfo("Access: %s, access token %s%s", tls ? "HTTPS" : "plain HTTP",
          require_token_ ? "required on every request"
                         : (access_.admin_requires_token ? "required on administration methods"
                                                         : "not required"),
          access_.restrict_start_plugin ? ", StartOESPlugin only below the plug-in roots" : "");
  return true;
}

void OES_XmlRpcEngine::OnListening() {
  if (load_at_startup_) {
    // Exactly the first "GetOESPlugins": its lines, its loading; the reply
    // has no reader.
    IRPCParams reply;
    HandleGetOESPlugins(service_, IRPCParams(), &reply);
  }
  // Whoever waits for the ready line finds the start-up lines in the log
  // (the writer thread would write them within a few milliseconds).
  WaitForLogWritten();
}

void OES_XmlRpcEngine::RegisterRpcMethod(IServer* server) {
#define KX_REGISTER_METHOD(name)                    \
  std::printf("register method:%s\n", #name);       \
  server->AddMethod(#name, new M3KMem##name(this));
  // Each object is created with new and handed to the server; the engine keeps no pointer to it.
  KX_OES_RPC_METHODS(KX_REGISTER_METHOD)
#undef KX_REGISTER_METHOD
  std::fflush(stdout);
  // Comes after the loop because system.listMethods promises the two system methods last.
  RegisterIntrospection(server);
  server->SetWorkDir(cur_path_.c_str(), 1);
}
