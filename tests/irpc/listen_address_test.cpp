// How Listen reads its port text.

#include <gtest/gtest.h>

#include <string>

#include "irpc/server.h"

namespace {

// One port text and what parsing it should give. The host and port are compared only when ok is
// true.
struct AddressCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

// The refused rows cover ports outside 1 to 65535, a number too large for an int, signs, spaces,
// host names, malformed IPv4 addresses, and IPv6 without brackets or without a port.
const AddressCase kCases[] = {
    {"9000", true, "127.0.0.1", 9000},
    {"1", true, "127.0.0.1", 1},
    {"65535", true, "127.0.0.1", 65535},
    {"0.0.0.0:9000", true, "0.0.0.0", 9000},
    {"127.0.0.2:9100", true, "127.0.0.2", 9100},
    {"[::1]:9000", true, "::1", 9000},
    {"[::]:80", true, "::", 80},
    {"[fe80::1:2]:8080", true, "fe80::1:2", 8080},
    {"", false, "", 0},
    {"abc", false, "", 0},
    {"0", false, "", 0},
    {"65536", false, "", 0},
    {"99999999999999999999", false, "", 0},
    {"-1", false, "", 0},
    {"+9000", false, "", 0},
    {" 9000", false, "", 0},
    {"9000 ", false, "", 0},
    {"90a0", false, "", 0},
    {"127.0.0.1:0", false, "", 0},
    {"127.0.0.1:", false, "", 0},
    {":9000", false, "", 0},
    {"localhost:9000", false, "", 0},
    {"256.0.0.1:9000", false, "", 0},
    {"1.2.3:9000", false, "", 0},
    {"1.2.3.4.5:9000", false, "", 0},
    {"1..3.4:9000", false, "", 0},
    {"::1:9000", false, "", 0},
    {"[::1]", false, "", 0},
    {"[::1]:", false, "", 0},
    {"[]:9000", false, "", 0},
    {"[zz::1]:9000", false, "", 0},
    {"[::1]:70000", false, "", 0},
};

TEST(ParseListenAddress, ReadsThePortTextTable) {
  for (const AddressCase& c : kCases) {
    // No row expects these starting values, so a parse that reports success without writing its
    // outputs fails the comparison.
    std::string host = "unchanged";
    int port = -1;
    EXPECT_EQ(ParseListenAddress(c.text, &host, &port), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// Runs the refused rows, and a null text, through Listen itself. Accepted rows are skipped because
// binding them would depend on the machine's addresses and free ports.
TEST(Listen, RefusesWhatTheTableRefuses) {
  for (const AddressCase& c : kCases) {
    if (c.ok) continue;
    IServer* server = CreateServer();
    EXPECT_FALSE(server->Listen(c.text)) << c.text;
    DestroyServer(server);
  }
  IServer* server = CreateServer();
  EXPECT_FALSE(server->Listen(nullptr));
  DestroyServer(server);
}

}  // namespace
