#include "irpc/server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "support/platform.h"

namespace {

constexpr char kXmlContentType[] = "text/xml; charset=utf-8";
constexpr int kTerminationPollMs = 100;
constexpr auto kStopRetryInterval = std::chrono::milliseconds(10);

// Answers at once and ends the connection, so that a request body left
// unread is never taken for the next request.
// More headers than any XML-RPC client sends.
constexpr size_t kMaxHeaderCount = 100;
// Faults quote at most this much of what a client sent.
constexpr size_t kMaxQuoted = 64;

// One Content-Length, a plain decimal (every copy the same), and never
// together with Transfer-Encoding.
bool FramedSoundly(const httplib::Request& req) {
  const size_t lengths = req.get_header_value_count("Content-Length");
  if (lengths == 0) return true;
  if (req.has_header("Transfer-Encoding")) return false;
  const std::string first = req.get_header_value("Content-Length", 0);
  if (first.empty() || first.size() > 19 ||
      first.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  for (size_t i = 1; i < lengths; ++i) {
    if (req.get_header_value("Content-Length", i) != first) return false;
  }
  return true;
}

bool IsEncoded(const httplib::Request& req) {
  const size_t count = req.get_header_value_count("Content-Encoding");
  for (size_t i = 0; i < count; ++i) {
    if (req.get_header_value("Content-Encoding", i) != "identity") return true;
  }
  return false;
}

// A client's text as a fault quotes it: its start only.
std::string Quote(const std::string& text) {
  if (text.size() <= kMaxQuoted) return text;
  return text.substr(0, kMaxQuoted) + "...";
}

void AnswerAndClose(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content_provider(text.size(), "text/plain",
                           [text](size_t, size_t, httplib::DataSink& sink) {
                             sink.write(text.data(), text.size());
                             return false;  // closes the connection once written
                           });
}

// Too many large bodies at once: the client may try again shortly.
void AnswerBusy(httplib::Response& res) {
  res.set_header("Retry-After", "1");
  AnswerAndClose(res, 503, "Service Unavailable\n");
}

// Sends xml as it is.  A plain body would be compressed whenever the
// client accepts gzip or br, which costs more than it saves on the local
// links this server is for; bodies from a provider are sent uncompressed.
void SetXmlContent(std::string xml, httplib::Response& res) {
  auto body = std::make_shared<const std::string>(std::move(xml));
  res.set_content_provider(body->size(), kXmlContentType,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

// What dispatch produced: a reply, or a fault to send in its place.
struct Outcome {
  bool fault = false;
  int fault_code = 0;
  std::string fault_string;
  IRPCParams reply;
};

class HttpServer final : public IServer {
 public:
  explicit HttpServer(const IServerOptions& options);
  ~HttpServer() override;

  bool Listen(const char* port) override;
  void Serve() override;
  void Stop() override { stop_requested_ = true; }
  void AddMethod(const char* name, IServerMethod* method) override;
  void SetWorkDir(const char* dir, int flag) override;
  int BoundPort() const override { return bound_port_; }

 private:
  httplib::Server::HandlerResponse Screen(const httplib::Request& req, httplib::Response& res);
  void HandleCall(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& content_reader);
  Outcome Dispatch(const std::string& method, const IRPCParams& request);
  // Serves on a listener thread while keep_serving() answers true, then
  // stops it and waits for it.
  void RunListener(const std::function<bool()>& keep_serving);

  // Claims bytes of the bodies-in-flight budget for one request and gives
  // them back when it ends.
  class BodyBudget {
   public:
    BodyBudget(std::atomic<size_t>* in_flight, size_t limit)
        : in_flight_(in_flight), limit_(limit) {}
    ~BodyBudget() { in_flight_->fetch_sub(held_); }
    // False, claiming nothing, when bytes more would pass the limit.
    bool Claim(size_t bytes) {
      size_t now = in_flight_->load();
      do {
        if (bytes > limit_ || now > limit_ - bytes) return false;
      } while (!in_flight_->compare_exchange_weak(now, now + bytes));
      held_ += bytes;
      return true;
    }
    size_t held() const { return held_; }

   private:
    std::atomic<size_t>* in_flight_;
    size_t limit_;
    size_t held_ = 0;
  };

  const IServerOptions options_;
  std::atomic<size_t> bodies_in_flight_{0};
  httplib::Server http_;
  std::mutex methods_mutex_;
  std::map<std::string, std::unique_ptr<IServerMethod>> methods_;  // under methods_mutex_
  // Held around every Execute when the options ask for it.
  std::mutex execute_mutex_;
  std::string work_dir_;
  int work_dir_flag_ = 0;
  std::atomic<bool> stop_requested_{false};
  socket_t listen_socket_ = INVALID_SOCKET;
  bool bound_ = false;  // listening socket open, not yet served
  int bound_port_ = 0;
};

HttpServer::HttpServer(const IServerOptions& options) : options_(options) {
  const size_t threads = static_cast<size_t>(std::max(1, options_.thread_count));
  http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Without it every small reply waits for the peer's delayed ACK.
  http_.set_tcp_nodelay(true);
  http_.set_socket_options([this](socket_t sock) {
    // Called for each address tried; the last one is the one bound.
    listen_socket_ = sock;
    platform::PrepareListeningSocket(sock);
  });
  http_.set_keep_alive_max_count(static_cast<size_t>(std::max(1, options_.keep_alive_max_count)));
  http_.set_keep_alive_timeout(std::max(1, (options_.keep_alive_timeout_ms + 999) / 1000));
  http_.set_read_timeout(options_.read_timeout_s);
  http_.set_write_timeout(options_.write_timeout_s);
  // A backstop: Screen answers 413 before any body is read.
  http_.set_payload_max_length(options_.max_body_bytes);
  http_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return Screen(req, res); });
  const auto handler = [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { HandleCall(req, res, reader); };
  http_.Post("/RPC2", handler);
  http_.Post("/", handler);
  for (const auto& route : options_.get_routes) {
    const std::function<std::string()> body = route.second;
    http_.Get(route.first, [body](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content(body(), "application/json");
    });
  }
  http_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown error";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        res.status = 200;
        SetXmlContent(EncodeFault(kFaultInternal, "server error: " + what), res);
      });
}

HttpServer::~HttpServer() {
  // A socket that was opened but never served is released the same way.
  if (bound_) RunListener([] { return false; });
}

bool HttpServer::Listen(const char* port) {
  std::string host;
  int number = 0;
  if (bound_ || port == nullptr || !ParseListenAddress(port, &host, &number)) return false;
  if (!http_.bind_to_port(host, number)) return false;
  // The HTTP library listens with a backlog of 5, too few for a burst of
  // clients connecting at once.
  platform::WidenListenBacklog(listen_socket_);
  bound_ = true;
  bound_port_ = number;
  return true;
}

void HttpServer::Serve() {
  if (!bound_) return;
  platform::InstallTerminationHandler();
  RunListener([this] {
    return !stop_requested_ && !platform::WaitForTermination(kTerminationPollMs);
  });
}

void HttpServer::RunListener(const std::function<bool()>& keep_serving) {
  bound_ = false;
  std::atomic<bool> listener_done{false};
  std::thread listener([this, &listener_done] {
    http_.listen_after_bind();
    listener_done = true;
  });
  while (!listener_done && keep_serving()) {
  }
  // stop() does nothing until the listener runs, so it is repeated until
  // the listener has ended.
  while (!listener_done) {
    http_.stop();
    std::this_thread::sleep_for(kStopRetryInterval);
  }
  listener.join();
}

void HttpServer::AddMethod(const char* name, IServerMethod* method) {
  std::unique_ptr<IServerMethod> owned(method);
  if (name == nullptr || owned == nullptr) return;
  std::lock_guard<std::mutex> lock(methods_mutex_);
  methods_[name] = std::move(owned);
}

void HttpServer::SetWorkDir(const char* dir, int flag) {
  work_dir_ = dir != nullptr ? dir : "";
  work_dir_flag_ = flag;
}

// Runs before any body is read, so that requests refused here cost
// nothing however large they claim to be.
httplib::Server::HandlerResponse HttpServer::Screen(const httplib::Request& req,
                                                    httplib::Response& res) {
  if (req.headers.size() > kMaxHeaderCount) {
    AnswerAndClose(res, 431, "Request Header Fields Too Large\n");
  } else if (req.method == "GET" && options_.get_routes.count(req.path) != 0) {
    return httplib::Server::HandlerResponse::Unhandled;
  } else if (req.method != "POST") {
    res.set_header("Allow", "POST");
    AnswerAndClose(res, 405, "Method Not Allowed\n");
  } else if (req.path != "/RPC2" && req.path != "/") {
    AnswerAndClose(res, 404, "Not Found\n");
  } else if (!FramedSoundly(req)) {
    AnswerAndClose(res, 400, "Bad Request\n");
  } else if (IsEncoded(req)) {
    // XML-RPC clients do not compress requests; inflating one would let a
    // small body grow without limit before the size check.
    AnswerAndClose(res, 415, "Unsupported Media Type\n");
  } else if (req.has_header("Content-Length") &&
             req.get_header_value<uint64_t>("Content-Length") > options_.max_body_bytes) {
    AnswerAndClose(res, 413, "Payload Too Large\n");
  } else {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  return httplib::Server::HandlerResponse::Handled;
}

void HttpServer::HandleCall(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& content_reader) {
  // A body counts against the budget from before it is read until its
  // reply is made; chunked bodies announce no length and claim as they come.
  BodyBudget budget(&bodies_in_flight_, options_.max_bodies_in_flight_bytes);
  const size_t announced = static_cast<size_t>(std::min<uint64_t>(
      req.get_header_value<uint64_t>("Content-Length"), options_.max_body_bytes));
  if (!budget.Claim(announced)) return AnswerBusy(res);
  std::string body;
  body.reserve(announced);
  bool too_large = false;
  bool over_budget = false;
  const bool complete = content_reader([&](const char* data, size_t len) {
    too_large = len > options_.max_body_bytes - body.size();
    if (too_large) return false;
    if (body.size() + len > budget.held() && !budget.Claim(body.size() + len - budget.held())) {
      over_budget = true;
      return false;
    }
    body.append(data, len);
    return true;
  });
  if (too_large) return AnswerAndClose(res, 413, "Payload Too Large\n");
  if (over_budget) return AnswerBusy(res);
  if (!complete) return AnswerAndClose(res, 400, "Bad Request\n");

  std::string method;
  IRPCParams request;
  IRPCDecodeError error;
  const bool decoded = DecodeMethodCall(body.data(), body.size(), &method, &request, &error);
  std::string().swap(body);
  Outcome outcome;
  if (decoded) {
    outcome = Dispatch(method, request);
  } else {
    outcome.fault = true;
    outcome.fault_code = error.code;
    outcome.fault_string = std::move(error.message);
  }
  if (options_.before_reply) options_.before_reply();
  res.status = 200;
  SetXmlContent(outcome.fault ? EncodeFault(outcome.fault_code, outcome.fault_string)
                              : EncodeMethodResponse(outcome.reply),
                res);
}

Outcome HttpServer::Dispatch(const std::string& method, const IRPCParams& request) {
  Outcome outcome;
  outcome.fault = true;
  outcome.fault_code = kFaultInternal;
  IServerMethod* found = nullptr;
  {
    // Methods are added before serving and never removed.
    std::lock_guard<std::mutex> lock(methods_mutex_);
    const auto it = methods_.find(method);
    if (it != methods_.end()) found = it->second.get();
  }
  if (found == nullptr) {
    outcome.fault_code = kFaultMethodNotFound;
    outcome.fault_string = "no such method: " + Quote(method);
    return outcome;
  }
  std::unique_lock<std::mutex> serial(execute_mutex_, std::defer_lock);
  if (options_.serialize_methods) serial.lock();
  try {
    found->Execute(nullptr, request, &outcome.reply);
    outcome.fault = false;
  } catch (const IRPCFault& fault) {
    outcome.fault_code = fault.code();
    outcome.fault_string = fault.what();
  } catch (const std::exception& e) {
    outcome.fault_string = "method " + Quote(method) + " failed: " + e.what();
  } catch (...) {
    outcome.fault_string = "method " + Quote(method) + " failed";
  }
  return outcome;
}

}  // namespace

IServer* CreateServer() { return CreateServer(IServerOptions()); }

IServer* CreateServer(const IServerOptions& options) { return new HttpServer(options); }

void DestroyServer(IServer* server) { delete server; }
