// OES_XmlRpcEngine: prepares the service (current folder, logging, plug-in
// registry, UTF-8 switch) and registers the forty RPC method objects.
// Unless KxOESServer.conf says "Isolation=none", the registry runs every
// seal library in a plug-in host: this executable started in host mode.
// "LoadAtStartup=1" there runs the first plug-in listing before the ready
// line instead of at the first listing request.  The start-up log lines
// are in the file before the ready line.  Besides the forty
// methods it answers the introspection methods (rpc/introspection.h) and
// "GET /health" (rpc/health.h).  Who may call is settled by the keys of
// rpc/access_policy.h.

#ifndef KXOES_RPC_OES_ENGINE_H_
#define KXOES_RPC_OES_ENGINE_H_

#include <chrono>
#include <memory>
#include <string>

#include "plugins/sign_wrapper.h"
#include "rpc/service.h"
#include "rpc/rpc_engine.h"

// Seconds that calls in flight may still take after SIGINT/SIGTERM before
// the plug-in hosts still busy are ended: "DrainTimeout" of the
// configuration file at config_path, default 10.
double ReadDrainTimeout(const std::string& config_path);

// Runs on a request's thread before its reply is sent: the request's log
// lines are then in the file, and its console lines written unless they
// share a later write with other requests' (support/console.h).
void FinishRequestOutput();

class OES_XmlRpcEngine : public KXIRpcEngine {
 public:
  // scan_flag 0 disables the scan of plug-in folders.
  OES_XmlRpcEngine(const std::string& port, const std::string& exe_folder, int scan_flag,
                   const std::string& log_folder);
  ~OES_XmlRpcEngine() override;

  OesService& service() { return service_; }
  const std::string& current_folder() const { return cur_path_; }

  // Public so that tests can register the methods on a server of their own.
  void RegisterRpcMethod(IServer* server) override;

 protected:
  // Requests run side by side: the registry locks itself, and each
  // plug-in is called by one request at a time (plugins/sign_wrapper.h).
  // A reply leaves only after FinishRequestOutput.
  // Stopping waits for calls in flight past the drain deadline, so that
  // those whose hosts are ended then still write their replies.
  IServerOptions ServerOptions() const override;
  // Settles who may call (rpc/access_policy.h): refuses a listen address
  // other than loopback without TLS, and TLS files or a token file it
  // cannot use; reads or writes the access token when one is needed.
  bool Prepare(const char* port) override;
  void OnListening() override;

 private:
  // Prints and logs why the server does not start.
  static bool Refuse(const std::string& reason);

  std::string cur_path_;
  std::string port_;
  const std::chrono::steady_clock::time_point started_;
  bool load_at_startup_ = false;
  std::unique_ptr<SignWrapper> registry_;
  OesService service_;
  AccessSettings access_;
  std::string access_token_;  // empty when no request needs it
  bool require_token_ = false;
};

#endif  // KXOES_RPC_OES_ENGINE_H_
