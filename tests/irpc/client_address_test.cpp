// How a client reads the server address a user types.

#include <gtest/gtest.h>

#include <string>

#include "irpc/client_address.h"

namespace {

// Checks how the text a user types becomes a host, a port, a path and a TLS flag. A table pairs
// each text with the outcome expected, and one test runs every row through ParseClientAddress. A
// second test parses a few texts and writes them back with HostAndPort, so the two functions are
// checked against each other where an IPv6 host needs its brackets again.
struct ClientAddressCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
  const char* path;
  // Defaults to false so that only the https rows have to name it.
  bool tls = false;
};

const ClientAddressCase kCases[] = {
    {"9000", true, "127.0.0.1", 9000, "/RPC2"},
    {"10.1.2.3:9100", true, "10.1.2.3", 9100, "/RPC2"},
    {"[::1]:9000", true, "::1", 9000, "/RPC2"},
    {"localhost:9000", true, "localhost", 9000, "/RPC2"},
    {"seal-server.example.org:443", true, "seal-server.example.org", 443, "/RPC2"},
    {"http://localhost:9000/RPC2", true, "localhost", 9000, "/RPC2"},
    {"http://127.0.0.1:9000/", true, "127.0.0.1", 9000, "/"},
    {"http://host1:9000", true, "host1", 9000, "/RPC2"},
    {"http://host1", true, "host1", 80, "/RPC2"},
    {"http://[::1]:9000/RPC2", true, "::1", 9000, "/RPC2"},
    {"http://[::1]/x", true, "::1", 80, "/x"},
    {"https://localhost:9000/RPC2", true, "localhost", 9000, "/RPC2", true},
    {"https://seal.example", true, "seal.example", 443, "/RPC2", true},
    {"https://[::1]/x", true, "::1", 443, "/x", true},
    {"", false, "", 0, ""},
    {"localhost", false, "", 0, ""},
    {"localhost:", false, "", 0, ""},
    {"localhost:0", false, "", 0, ""},
    {"localhost:http", false, "", 0, ""},
    {"1.2.3:9000", false, "", 0, ""},
    {"bad_name:9000", false, "", 0, ""},
    {"host..example:9000", false, "", 0, ""},
    {".host:9000", false, "", 0, ""},
    {"https://", false, "", 0, ""},
    {"ftp://localhost:9000/RPC2", false, "", 0, ""},
    {"http://", false, "", 0, ""},
    {"http://:9000/RPC2", false, "", 0, ""},
    {"http://user@host:9000/RPC2", false, "", 0, ""},
    {"http://host:9000/a b", false, "", 0, ""},
    {"http://host:99999/", false, "", 0, ""},
};

TEST(ParseClientAddress, ReadsTheAddressTable) {
  for (const ClientAddressCase& c : kCases) {
    ClientAddress address;
    EXPECT_EQ(ParseClientAddress(c.text, &address), c.ok) << '"' << c.text << '"';
    // A refused text has no fields to compare, so the empty host, port 0 and empty path in those
    // rows are only fillers.
    if (c.ok) {
      EXPECT_EQ(address.host, c.host) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
      EXPECT_EQ(address.path, c.path) << c.text;
      EXPECT_EQ(address.tls, c.tls) << c.text;
    }
  }
}

TEST(HostAndPort, PutsIPv6AddressesInBrackets) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"9000", "127.0.0.1:9000"},
      {"https://[::1]/x", "[::1]:443"},
      {"http://seal.example/RPC2", "seal.example:80"},
  };
  for (const auto& c : cases) {
    ClientAddress address;
    ASSERT_TRUE(ParseClientAddress(c.text, &address)) << c.text;
    EXPECT_EQ(HostAndPort(address), c.written) << c.text;
  }
}

}  // namespace
