/*
 * Opens a connection to the server and carries HTTP exchanges over it. Open connects a socket,
 * sets its time limit and moves it into plain_, or into tls_ followed by a handshake; exactly one
 * of the two is set in a connection it returns. Exchange then runs the same Transfer over
 * whichever it is. The io_context does work only inside Connect; everything after that is a
 * blocking call.
 */
#include "irpc/client_connection.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>

#include "support/platform.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A socket connected to address within timeout_s, in blocking mode, or an
// error.
beast::error_code Connect(asio::io_context& io, const ClientAddress& address, int timeout_s,
                          tcp::socket* socket) {
  beast::error_code failed;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(address.host, std::to_string(address.port), failed);
  if (failed) return failed;
  // Tries the endpoints in turn until one accepts; nothing happens before run_for below, whose
  // limit covers all the attempts together.
  asio::async_connect(
      *socket, endpoints,
      [&failed](const beast::error_code& error, const tcp::endpoint&) { failed = error; });
  io.run_for(std::chrono::seconds(timeout_s));
  // Not stopped means the connect is still pending. Closing the socket cancels it, and the second
  // run lets the handler finish while failed, which it holds by reference, still exists.
  if (!io.stopped()) {
    socket->close();
    io.run();
    return asio::error::timed_out;
  }
  if (failed) return failed;
  // The asynchronous connect can leave the descriptor non-blocking, while the transfers to come
  // expect to block. no_delay then keeps the last small packet of a request from waiting for an
  // acknowledgement.
  socket->non_blocking(false, failed);
  if (!failed) socket->set_option(tcp::no_delay(true), failed);
  return failed;
}

std::string Reason(const beast::error_code& error) {
  if (error == asio::error::eof || error == http::error::end_of_stream) {
    return "the server closed the connection";
  }
  // Said alike everywhere: Windows' own text for it never says "timed out".
  if (error == asio::error::timed_out) return "Connection timed out";
  return error.message();
}

// buffer must be the connection's own and outlive the call: a read may take in bytes past the end
// of this reply, and they stay there for the next one. *reply is set only on success.
template <typename Stream>
bool Transfer(Stream& stream, beast::flat_buffer& buffer, const ClientConnection::Request& request,
              ClientConnection::Reply* reply, std::string* error) {
  beast::error_code failed;
  http::write(stream, request, failed);
  if (failed) {
    *error = "sending the call failed: " + Reason(failed);
    return false;
  }
  http::response_parser<http::string_body> parser;
  // A reply carries whole documents.  (Not boost::none: Boost 1.74 then
  // refuses every reply whose length comes before its body.)
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  http::read(stream, buffer, parser, failed);
  if (failed) {
    *error = "reading the reply failed: " + Reason(failed);
    return false;
  }
  *reply = parser.release();
  return true;
}

}  // namespace

std::unique_ptr<ClientConnection> ClientConnection::Open(const ClientAddress& address,
                                                         asio::ssl::context* tls, int timeout_s,
                                                         std::string* error) {
  // Zero or a negative limit counts as one second.
  timeout_s = std::max(timeout_s, 1);
  std::unique_ptr<ClientConnection> connection(new ClientConnection);
  // Declared after connection, so that an early return destroys the socket before the io_context
  // it refers to.
  tcp::socket socket(connection->io_);
  beast::error_code failed = Connect(connection->io_, address, timeout_s, &socket);
  if (failed) {
    *error = "cannot connect to " + HostAndPort(address) + ": " + failed.message();
    return nullptr;
  }
  // Set before the handshake so that the limit covers it too; it belongs to the descriptor and so
  // survives the moves below.
  platform::SetTransferTimeLimit(static_cast<intptr_t>(socket.native_handle()), timeout_s * 1000);
  if (tls == nullptr) {
    connection->plain_.emplace(std::move(socket));
    return connection;
  }
  auto& stream = connection->tls_.emplace(std::move(socket), *tls);
  // Parsed only to see whether it fails: the server name extension of TLS carries host names, not
  // address literals.
  asio::ip::make_address(address.host, failed);
  const bool named = static_cast<bool>(failed);  // not an address literal
  if (named) SSL_set_tlsext_host_name(stream.native_handle(), address.host.c_str());
  stream.set_verify_callback(asio::ssl::host_name_verification(address.host));
  stream.handshake(asio::ssl::stream_base::client, failed);
  if (failed) {
    *error = "TLS with " + HostAndPort(address) + " failed: " + failed.message();
    return nullptr;
  }
  return connection;
}

// Members are destroyed in reverse order, so io_, declared first, outlasts the streams that need
// it.
ClientConnection::~ClientConnection() = default;

bool ClientConnection::StillOpen() {
  irpc::TimedSocket& socket = plain_ ? *plain_ : tls_->next_layer();
  return !platform::PeerHasClosed(socket.descriptor());
}

bool ClientConnection::Exchange(const Request& request, Reply* reply, std::string* error) {
  return plain_ ? Transfer(*plain_, buffer_, request, reply, error)
                : Transfer(*tls_, buffer_, request, reply, error);
}
