// Many clients at once: calls per second of the real server binary (a
// cheap method on the default plug-in, every log line written) against a
// bare HTTP echo on the same library and, when it is installed, an echo
// served by xmlrpc-c, with 1 and with 64 keep-alive clients.  The server's log is what used to hold every client up; the
// ratio shows how close the whole path comes to the transport's floor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bare_echo.h"
#include "bench/ratio_reporter.h"
#include "bench/xmlrpc_c_echo.h"
#include "irpc/client.h"
#include "irpc/codec.h"
#include "tests/e2e/server_process.h"

namespace {

constexpr char kOurs[] = "BM_ServerSmallCall";
constexpr char kBare[] = "BM_BareEchoSmallCall";
constexpr char kXmlrpcC[] = "BM_XmlrpcCEchoSmallCall";
constexpr int kWorkers = 64;  // the server's worker threads

IRPCParams SmallRequest() {
  IRPCParams request;
  request.AddKeyValueString("OESName", "Default");
  request.AddKeyValueString("Session", "1");
  return request;
}

// The real server, started once for the whole run: the one built beside
// this benchmark, or the binary named by KX_BENCH_SERVER (to compare two
// builds on the same machine).
ServerProcess& Server() {
  // Destroyed at exit, which stops the server.
  static ServerProcess server({"-ScanOES=Disable"}, std::getenv("KX_BENCH_SERVER") != nullptr
                                                        ? std::getenv("KX_BENCH_SERVER")
                                                        : KX_SERVER_BINARY);
  static const bool started = [] {
    if (!server.Start()) std::fprintf(stderr, "the server did not start\n");
    return true;
  }();
  (void)started;
  return server;
}

bare_echo::Server& Bare() {
  static bare_echo::Server* server = new bare_echo::Server;
  return *server;
}

void BM_ServerSmallCall(benchmark::State& state) {
  IRPCClient client(Server().address());
  const IRPCParams request = SmallRequest();
  IRPCParams reply;
  for (auto _ : state) {
    if (!client.Call("GetSealList", request, &reply).ok()) {
      state.SkipWithError("call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerSmallCall)->Threads(1)->Threads(kWorkers)->UseRealTime();

void BM_BareEchoSmallCall(benchmark::State& state) {
  bare_echo::CallEachIteration(state, Bare().port(),
                               EncodeMethodCall("GetSealList", SmallRequest()));
}
BENCHMARK(BM_BareEchoSmallCall)->Threads(1)->Threads(kWorkers)->UseRealTime();

#ifdef KX_HAVE_XMLRPC_C
int XmlrpcCPort() {
  // As many connections as clients, like the other two servers' workers.
  static const int port = StartXmlrpcCEcho(KX_XMLRPC_C_ECHO, "GetSealList", kWorkers + 8);
  return port;
}

// The same request through the same client to xmlrpc-c's echo.
void BM_XmlrpcCEchoSmallCall(benchmark::State& state) {
  IRPCClient client("127.0.0.1:" + std::to_string(XmlrpcCPort()));
  const IRPCParams request = SmallRequest();
  IRPCParams reply;
  for (auto _ : state) {
    if (!client.Call("GetSealList", request, &reply).ok()) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XmlrpcCEchoSmallCall)->Threads(1)->Threads(kWorkers)->UseRealTime();
#endif

// After the table: for each client count, our calls/s over the echo's.
class ClientsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsRepresentative(run)) continue;
      const auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      rates_[{run.run_name.function_name, run.threads}] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int threads : {1, kWorkers}) {
      const double ours = rates_[{kOurs, threads}];
      const double bare = rates_[{kBare, threads}];
      const double xmlrpc_c = rates_[{kXmlrpcC, threads}];
      if (ours > 0 && bare > 0) {
        std::printf("%d client(s): %.0f calls/s against the bare echo's %.0f, ratio %.2f\n",
                    threads, ours, bare, ours / bare);
      }
      if (ours > 0 && xmlrpc_c > 0) {
        std::printf("%d client(s): %.0f calls/s against the xmlrpc-c echo's %.0f, ratio %.2f\n",
                    threads, ours, xmlrpc_c, ours / xmlrpc_c);
      }
    }
  }

 private:
  std::map<std::pair<std::string, int>, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef KX_HAVE_XMLRPC_C
  // Started here: the echo ends with the thread that started it, and the
  // threads of a many-client run end with that run (with interleaved
  // repetitions such a run may come first).
  XmlrpcCPort();
#endif
  ClientsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
