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
#include <utility>
#include <vector>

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

// Calls a cheap method in a loop until stopped; remembers how long each
// call took.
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
            waits_ms_.push_back(MillisecondsSince(start));
          }
        }) {}
  // Stops it and returns how long each call took, in milliseconds.
  std::vector<double> Stop() {
    stop_.store(true);
    thread_.join();
    return std::move(waits_ms_);
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<double> waits_ms_;
  std::thread thread_;
};

// The worst wait and the 99th percentile: a single late wake-up on a busy
// machine sets the worst, while the percentile shows whether waits grew
// as a whole.
void ReportWaits(std::vector<double> waits_ms, benchmark::State& state) {
  if (waits_ms.empty()) return;
  std::sort(waits_ms.begin(), waits_ms.end());
  state.counters["worst_wait_ms"] = waits_ms.back();
  state.counters["p99_wait_ms"] = waits_ms[waits_ms.size() * 99 / 100];
}

void BM_OtherClientDuringListing(benchmark::State& state) {
  BenchServer& server = Server();
  IRPCClient lister(server.address());
  std::vector<double> waits_ms;
  for (auto _ : state) {
    Bystander bystander(server.address());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    IRPCParams reply;
    lister.Call("GetOESPlugins", IRPCParams(), &reply);
    const std::vector<double> these = bystander.Stop();
    waits_ms.insert(waits_ms.end(), these.begin(), these.end());
  }
  ReportWaits(std::move(waits_ms), state);
  state.counters["first_listing_ms"] = server.first_listing_ms();
}
BENCHMARK(BM_OtherClientDuringListing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The same client over the same stretch of time with nobody listing.
void BM_OtherClientAlone(benchmark::State& state) {
  BenchServer& server = Server();
  std::vector<double> waits_ms;
  for (auto _ : state) {
    Bystander bystander(server.address());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<double> these = bystander.Stop();
    waits_ms.insert(waits_ms.end(), these.begin(), these.end());
  }
  ReportWaits(std::move(waits_ms), state);
}
BENCHMARK(BM_OtherClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
