// Where an IRPCClient sends its calls, read from the text a user types.

#ifndef KXOES_IRPC_CLIENT_ADDRESS_H_
#define KXOES_IRPC_CLIENT_ADDRESS_H_

#include <string>

struct ClientAddress {
  std::string host;  // host name or address literal (IPv6 without brackets)
  int port = 0;
  std::string path = "/RPC2";
  bool tls = false;  // an https URL
};

// Accepts every port text Listen takes ("9000" for the loopback,
// "127.0.0.1:9000", "[::1]:9000"), a host name with a port
// ("server.example:9000") and an http or https URL
// ("http://HOST[:PORT][/PATH]", port 80, or 443 for https, and path
// "/RPC2" when left out).  False for anything else.
bool ParseClientAddress(const std::string& text, ClientAddress* address);

// "HOST:PORT" as a Host header and messages write it, an IPv6 address in
// brackets.
std::string HostAndPort(const ClientAddress& address);

#endif  // KXOES_IRPC_CLIENT_ADDRESS_H_
