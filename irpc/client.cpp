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
  Impl(const std::string& address, int timeout_s) : valid_(ParseClientAddress(address, &address_)) {
    if (!valid_) return;
    http_ = std::make_unique<httplib::Client>(address_.host, address_.port);
    http_->set_keep_alive(true);
    // Without it every small call waits for the peer's delayed ACK.
    http_->set_tcp_nodelay(true);
    http_->set_connection_timeout(timeout_s);
    http_->set_read_timeout(timeout_s);
    http_->set_write_timeout(timeout_s);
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
  std::unique_ptr<httplib::Client> http_;
};

IRPCClient::IRPCClient(const std::string& address, int timeout_s)
    : impl_(std::make_unique<Impl>(address, timeout_s)) {}

IRPCClient::~IRPCClient() = default;

IRPCCallResult IRPCClient::Call(const std::string& method, const IRPCParams& request,
                                IRPCParams* reply) {
  return impl_->Call(method, request, reply);
}
