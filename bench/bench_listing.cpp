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
#include <string>
#include <thread>

#include "bench/bench_server.h"
#include "fixture_paths.h"
#include "irpc/client.h"

namespace {

constexpr int kLibraries = 1000;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The libraries are laid out as plug-in folders before the server starts;
// its first listing loads them all.
BenchServer& Server() {
  static BenchServer* server = [] {
    namespace fs = std::filesystem;
    const std::string folder = BenchServer::PrepareFolder("kxoes-bench-listing");
    for (int i = 0; i < kLibraries; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "lib%04d", i);
      const fs::path target = fs::path(folder) / "plugins" / "sealV4" / name;
      fs::create_directories(target);
      // Copies, not links: the loader would see one library under links.
      fs::copy_file(FIXTURE_OESV4_PATH, target / "oes.dll");
    }
    return new BenchServer({"kxoes-bench-listing", {}, "", true});
  }();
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
  BenchServer& server = Server();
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
BENCHMARK(BM_OtherClientDuringListing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The same client over the same stretch of time with nobody listing.
void BM_OtherClientAlone(benchmark::State& state) {
  BenchServer& server = Server();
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
