// One connection of the irpc client to its server: TCP, with TLS for an
// https address, carrying one HTTP exchange after another.  Connecting, the
// TLS handshake, and each send and each read give up after the time limit.
// Not thread-safe: one caller at a time.

#ifndef KXOES_IRPC_CLIENT_CONNECTION_H_
#define KXOES_IRPC_CLIENT_CONNECTION_H_

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "irpc/client_address.h"
#include "irpc/socket_streams.h"

class ClientConnection {
 public:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Reply = boost::beast::http::response<boost::beast::http::string_body>;

  // Connects to address.  tls: the context for an https address (it must
  // outlive the connection), null for http.  timeout_s: the time limit,
  // at least a second.  Null with *error saying why when the host is
  // unknown, nobody answers in time, or the TLS handshake or the check of
  // the server's certificate fails.
  static std::unique_ptr<ClientConnection> Open(const ClientAddress& address,
                                                boost::asio::ssl::context* tls, int timeout_s,
                                                std::string* error);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // False once the server has closed the connection, as it closes one
  // kept alive too long without a call.
  bool StillOpen();
  // Sends request (on a plain connection its headers and body in one
  // write) and reads the whole reply, of any size.  False with *error
  // when either failed; the connection is then of no further use.
  bool Exchange(const Request& request, Reply* reply, std::string* error);

 private:
  ClientConnection() = default;

  // Runs only while connecting; the socket's operations need it to live.
  boost::asio::io_context io_;
  std::optional<irpc::TimedSocket> plain_;
  std::optional<boost::beast::ssl_stream<irpc::TimedSocket>> tls_;
  boost::beast::flat_buffer buffer_;
};

#endif  // KXOES_IRPC_CLIENT_CONNECTION_H_
