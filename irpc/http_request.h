// The HTTP side of one request, without sockets: the limits a request is
// read under, the screening of its headers, the answer to a read that
// failed, and the reply to a whole request.  The server's connections and
// the fuzz target both go through here.

#ifndef KXOES_IRPC_HTTP_REQUEST_H_
#define KXOES_IRPC_HTTP_REQUEST_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "irpc/method_table.h"
#include "irpc/server.h"

namespace http = boost::beast::http;
using HttpReply = http::response<http::string_body>;

// Bytes of request bodies held at once, across every connection.
class BodyBudget {
 public:
  explicit BodyBudget(size_t limit) : limit_(limit) {}
  // False, claiming nothing, when bytes more would pass the limit.
  bool Claim(size_t bytes);
  void Release(size_t bytes) { in_flight_.fetch_sub(bytes); }

 private:
  const size_t limit_;
  std::atomic<size_t> in_flight_{0};
};

// One request being read: its parser, set up with the server's limits,
// and the share of the body budget it holds (given back on destruction).
class IncomingRequest {
 public:
  using Clock = std::chrono::steady_clock;

  IncomingRequest(const IServerOptions& options, BodyBudget* budget);
  ~IncomingRequest() { ReleaseBody(); }
  IncomingRequest(const IncomingRequest&) = delete;
  IncomingRequest& operator=(const IncomingRequest&) = delete;

  enum class Progress {
    kNeedMore,  // every byte of the buffer is taken; more are needed
    kHeaders,   // the headers are whole (once): screen them, then go on
    kDone,      // the request is whole
    kFailed,    // error() says why
  };
  // Parses and takes what the buffer holds.  Bytes after a whole request
  // stay in it: they belong to the next one.
  Progress Parse(boost::beast::flat_buffer* buffer);
  const boost::beast::error_code& error() const { return error_; }

  http::request_parser<http::string_body>& parser() { return parser_; }
  // Claims the announced body's bytes; false when the budget is spent.
  bool ClaimAnnouncedBody();
  // True once a chunked body was refused for want of budget.
  bool over_budget() const { return over_budget_; }
  // When the whole request must have been read, for a request whose first
  // byte came at start: headers by start + request_timeout_ms, the body
  // one second later per min_body_bytes_per_s of what it announced or has
  // sent so far.
  Clock::time_point Deadline(Clock::time_point start) const;
  // The whole request, moved out; its body's budget is given back when
  // this object is destroyed.
  http::request<http::string_body> TakeRequest();

 private:
  size_t OnChunk(uint64_t remain, boost::beast::string_view data, boost::beast::error_code& ec);
  void ReleaseBody();

  const IServerOptions& options_;
  BodyBudget* budget_;
  http::request_parser<http::string_body> parser_;
  // The callback the parser calls with each piece of a chunked body.
  std::function<size_t(uint64_t, boost::beast::string_view, boost::beast::error_code&)> on_chunk_;
  size_t claimed_ = 0;
  bool over_budget_ = false;
  bool headers_reported_ = false;
  boost::beast::error_code error_;
};

// How a request is screened and answered.
class HttpRequestPath {
 public:
  // methods outlives the path.
  HttpRequestPath(const IServerOptions& options, MethodTable* methods)
      : options_(options), methods_(methods) {}

  // After the headers are read: a refusal to send before closing, or
  // nothing when the body may be read (its announced bytes then claimed).
  // Sets context->authenticated from the request's credentials; without
  // them, where the options require them, the refusal is 401.
  std::optional<HttpReply> Screen(IncomingRequest* incoming, IRequestContext* context) const;
  // The answer to a request whose read failed or outlived its deadline
  // (408, 413, 431, 503, 400), or nothing when the client went away.
  std::optional<HttpReply> AnswerFailedRead(const IncomingRequest& incoming,
                                            const boost::beast::error_code& error,
                                            bool timed_out) const;
  // The reply to a whole, screened request: runs its method (which is
  // given context), so it may block for as long as the method does.
  HttpReply Answer(http::request<http::string_body> request, IRequestContext* context) const;

  const IServerOptions& options() const { return options_; }

 private:
  const IServerOptions& options_;
  MethodTable* methods_;
};

// A refusal: the status's reason as a text body, and the connection to be
// closed after it, since any unread body could not be told from the next
// request.
HttpReply Refusal(http::status status);

#endif  // KXOES_IRPC_HTTP_REQUEST_H_
