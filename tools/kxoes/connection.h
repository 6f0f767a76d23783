// The connection of one kxoes run to the server.

#ifndef KXOES_TOOLS_KXOES_CONNECTION_H_
#define KXOES_TOOLS_KXOES_CONNECTION_H_

#include <string>

#include "irpc/client.h"
#include "irpc/client_address.h"
#include "irpc/value.h"

namespace kxoes {

class Connection {
 public:
  // server: "PORT" (loopback), "HOST:PORT", "[ADDR]:PORT" or
  // "http://HOST:PORT/PATH".  Throws CliError (kExitUsage) for other text.
  Connection(const std::string& server, int timeout_s);

  // The reply of the method.  Throws CliError: kExitUnreachable when the
  // server does not answer, kExitFailed for a fault or an HTTP error.
  IRPCParams Call(const std::string& method, const IRPCParams& request);

  const std::string& server() const { return server_; }
  // True when the server runs on this machine (a loopback address or
  // "localhost"), so that its files are ours to look at.
  bool IsLocal() const;

 private:
  std::string server_;
  ClientAddress address_;
  IRPCClient client_;
};

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_CONNECTION_H_
