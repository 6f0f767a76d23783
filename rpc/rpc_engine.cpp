#include "rpc/rpc_engine.h"

#include <cerrno>
#include <iostream>
#include <string>

#include "support/console.h"
#include "support/platform.h"

namespace {

// The cause of a failed Listen, for the line after the init error line.
std::string ListenFailure(const char* port) {
  const std::string reason = platform::LastErrorText();
  std::string host;
  int number = 0;
  if (!ParseListenAddress(port, &host, &number)) {
    return std::string("\"") + port +
           "\" is not a listen address: PORT (1-65535), HOST:PORT or [ADDR]:PORT";
  }
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const std::string address = "cannot listen on " + shown + ":" + std::to_string(number);
  return reason.empty() ? address : address + ": " + reason;
}

}  // namespace

KXIRpcEngine::~KXIRpcEngine() {
  if (server_ != nullptr) {
    DestroyServer(server_);
    server_ = nullptr;
  }
}

int KXIRpcEngine::Start(const char* port) {
  if (port == nullptr) return kRpcNoPort;
  if (!Prepare(port)) return kRpcRefused;
  server_ = CreateServer(ServerOptions());
  RegisterRpcMethod(server_);
  errno = 0;  // Listen leaves the system's reason there
  if (!server_->Listen(port)) {
    const std::string failure = ListenFailure(port);
    WriteOpenLine(std::string("KXIRPC server init error: port ") + port);
    std::cout << failure << std::endl;
    return kRpcListenFailed;
  }
  OnListening();
  // Left open; flushed so that whoever watches the console sees the server is up.
  WriteOpenLine(std::string("KXIRPC server init success: port ") + port);
  server_->Serve();
  return kRpcStartOk;
}
