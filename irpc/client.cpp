#include "irpc/client.h"

#include <httplib.h>

#include "irpc/client_address.h"
#include "irpc/codec.h"

namespace {

constexpr char kRequestContentType[] = "text/xml";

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
      : valid_(ParseClientAddress(address, &address_)) {
    if (!valid_) return;
    if (address_.tls) {
      auto https = std::make_unique<httplib::SSLClient>(address_.host, address_.port);
      if (!options.ca_file.empty()) https->set_ca_cert_path(options.ca_file.c_str());
      https->enable_server_certificate_verification(true);
      http_ = std::move(https);
    } else {
      http_ = std::make_unique<httplib::ClientImpl>(address_.host, address_.port);
    }
    if (!options.access_token.empty()) http_->set_bearer_token_auth(options.access_token.c_str());
    http_->set_keep_alive(true);
    // Without it every small call waits for the peer's delayed ACK.
    http_->set_tcp_nodelay(true);
    http_->set_connection_timeout(options.timeout_s);
    http_->set_read_timeout(options.timeout_s);
    http_->set_write_timeout(options.timeout_s);
  }

  IRPCCallResult Call(const std::string& method, const IRPCParams& request, IRPCParams* reply) {
    reply->Clear();
    if (!valid_) return TransportError("not a server address");
    const std::string body = EncodeMethodCall(method, request);
    // Sent from where it lies: the plain form would copy the body first.
    const httplib::Result res = http_->Post(
        address_.path, body.size(),
        [&body](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(body.data() + offset, length);
        },
        kRequestContentType);
    if (!res) return TransportError("HTTP request failed: " + httplib::to_string(res.error()));
    if (res->status != 200) {
      return TransportError("HTTP status " + std::to_string(res->status), res->status);
    }
    IRPCDecodeError error;
    bool is_fault = false;
    IRPCCallResult result;
    if (!DecodeMethodResponse(res->body.data(), res->body.size(), reply, &error, &is_fault)) {
      result.status = is_fault ? IRPCCallResult::Status::kFault
                               : IRPCCallResult::Status::kTransportError;
      result.fault_code = error.code;
      result.message = is_fault ? error.message : "bad reply: " + error.message;
    }
    return result;
  }

 private:
  ClientAddress address_;
  const bool valid_;
  std::unique_ptr<httplib::ClientImpl> http_;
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
