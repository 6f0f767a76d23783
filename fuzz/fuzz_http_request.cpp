// libFuzzer entry: any bytes are read as the requests of one connection,
// the way the server reads them (header and body limits, screening, the
// body budget, pipelined requests one after another), and every whole
// request is answered through a table of stub methods.  Nothing may crash,
// hang or leak, and the budget must be whole again after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include <boost/beast/core.hpp>

#include "irpc/http_request.h"
#include "irpc/method_table.h"

namespace {

namespace beast = boost::beast;

class EchoMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override { *reply = request; }
};

class ThrowingMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams&, IRPCParams*) override { throw IRPCFault(1, "no"); }
};

IServerOptions Options() {
  IServerOptions options;
  options.max_body_bytes = 64 * 1024;
  options.max_bodies_in_flight_bytes = 96 * 1024;
  options.max_header_bytes = 4096;
  options.get_routes["/health"] = [] { return std::string("{}"); };
  return options;
}

// What the connection would send.
void Send(const HttpReply& reply) {
  std::ostringstream wire;
  wire << reply;
}

// Feeds the buffered bytes to the parser until it wants what is not there.
// False when the request cannot go on: answered, or waiting for bytes that
// never come (the deadline would answer it).
bool Feed(const HttpRequestPath& path, IncomingRequest* incoming, beast::flat_buffer* buffer,
          bool (http::request_parser<http::string_body>::*done)() const) {
  auto& parser = incoming->parser();
  while (!(parser.*done)()) {
    beast::error_code error;
    const size_t used = parser.put(buffer->data(), error);
    buffer->consume(used);
    if (error == http::error::need_more) {
      if (buffer->size() == 0 || used == 0) {
        if (auto answer = path.AnswerFailedRead(*incoming, error, /*timed_out=*/true)) Send(*answer);
        return false;
      }
      continue;
    }
    if (error) {
      if (auto answer = path.AnswerFailedRead(*incoming, error, /*timed_out=*/false)) Send(*answer);
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const IServerOptions options = Options();
  static MethodTable* methods = [] {
    auto* table = new MethodTable(false, nullptr);
    table->Add("Echo", new EchoMethod);
    table->Add("Throw", new ThrowingMethod);
    return table;
  }();
  static const HttpRequestPath path(options, methods);
  BodyBudget budget(options.max_bodies_in_flight_bytes);

  beast::flat_buffer buffer;
  const auto space = buffer.prepare(size);
  std::memcpy(space.data(), data, size);
  buffer.commit(size);
  while (buffer.size() > 0) {
    IncomingRequest incoming(options, &budget);
    if (!Feed(path, &incoming, &buffer, &http::request_parser<http::string_body>::is_header_done)) {
      break;
    }
    if (auto refusal = path.Screen(&incoming)) {
      Send(*refusal);
      break;
    }
    incoming.parser().eager(true);
    if (!Feed(path, &incoming, &buffer, &http::request_parser<http::string_body>::is_done)) break;
    Send(path.Answer(incoming.TakeRequest()));
  }
  // Every claim was given back.
  if (!budget.Claim(options.max_bodies_in_flight_bytes)) std::abort();
  budget.Release(options.max_bodies_in_flight_bytes);
  return 0;
}
