#include "irpc/server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "irpc/http_request.h"
#include "irpc/method_table.h"
#include "irpc/socket_streams.h"
#include "irpc/tls_context.h"
#include "support/platform.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<tcp::socket>;

constexpr int kTerminationPollMs = 100;
// How long a failed accept (out of descriptors) waits before the next try.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// After a refusal the rest of the request is read and dropped for this
// long, so that closing with unread bytes does not reset the connection
// before the client has read the refusal.
constexpr auto kLingerTime = std::chrono::seconds(1);
// Bytes read at once: little for headers, so that an idle connection's
// buffer stays small, more for a body.
constexpr size_t kHeaderReadSize = 4096;
constexpr size_t kBodyReadSize = 64 * 1024;
// How long a thread waits for a plain connection's next bytes (its next
// request after a reply, the rest of a request) before leaving it to the
// event loop.  As a socket's receive time limit it counts in the system's
// clock ticks: one tick, up to 4 ms where the clock ticks 250 times a
// second.
constexpr int kDirectWaitMs = 2;

class HttpServer;

// What the server keeps of every connection, whatever its stream.
class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
 public:
  virtual ~ConnectionBase() = default;
  // From any thread, once the server is stopping: an idle or half-read
  // connection closes now; one whose call runs closes after its reply.
  virtual void Shutdown() = 0;
};

// One client connection over Stream: a TCP socket (plain HTTP) or a TLS
// stream over one.  It reads a request, runs its method, writes the reply
// and only then reads the next one, so pipelined requests are answered in
// order from the bytes kept in its buffer.  Its handlers run on the
// connection's strand: one at a time, on any of the threads.
//
// A plain connection reads and writes at once on its socket and goes
// through the event loop only when the socket would block.  While a thread
// waits directly for its next bytes, the event loop does not watch its
// socket at all (the loop would otherwise wake for every request, only to
// find nothing to do); the socket is then in blocking mode, so that the
// wait and the read are one call.  A TLS connection always goes
// through the event loop (a TLS stream cannot be tried without blocking:
// a record may be half read or half written), and the readiness of its
// socket says nothing of the bytes TLS already holds.
template <typename Stream>
class Connection final : public ConnectionBase {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  Connection(HttpServer* server, Stream stream);
  ~Connection() override;

  void Start();
  void Shutdown() override;

 private:
  enum class State { kIdle, kReading, kRunning, kWriting, kLingering, kClosed };

  std::shared_ptr<Connection> Self() {
    return std::static_pointer_cast<Connection>(shared_from_this());
  }
  tcp::socket& socket() { return beast::get_lowest_layer(stream_); }
  // Serves requests while they come; returns once the connection waits in
  // the event loop or has closed.
  void WaitForRequest();
  // One round of it: the next request, or the event loop's wait for it.
  void AwaitRequest();
  // Reads up to room bytes into buffer_ on this thread, sleeping until
  // they come for a moment, when few enough threads already wait so.
  // Returns the count read, 0 when the client has closed (or the socket
  // failed), -1 when none came in time (or it may not wait).  A plain
  // connection's next bytes mostly come at once: a client's next request
  // right after its reply, or the body it sends right after the headers.
  // Served here they cost one wake-up; through the event loop they would
  // cost the hand from the loop's waiting thread to another.  Only some
  // threads wait so, and briefly, so that they never hold up other
  // connections for long.
  int64_t ReceiveHere(size_t room);
  // Reads up to room bytes into buffer_ through receive (ReceiveNow or
  // ReceiveWithin of the platform) and returns what it returned.
  int64_t ReceiveInto(size_t room, int64_t (*receive)(intptr_t, void*, size_t));
  // Takes a plain socket out of the event loop's watch (and puts it in
  // blocking mode), and gives it back before any operation of the loop's;
  // both no-ops where not needed.
  void Detach();
  void Attach();
  // The event loop saw bytes for the next request: begins it, or waits on
  // when there were none after all.
  void OnRequestBytes();
  void BeginRequest();
  void ReadMore();
  // Reads in the event loop, then goes on with ReadMore.
  void ReadLater(size_t room);
  // Waits in the event loop for bytes (TLS: reads up to room of them into
  // buffer_), then, unless the state has changed meanwhile, goes on with
  // next, or with failed when the wait or read failed.
  void AwaitBytes(size_t room, void (Connection::*next)(),
                  void (Connection::*failed)(const beast::error_code&));
  // Whether the client waits for "100 Continue" before sending a body that
  // has not come yet (clients that ask wait for it).
  bool WantsContinue();
  // Sends it at once; false when the connection cannot go on.
  bool AgreeToContinue();
  // Sends it through the event loop, then goes on reading.
  void AgreeToContinueLater();
  void FailRead(const beast::error_code& error);
  void Dispatch();
  void Write(HttpReply reply);
  void OnWritten(const beast::error_code& error, bool close);
  void Linger();
  void Close();
  void CloseOnError(const beast::error_code&) { Close(); }
  // When the current state must end: the request's deadline while reading,
  // deadline_ while idle, writing or lingering; never while a method runs.
  Clock::time_point Deadline() const;
  // Makes the timer fire by Deadline().
  void Watch();
  void OnTimer(const beast::error_code& error);

  HttpServer* server_;
  Stream stream_;
  // The socket's handle and protocol, kept for while it is detached.
  const intptr_t fd_;
  const tcp protocol_;
  bool detached_ = false;
  // A detached socket is put in blocking mode and waited on by a receive
  // bounded by its time limit (set to kDirectWaitMs).
  bool blocking_waits_ = false;
  // WaitForRequest is running on this thread; a call from within it asks
  // for another round instead of nesting (a busy client must not grow the
  // stack).
  bool serving_ = false;
  bool serve_again_ = false;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  IRequestContext context_;
  std::unique_ptr<IncomingRequest> incoming_;
  Clock::time_point started_;
  // While a reply is written.
  std::unique_ptr<HttpReply> reply_;
  std::unique_ptr<http::response_serializer<http::string_body>> serializer_;
  State state_ = State::kIdle;
  Clock::time_point deadline_;
  bool timer_armed_ = false;
  bool timed_out_ = false;
};

class HttpServer final : public IServer {
 public:
  explicit HttpServer(const IServerOptions& options);
  ~HttpServer() override;

  bool Listen(const char* port) override;
  void Serve() override;
  void Stop() override { stop_requested_ = true; }
  void AddMethod(const char* name, IServerMethod* method) override {
    methods_.Add(name, method);
  }
  void SetWorkDir(const char* dir, int flag) override;
  int BoundPort() const override { return bound_port_; }

  const IServerOptions& options() const { return options_; }
  const HttpRequestPath& path() const { return path_; }
  BodyBudget* budget() { return &budget_; }
  bool stopping() const { return stopping_; }
  // Whether one more thread may wait directly for a connection's bytes (at
  // most half of them do); each true is matched by a Return.
  bool TakeDirectWaiter();
  void ReturnDirectWaiter() { direct_waiters_.fetch_sub(1); }
  void Register(ConnectionBase* connection);
  void Unregister(ConnectionBase* connection);

 private:
  void Accept();
  // Stops accepting, winds every connection down and waits until they are
  // gone or the drain time has passed.
  void Drain();

  const IServerOptions options_;
  MethodTable methods_;
  BodyBudget budget_;
  HttpRequestPath path_;
  std::mutex connections_mutex_;
  std::condition_variable connections_gone_;
  std::set<ConnectionBase*> connections_;  // under connections_mutex_
  // Declared after everything a connection uses: the handlers it destroys
  // hold the last connections.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer accept_retry_;
  // Set by Listen when the options name TLS files.
  std::unique_ptr<asio::ssl::context> tls_;
  // Run every connection's handlers, methods included.
  std::vector<std::thread> threads_;
  std::string work_dir_;
  int work_dir_flag_ = 0;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> stopping_{false};  // draining: no connection is kept open
  std::atomic<int> direct_waiters_{0};
  bool bound_ = false;  // listening socket open, not yet served
  int bound_port_ = 0;
};

// For a socket given back to the event loop.
tcp ProtocolOf(const tcp::socket& socket) {
  beast::error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  return error ? tcp::v4() : local.protocol();
}

// The client's address as logs show it.
std::string PeerText(const tcp::socket& socket) {
  beast::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "unknown";
  const std::string address = peer.address().to_string();
  const std::string host = peer.address().is_v6() ? "[" + address + "]" : address;
  return host + ":" + std::to_string(peer.port());
}

template <typename Stream>
Connection<Stream>::Connection(HttpServer* server, Stream stream)
    : server_(server),
      stream_(std::move(stream)),
      fd_(socket().native_handle()),
      protocol_(ProtocolOf(socket())),
      timer_(socket().get_executor()) {
  beast::error_code ignored;
  socket().non_blocking(true, ignored);  // Write never waits
  if (!kTls && platform::EventLoopWakesForIdleSockets()) {
    blocking_waits_ = platform::SetTransferTimeLimit(fd_, kDirectWaitMs);
  }
  context_.peer = PeerText(socket());
  server_->Register(this);
}

template <typename Stream>
Connection<Stream>::~Connection() {
  if (detached_) platform::CloseSocket(fd_);
  server_->Unregister(this);
}

template <typename Stream>
void Connection<Stream>::Start() {
  // Posted, never run inline: the accepting handler must not go on to
  // serve this connection's requests before it accepts the next one.
  if constexpr (!kTls) {
    asio::post(socket().get_executor(), [self = Self()] { self->WaitForRequest(); });
  } else {
    // The handshake gets the time a request's headers get.
    deadline_ = Clock::now() + std::chrono::milliseconds(server_->options().request_timeout_ms);
    asio::post(socket().get_executor(), [self = Self()] {
      self->Watch();
      self->stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self](const beast::error_code& error) {
                                      if (self->state_ != State::kIdle) return;
                                      if (error) return self->Close();
                                      self->WaitForRequest();
                                    });
    });
  }
}

template <typename Stream>
void Connection<Stream>::Shutdown() {
  asio::post(socket().get_executor(), [self = Self()] {
    if (self->state_ == State::kIdle || self->state_ == State::kReading) self->Close();
  });
}

template <typename Stream>
void Connection<Stream>::WaitForRequest() {
  if (serving_) {
    serve_again_ = true;
    return;
  }
  serving_ = true;
  do {
    serve_again_ = false;
    AwaitRequest();
  } while (serve_again_);
  serving_ = false;
}

template <typename Stream>
void Connection<Stream>::AwaitRequest() {
  state_ = State::kIdle;
  if (server_->stopping()) return Close();
  if (buffer_.size() > 0) return BeginRequest();  // a pipelined request
  if constexpr (!kTls) {
    // A client that closed is seen by the request's own read.
    if (ReceiveHere(kHeaderReadSize) >= 0) return BeginRequest();
  }
  Attach();
  buffer_.shrink_to_fit();  // an idle connection keeps no buffer
  deadline_ = Clock::now() + std::chrono::milliseconds(server_->options().keep_alive_timeout_ms);
  Watch();
  AwaitBytes(kHeaderReadSize, &Connection::OnRequestBytes, &Connection::CloseOnError);
}

template <typename Stream>
int64_t Connection<Stream>::ReceiveHere(size_t room) {
  if (!server_->TakeDirectWaiter()) return -1;
  Detach();
  int64_t read = -1;
  if (detached_ && blocking_waits_) {
    read = ReceiveInto(room, platform::ReceiveWithin);
  } else if (platform::WaitReadable(fd_, kDirectWaitMs)) {
    read = ReceiveInto(room, platform::ReceiveNow);
  }
  server_->ReturnDirectWaiter();
  return read;
}

template <typename Stream>
int64_t Connection<Stream>::ReceiveInto(size_t room, int64_t (*receive)(intptr_t, void*, size_t)) {
  const int64_t read = receive(fd_, buffer_.prepare(room).data(), room);
  if (read > 0) buffer_.commit(static_cast<size_t>(read));
  return read;
}

template <typename Stream>
void Connection<Stream>::Detach() {
  if constexpr (!kTls) {
    if (detached_ || !platform::EventLoopWakesForIdleSockets()) return;
    beast::error_code error;
    socket().release(error);
    detached_ = !error;
    // Should it stay non-blocking, every direct wait ends at once and the
    // connection goes on through the event loop.
    if (detached_ && blocking_waits_) platform::SetSocketBlocking(fd_, true);
  }
}

template <typename Stream>
void Connection<Stream>::Attach() {
  if constexpr (!kTls) {
    if (!detached_) return;
    detached_ = false;
    if (blocking_waits_) platform::SetSocketBlocking(fd_, false);
    beast::error_code error;
    socket().assign(protocol_, fd_, error);
    // Still closed: the operation that follows fails and closes the
    // connection.
    if (error) platform::CloseSocket(fd_);
  }
}

template <typename Stream>
void Connection<Stream>::AwaitBytes(size_t room, void (Connection::*next)(),
                                    void (Connection::*failed)(const beast::error_code&)) {
  const State waiting = state_;
  auto done = [self = Self(), waiting, next, failed](const beast::error_code& error) {
    if (self->state_ != waiting) return;
    if (error) return ((*self).*failed)(error);
    ((*self).*next)();
  };
  if constexpr (!kTls) {
    Attach();
    socket().async_wait(tcp::socket::wait_read, std::move(done));
  } else {
    stream_.async_read_some(buffer_.prepare(room),
                            [this, done = std::move(done)](const beast::error_code& error,
                                                           size_t read) {
                              buffer_.commit(read);
                              done(error);
                            });
  }
}

template <typename Stream>
void Connection<Stream>::OnRequestBytes() {
  if constexpr (!kTls) {
    // The loop may wake for a socket that has nothing to read (now and
    // then, under load): the connection then stays idle, its keep-alive
    // deadline unchanged.  Beginning a request would give it the request's
    // deadline instead, and a 408 at the end of it.
    // A client that closed (0) is seen by the request's own read.
    if (ReceiveInto(kHeaderReadSize, platform::ReceiveNow) < 0) {
      return AwaitBytes(kHeaderReadSize, &Connection::OnRequestBytes, &Connection::CloseOnError);
    }
  }
  BeginRequest();
}

template <typename Stream>
void Connection<Stream>::BeginRequest() {
  state_ = State::kReading;
  started_ = Clock::now();
  incoming_ = std::make_unique<IncomingRequest>(server_->options(), server_->budget());
  ReadMore();
}

template <typename Stream>
void Connection<Stream>::ReadMore() {
  // Reads while the socket has bytes and waits only when it has none: a
  // request that arrives whole is served on the thread that saw it come.
  for (;;) {
    switch (incoming_->Parse(&buffer_)) {
      case IncomingRequest::Progress::kHeaders:
        if (std::optional<HttpReply> refusal = server_->path().Screen(incoming_.get(), &context_)) {
          incoming_.reset();
          return Write(std::move(*refusal));
        }
        if (WantsContinue()) {
          if constexpr (kTls) return AgreeToContinueLater();
          if (!AgreeToContinue()) return Close();
        }
        continue;
      case IncomingRequest::Progress::kDone:
        return Dispatch();
      case IncomingRequest::Progress::kFailed:
        return FailRead(incoming_->error());
      case IncomingRequest::Progress::kNeedMore:
        break;
    }
    const size_t room = incoming_->parser().is_header_done() ? kBodyReadSize : kHeaderReadSize;
    if constexpr (kTls) return ReadLater(room);
    int64_t read = ReceiveInto(room, platform::ReceiveNow);
    if (read > 0) continue;
    // The rest of a request mostly follows at once; past its deadline the
    // event loop's timer answers it.
    if (read < 0 && Clock::now() < Deadline()) read = ReceiveHere(room);
    if (read < 0) return ReadLater(room);
    if (read == 0) return FailRead(asio::error::eof);  // closed, or the socket failed
  }
}

template <typename Stream>
void Connection<Stream>::ReadLater(size_t room) {
  // The deadline is watched only once the request has to wait: one that
  // arrives whole never touches the timer, whose every change wakes the
  // event loop's thread.
  Watch();
  AwaitBytes(room, &Connection::ReadMore, &Connection::FailRead);
}

constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

template <typename Stream>
bool Connection<Stream>::WantsContinue() {
  const auto& header = incoming_->parser().get();
  return !incoming_->parser().is_done() && buffer_.size() == 0 &&
         beast::iequals(header[http::field::expect], "100-continue");
}

template <typename Stream>
bool Connection<Stream>::AgreeToContinue() {
  const platform::SendPart line{kContinue, sizeof(kContinue) - 1};
  const int64_t sent = platform::SendNow(fd_, &line, 1);
  // Nothing sent: the client sends its body after a while anyway.  Part
  // of the line sent, or a broken connection: it cannot go on.
  return sent == -1 || sent == static_cast<int64_t>(line.size);
}

template <typename Stream>
void Connection<Stream>::AgreeToContinueLater() {
  Watch();
  asio::async_write(stream_, asio::buffer(kContinue, sizeof(kContinue) - 1),
                    [self = Self()](const beast::error_code& error, size_t) {
                      if (self->state_ != State::kReading) return;
                      if (error) return self->Close();
                      self->ReadMore();
                    });
}

template <typename Stream>
void Connection<Stream>::FailRead(const beast::error_code& error) {
  std::optional<HttpReply> answer = server_->path().AnswerFailedRead(*incoming_, error, timed_out_);
  incoming_.reset();
  if (!answer) return Close();
  Write(std::move(*answer));
}

template <typename Stream>
void Connection<Stream>::Dispatch() {
  state_ = State::kRunning;
  // The method runs here, on the thread that read the request: the other
  // threads go on serving every other connection meanwhile.
  HttpReply reply = server_->path().Answer(incoming_->TakeRequest(), &context_);
  incoming_.reset();  // gives the body's budget back
  Write(std::move(reply));
}

template <typename Stream>
void Connection<Stream>::Write(HttpReply reply) {
  state_ = State::kWriting;
  deadline_ = Clock::now() + std::chrono::seconds(server_->options().write_timeout_s);
  if (server_->stopping()) reply.keep_alive(false);
  const bool close = !reply.keep_alive();
  reply_ = std::make_unique<HttpReply>(std::move(reply));
  serializer_ = std::make_unique<http::response_serializer<http::string_body>>(*reply_);
  if constexpr (!kTls) {
    // The socket does not block: what it takes at once (all of a small
    // reply) leaves now, the rest when the client reads.
    beast::error_code error;
    irpc::DirectSocket direct(fd_);
    while (!error && !serializer_->is_done()) http::write_some(direct, *serializer_, error);
    if (error != asio::error::would_block) return OnWritten(error, close);
    Attach();
  }
  Watch();
  http::async_write(stream_, *serializer_,
                    [self = Self(), close](const beast::error_code& written, size_t) {
                      self->OnWritten(written, close);
                    });
}

template <typename Stream>
void Connection<Stream>::OnWritten(const beast::error_code& error, bool close) {
  if (state_ != State::kWriting) return;
  serializer_.reset();
  reply_.reset();
  if (error) return Close();
  if (close) return Linger();
  WaitForRequest();
}

template <typename Stream>
void Connection<Stream>::Linger() {
  state_ = State::kLingering;
  Attach();
  beast::error_code ignored;
  socket().shutdown(tcp::socket::shutdown_send, ignored);
  deadline_ = Clock::now() + kLingerTime;
  Watch();
  buffer_.clear();
  // The bytes are dropped unread, so TLS need not decrypt them.
  socket().async_read_some(buffer_.prepare(16 * 1024),
                           [self = Self()](const beast::error_code& error, size_t) {
                             if (self->state_ != State::kLingering) return;
                             if (error) return self->Close();
                             self->Linger();
                           });
}

template <typename Stream>
void Connection<Stream>::Close() {
  state_ = State::kClosed;
  incoming_.reset();
  timer_.cancel();
  if (detached_) {
    detached_ = false;
    platform::CloseSocket(fd_);
    return;
  }
  beast::error_code ignored;
  socket().shutdown(tcp::socket::shutdown_both, ignored);
  socket().close(ignored);
}

template <typename Stream>
Clock::time_point Connection<Stream>::Deadline() const {
  switch (state_) {
    case State::kReading:
      // A chunked body earns more time as it arrives.
      return incoming_->Deadline(started_);
    case State::kIdle:
    case State::kWriting:
    case State::kLingering:
      return deadline_;
    case State::kRunning:
    case State::kClosed:
      break;
  }
  return Clock::time_point::max();
}

template <typename Stream>
void Connection<Stream>::Watch() {
  const Clock::time_point deadline = Deadline();
  // A wait that ends sooner looks again then: moving the timer on every
  // step of every request would cost a wake-up of another thread each time.
  if (deadline == Clock::time_point::max() || (timer_armed_ && timer_.expiry() <= deadline)) {
    return;
  }
  timer_armed_ = true;
  timer_.expires_at(deadline);
  timer_.async_wait([self = Self()](const beast::error_code& error) { self->OnTimer(error); });
}

template <typename Stream>
void Connection<Stream>::OnTimer(const beast::error_code& error) {
  if (error == asio::error::operation_aborted) return;  // a sooner wait took over
  timer_armed_ = false;
  if (Deadline() > Clock::now()) return Watch();
  switch (state_) {
    case State::kReading:
      timed_out_ = true;
      socket().cancel();  // the read ends with an error and answers 408
      return;
    case State::kIdle:
    case State::kWriting:
    case State::kLingering:
      return Close();
    case State::kRunning:
    case State::kClosed:
      return;
  }
}

HttpServer::HttpServer(const IServerOptions& options)
    : options_(options),
      methods_(options.serialize_methods, options.before_reply),
      budget_(options.max_bodies_in_flight_bytes),
      path_(options_, &methods_),
      acceptor_(asio::make_strand(io_)),
      accept_retry_(acceptor_.get_executor()) {}

bool HttpServer::TakeDirectWaiter() {
  const int limit = std::max(1, options_.thread_count / 2);
  int waiting = direct_waiters_.load();
  do {
    if (waiting >= limit) return false;
  } while (!direct_waiters_.compare_exchange_weak(waiting, waiting + 1));
  return true;
}

HttpServer::~HttpServer() {
  io_.stop();
  for (std::thread& thread : threads_) thread.join();
}

bool HttpServer::Listen(const char* port) {
  std::string host;
  int number = 0;
  if (bound_ || port == nullptr || !ParseListenAddress(port, &host, &number)) return false;
  if (!options_.tls_certificate_file.empty() || !options_.tls_private_key_file.empty()) {
    std::string ignored;
    tls_ = MakeServerTlsContext(options_.tls_certificate_file, options_.tls_private_key_file,
                                &ignored);
    if (!tls_) {
      errno = EINVAL;
      return false;
    }
  }
  beast::error_code error;
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (error) return false;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(number));
  acceptor_.open(endpoint.protocol(), error);
  if (error) return false;
  platform::PrepareListeningSocket(acceptor_.native_handle());
  acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    const int cause = error.value();  // the system's reason, kept for the caller
    beast::error_code ignored;
    acceptor_.close(ignored);
    errno = cause;
    return false;
  }
  bound_ = true;
  bound_port_ = number;
  return true;
}

void HttpServer::Serve() {
  if (!bound_) return;
  bound_ = false;
  platform::InstallTerminationHandler();
  Accept();
  for (int i = 0; i < std::max(1, options_.thread_count); ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
  while (!stop_requested_ && !platform::WaitForTermination(kTerminationPollMs)) {
  }
  Drain();
  // A thread still in a method past the drain time ends when it returns;
  // the destructor waits for it.
  io_.stop();
}

void HttpServer::Accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](const beast::error_code& error,
                                                         tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (error) {
      // Out of descriptors, most likely: try again once some are closed.
      accept_retry_.expires_after(kAcceptRetry);
      accept_retry_.async_wait([this](const beast::error_code& waited) {
        if (!waited) Accept();
      });
      return;
    }
    bool room;
    {
      std::lock_guard<std::mutex> lock(connections_mutex_);
      room = connections_.size() < static_cast<size_t>(std::max(1, options_.max_connections));
    }
    if (room) {
      beast::error_code ignored;
      // Without it every small reply waits for the peer's delayed ACK.
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls_) {
        std::make_shared<Connection<TlsStream>>(this, TlsStream(std::move(socket), *tls_))
            ->Start();
      } else {
        std::make_shared<Connection<tcp::socket>>(this, std::move(socket))->Start();
      }
    }
    Accept();
  });
}

void HttpServer::Drain() {
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
    accept_retry_.cancel();
  });
  stopping_ = true;
  std::vector<std::shared_ptr<ConnectionBase>> open;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (ConnectionBase* connection : connections_) {
      // Empty when the connection is already being destroyed.
      if (auto alive = connection->weak_from_this().lock()) open.push_back(std::move(alive));
    }
  }
  for (const auto& connection : open) connection->Shutdown();
  open.clear();
  std::unique_lock<std::mutex> lock(connections_mutex_);
  connections_gone_.wait_for(lock, std::chrono::milliseconds(options_.drain_timeout_ms),
                             [this] { return connections_.empty(); });
}

void HttpServer::Register(ConnectionBase* connection) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  connections_.insert(connection);
}

void HttpServer::Unregister(ConnectionBase* connection) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  connections_.erase(connection);
  if (connections_.empty()) connections_gone_.notify_all();
}

void HttpServer::SetWorkDir(const char* dir, int flag) {
  work_dir_ = dir != nullptr ? dir : "";
  work_dir_flag_ = flag;
}

}  // namespace

IServer* CreateServer() { return CreateServer(IServerOptions()); }

IServer* CreateServer(const IServerOptions& options) { return new HttpServer(options); }

void DestroyServer(IServer* server) { delete server; }
