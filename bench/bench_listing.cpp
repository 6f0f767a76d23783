// "GetOESPlugins" over 1,000 seal libraries while another client keeps
// calling: that client's worst wait during listings, against its worst wait
// with nothing else going on.  A listing searches the plug-in folders and
// logs every library; it must not hold the other requests up meanwhile.
// Folders unchanged since the last listing are not read again, so the
// listing is measured both as it usually runs and with every folder
// changed since the last one.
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
#include "support/file_finder.h"

namespace {

constexpr int kLibraries = 1000;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Made empty on first use.
const std::string& BenchFolder() {
  static const std::string folder = BenchServer::PrepareFolder("kxoes-bench-listing");
  return folder;
}

std::string LibraryFolder(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "lib%04d", i);
  return BenchFolder() + "plugins/sealV4/" + name;
}

// The libraries are laid out as plug-in folders before the server starts;
// its first listing loads them all.
BenchServer& Server() {
  static BenchServer* server = [] {
    namespace fs = std::filesystem;
    for (int i = 0; i < kLibraries; ++i) {
      const fs::path target = LibraryFolder(i);
      fs::create_directories(target);
      // Copies, not links: the loader would see one library under links.
      fs::copy_file(FIXTURE_OESV4_PATH, target / "oes.dll");
    }
    // As with libraries installed earlier: a folder changed within the
    // settling time is read on every listing.
    std::this_thread::sleep_for(FileFinder::Options().settle + std::chrono::milliseconds(100));
    return new BenchServer({"kxoes-bench-listing", {}, "", true});
  }();
  return *server;
}

// How long an iteration of the usual listing takes: the client alone runs
// as long, since a late wake-up is likelier the longer it runs.  The
// default serves when the listing's benchmark is filtered out.
Clock::duration g_listing_stretch = std::chrono::milliseconds(20);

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

// Has the other client call while lister lists once; that client's waits.
std::vector<double> WaitsDuringListing(const std::string& address, IRPCClient* lister) {
  Bystander bystander(address);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  IRPCParams reply;
  lister->Call("GetOESPlugins", IRPCParams(), &reply);
  return bystander.Stop();
}

void BM_OtherClientDuringListing(benchmark::State& state) {
  BenchServer& server = Server();
  IRPCClient lister(server.address());
  std::vector<double> waits_ms;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const std::vector<double> these = WaitsDuringListing(server.address(), &lister);
    waits_ms.insert(waits_ms.end(), these.begin(), these.end());
  }
  ReportWaits(std::move(waits_ms), state);
  state.counters["first_listing_ms"] = server.first_listing_ms();
  g_listing_stretch = (Clock::now() - start) / state.iterations();
}
BENCHMARK(BM_OtherClientDuringListing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The same, with a file added to and removed from every library's folder
// before each listing: the listing reads every folder, as the first one
// after an installation does, and any listing once what it remembers of
// the folders has grown old.
void BM_OtherClientDuringListingOfChangedFolders(benchmark::State& state) {
  BenchServer& server = Server();
  IRPCClient lister(server.address());
  std::vector<double> waits_ms;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kLibraries; ++i) {
      const std::string touched = LibraryFolder(i) + "/touched";
      std::fclose(std::fopen(touched.c_str(), "w"));
      std::remove(touched.c_str());
    }
    state.ResumeTiming();
    const std::vector<double> these = WaitsDuringListing(server.address(), &lister);
    waits_ms.insert(waits_ms.end(), these.begin(), these.end());
  }
  ReportWaits(std::move(waits_ms), state);
}
BENCHMARK(BM_OtherClientDuringListingOfChangedFolders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The same client for as long as a listing's iteration, with nobody listing.
void BM_OtherClientAlone(benchmark::State& state) {
  BenchServer& server = Server();
  std::vector<double> waits_ms;
  for (auto _ : state) {
    Bystander bystander(server.address());
    std::this_thread::sleep_for(g_listing_stretch);
    const std::vector<double> these = bystander.Stop();
    waits_ms.insert(waits_ms.end(), these.begin(), these.end());
  }
  ReportWaits(std::move(waits_ms), state);
  state.counters["stretch_ms"] =
      std::chrono::duration<double, std::milli>(g_listing_stretch).count();
}
BENCHMARK(BM_OtherClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
