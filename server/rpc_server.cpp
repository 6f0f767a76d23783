/*
 * Takes ownership of an engine once the port is known to be non-null, deletes its predecessor and
 * starts it.
 */
#include "server/rpc_server.h"

RpcServer::~RpcServer() {
  delete engine_;
  engine_ = nullptr;
}

int RpcServer::Run(const char* port, IRpcEngine* engine) {
  if (port == nullptr) return kRpcNoPort;
  delete engine_;
  engine_ = engine;
  return StartEngine(port, engine);
}

int RpcServer::StartEngine(const char* port, IRpcEngine* engine) {
  return engine->Start(port);
}
