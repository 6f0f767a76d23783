#include "rpc/rpc_engine.h"

#include <cstdio>

KXIRpcEngine::~KXIRpcEngine() {
  if (server_ != nullptr) {
    DestroyServer(server_);
    server_ = nullptr;
  }
}

int KXIRpcEngine::Start(const char* port) {
  if (port == nullptr) return kRpcNoPort;
  server_ = CreateServer(ServerOptions());
  RegisterRpcMethod(server_);
  if (!server_->Listen(port)) {
    std::printf("KXIRPC server init error: port %s", port);
    std::fflush(stdout);
    return kRpcListenFailed;
  }
  std::printf("KXIRPC server init success: port %s", port);
  // Flushed so that whoever watches the console sees the server is up.
  std::fflush(stdout);
  server_->Serve();
  return kRpcStartOk;
}
