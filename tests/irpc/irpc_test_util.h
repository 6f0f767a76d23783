// Helpers shared by the irpc tests: building params, printing them, and a
// server serving on a free loopback port.

#ifndef KXOES_TESTS_IRPC_IRPC_TEST_UTIL_H_
#define KXOES_TESTS_IRPC_IRPC_TEST_UTIL_H_

#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "irpc/server.h"
#include "irpc/value.h"

namespace irpc_test {

inline IRPCParams::Entry Keyed(const std::string& key, IRPCValue value) {
  return IRPCParams::Entry{true, key, std::move(value)};
}
inline IRPCParams::Entry Unkeyed(IRPCValue value) {
  return IRPCParams::Entry{false, std::string(), std::move(value)};
}
IRPCParams MakeParams(std::initializer_list<IRPCParams::Entry> entries);

bool SameParams(const IRPCParams& a, const IRPCParams& b);

// A port nobody listened on a moment ago.
int FreeLoopbackPort();

// A plain TCP connection to 127.0.0.1:port; every read gives up after 10 s.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(const std::string& bytes);
  // One HTTP response with a Content-Length body; empty when the
  // connection ends first.
  std::string ReadResponse();
  // Everything until the server closes the connection.
  std::string ReadAll();

 private:
  bool Fill();  // reads more into buffered_; false at the end

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string buffered_;
};

// Sends raw bytes and collects the answer until the server closes.
std::string RawExchange(int port, const std::string& request);

// A server listening on a free loopback port and serving on a thread of its
// own until destroyed.
class RunningServer {
 public:
  explicit RunningServer(const IServerOptions& options = IServerOptions());
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  IServer* server() { return server_; }
  // Listens on a free port of host ("" for the bare port text, which means
  // 127.0.0.1; "[::1]" for IPv6) and starts serving; register methods
  // before.
  void Start(const std::string& host = "");
  // Stops the server and waits for Serve to return.
  void StopAndWait();
  int port() const { return port_; }
  // The port text the server listens on.
  const std::string& address() const { return address_; }

 private:
  IServer* server_;
  int port_ = 0;
  std::string address_;
  std::thread serving_;
};

}  // namespace irpc_test

void PrintTo(const IRPCValue& value, std::ostream* os);
void PrintTo(const IRPCParams& params, std::ostream* os);

#endif  // KXOES_TESTS_IRPC_IRPC_TEST_UTIL_H_
