#include "irpc/http_request.h"

#include <algorithm>
#include <string>
#include <utility>

#include <openssl/crypto.h>

#include "irpc/base64.h"
#include "irpc/codec.h"

namespace {

constexpr char kXmlContentType[] = "text/xml; charset=utf-8";

// Any Content-Encoding but identity.
bool IsEncoded(const http::request_header<>& header) {
  const auto range = header.equal_range(http::field::content_encoding);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->value() != "identity") return true;
  }
  return false;
}

size_t FieldCount(const http::request_header<>& header) {
  return static_cast<size_t>(std::distance(header.begin(), header.end()));
}

// Too many large bodies at once: the client may try again shortly.
HttpReply Busy() {
  HttpReply reply = Refusal(http::status::service_unavailable);
  reply.set(http::field::retry_after, "1");
  return reply;
}

// The challenge of a 401: both schemes the server takes.
constexpr char kBasicChallenge[] = "Basic realm=\"KxOESServer\", charset=\"UTF-8\"";
constexpr char kBearerChallenge[] = "Bearer realm=\"KxOESServer\"";

bool StartsWithScheme(boost::beast::string_view field, boost::beast::string_view scheme) {
  return field.size() > scheme.size() && field[scheme.size()] == ' ' &&
         boost::beast::iequals(field.substr(0, scheme.size()), scheme);
}

// The secret an Authorization field presents: the password of Basic (the
// user name is ignored) or the token of Bearer; empty for anything else.
std::string PresentedSecret(boost::beast::string_view field) {
  if (StartsWithScheme(field, "Bearer")) {
    field.remove_prefix(7);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    return std::string(field);
  }
  if (!StartsWithScheme(field, "Basic")) return {};
  field.remove_prefix(6);
  std::string pair;
  if (!irpc::DecodeBase64(field.data(), field.size(), &pair)) return {};
  const size_t colon = pair.find(':');
  return colon == std::string::npos ? std::string() : pair.substr(colon + 1);
}

// Constant time in the secret's content, so that a client cannot guess it
// byte by byte from how long refusals take.
bool SameSecret(const std::string& presented, const std::string& token) {
  return !token.empty() && presented.size() == token.size() &&
         CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

HttpReply Unauthorized() {
  HttpReply reply = Refusal(http::status::unauthorized);
  reply.insert(http::field::www_authenticate, kBasicChallenge);
  reply.insert(http::field::www_authenticate, kBearerChallenge);
  return reply;
}

}  // namespace

bool BodyBudget::Claim(size_t bytes) {
  size_t now = in_flight_.load();
  do {
    if (bytes > limit_ || now > limit_ - bytes) return false;
  } while (!in_flight_.compare_exchange_weak(now, now + bytes));
  return true;
}

IncomingRequest::IncomingRequest(const IServerOptions& options, BodyBudget* budget)
    : options_(options), budget_(budget) {
  parser_.header_limit(static_cast<uint32_t>(
      std::min<size_t>(options.max_header_bytes, UINT32_MAX)));
  parser_.body_limit(options.max_body_bytes);
  on_chunk_ = [this](uint64_t remain, boost::beast::string_view data,
                     boost::beast::error_code& ec) { return OnChunk(remain, data, ec); };
  parser_.on_chunk_body(on_chunk_);
}

size_t IncomingRequest::OnChunk(uint64_t, boost::beast::string_view data,
                                boost::beast::error_code& ec) {
  // A chunked body announces no length: it claims its budget as it grows.
  if (!budget_->Claim(data.size())) {
    over_budget_ = true;
    ec = http::error::body_limit;
    return 0;
  }
  claimed_ += data.size();
  parser_.get().body().append(data.data(), data.size());
  return data.size();
}

IncomingRequest::Progress IncomingRequest::Parse(boost::beast::flat_buffer* buffer) {
  for (;;) {
    if (parser_.is_header_done() && !headers_reported_) {
      headers_reported_ = true;
      parser_.eager(true);  // from here on each call takes all the body it can
      return Progress::kHeaders;
    }
    if (parser_.is_done()) return Progress::kDone;
    if (buffer->size() == 0) return Progress::kNeedMore;
    error_ = {};
    const size_t used = parser_.put(buffer->data(), error_);
    buffer->consume(used);
    if (error_ == http::error::need_more) {
      if (used == 0) return Progress::kNeedMore;
    } else if (error_) {
      return Progress::kFailed;
    }
  }
}

bool IncomingRequest::ClaimAnnouncedBody() {
  const size_t announced = static_cast<size_t>(parser_.content_length().value_or(0));
  if (!budget_->Claim(announced)) return false;
  claimed_ += announced;
  return true;
}

IncomingRequest::Clock::time_point IncomingRequest::Deadline(Clock::time_point start) const {
  auto deadline = start + std::chrono::milliseconds(options_.request_timeout_ms);
  if (!parser_.is_header_done()) return deadline;
  const uint64_t body = std::max<uint64_t>(parser_.content_length().value_or(0), claimed_);
  const uint64_t rate = std::max<size_t>(1, options_.min_body_bytes_per_s);
  return deadline + std::chrono::milliseconds(body * 1000 / rate);
}

http::request<http::string_body> IncomingRequest::TakeRequest() {
  return parser_.release();
}

void IncomingRequest::ReleaseBody() {
  budget_->Release(claimed_);
  claimed_ = 0;
}

HttpReply Refusal(http::status status) {
  HttpReply reply(status, 11);
  reply.set(http::field::content_type, "text/plain");
  reply.body() = std::string(http::obsolete_reason(status)) + "\n";
  reply.keep_alive(false);
  reply.prepare_payload();
  return reply;
}

std::optional<HttpReply> HttpRequestPath::Screen(IncomingRequest* incoming,
                                                 IRequestContext* context) const {
  // Runs before any body is read, so that requests refused here cost
  // nothing however large they claim to be.  Framing that HTTP forbids
  // (a length that is not a plain decimal, two that differ, a length beside
  // Transfer-Encoding) was already refused by the parser.
  auto& parser = incoming->parser();
  const auto& header = parser.get();
  if (FieldCount(header) > options_.max_header_count) {
    return Refusal(http::status::request_header_fields_too_large);
  }
  context->authenticated = false;
  const auto authorization = header.find(http::field::authorization);
  const bool has_credentials = authorization != header.end();
  if (has_credentials && !options_.access_token.empty()) {
    context->authenticated =
        SameSecret(PresentedSecret(authorization->value()), options_.access_token);
  }
  if (options_.require_token && !context->authenticated) {
    if (options_.on_unauthorized) options_.on_unauthorized(context->peer, has_credentials);
    return Unauthorized();
  }
  const std::string target(header.target());
  if (header.method() == http::verb::get && options_.get_routes.count(target) != 0) {
    return std::nullopt;
  }
  if (header.method() != http::verb::post) {
    HttpReply reply = Refusal(http::status::method_not_allowed);
    reply.set(http::field::allow, "POST");
    return reply;
  }
  if (target != "/RPC2" && target != "/") return Refusal(http::status::not_found);
  // XML-RPC clients do not compress requests; inflating one would let a
  // small body grow without limit before the size check.
  if (IsEncoded(header)) return Refusal(http::status::unsupported_media_type);
  if (parser.content_length().value_or(0) > options_.max_body_bytes) {
    return Refusal(http::status::payload_too_large);
  }
  // A body counts against the budget from before it is read until its
  // reply is made.
  if (!incoming->ClaimAnnouncedBody()) return Busy();
  return std::nullopt;
}

std::optional<HttpReply> HttpRequestPath::AnswerFailedRead(const IncomingRequest& incoming,
                                                           const boost::beast::error_code& error,
                                                           bool timed_out) const {
  if (timed_out) return Refusal(http::status::request_timeout);
  if (incoming.over_budget()) return Busy();
  if (error == http::error::header_limit) {
    return Refusal(http::status::request_header_fields_too_large);
  }
  if (error == http::error::body_limit) return Refusal(http::status::payload_too_large);
  const bool malformed = error.category() == http::make_error_code(http::error::bad_target).category() &&
                         error != http::error::end_of_stream &&
                         error != http::error::partial_message;
  if (malformed) return Refusal(http::status::bad_request);
  return std::nullopt;  // the client closed or the connection broke
}

HttpReply HttpRequestPath::Answer(http::request<http::string_body> request,
                                  IRequestContext* context) const {
  const bool is_get = request.method() == http::verb::get;
  HttpReply reply(http::status::ok, request.version());
  reply.keep_alive(request.keep_alive());
  // Whatever escapes a route or the call (memory running out) is answered
  // here: the thread serving this request serves other connections too.
  try {
    if (is_get) {
      reply.set(http::field::content_type, "application/json");
      reply.body() = options_.get_routes.at(std::string(request.target()))();
    } else {
      reply.set(http::field::content_type, kXmlContentType);
      reply.body() = methods_->Call(std::move(request.body()), context);
    }
  } catch (const std::exception& e) {
    if (is_get) return Refusal(http::status::internal_server_error);
    reply.body() = EncodeFault(kFaultInternal, std::string("server error: ") + e.what());
  }
  reply.prepare_payload();
  return reply;
}
