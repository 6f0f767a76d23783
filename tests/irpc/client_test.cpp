// The irpc client against peers whose every byte the test chooses: replies
// in any framing and in pieces, failures of each kind, what a call sends,
// and when its connection is kept or opened again.

#include "irpc/client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "irpc/codec.h"
#include "tests/irpc/irpc_test_util.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using irpc_test::Keyed;
using irpc_test::MakeParams;
using irpc_test::RunningServer;

// What a scripted peer answers to one request: the bytes, written in these
// pieces with a pause between them; then the connection is closed when
// close_after says so.  No pieces and no close: the peer stays silent
// until the client hangs up.
struct Answer {
  std::vector<std::string> pieces;
  bool close_after = false;
};

// An HTTP peer on a free loopback port answering one connection at a time
// from a script, and keeping every request it read.
class ScriptedPeer {
 public:
  // Port 0 lets the system choose a free port, which address() then reports. The thread starts in
  // the body, not in the initializer list, because serving_ is declared before mutex_, requests_
  // and connections_, and Serve() uses all three.
  explicit ScriptedPeer(std::vector<Answer> script)
      : script_(std::move(script)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    serving_ = std::thread([this] { Serve(); });
  }
  // The join has to come before the members are destroyed, since Serve() still uses them.
  // Destroying a std::thread that is still joinable would also end the process.
  ~ScriptedPeer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);  // a peer waiting for a connection gives up
    serving_.join();
  }

  // The port alone is a full address for the client, which takes a bare number to mean 127.0.0.1.
  std::string address() const { return std::to_string(acceptor_.local_endpoint().port()); }
  // Returns a copy made under the lock, because the serving thread may be appending to the list
  // while the test reads it.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }

 private:
  // Runs on serving_. The index next counts answers over the whole script, not per connection, so
  // when a connection ends the next one goes on with the following answer. The thread finishes
  // when the script is used up or accept fails.
  void Serve() {
    size_t next = 0;
    while (next < script_.size()) {
      boost::system::error_code error;
      tcp::socket socket(io_);
      acceptor_.accept(socket, error);
      if (error) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
      }
      std::string request;
      // The script is checked before reading, so after the last answer the thread does not wait
      // for one more request. Leaving the loop destroys the socket, which closes the connection.
      while (next < script_.size() && ReadRequest(socket, &request)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Stored before any answer is written, so a test that has its reply is sure to find the
          // request in requests().
          requests_.push_back(request);
        }
        const Answer& answer = script_[next++];
        for (const std::string& piece : answer.pieces) {
          // The form taking an error_code does not throw when the client has already gone. An
          // exception leaving this thread would end the whole test program.
          asio::write(socket, asio::buffer(piece), error);
          // The pause lets the client read one piece before the next is sent, so that pieces are
          // not simply joined on the way.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (answer.close_after) break;
        if (answer.pieces.empty()) {  // silent: wait for the client to leave
          // The read blocks until the client hangs up, which keeps the connection open and silent
          // while the client's time limit runs.
          char byte;
          socket.read_some(asio::buffer(&byte, 1), error);
          break;
        }
      }
    }
  }

  // One request with a Content-Length body, or false when the connection
  // ends first.
  static bool ReadRequest(tcp::socket& socket, std::string* request) {
    // The caller passes the same string for each request on a connection, so the previous one has
    // to be dropped first.
    request->clear();
    boost::system::error_code error;
    char chunk[4096];
    size_t head_end;
    // The search covers the whole text again after each read, because the blank line that ends the
    // head can be split between two chunks.
    while ((head_end = request->find("\r\n\r\n")) == std::string::npos) {
      const size_t n = socket.read_some(asio::buffer(chunk), error);
      if (error) return false;
      request->append(chunk, n);
    }
    const size_t at = request->find("Content-Length: ");
    // 16 is the length of "Content-Length: ", and strtoul stops at the carriage return after the
    // digits. A request without this header counts as having no body.
    const size_t length = at == std::string::npos ? 0 : std::strtoul(&(*request)[at + 16], 0, 10);
    // The 4 is the blank-line marker itself: with head_end at 150 and a length of 50, the request
    // is whole at 204 bytes. Part of the body may already have come with the head.
    while (request->size() < head_end + 4 + length) {
      const size_t n = socket.read_some(asio::buffer(chunk), error);
      if (error) return false;
      request->append(chunk, n);
    }
    return true;
  }

  // Constant after construction, so the serving thread reads it without the lock.
  const std::vector<Answer> script_;
  // Declared before acceptor_, which is built on it and has to be destroyed first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread serving_;
  // Guards requests_ and connections_, which the serving thread writes and the test thread reads.
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int connections_ = 0;
};

// Builds the reply with the codec's own encoder, so these tests depend on the transport and not on
// handwritten XML.
std::string ResponseBody(const std::string& text) {
  IRPCParams reply;
  reply.AddValue(IRPCValue::Text(text));
  return EncodeMethodResponse(reply);
}

// Whatever is passed as extra must be whole header lines, each with its own line end, because the
// blank line closing the head follows directly.
std::string Head(size_t length, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(length) +
         "\r\n" + extra + "\r\n";
}

// The peer does not close after this answer, even when the extra header announces it. It then
// waits for another request, and the client has to hang up.
Answer Reply(const std::string& text, const std::string& extra_header = "") {
  const std::string body = ResponseBody(text);
  return Answer{{Head(body.size(), extra_header) + body}, false};
}

std::string TextOf(const IRPCParams& reply) {
  return reply.Count() == 1 && reply.GetValue(0)->GetString() != nullptr
             ? reply.GetValue(0)->GetString()
             : "(not one text)";
}

class EchoMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override { *reply = request; }
};

struct FramingCase {
  const char* name;
  std::vector<std::string> pieces;
  bool close_after;
  std::string text;  // what the reply carries
};

std::vector<FramingCase> FramingCases() {
  const std::string small = ResponseBody("sealed");
  const std::string big_text(9 << 20, 'x');  // beyond an HTTP library's usual limit
  const std::string big = ResponseBody(big_text);
  const std::string chunked_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A chunk starts with its size in hexadecimal on a line of its own, so a body of 200 bytes is
  // announced as "c8".
  char size[16];
  std::snprintf(size, sizeof(size), "%zx\r\n", small.size());
  // Only the reply without a length and without chunks sets close_after, since there the end of
  // the connection is the one sign that the body is complete. In the others the peer leaves the
  // connection open, so the client must find the end from the framing.
  return {
      {"one write", {Head(small.size()) + small}, false, "sealed"},
      {"head, then body", {Head(small.size()), small}, false, "sealed"},
      {"head cut mid-line",
       {Head(small.size()).substr(0, 20), Head(small.size()).substr(20) + small},
       false,
       "sealed"},
      {"chunked", {chunked_head, size + small + "\r\n", "0\r\n\r\n"}, false, "sealed"},
      {"until the connection ends",
       {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n", small},
       true,
       "sealed"},
      {"9 MiB", {Head(big.size()), big}, false, big_text},
  };
}

TEST(ClientReplies, ReadsEveryFramingOfAWholeReply) {
  for (const FramingCase& c : FramingCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets its own peer and client, so no connection is carried over from the case
    // before.
    ScriptedPeer peer({Answer{c.pieces, c.close_after}});
    IRPCClient client(peer.address(), 10);
    IRPCParams reply;
    const IRPCCallResult result = client.Call("GetSealList", IRPCParams(), &reply);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(TextOf(reply), c.text);
  }
}

struct FailureCase {
  const char* name;
  Answer answer;
  int fault_code;          // the HTTP status, the decode error's code, else 0
  const char* in_message;  // a part of the message
};

// Each case fails at a different point: before any byte, inside the body, in the status line, by
// status, in decoding, or by time. "closed mid-body" promises 100 bytes and sends five.
TEST(ClientReplies, ReportsEachTransportFailure) {
  const std::vector<FailureCase> cases = {
      {"closed without a word", {{}, true}, 0, "the server closed the connection"},
      {"closed mid-body", {{Head(100) + "<?xml"}, true}, 0, "reading the reply failed"},
      {"not HTTP", {{"SSH-2.0-OpenSSH\r\n\r\n"}, true}, 0, "reading the reply failed"},
      {"HTTP status",
       {{"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n"}, false},
       503,
       "HTTP status 503"},
      {"not XML-RPC", {{Head(5) + "hello"}, false}, -32700, "bad reply"},
      {"silent past the time limit", {{}, false}, 0, "timed out"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({c.answer});
    // The limit is 1 so that the silent peer is given up quickly. The check below leaves room up
    // to three seconds and would notice a client that waits on.
    IRPCClient client(peer.address(), 1);
    IRPCParams reply;
    const auto started = std::chrono::steady_clock::now();
    const IRPCCallResult result = client.Call("GetSealList", IRPCParams(), &reply);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(result.status, IRPCCallResult::Status::kTransportError);
    EXPECT_EQ(result.fault_code, c.fault_code);
    EXPECT_NE(result.message.find(c.in_message), std::string::npos) << result.message;
    // A failed call must leave nothing in the reply, including when a body arrived but could not
    // be decoded.
    EXPECT_EQ(reply.Count(), 0u);
  }
}

TEST(ClientRequests, CarryTheCallItsHostAndItsToken) {
  ScriptedPeer peer({Reply("a")});
  IRPCClientOptions options;
  options.access_token = "t0ken";
  IRPCClient client("http://127.0.0.1:" + peer.address() + "/seals", options);
  IRPCParams reply;
  const IRPCParams request = MakeParams({Keyed("OESName", IRPCValue::Text("Default"))});
  ASSERT_TRUE(client.Call("GetSealList", request, &reply).ok());
  ASSERT_EQ(peer.requests().size(), 1u);
  const std::string sent = peer.requests()[0];
  const std::string body = EncodeMethodCall("GetSealList", request);
  // Searching backwards from position 0 can only match at the very start, so this checks the first
  // line of the request.
  EXPECT_EQ(sent.rfind("POST /seals HTTP/1.1\r\n", 0), 0u) << sent;
  for (const std::string& header :
       {"\r\nHost: 127.0.0.1:" + peer.address() + "\r\n",
        std::string("\r\nContent-Type: text/xml\r\n"),
        std::string("\r\nAuthorization: Bearer t0ken\r\n"),
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"}) {
    // Each header is searched with the line ends on both sides, so a longer name or value that
    // merely contains it does not match.
    EXPECT_NE(sent.find(header), std::string::npos) << header;
  }
  // What follows the blank line must equal the encoder's output byte for byte, with nothing added
  // after it.
  EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), body);
}

// One connection serves call after call until the server says it closes.
TEST(ClientConnections, KeptUntilTheServerClosesThem) {
  // The peer leaves the connection open after "2", so the client must obey the header and close
  // it. The first connection carries calls 1 and 2, the second carries 3 and 4.
  ScriptedPeer peer({Reply("1"), Reply("2", "Connection: close\r\n"), Reply("3"), Reply("4")});
  IRPCClient client(peer.address(), 10);
  for (const char* expected : {"1", "2", "3", "4"}) {
    IRPCParams reply;
    const IRPCCallResult result = client.Call("GetSealList", IRPCParams(), &reply);
    ASSERT_TRUE(result.ok()) << expected << ": " << result.message;
    EXPECT_EQ(TextOf(reply), expected);
  }
  // Four connections would mean that none was reused; one would mean that the announced close was
  // ignored.
  EXPECT_EQ(peer.connections(), 2);
}

TEST(ClientConnections, ReopenedAfterTheServerClosedAnIdleOne) {
  IServerOptions options;
  // Must stay below the 1500 ms sleep further down, so that the idle connection has passed its
  // limit when the second call is made.
  options.keep_alive_timeout_ms = 1000;
  RunningServer running(options);
  running.server()->AddMethod("Echo", new EchoMethod);
  running.Start();
  IRPCClient client(running.address());
  IRPCParams reply;
  ASSERT_TRUE(client.Call("Echo", IRPCParams(), &reply).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The caller must not notice the closed connection: the call has to succeed over a new one.
  const IRPCCallResult result = client.Call("Echo", IRPCParams(), &reply);
  EXPECT_TRUE(result.ok()) << result.message;
}

TEST(ClientTransport, ReportsUnreachableAndBadAddresses) {
  IRPCParams reply;
  IRPCClient nobody(std::to_string(irpc_test::FreeLoopbackPort()), 5);
  IRPCCallResult result = nobody.Call("Echo", IRPCParams(), &reply);
  EXPECT_EQ(result.status, IRPCCallResult::Status::kTransportError);
  // The client was given only a port, so this also shows that the message names the host filled in
  // for it.
  EXPECT_NE(result.message.find("cannot connect to 127.0.0.1:"), std::string::npos)
      << result.message;
  // Construction reports nothing about a bad text. The error comes out as the result of the first
  // call.
  IRPCClient bad("not an address");
  EXPECT_EQ(bad.Call("Echo", IRPCParams(), &reply).status, IRPCCallResult::Status::kTransportError);
}

TEST(ClientTransport, HttpsWithAnUnreadableCaFileSaysSo) {
  IRPCClientOptions options;
  options.ca_file = "/nonexistent/ca.pem";
  IRPCClient client("https://localhost:" + std::to_string(irpc_test::FreeLoopbackPort()), options);
  IRPCParams reply;
  const IRPCCallResult result = client.Call("Echo", IRPCParams(), &reply);
  EXPECT_EQ(result.status, IRPCCallResult::Status::kTransportError);
  // The message must name the file and not a failed connection, so that the user learns which
  // setting to correct.
  EXPECT_NE(result.message.find("/nonexistent/ca.pem"), std::string::npos) << result.message;
}

// An HTTP server of another make, answering 404 to everything.
TEST(ClientTransport, ReportsHttpStatusOfAnotherServer) {
  httplib::Server plain;
  // Binding before the thread starts makes the port known here, so the client can be given it.
  const int port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { plain.listen_after_bind(); });
  // Declared outside the block because it is checked after the client is gone. The block ends the
  // client before the server is stopped.
  IRPCCallResult result;
  {
    IRPCClient client(std::to_string(port), 5);
    IRPCParams reply;
    result = client.Call("Echo", IRPCParams(), &reply);
  }
  plain.stop();
  // The checks come after the join, so no failed check can leave the test while the thread is
  // still running.
  serving.join();
  EXPECT_EQ(result.status, IRPCCallResult::Status::kTransportError);
  EXPECT_EQ(result.fault_code, 404);
}

}  // namespace
