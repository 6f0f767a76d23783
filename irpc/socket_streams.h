// Beast streams straight over a socket's descriptor, through the platform
// layer's calls: a gathering write sends a message's headers and body in
// one system call, and no event loop is involved.
//
// DirectSocket (the server): writes what the socket takes now, never waits.
// TimedSocket (the client): reads and writes block, each for at most the
// socket's time limit; it can carry TLS (beast::ssl_stream<TimedSocket>).
// Neither is thread-safe; one caller at a time.

#ifndef KXOES_IRPC_SOCKET_STREAMS_H_
#define KXOES_IRPC_SOCKET_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/system/system_error.hpp>

#include "support/platform.h"

namespace irpc {

// The non-empty buffers of a sequence, at most N of them, as send parts.
template <size_t N, typename ConstBuffers>
size_t GatherParts(const ConstBuffers& buffers, platform::SendPart (&parts)[N]) {
  size_t count = 0;
  for (auto it = boost::asio::buffer_sequence_begin(buffers);
       it != boost::asio::buffer_sequence_end(buffers) && count < N; ++it) {
    const boost::asio::const_buffer part(*it);
    if (part.size() > 0) parts[count++] = {part.data(), part.size()};
  }
  return count;
}

// The throwing forms Beast's stream concepts ask for besides the ones
// taking an error code.
template <typename Stream>
class ThrowingForms {
 public:
  template <typename MutableBuffers>
  size_t read_some(const MutableBuffers& buffers) {
    boost::beast::error_code error;
    const size_t read = self().read_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return read;
  }
  template <typename ConstBuffers>
  size_t write_some(const ConstBuffers& buffers) {
    boost::beast::error_code error;
    const size_t sent = self().write_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return sent;
  }

 private:
  Stream& self() { return static_cast<Stream&>(*this); }
};

// One gathering send of buffers through send (SendNow or SendWithin):
// the count sent; when nothing went, error says why (would_wait when the
// socket took nothing in time, broken_pipe when the connection is gone).
template <typename ConstBuffers, typename Send>
size_t SendGathered(const ConstBuffers& buffers, Send send, boost::system::error_code would_wait,
                    boost::beast::error_code& error) {
  constexpr size_t kMaxParts = 16;
  platform::SendPart parts[kMaxParts];
  const size_t count = GatherParts(buffers, parts);
  error = {};
  if (count == 0) return 0;
  const int64_t sent = send(parts, count);
  if (sent < 0) error = would_wait;
  if (sent == 0) error = boost::asio::error::broken_pipe;
  return sent > 0 ? static_cast<size_t>(sent) : 0;
}

// A socket the server writes without the event loop, whether or not the
// loop watches it: sends what the socket takes at once, would_block when
// it takes nothing.  Writes only.
class DirectSocket : public ThrowingForms<DirectSocket> {
 public:
  explicit DirectSocket(intptr_t socket) : socket_(socket) {}

  using ThrowingForms::write_some;
  template <typename ConstBuffers>
  size_t write_some(const ConstBuffers& buffers, boost::beast::error_code& error) {
    return SendGathered(
        buffers,
        [this](const platform::SendPart* parts, size_t count) {
          return platform::SendNow(socket_, parts, count);
        },
        boost::asio::error::would_block, error);
  }

 private:
  const intptr_t socket_;
};

// A connected client socket in blocking mode whose every read and write
// gives up with timed_out after the socket's time limit
// (platform::SetTransferTimeLimit).  Owns the socket.
class TimedSocket : public ThrowingForms<TimedSocket> {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  using lowest_layer_type = boost::asio::ip::tcp::socket::lowest_layer_type;

  explicit TimedSocket(boost::asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

  executor_type get_executor() { return socket_.get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }
  const lowest_layer_type& lowest_layer() const { return socket_.lowest_layer(); }
  intptr_t descriptor() { return static_cast<intptr_t>(socket_.native_handle()); }

  using ThrowingForms::read_some;
  using ThrowingForms::write_some;
  // Fills the first non-empty buffer with what arrives first.
  template <typename MutableBuffers>
  size_t read_some(const MutableBuffers& buffers, boost::beast::error_code& error) {
    error = {};
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::mutable_buffer part(*it);
      if (part.size() == 0) continue;
      const int64_t read = platform::ReceiveWithin(descriptor(), part.data(), part.size());
      if (read > 0) return static_cast<size_t>(read);
      if (read < 0) {
        error = boost::asio::error::timed_out;
      } else {
        error = boost::asio::error::eof;
      }
      return 0;
    }
    return 0;
  }
  template <typename ConstBuffers>
  size_t write_some(const ConstBuffers& buffers, boost::beast::error_code& error) {
    return SendGathered(
        buffers,
        [this](const platform::SendPart* parts, size_t count) {
          return platform::SendWithin(descriptor(), parts, count);
        },
        boost::asio::error::timed_out, error);
  }

 private:
  boost::asio::ip::tcp::socket socket_;
};

}  // namespace irpc

#endif  // KXOES_IRPC_SOCKET_STREAMS_H_
