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
  // Credentials are read (Basic and Bearer) but not required, so that
  // requests without them still reach every later step.
  options.access_token = "fuzz-token";
  return options;
}

// What the connection would send.
void Send(const HttpReply& reply) {
  std::ostringstream wire;
  wire << reply;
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
  // As a connection does; running out of bytes stands for a client that
  // goes quiet, whose request the deadline answers.
  while (buffer.size() > 0) {
    IncomingRequest incoming(options, &budget);
    IRequestContext context;
    bool whole = false;
    for (bool more = true; more;) {
      switch (incoming.Parse(&buffer)) {
        case IncomingRequest::Progress::kHeaders:
          if (auto refusal = path.Screen(&incoming, &context)) {
            Send(*refusal);
            more = false;
          }
          break;
        case IncomingRequest::Progress::kDone:
          whole = true;
          more = false;
          break;
        case IncomingRequest::Progress::kFailed:
          if (auto answer = path.AnswerFailedRead(incoming, incoming.error(), false)) Send(*answer);
          more = false;
          break;
        case IncomingRequest::Progress::kNeedMore:
          if (auto answer = path.AnswerFailedRead(incoming, {}, true)) Send(*answer);
          more = false;
          break;
      }
    }
    if (!whole) break;
    Send(path.Answer(incoming.TakeRequest(), &context));
  }
  // Every claim was given back.
  if (!budget.Claim(options.max_bodies_in_flight_bytes)) std::abort();
  budget.Release(options.max_bodies_in_flight_bytes);
  return 0;
}
