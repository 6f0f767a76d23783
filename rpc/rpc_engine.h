// The engine base classes: IRpcEngine is what the process starts on a
// port; KXIRpcEngine owns the irpc server object and runs the fixed start
// sequence (create, register methods, listen, serve).  The ready line
// "KXIRPC server init success: port P" is left open (no end-of-line); a
// failed listen prints "KXIRPC server init error: port P" and a line with
// the cause.  Derived engines
// supply the methods.

#ifndef KXOES_RPC_RPC_ENGINE_H_
#define KXOES_RPC_RPC_ENGINE_H_

#include "irpc/server.h"

// Results of Run and Start.
constexpr int kRpcStartOk = 0;
constexpr int kRpcNoPort = 0x8001;
constexpr int kRpcListenFailed = 0x8005;
// The engine refused to start as configured (Prepare said why).
constexpr int kRpcRefused = 0x8006;

class IRpcEngine {
 public:
  virtual ~IRpcEngine() = default;
  // Starts the RPC service; returns when it ends or could not start.
  virtual int Start(const char* port) = 0;
};

class KXIRpcEngine : public IRpcEngine {
 public:
  ~KXIRpcEngine() override;
  int Start(const char* port) override;

  // The server object once Start has created it (tests stop it through this).
  IServer* server() const { return server_; }

 protected:
  // Called once by Start before anything else, with the port text: false
  // refuses to start (the engine has said why), and Start returns
  // kRpcRefused.
  virtual bool Prepare(const char* /*port*/) { return true; }
  // Called once by Start, after the server object exists and before it listens.
  virtual void RegisterRpcMethod(IServer* server) = 0;
  // Called once by Start when the endpoint is open, before the ready line
  // and before any request is served (clients wait in the backlog).
  virtual void OnListening() {}
  // The options Start creates the server object with; defaults here.
  virtual IServerOptions ServerOptions() const { return IServerOptions(); }

 private:
  IServer* server_ = nullptr;
};

#endif  // KXOES_RPC_RPC_ENGINE_H_
