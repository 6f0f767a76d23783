// The floor of our transport for the benchmarks: the same HTTP library
// (Beast over Asio, as many threads as the server's default) answering
// every request with its own body, nothing else; and the loop that calls
// it the way our client calls.

#ifndef KXOES_BENCH_BARE_ECHO_H_
#define KXOES_BENCH_BARE_ECHO_H_

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "irpc/client_address.h"
#include "irpc/client_connection.h"
#include "irpc/server.h"

namespace bare_echo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// One keep-alive connection: read a request, write its body back, repeat.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(tcp::socket socket) : socket_(std::move(socket)) {}

  void Read() {
    request_ = {};
    http::async_read(socket_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       if (!error) self->Write();
                     });
  }

 private:
  void Write() {
    reply_ = http::response<http::string_body>(http::status::ok, request_.version());
    reply_.set(http::field::content_type, "text/xml; charset=utf-8");
    reply_.body() = std::move(request_.body());
    reply_.keep_alive(request_.keep_alive());
    reply_.prepare_payload();
    http::async_write(socket_, reply_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (!error) self->Read();
    });
  }

  tcp::socket socket_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> reply_;
};

class Server {
 public:
  // Listens on a free loopback port and serves until the process ends.
  Server() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    acceptor_.listen(asio::socket_base::max_listen_connections);
    Accept();
    for (int i = 0; i < IServerOptions().thread_count; ++i) {
      std::thread([this] { io_.run(); }).detach();
    }
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code error, tcp::socket socket) {
      if (error) return;
      socket.set_option(tcp::no_delay(true), error);
      std::make_shared<Connection>(std::move(socket))->Read();
      Accept();
    });
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
};

// Each iteration of state posts body to the echo at port and reads it
// back, through the irpc client's own transport (a request in one write)
// without the XML-RPC around it: calls to the echo cost what our client's
// do, less encoding and decoding.
inline void CallEachIteration(benchmark::State& state, int port, const std::string& body) {
  ClientAddress address;
  ParseClientAddress(std::to_string(port), &address);
  std::string error;
  const std::unique_ptr<ClientConnection> connection =
      ClientConnection::Open(address, nullptr, 60, &error);
  if (!connection) return state.SkipWithError(error.c_str());
  ClientConnection::Request request(http::verb::post, address.path, 11);
  request.set(http::field::host, HostAndPort(address));
  request.set(http::field::content_type, "text/xml");
  request.body() = body;
  request.prepare_payload();
  ClientConnection::Reply reply;
  for (auto _ : state) {
    if (!connection->Exchange(request, &reply, &error) || reply.result_int() != 200) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace bare_echo

#endif  // KXOES_BENCH_BARE_ECHO_H_
