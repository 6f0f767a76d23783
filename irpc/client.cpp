#include "irpc/client.h"

#include <chrono>
#include <utility>

#include "irpc/client_address.h"
#include "irpc/client_connection.h"
#include "irpc/codec.h"
#include "irpc/tls_context.h"

namespace {

namespace http = boost::beast::http;

constexpr char kRequestContentType[] = "text/xml";
constexpr int kHttpOk = 200;
// A connection whose last reply came this recently is used without asking
// the system whether the server has closed it: servers close a kept
// connection after it has been idle for a second or more (ours after one),
// and a caller making one call after another saves a system call on each.
constexpr auto kRecentReply = std::chrono::milliseconds(10);

IRPCCallResult TransportError(std::string message, int http_status = 0) {
  IRPCCallResult result;
  result.status = IRPCCallResult::Status::kTransportError;
  result.fault_code = http_status;
  result.message = std::move(message);
  return result;
}

}  // namespace

class IRPCClient::Impl {
 public:
  Impl(const std::string& address, const IRPCClientOptions& options)
      : valid_(ParseClientAddress(address, &address_)), timeout_s_(options.timeout_s) {
    if (!valid_) return;
    host_ = HostAndPort(address_);
    if (!options.access_token.empty()) authorization_ = "Bearer " + options.access_token;
    if (address_.tls) tls_ = MakeClientTlsContext(options.ca_file, &tls_error_);
  }

  IRPCCallResult Call(const std::string& method, const IRPCParams& request, IRPCParams* reply) {
    reply->Clear();
    if (!valid_) return TransportError("not a server address");
    if (address_.tls && !tls_) return TransportError(tls_error_);
    ClientConnection::Request http_request(http::verb::post, address_.path, 11);
    http_request.set(http::field::host, host_);
    http_request.set(http::field::content_type, kRequestContentType);
    if (!authorization_.empty()) http_request.set(http::field::authorization, authorization_);
    http_request.body() = EncodeMethodCall(method, request);
    http_request.prepare_payload();
    ClientConnection::Reply http_reply;
    std::string error;
    if (!Exchange(http_request, &http_reply, &error)) return TransportError(error);
    if (http_reply.result_int() != kHttpOk) {
      return TransportError("HTTP status " + std::to_string(http_reply.result_int()),
                            static_cast<int>(http_reply.result_int()));
    }
    const std::string& body = http_reply.body();
    IRPCDecodeError decode_error;
    bool is_fault = false;
    IRPCCallResult result;
    if (!DecodeMethodResponse(body.data(), body.size(), reply, &decode_error, &is_fault)) {
      result.status = is_fault ? IRPCCallResult::Status::kFault
                               : IRPCCallResult::Status::kTransportError;
      result.fault_code = decode_error.code;
      result.message = is_fault ? decode_error.message : "bad reply: " + decode_error.message;
    }
    return result;
  }

 private:
  // Over the kept connection while the server keeps it open, else over a
  // new one.  A connection that failed, or that the server closes after
  // its reply, is dropped.
  bool Exchange(const ClientConnection::Request& request, ClientConnection::Reply* reply,
                std::string* error) {
    if (connection_ && std::chrono::steady_clock::now() - last_reply_ >= kRecentReply &&
        !connection_->StillOpen()) {
      connection_.reset();
    }
    if (!connection_) connection_ = ClientConnection::Open(address_, tls_.get(), timeout_s_, error);
    if (!connection_) return false;
    const bool done = connection_->Exchange(request, reply, error);
    last_reply_ = std::chrono::steady_clock::now();
    if (!done || !reply->keep_alive()) connection_.reset();
    return done;
  }

  ClientAddress address_;
  const bool valid_;
  const int timeout_s_;
  std::string host_;
  std::string authorization_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::string tls_error_;
  std::unique_ptr<ClientConnection> connection_;
  std::chrono::steady_clock::time_point last_reply_;  // of connection_'s last exchange
};

IRPCClient::IRPCClient(const std::string& address, int timeout_s)
    : IRPCClient(address, IRPCClientOptions{timeout_s, "", ""}) {}

IRPCClient::IRPCClient(const std::string& address, const IRPCClientOptions& options)
    : impl_(std::make_unique<Impl>(address, options)) {}

IRPCClient::~IRPCClient() = default;

IRPCCallResult IRPCClient::Call(const std::string& method, const IRPCParams& request,
                                IRPCParams* reply) {
  return impl_->Call(method, request, reply);
}
