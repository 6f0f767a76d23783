#include "tools/kxoes/connection.h"

#include "tools/kxoes/cli_error.h"

namespace kxoes {

namespace {

ClientAddress CheckedAddress(const std::string& server) {
  ClientAddress address;
  if (!ParseClientAddress(server, &address)) {
    throw CliError(kExitUsage, "not a server address: '" + server +
                                   "' (PORT, HOST:PORT, [ADDR]:PORT or http://HOST:PORT/RPC2)");
  }
  return address;
}

}  // namespace

Connection::Connection(const std::string& server, int timeout_s)
    : server_(server), address_(CheckedAddress(server)), client_(server, timeout_s) {}

bool Connection::IsLocal() const {
  const std::string& host = address_.host;
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

IRPCParams Connection::Call(const std::string& method, const IRPCParams& request) {
  IRPCParams reply;
  const IRPCCallResult result = client_.Call(method, request, &reply);
  switch (result.status) {
    case IRPCCallResult::Status::kOk:
      return reply;
    case IRPCCallResult::Status::kFault:
      throw CliError(kExitFailed, method + ": the server answered with fault " +
                                      std::to_string(result.fault_code) + ": " + result.message);
    case IRPCCallResult::Status::kTransportError:
      break;
  }
  if (result.fault_code != 0) {
    throw CliError(kExitFailed, method + ": the server answered HTTP status " +
                                    std::to_string(result.fault_code) + " " + result.message);
  }
  throw CliError(kExitUnreachable,
                 "no answer from the server at " + server_ + " (" + result.message +
                     "); is KxOESServer running there? (--server, KXOES_SERVER)");
}

}  // namespace kxoes
