// RpcServer: the process's owner of the engine; starts it on a port.

#ifndef KXOES_SERVER_RPC_SERVER_H_
#define KXOES_SERVER_RPC_SERVER_H_

#include "rpc/rpc_engine.h"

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
