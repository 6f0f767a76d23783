// Puts an engine on the wire: RpcServer owns an engine and starts it on a
// port; KXIRpcEngine owns the irpc server object and runs the fixed start
// sequence (create, register methods, listen, serve).

#ifndef KXOES_SERVER_RPC_SERVER_H_
#define KXOES_SERVER_RPC_SERVER_H_

#include "irpc/server.h"

// Results of Run and Start.
constexpr int kRpcStartOk = 0;
constexpr int kRpcNoPort = 0x8001;
constexpr int kRpcListenFailed = 0x8005;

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
  // Called once by Start, after the server object exists and before it listens.
  virtual void RegisterRpcMethod(IServer* server) = 0;

 private:
  IServer* server_ = nullptr;
};

class RpcServer {
 public:
  RpcServer() = default;
  virtual ~RpcServer();
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  // Takes over engine (deleting one held before) and starts it on port.
  // A null port returns kRpcNoPort and leaves engine to the caller.
  int Run(const char* port, IRpcEngine* engine);

 protected:
  virtual int StartEngine(const char* port, IRpcEngine* engine);

 private:
  IRpcEngine* engine_ = nullptr;
};

#endif  // KXOES_SERVER_RPC_SERVER_H_
