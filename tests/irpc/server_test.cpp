// The irpc server over HTTP on a loopback port, called through the irpc
// client and through raw sockets.

#include "irpc/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "irpc/client.h"
#include "irpc/codec.h"
#include "tests/irpc/irpc_test_util.h"

namespace {

using irpc_test::Keyed;
using irpc_test::MakeParams;
using irpc_test::RawExchange;
using irpc_test::RunningServer;
using irpc_test::SameParams;
using irpc_test::Unkeyed;

// Replies with the request's values in order, then a count of them.
class EchoMethod : public IServerMethod {
 public:
  // Counts the request, not the reply, so the added entry does not include itself: two values in
  // give three out, with Count 2.
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    *reply = request;
    reply->AddKeyValueInt("Count", static_cast<int32_t>(request.Count()));
  }
};

// Fails the way the request's "How" asks.
class FailingMethod : public IServerMethod {
 public:
  // Covers three kinds of failure: a fault with its own code, a standard exception with a message,
  // and a thrown int that carries no text at all. The partial value is added first so that a test
  // can see it dropped.
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    reply->AddKeyValueInt("Partial", 1);  // never sent
    const std::string how = request.GetMap("How")->GetString();
    if (how == "fault") throw IRPCFault(1234, "custom fault");
    if (how == "exception") throw std::runtime_error("out of seals");
    throw 42;
  }
};

// Answers after the request's "Ms" milliseconds.
class SleepingMethod : public IServerMethod {
 public:
  // Keeps the call running for a known time, so the lifecycle tests can stop the server in the
  // middle of it.
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(request.GetMap("Ms")->GetInt()));
    reply->AddKeyValueInt("Slept", 1);
  }
};

// Counts its destruction, to show the server owns its methods.
class CountedMethod : public IServerMethod {
 public:
  explicit CountedMethod(int* destroyed) : destroyed_(destroyed) {}
  ~CountedMethod() override { ++*destroyed_; }
  void Execute(void*, const IRPCParams&, IRPCParams*) override {}

 private:
  // Points at a counter in the test, which must outlive the server because the destructor writes
  // through it.
  int* destroyed_;
};

// A server with options, the echo method registered, serving.
class EchoServer : public RunningServer {
 public:
  // The method is registered before Start, as Start requires, so the server is ready for calls
  // once the object is constructed.
  explicit EchoServer(const IServerOptions& options) : RunningServer(options) {
    server()->AddMethod("Echo", new EchoMethod);
    Start();
  }
};

// Builds a whole request as text for the raw socket tests. Each line in extra_headers must bring
// its own CRLF, because the Content-Length line follows it directly.
std::string HttpPost(const std::string& body, const std::string& extra_headers = "") {
  return "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Gives each test its own server with the echo and failing methods, so nothing one test does to a
// server carries over to the next.
class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    running_.server()->AddMethod("Echo", new EchoMethod);
    running_.server()->AddMethod("Fail", new FailingMethod);
    running_.Start();
  }

  // Uses a new client for each call, so a call made after a fault or a refused request does not
  // lean on an earlier client's state.
  IRPCCallResult Call(const std::string& method, const IRPCParams& request, IRPCParams* reply) {
    IRPCClient client(running_.address());
    return client.Call(method, request, reply);
  }

  IServerOptions Options() {
    IServerOptions options;
    // Several tests are sized around this limit: two chunks of 3000 bytes exceed it, while 2000
    // bytes in base64 fit.
    options.max_body_bytes = 4096;
    return options;
  }

  // Options runs while the fixture is still being constructed, which works because it touches no
  // member.
  RunningServer running_{Options()};
};

TEST_F(ServerTest, EchoesThroughTheClient) {
  // The second value goes in as text and is expected back as bytes, because a zero byte cannot
  // stand in XML text. The explicit length 2 keeps the string from ending at that zero.
  const IRPCParams request = MakeParams({Keyed("OESName", IRPCValue::Text("Default")),
                                         Unkeyed(IRPCValue::Text(std::string("\0\xFF", 2)))});
  IRPCParams reply;
  const IRPCCallResult result = Call("Echo", request, &reply);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_PRED2(SameParams, reply,
               MakeParams({Keyed("OESName", IRPCValue::Text("Default")),
                           Unkeyed(IRPCValue::Bytes(std::string("\0\xFF", 2))),
                           Keyed("Count", IRPCValue::Int(2))}));
}

// Each row names text the message must contain. A missing method and a thrown int are identified
// by the method's name, the other two by the text that was thrown. The "How" value plays no part
// for the missing method.
TEST_F(ServerTest, FaultsReachTheClient) {
  struct Case {
    const char* method;
    const char* how;
    int code;
    const char* text;
  } cases[] = {
      {"NoSuchMethod", "", kFaultMethodNotFound, "NoSuchMethod"},
      {"Fail", "fault", 1234, "custom fault"},
      {"Fail", "exception", kFaultInternal, "out of seals"},
      {"Fail", "anything else", kFaultInternal, "Fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.how);
    IRPCParams reply;
    const IRPCCallResult result =
        Call(c.method, MakeParams({Keyed("How", IRPCValue::Text(c.how))}), &reply);
    EXPECT_EQ(result.status, IRPCCallResult::Status::kFault);
    EXPECT_EQ(result.fault_code, c.code);
    EXPECT_NE(result.message.find(c.text), std::string::npos) << result.message;
    // FailingMethod had already added "Partial" before it threw, so an empty reply shows that a
    // fault carries none of the method's values.
    EXPECT_EQ(reply.Count(), 0u);
  }
  // The server keeps serving after every fault.
  IRPCParams reply;
  EXPECT_TRUE(Call("Echo", IRPCParams(), &reply).ok());
}

// The bodies fail at three successive stages: XML that is not closed, well-formed XML with the
// wrong root, and a proper call holding invalid base64. Each has its own fault code, and the HTTP
// status is still 200 because the fault travels in the body.
TEST_F(ServerTest, UndecodableBodiesAnswerFaults) {
  struct Case {
    std::string body;
    int code;
  } cases[] = {
      {"<methodCall>", kFaultNotWellFormed},
      {"<html/>", kFaultInvalidRequest},
      {"<methodCall><methodName>Echo</methodName><params><param><value><base64>@</base64>"
       "</value></param></params></methodCall>",
       kFaultInvalidParams},
  };
  for (const Case& c : cases) {
    httplib::Client http("127.0.0.1", running_.port());
    const auto res = http.Post("/RPC2", c.body, "text/xml");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    IRPCParams reply;
    IRPCDecodeError error;
    bool is_fault = false;
    // Decoding a fault returns false just as a malformed response would; is_fault tells the two
    // apart, and the error then holds the fault's code.
    EXPECT_FALSE(DecodeMethodResponse(res->body.data(), res->body.size(), &reply, &error, &is_fault));
    EXPECT_TRUE(is_fault);
    EXPECT_EQ(error.code, c.code) << c.body;
  }
}

TEST_F(ServerTest, RootPathIsServedToo) {
  httplib::Client http("127.0.0.1", running_.port());
  const auto res =
      http.Post("/", EncodeMethodCall("Echo", IRPCParams()), "text/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Faults also answer 200, so the status alone would not show that Echo ran. The Count entry
  // does.
  EXPECT_NE(res->body.find("<name>Count</name>"), std::string::npos);
}

TEST_F(ServerTest, OtherHttpMethodsAnswer405) {
  httplib::Client http("127.0.0.1", running_.port());
  // All three requests are sent while the list is built, before the first answer is checked.
  for (const auto& res : {http.Get("/RPC2"), http.Put("/RPC2", "x", "text/xml"),
                          http.Delete("/RPC2")}) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
  }
}

TEST(ServerGetRoutesTest, RoutesAnswerJsonAndOtherGetsKeep405) {
  IServerOptions options;
  int calls = 0;
  // The handler holds a reference to calls, so calls must be declared before the server and
  // outlive it. The rising number shows that the route runs anew for each GET instead of repeating
  // a stored answer.
  options.get_routes["/status"] = [&calls] { return "{\"calls\":" + std::to_string(++calls) + "}"; };
  RunningServer running(options);
  running.Start();
  httplib::Client http("127.0.0.1", running.port());
  for (const char* expected : {"{\"calls\":1}", "{\"calls\":2}"}) {
    const auto res = http.Get("/status");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->body, expected);
  }
  // A longer path under a route is not the route, and a route answers GET only, so a PUT to
  // "/status" gets 405 as well.
  for (const auto& res : {http.Get("/RPC2"), http.Get("/status/more"), http.Get("/"),
                          http.Put("/status", "x", "text/plain")}) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
  }
}

// The path decides here: the same POST body is served on "/" and "/RPC2".
TEST_F(ServerTest, OtherPathsAnswer404) {
  httplib::Client http("127.0.0.1", running_.port());
  const auto res = http.Post("/other", EncodeMethodCall("Echo", IRPCParams()), "text/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST_F(ServerTest, OversizedBodyIsRefusedBeforeItIsSent) {
  // Only the headers go out; the answer must come without the body.
  const std::string answer = RawExchange(
      running_.port(),
      "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000000\r\n\r\n");
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // answer begins with the status line. The other raw tests use the same form.
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
}

TEST_F(ServerTest, OversizedChunkedBodyIsRefused) {
  // The chunk size bb8 is hexadecimal for 3000. One chunk is below the 4096 limit and two make
  // 6000, so the refusal depends on adding up the chunks.
  const std::string chunk(3000, 'x');
  const std::string answer = RawExchange(
      running_.port(),
      "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "bb8\r\n" + chunk + "\r\nbb8\r\n" + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
}

// Requests framed in ways HTTP forbids or XML-RPC never uses are refused
// from their headers; the next well-formed call is served as ever.
TEST_F(ServerTest, BadlyFramedRequestsAreRefusedFromTheirHeaders) {
  const std::string call = EncodeMethodCall("Echo", IRPCParams());
  // A correct length line. Several rows add a second header to it, so that the combination decides
  // the answer and not the length itself.
  const std::string length = "Content-Length: " + std::to_string(call.size()) + "\r\n";
  std::string many_headers;
  for (int i = 0; i < 200; ++i) many_headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
  struct Case {
    const char* name;
    std::string headers;  // besides Host
    std::string body;
    const char* status;
  } cases[] = {
      {"length not a number", "Content-Length: abc\r\n", call, "400"},
      {"length with a sign", "Content-Length: +" + std::to_string(call.size()) + "\r\n", call,
       "400"},
      {"two different lengths",
       length + "Content-Length: " + std::to_string(call.size() + 1) + "\r\n", call, "400"},
      {"length and chunks", length + "Transfer-Encoding: chunked\r\n", call, "400"},
      {"compressed body", length + "Content-Encoding: gzip\r\n", call, "415"},
      {"header flood", length + many_headers, call, "431"},
      {"same length twice", length + length, call, "200"},
      {"identity encoding", length + "Content-Encoding: identity\r\n", call, "200"},
  };
  // The last two rows are the counterpart of the refusals: a repeated but equal length, and an
  // encoding that changes nothing, are both served.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RawExchange reads until the server closes. Without "Connection: close" the rows answered 200
    // would leave the connection open and the read waiting.
    const std::string answer = RawExchange(
        running_.port(), "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                             c.headers + "\r\n" + c.body);
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answer.substr(0, 80);
    IRPCParams reply;
    EXPECT_TRUE(Call("Echo", IRPCParams(), &reply).ok());
  }
}

TEST_F(ServerTest, FaultsQuoteOnlyTheStartOfALongMethodName) {
  // Long enough to need shortening, yet below the 4096 byte body limit, so the call gets as far as
  // the method lookup instead of being refused for its size.
  const std::string name(3000, 'm');
  IRPCParams reply;
  const IRPCCallResult result = Call(name, IRPCParams(), &reply);
  EXPECT_EQ(result.status, IRPCCallResult::Status::kFault);
  EXPECT_EQ(result.fault_code, kFaultMethodNotFound);
  EXPECT_LT(result.message.size(), 200u);
  EXPECT_NE(result.message.find("mmmm..."), std::string::npos) << result.message;
}

// Bodies being read at once share a budget: one that does not fit is
// answered 503 (announced or chunked), and the budget comes back after.
TEST(ServerBodyBudget, BodiesBeyondTheBudgetAreAnsweredBusy) {
  IServerOptions options;
  // The limit for one body is above the shared budget, so 5000 bytes pass the first and fail the
  // second. That yields 503, which invites a retry, instead of 413.
  options.max_body_bytes = 8192;
  options.max_bodies_in_flight_bytes = 3000;
  EchoServer running(options);

  const std::string announced = RawExchange(
      running.port(), "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n");
  EXPECT_EQ(announced.rfind("HTTP/1.1 503", 0), 0u) << announced;
  EXPECT_NE(announced.find("Retry-After: 1"), std::string::npos) << announced;

  // The size 7d0 is hexadecimal for 2000: the first chunk fits the 3000 byte budget, and the
  // second brings the total to 4000.
  const std::string chunk(2000, 'x');
  const std::string chunked = RawExchange(
      running.port(),
      "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "7d0\r\n" + chunk + "\r\n7d0\r\n" + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.rfind("HTTP/1.1 503", 0), 0u) << chunked.substr(0, 80);

  // In base64, 1500 bytes become 2000 characters, so one call fits the budget and two together
  // would not. The later rounds pass only if the earlier ones gave their share back.
  for (int i = 0; i < 3; ++i) {  // each within the budget, one after another
    const std::string call = EncodeMethodCall(
        "Echo", MakeParams({Unkeyed(IRPCValue::Bytes(std::string(1500, 'b')))}));
    const std::string answer =
        RawExchange(running.port(), HttpPost(call, "Connection: close\r\n"));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 80);
  }
}

TEST_F(ServerTest, BodyWithinTheLimitIsServed) {
  const std::string call = EncodeMethodCall(
      "Echo", MakeParams({Unkeyed(IRPCValue::Bytes(std::string(2000, 'b')))}));
  // Base64 turns the 2000 bytes into 2668 characters. This check keeps a growing envelope from
  // turning the test into one of the refusal.
  ASSERT_LT(call.size(), 4096u);
  const std::string answer = RawExchange(running_.port(), HttpPost(call, "Connection: close\r\n"));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
}

TEST_F(ServerTest, KeepsTheConnectionAliveForManyCalls) {
  // More calls on one connection than the HTTP library allows by default.
  irpc_test::RawConnection connection(running_.port());
  const std::string call = HttpPost(EncodeMethodCall("Echo", IRPCParams()));
  for (int i = 0; i < 20; ++i) {
    connection.Send(call);
    const std::string answer = connection.ReadResponse();
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "call " << i << ": " << answer;
    // An answer announcing a close would mean the server had stopped counting on further calls,
    // even if this one succeeded.
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos);
  }
}

// A connection waiting for its next request is closed at its time, even
// while a thread waits on it directly, and never keeps the others' callers
// waiting: more idle connections than threads.
TEST(ServerKeepAlive, IdleConnectionsCloseInTimeAndHoldNoThread) {
  IServerOptions options;
  // Two threads against four idle connections: if each idle connection held a thread, the call
  // made below would find none free.
  options.thread_count = 2;
  options.keep_alive_timeout_ms = 300;
  EchoServer running(options);
  const std::string call = HttpPost(EncodeMethodCall("Echo", IRPCParams()));
  std::vector<std::unique_ptr<irpc_test::RawConnection>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<irpc_test::RawConnection>(running.port()));
    idle.back()->Send(call);
    // Reading the whole reply first puts the connection into its wait for a next request, which is
    // the state under test.
    ASSERT_EQ(idle.back()->ReadResponse().rfind("HTTP/1.1 200", 0), 0u);
  }
  IRPCClient client(running.address());
  IRPCParams reply;
  EXPECT_TRUE(client.Call("Echo", IRPCParams(), &reply).ok());
  const auto started = std::chrono::steady_clock::now();
  for (auto& connection : idle) EXPECT_EQ(connection->ReadAll(), "");  // closed without a word
  // ReadAll also returns an empty string when a read gives up after 10 s, so the empty result
  // alone proves no close. The bound of 3 s does, against a timeout of 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// Records, per thread, the lowest and highest stack address its calls ran
// at.
class StackMethod : public IServerMethod {
 public:
  // The address of a local variable stands for the depth of the stack at this call. The lock is
  // needed because calls may arrive on different threads and share the map.
  void Execute(void*, const IRPCParams&, IRPCParams*) override {
    int local = 0;
    const auto address = reinterpret_cast<uintptr_t>(&local);
    std::lock_guard<std::mutex> lock(mutex_);
    // The first call on a thread starts a span with both ends at its address; later calls leave
    // that entry in place and only widen it. Addresses 5000, 4600 and 5200 leave the span 4600 to
    // 5200.
    auto [it, added] = spans_.try_emplace(std::this_thread::get_id(), address, address);
    it->second.first = std::min(it->second.first, address);
    it->second.second = std::max(it->second.second, address);
  }
  // Takes the difference within each thread and returns the largest. Spans are kept apart by
  // thread because separate stacks lie far from each other and would look like growth.
  uintptr_t WidestSpan() {
    std::lock_guard<std::mutex> lock(mutex_);
    uintptr_t widest = 0;
    for (const auto& [thread, span] : spans_) widest = std::max(widest, span.second - span.first);
    return widest;
  }

 private:
  std::mutex mutex_;
  std::map<std::thread::id, std::pair<uintptr_t, uintptr_t>> spans_;
};

TEST(ServerStack, ABusyConnectionDoesNotGrowTheStack) {
  // Calls that follow each other at once are served on one thread, one
  // after another: each must start where the previous one did, not deeper.
  RunningServer running{IServerOptions()};
  // The server owns the method, and the plain pointer stays usable because the server lives until
  // the test ends.
  auto* method = new StackMethod;
  running.server()->AddMethod("Stack", method);
  running.Start();
  IRPCClient client(running.address());
  IRPCParams reply;
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(client.Call("Stack", IRPCParams(), &reply).ok());
  // With all 500 calls on one thread, a stack growing by 33 bytes a call would span 499 times 33,
  // or 16467 bytes, and already exceed this bound of 16384.
  EXPECT_LT(method->WidestSpan(), 16u * 1024);
}

// All three requests leave in one send. The first and last name methods that do not exist, so each
// reply can be recognised by its content and a swapped order would show.
TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  irpc_test::RawConnection connection(running_.port());
  connection.Send(HttpPost(EncodeMethodCall("First", IRPCParams())) +
                  HttpPost(EncodeMethodCall("Echo", IRPCParams())) +
                  HttpPost(EncodeMethodCall("Third", IRPCParams())));
  for (const char* expected : {"no such method: First", "<name>Count</name>",
                               "no such method: Third"}) {
    const std::string answer = connection.ReadResponse();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find(expected), std::string::npos) << answer;
  }
}

TEST_F(ServerTest, BodyAwaitingContinueIsAskedFor) {
  irpc_test::RawConnection connection(running_.port());
  const std::string call =
      HttpPost(EncodeMethodCall("Echo", IRPCParams()), "Expect: 100-continue\r\n");
  // The 4 steps over the blank line, so the headers go out complete and the body is held back.
  const size_t body_start = call.find("\r\n\r\n") + 4;
  connection.Send(call.substr(0, body_start));
  // The interim answer has no length header, so ReadResponse returns it alone. The body is sent
  // only after it has arrived, and the final reply is then read separately.
  EXPECT_EQ(connection.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
  connection.Send(call.substr(body_start));
  const std::string answer = connection.ReadResponse();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(ServerTest, GetAnswers405WithoutARoute) {
  const std::string answer =
      RawExchange(running_.port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 405", 0), 0u) << answer;
  // HTTP has a 405 answer name the methods that are allowed.
  EXPECT_NE(answer.find("Allow: POST"), std::string::npos) << answer;
}

TEST(ServerRoutes, GetRoutesAnswerJson) {
  IServerOptions options;
  options.get_routes["/health"] = [] { return std::string("{\"ok\":true}"); };
  // The return type must be spelled out: a lambda that only throws would be deduced to return
  // void, which does not fit a route.
  options.get_routes["/broken"] = []() -> std::string { throw std::runtime_error("no"); };
  RunningServer running(options);
  running.Start();
  httplib::Client http("127.0.0.1", running.port());
  const auto res = http.Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body, "{\"ok\":true}");
  const auto other = http.Get("/other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 405);
  const auto broken = http.Get("/broken");
  ASSERT_TRUE(broken);
  // An exception in a route becomes a 500 for that request alone; the request after it checks that
  // the server goes on.
  EXPECT_EQ(broken->status, 500);
  EXPECT_TRUE(http.Get("/health"));  // still serving
}

// A request must be whole by its deadline, however it trickles in; headers
// beyond their limits are refused.  The server goes on serving others.
TEST(ServerLimits, SlowAndOversizedRequestsAreRefused) {
  IServerOptions options;
  // A trickled byte every 100 ms allows about three bytes in this time. The headers alone are over
  // 60 bytes and would take more than 6 s, so the slow headers row cannot finish.
  options.request_timeout_ms = 300;
  options.min_body_bytes_per_s = 1000;
  options.max_header_bytes = 8192;
  EchoServer running(options);
  const std::string call = HttpPost(EncodeMethodCall("Echo", IRPCParams()));
  const size_t body_start = call.find("\r\n\r\n") + 4;
  // Headers within their limit that take a second at a byte every 250 us.
  const std::string padded =
      HttpPost(EncodeMethodCall("Echo", IRPCParams()), "X-Pad: " + std::string(4000, 'x') + "\r\n");
  struct Case {
    const char* name;
    std::string sent_at_once;
    std::string trickled;  // a byte every every_us
    int every_us;
    const char* status;
  } cases[] = {
      {"slow headers", "", call, 100000, "408"},
      {"slow body", call.substr(0, body_start), call.substr(body_start), 100000, "408"},
      // Each byte comes sooner than a thread waits for it directly.
      {"quickly trickled headers", "", padded, 250, "408"},
      {"headers too long", "POST /RPC2 HTTP/1.1\r\nX-Long: " + std::string(9000, 'x') + "\r\n\r\n",
       "", 100000, "431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    irpc_test::RawConnection connection(running.port());
    if (!c.sent_at_once.empty()) connection.Send(c.sent_at_once);
    const auto started = std::chrono::steady_clock::now();
    std::atomic<bool> answered{false};
    // Sending runs on its own thread so that this one can already be waiting for the answer. The
    // thread uses the connection, the case and the flag by reference, so it must be joined before
    // the loop body ends.
    std::thread trickle([&] {
      for (size_t i = 0; i < c.trickled.size() && !answered; ++i) {
        connection.Send(c.trickled.substr(i, 1));
        std::this_thread::sleep_for(std::chrono::microseconds(c.every_us));
      }
    });
    const std::string answer = connection.ReadAll();
    // The bound is below the 10 s after which a read gives up, so it is met only when the server
    // itself ends the connection in time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // Ends the trickle early; otherwise the join would wait until every remaining byte had been
    // sent.
    answered = true;
    trickle.join();
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answer;
    IRPCClient client(running.address());
    IRPCParams reply;
    EXPECT_TRUE(client.Call("Echo", IRPCParams(), &reply).ok());
  }
}

TEST(ServerAddresses, ServesOnEveryLoopbackForm) {
  for (const char* host : {"", "127.0.0.1", "[::1]"}) {
    SCOPED_TRACE(host);
    RunningServer running;
    running.server()->AddMethod("Echo", new EchoMethod);
    running.Start(host);
    IRPCClient client(running.address());
    IRPCParams reply;
    const IRPCCallResult result = client.Call("Echo", IRPCParams(), &reply);
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(running.server()->BoundPort(), running.port());
  }
}

TEST(ServerLifecycle, StopEndsServeWithIdleConnectionsOpen) {
  RunningServer running;
  running.server()->AddMethod("Echo", new EchoMethod);
  running.Start();
  IRPCClient client(running.address());
  IRPCParams reply;
  ASSERT_TRUE(client.Call("Echo", IRPCParams(), &reply).ok());
  irpc_test::RawConnection silent(running.port());  // connected, never sends
  // The silent connection is still open here. Nothing is asserted afterwards: the test passes by
  // returning, and a Serve that waited for the connection to speak would hang it.
  running.StopAndWait();
}

// Stopping lets the calls already running write their whole replies, and
// answers nothing new.
TEST(ServerLifecycle, StopWaitsForCallsInFlight) {
  RunningServer running;
  running.server()->AddMethod("Sleep", new SleepingMethod);
  running.Start();
  // Sized before the threads start, because each caller writes to its own element by reference and
  // a later resize would move them. They are read only after the joins.
  std::vector<IRPCCallResult> results(4);
  std::vector<std::thread> callers;
  for (IRPCCallResult& result : results) {
    callers.emplace_back([&running, &result] {
      IRPCClient client(running.address());
      IRPCParams reply;
      result = client.Call("Sleep", MakeParams({Keyed("Ms", IRPCValue::Int(500))}), &reply);
    });
  }
  // Gives the four callers time to get into their 500 ms calls, so Stop arrives with about 300 ms
  // of each still to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  running.StopAndWait();
  for (std::thread& caller : callers) caller.join();
  for (const IRPCCallResult& result : results) EXPECT_TRUE(result.ok()) << result.message;
  IRPCClient late(running.address(), 2);
  IRPCParams reply;
  // Expects a transport error and not a fault, since a fault would mean that a server had still
  // answered.
  EXPECT_EQ(late.Call("Sleep", MakeParams({Keyed("Ms", IRPCValue::Int(0))}), &reply).status,
            IRPCCallResult::Status::kTransportError);
}

// A call that outlives the drain time does not hold Serve up.
TEST(ServerLifecycle, StopGivesUpOnCallsAfterTheDrainTime) {
  IServerOptions options;
  // The call sleeps 1500 ms and Stop comes after about 100, so waiting for it would take some 1400
  // ms. Giving up after 200 stays well below the 1000 ms bound.
  options.drain_timeout_ms = 200;
  RunningServer running(options);
  running.server()->AddMethod("Sleep", new SleepingMethod);
  running.Start();
  std::thread caller([&running] {
    IRPCClient client(running.address());
    IRPCParams reply;
    client.Call("Sleep", MakeParams({Keyed("Ms", IRPCValue::Int(1500))}), &reply);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto started = std::chrono::steady_clock::now();
  running.StopAndWait();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  // The caller uses the server's address by reference and must end before the server object goes
  // away. Its result is not checked, as only the time Serve takes matters here.
  caller.join();
}

TEST(ServerLifecycle, StopBeforeServeReturnsAtOnce) {
  IServer* server = CreateServer();
  ASSERT_TRUE(server->Listen(std::to_string(irpc_test::FreeLoopbackPort()).c_str()));
  // A Stop that comes first must be remembered. Serve runs on this very thread, so nothing could
  // stop it later and the test would hang.
  server->Stop();
  server->Serve();
  DestroyServer(server);
}

TEST(ServerLifecycle, ServeWithoutListenReturns) {
  IServer* server = CreateServer();
  server->Serve();
  DestroyServer(server);
}

// Replacing "A" destroys the first method at once, for a count of 1. Destroying the server then
// destroys the second "A" and "B", which makes 3.
TEST(ServerLifecycle, OwnsItsMethods) {
  int destroyed = 0;
  IServer* server = CreateServer();
  server->AddMethod("A", new CountedMethod(&destroyed));
  server->AddMethod("A", new CountedMethod(&destroyed));  // replaces the first
  EXPECT_EQ(destroyed, 1);
  server->AddMethod("B", new CountedMethod(&destroyed));
  server->SetWorkDir("/tmp/", 1);
  DestroyServer(server);
  EXPECT_EQ(destroyed, 3);
}

TEST(ServerLifecycle, ListenFailsOnATakenPort) {
  RunningServer first;
  first.Start();
  IServer* second = CreateServer();
  EXPECT_FALSE(second->Listen(std::to_string(first.port()).c_str()));
  EXPECT_FALSE(second->Listen(("127.0.0.1:" + std::to_string(first.port())).c_str()));
  // A failed Listen leaves no port behind; 0 means that nothing is bound.
  EXPECT_EQ(second->BoundPort(), 0);
  DestroyServer(second);
}

TEST(ServerLifecycle, DestroyReleasesAnUnservedPort) {
  const std::string port = std::to_string(irpc_test::FreeLoopbackPort());
  IServer* first = CreateServer();
  ASSERT_TRUE(first->Listen(port.c_str()));
  EXPECT_EQ(first->BoundPort(), std::stoi(port));
  // The same server refuses a second Listen even for the port it holds itself.
  EXPECT_FALSE(first->Listen(port.c_str()));  // once only
  DestroyServer(first);
  IServer* second = CreateServer();
  // The first server never ran Serve, so only its destruction can have freed the port for this
  // one.
  EXPECT_TRUE(second->Listen(port.c_str()));
  DestroyServer(second);
}

}  // namespace
