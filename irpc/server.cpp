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
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "irpc/http_request.h"
#include "irpc/method_table.h"
#include "support/platform.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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
// How long a thread that has just written a reply waits for the same
// connection's next request before leaving it to the event loop.
constexpr int kNextRequestWaitMs = 2;

class HttpServer;

// One client connection.  It reads a request, runs its method, writes the
// reply and only then reads the next one, so pipelined requests are
// answered in order from the bytes kept in its buffer.  Its handlers run
// on the connection's strand: one at a time, on any of the threads.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer* server, tcp::socket socket);
  ~Connection();

  void Start();
  // From any thread, once the server is stopping: an idle or half-read
  // connection closes now; one whose call runs closes after its reply.
  void Shutdown();

 private:
  enum class State { kIdle, kReading, kRunning, kWriting, kLingering, kClosed };

  void WaitForRequest();
  void BeginRequest();
  void ReadMore();
  // Answers "Expect: 100-continue" before a body that has not come yet
  // (clients that ask wait for it before sending); false when the
  // connection cannot go on.
  bool AgreeToContinue();
  void FailRead(const beast::error_code& error);
  void Dispatch();
  void Write(HttpReply reply);
  void OnWritten(const beast::error_code& error, bool close);
  void Linger();
  void Close();
  // When the current state must end: the request's deadline while reading,
  // deadline_ while idle, writing or lingering; never while a method runs.
  Clock::time_point Deadline() const;
  // Makes the timer fire by Deadline().
  void Watch();
  void OnTimer(const beast::error_code& error);

  HttpServer* server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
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
  // Whether one more thread may wait for a connection's next request (at
  // most half of them do); each true is matched by a Return.
  bool TakeNextRequestWaiter();
  void ReturnNextRequestWaiter() { next_request_waiters_.fetch_sub(1); }
  void Register(Connection* connection);
  void Unregister(Connection* connection);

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
  std::set<Connection*> connections_;  // under connections_mutex_
  // Declared after everything a connection uses: the handlers it destroys
  // hold the last connections.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer accept_retry_;
  // Run every connection's handlers, methods included.
  std::vector<std::thread> threads_;
  std::string work_dir_;
  int work_dir_flag_ = 0;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> stopping_{false};  // draining: no connection is kept open
  std::atomic<int> next_request_waiters_{0};
  bool bound_ = false;  // listening socket open, not yet served
  int bound_port_ = 0;
};

Connection::Connection(HttpServer* server, tcp::socket socket)
    : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {
  beast::error_code ignored;
  socket_.non_blocking(true, ignored);  // Write never waits
  server_->Register(this);
}

Connection::~Connection() { server_->Unregister(this); }

void Connection::Start() {
  // Posted, never run inline: the accepting handler must not go on to
  // serve this connection's requests before it accepts the next one.
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->WaitForRequest(); });
}

void Connection::Shutdown() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->state_ == State::kIdle || self->state_ == State::kReading) self->Close();
  });
}

void Connection::WaitForRequest() {
  state_ = State::kIdle;
  if (server_->stopping()) return Close();
  if (buffer_.size() > 0) return BeginRequest();  // a pipelined request
  // A client that has just had its reply mostly sends its next request at
  // once.  Waiting for it here, asleep in the kernel, serves it on this
  // thread with one wake-up; through the event loop it would cost the hand
  // from the loop's waiting thread to another.  Only some threads wait so,
  // and briefly, so that they never hold up other connections for long.
  if (server_->TakeNextRequestWaiter()) {
    const bool arrived = platform::WaitReadable(socket_.native_handle(), kNextRequestWaitMs);
    server_->ReturnNextRequestWaiter();
    if (arrived) return BeginRequest();
  }
  buffer_.shrink_to_fit();  // an idle connection keeps no buffer
  deadline_ = Clock::now() + std::chrono::milliseconds(server_->options().keep_alive_timeout_ms);
  Watch();
  socket_.async_wait(tcp::socket::wait_read,
                     [self = shared_from_this()](const beast::error_code& error) {
                       if (self->state_ != State::kIdle) return;
                       if (error) return self->Close();
                       self->BeginRequest();
                     });
}

void Connection::BeginRequest() {
  state_ = State::kReading;
  started_ = Clock::now();
  incoming_ = std::make_unique<IncomingRequest>(server_->options(), server_->budget());
  ReadMore();
}

void Connection::ReadMore() {
  // Reads while the socket has bytes and waits only when it has none: a
  // request that arrives whole is served on the thread that saw it come.
  for (;;) {
    switch (incoming_->Parse(&buffer_)) {
      case IncomingRequest::Progress::kHeaders:
        if (std::optional<HttpReply> refusal = server_->path().Screen(incoming_.get())) {
          incoming_.reset();
          return Write(std::move(*refusal));
        }
        if (!AgreeToContinue()) return Close();
        continue;
      case IncomingRequest::Progress::kDone:
        return Dispatch();
      case IncomingRequest::Progress::kFailed:
        return FailRead(incoming_->error());
      case IncomingRequest::Progress::kNeedMore:
        break;
    }
    const size_t room = incoming_->parser().is_header_done() ? kBodyReadSize : kHeaderReadSize;
    beast::error_code error;
    buffer_.commit(socket_.read_some(buffer_.prepare(room), error));
    if (error == asio::error::would_block || error == asio::error::try_again) {
      // The deadline is watched only once the request has to wait: one
      // that arrives whole never touches the timer, whose every change
      // wakes the event loop's thread.
      Watch();
      socket_.async_wait(tcp::socket::wait_read,
                         [self = shared_from_this()](const beast::error_code& waited) {
                           if (self->state_ != State::kReading) return;
                           if (waited) return self->FailRead(waited);
                           self->ReadMore();
                         });
      return;
    }
    if (error) return FailRead(error);
  }
}

bool Connection::AgreeToContinue() {
  const auto& header = incoming_->parser().get();
  if (incoming_->parser().is_done() || buffer_.size() > 0 ||
      !beast::iequals(header[http::field::expect], "100-continue")) {
    return true;
  }
  static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
  beast::error_code error;
  const size_t sent = socket_.write_some(asio::buffer(kContinue, sizeof(kContinue) - 1), error);
  // Nothing sent: the client sends its body after a while anyway.  Part
  // of the line sent: the connection cannot go on.
  return sent == 0 || sent == sizeof(kContinue) - 1;
}

void Connection::FailRead(const beast::error_code& error) {
  std::optional<HttpReply> answer = server_->path().AnswerFailedRead(*incoming_, error, timed_out_);
  incoming_.reset();
  if (!answer) return Close();
  Write(std::move(*answer));
}

void Connection::Dispatch() {
  state_ = State::kRunning;
  // The method runs here, on the thread that read the request: the other
  // threads go on serving every other connection meanwhile.
  HttpReply reply = server_->path().Answer(incoming_->TakeRequest());
  incoming_.reset();  // gives the body's budget back
  Write(std::move(reply));
}

void Connection::Write(HttpReply reply) {
  state_ = State::kWriting;
  deadline_ = Clock::now() + std::chrono::seconds(server_->options().write_timeout_s);
  if (server_->stopping()) reply.keep_alive(false);
  const bool close = !reply.keep_alive();
  reply_ = std::make_unique<HttpReply>(std::move(reply));
  serializer_ = std::make_unique<http::response_serializer<http::string_body>>(*reply_);
  // The socket does not block: what it takes at once (all of a small
  // reply) leaves now, the rest when the client reads.
  beast::error_code error;
  while (!error && !serializer_->is_done()) http::write_some(socket_, *serializer_, error);
  if (error != asio::error::would_block && error != asio::error::try_again) {
    return OnWritten(error, close);
  }
  Watch();
  http::async_write(socket_, *serializer_,
                    [self = shared_from_this(), close](const beast::error_code& written, size_t) {
                      self->OnWritten(written, close);
                    });
}

void Connection::OnWritten(const beast::error_code& error, bool close) {
  if (state_ != State::kWriting) return;
  serializer_.reset();
  reply_.reset();
  if (error) return Close();
  if (close) return Linger();
  WaitForRequest();
}

void Connection::Linger() {
  state_ = State::kLingering;
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  deadline_ = Clock::now() + kLingerTime;
  Watch();
  buffer_.clear();
  socket_.async_read_some(buffer_.prepare(16 * 1024),
                          [self = shared_from_this()](const beast::error_code& error, size_t) {
                            if (self->state_ != State::kLingering) return;
                            if (error) return self->Close();
                            self->Linger();
                          });
}

void Connection::Close() {
  state_ = State::kClosed;
  incoming_.reset();
  timer_.cancel();
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

Clock::time_point Connection::Deadline() const {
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

void Connection::Watch() {
  const Clock::time_point deadline = Deadline();
  // A wait that ends sooner looks again then: moving the timer on every
  // step of every request would cost a wake-up of another thread each time.
  if (deadline == Clock::time_point::max() || (timer_armed_ && timer_.expiry() <= deadline)) {
    return;
  }
  timer_armed_ = true;
  timer_.expires_at(deadline);
  timer_.async_wait([self = shared_from_this()](const beast::error_code& error) {
    self->OnTimer(error);
  });
}

void Connection::OnTimer(const beast::error_code& error) {
  if (error == asio::error::operation_aborted) return;  // a sooner wait took over
  timer_armed_ = false;
  if (Deadline() > Clock::now()) return Watch();
  switch (state_) {
    case State::kReading:
      timed_out_ = true;
      socket_.cancel();  // the read ends with an error and answers 408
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

bool HttpServer::TakeNextRequestWaiter() {
  const int limit = std::max(1, options_.thread_count / 2);
  int waiting = next_request_waiters_.load();
  do {
    if (waiting >= limit) return false;
  } while (!next_request_waiters_.compare_exchange_weak(waiting, waiting + 1));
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
      std::make_shared<Connection>(this, std::move(socket))->Start();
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
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (Connection* connection : connections_) {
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

void HttpServer::Register(Connection* connection) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  connections_.insert(connection);
}

void HttpServer::Unregister(Connection* connection) {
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
