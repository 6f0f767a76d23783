// The transport under careless and hostile clients: a well-behaved
// client's small-call latency (p50, p99) on an idle server, then, in the
// same run, with 1,000 idle keep-alive connections and 64 clients sending
// one byte a second held open; and the server's resident memory at 1,000
// connections.  The server is the irpc server in this process (its idle
// time raised so that the idle connections stay), so resident memory is
// read for this process before and after the connections open.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "irpc/client.h"
#include "irpc/server.h"
#include "support/platform.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 1000;
constexpr int kTricklers = 64;
constexpr int kCalls = 3000;

class SmallMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams&, IRPCParams* reply) override {
    reply->AddKeyValueInt("StatusCode", 0);
    reply->AddKeyValueString("StatusMsg", "");
  }
};

class Server {
 public:
  Server() {
    IServerOptions options;
    options.keep_alive_timeout_ms = 3600 * 1000;
    server_ = CreateServer(options);
    server_->AddMethod("Small", new SmallMethod);
    for (int port = 21000; port < 60000 && address_.empty(); port += 7) {
      if (server_->Listen(std::to_string(port).c_str())) address_ = std::to_string(port);
    }
    std::thread([this] { server_->Serve(); }).detach();
  }
  const std::string& address() const { return address_; }
  int port() const { return std::stoi(address_); }

 private:
  IServer* server_;
  std::string address_;
};

Server& TheServer() {
  static Server* server = new Server;  // serves until the process ends
  return *server;
}

double ResidentMiB() {
  return static_cast<double>(platform::ResidentBytes(platform::ProcessId())) / (1024.0 * 1024.0);
}

// Each sends a request one byte a second, and starts again whenever the
// server answers 408 and closes.
class Tricklers {
 public:
  explicit Tricklers(int port) {
    const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" +
                                std::string(100, 'x');
    for (int i = 0; i < kTricklers; ++i) {
      threads_.emplace_back([this, port, request] {
        while (!stop_) {
          asio::io_context io;
          tcp::socket socket(io);
          boost::system::error_code error;
          socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)}, error);
          for (size_t at = 0; !error && !stop_ && at < request.size(); ++at) {
            asio::write(socket, asio::buffer(&request[at], 1), error);
            for (int tick = 0; tick < 10 && !stop_; ++tick) {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
          }
        }
      });
    }
  }
  ~Tricklers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Runs kCalls small calls and reports their latency percentiles.
void MeasureCalls(benchmark::State& state) {
  IRPCClient client(TheServer().address());
  IRPCParams reply;
  std::vector<double> micros;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      const auto started = Clock::now();
      if (!client.Call("Small", IRPCParams(), &reply).ok()) {
        state.SkipWithError("call failed");
        return;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_SmallCallIdleServer(benchmark::State& state) {
  TheServer();
  MeasureCalls(state);
}
BENCHMARK(BM_SmallCallIdleServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SmallCallBesideIdleAndTricklingClients(benchmark::State& state) {
  const double before = ResidentMiB();
  std::vector<std::unique_ptr<IRPCClient>> idle;
  IRPCParams reply;
  for (int i = 0; i < kIdleConnections; ++i) {
    idle.push_back(std::make_unique<IRPCClient>(TheServer().address()));
    if (!idle.back()->Call("Small", IRPCParams(), &reply).ok()) {
      state.SkipWithError("an idle client's first call failed");
      return;
    }
  }
  Tricklers tricklers(TheServer().port());
  std::this_thread::sleep_for(std::chrono::seconds(2));  // every trickler is connected
  state.counters["rss_before_mib"] = before;
  state.counters["rss_1000_conn_mib"] = ResidentMiB();
  MeasureCalls(state);
}
BENCHMARK(BM_SmallCallBesideIdleAndTricklingClients)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Two descriptors per connection, both ends in this process.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
