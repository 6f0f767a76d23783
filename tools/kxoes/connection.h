// The connection of one kxoes run to the server.

#ifndef KXOES_TOOLS_KXOES_CONNECTION_H_
#define KXOES_TOOLS_KXOES_CONNECTION_H_

#include <string>

#include "irpc/client.h"
#include "irpc/client_address.h"
#include "irpc/value.h"

namespace kxoes {

// The token file of the installed service, read when no other is named.
constexpr char kDefaultTokenFile[] = "/run/kxoes-server/token";

// Where the server is and how kxoes proves itself to it.
struct ServerOptions {
  // "PORT" (loopback), "HOST:PORT", "[ADDR]:PORT", "http://HOST:PORT/PATH"
  // or "https://HOST:PORT/PATH".
  std::string server = "127.0.0.1:9000";
  int timeout_s = 60;
  // The server's access token is the first line of this file; empty: the
  // first line of kDefaultTokenFile when that can be read, else none.
  std::string token_file;
  // https: the certificate authorities to trust; empty: the system's.
  std::string ca_file;
};

class Connection {
 public:
  // Throws CliError (kExitUsage) for a server text that is no address, or
  // a named token file that cannot be read or is empty.
  explicit Connection(const ServerOptions& options);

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
