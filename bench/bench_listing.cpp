// "GetOESPlugins" over 1,000 seal libraries while another client keeps
// calling: that client's worst wait during listings, against its worst wait
// with nothing else going on.  A listing walks the plug-in folders and logs
// every library; it must not hold the other requests up meanwhile.
//
// The libraries are copies of the OESV4 fixture, loaded in-process: with a
// host per library the figure would be dominated by starting 1,000
// processes, and the registry's locking is the same either way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "fixture_paths.h"
#include "irpc/client.h"
#include "irpc/server.h"
#include "rpc/oes_engine.h"
#include "support/log.h"

namespace {

constexpr int kLibraries = 1000;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class ListingServer {
 public:
  ListingServer() {
    namespace fs = std::filesystem;
    dir_ = (fs::temp_directory_path() / "kxoes-bench-listing/").string();
    fs::remove_all(dir_);
    for (int i = 0; i < kLibraries; ++i) {
      char folder[32];
      std::snprintf(folder, sizeof(folder), "lib%04d", i);
      const fs::path target = fs::path(dir_) / "plugins" / "sealV4" / folder;
      fs::create_directories(target);
      // Copies, not links: the loader would see one library under links.
      fs::copy_file(FIXTURE_OESV4_PATH, target / "oes.dll");
    }
    engine_ = new OES_XmlRpcEngine("bench", dir_, /*scan_flag=*/1, dir_);
    engine_->service().registry->HostInProcesses({});
    // As the server runs the engine: requests side by side, each reply
    // after its log lines.
    IServerOptions options;
    options.serialize_methods = false;
    options.before_reply = WaitForLogWritten;
    server_ = CreateServer(options);
    engine_->RegisterRpcMethod(server_);
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
      const int port = 20000 + static_cast<int>(rng() % 40000);
      if (server_->Listen(std::to_string(port).c_str())) port_ = port;
    }
    std::thread([this] { server_->Serve(); }).detach();
    // The first listing loads every library.
    const Clock::time_point start = Clock::now();
    IRPCClient client(address());
    IRPCParams reply;
    client.Call("GetOESPlugins", IRPCParams(), &reply);
    first_listing_ms_ = MillisecondsSince(start);
  }
  std::string address() const { return std::to_string(port_); }
  double first_listing_ms() const { return first_listing_ms_; }

 private:
  std::string dir_;
  OES_XmlRpcEngine* engine_;
  IServer* server_;
  int port_ = 0;
  double first_listing_ms_ = 0;
};

ListingServer& Server() {
  static ListingServer* server = new ListingServer;
  return *server;
}

// Calls a cheap method in a loop until stopped; remembers the longest call.
class Bystander {
 public:
  explicit Bystander(const std::string& address)
      : thread_([this, address] {
          IRPCClient client(address);
          IRPCParams request;
          request.AddKeyValueString("OESName", "Default");
          request.AddKeyValueString("Session", "1");
          IRPCParams reply;
          while (!stop_.load()) {
            const Clock::time_point start = Clock::now();
            client.Call("GetSealList", request, &reply);
            worst_ms_ = std::max(worst_ms_, MillisecondsSince(start));
            ++calls_;
          }
        }) {}
  // Stops it and returns its worst wait in milliseconds.
  double Stop() {
    stop_.store(true);
    thread_.join();
    return worst_ms_;
  }
  int calls() const { return calls_; }

 private:
  std::atomic<bool> stop_{false};
  double worst_ms_ = 0;
  int calls_ = 0;
  std::thread thread_;
};

void BM_OtherClientDuringListing(benchmark::State& state) {
  ListingServer& server = Server();
  IRPCClient lister(server.address());
  double worst_ms = 0;
  for (auto _ : state) {
    Bystander bystander(server.address());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    IRPCParams reply;
    lister.Call("GetOESPlugins", IRPCParams(), &reply);
    worst_ms = std::max(worst_ms, bystander.Stop());
  }
  state.counters["worst_wait_ms"] = worst_ms;
  state.counters["first_listing_ms"] = server.first_listing_ms();
}
BENCHMARK(BM_OtherClientDuringListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same client over the same stretch of time with nobody listing.
void BM_OtherClientAlone(benchmark::State& state) {
  ListingServer& server = Server();
  double worst_ms = 0;
  for (auto _ : state) {
    Bystander bystander(server.address());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    worst_ms = std::max(worst_ms, bystander.Stop());
  }
  state.counters["worst_wait_ms"] = worst_ms;
}
BENCHMARK(BM_OtherClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
