// The connection of one kxoes run to the server.

#ifndef KXOES_TOOLS_KXOES_CONNECTION_H_
#define KXOES_TOOLS_KXOES_CONNECTION_H_

#include <string>

#include "irpc/client.h"
#include "irpc/value.h"

namespace kxoes {

class Connection {
 public:
  // server: "PORT" (loopback), "HOST:PORT" or "[ADDR]:PORT".
  Connection(const std::string& server, int timeout_s);

  // The reply of the method.  Throws CliError: kExitUnreachable when the
  // server does not answer, kExitFailed for a fault or an HTTP error.
  IRPCParams Call(const std::string& method, const IRPCParams& request);

  const std::string& server() const { return server_; }

 private:
  std::string server_;
  IRPCClient client_;
};

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_CONNECTION_H_
