// Cost of plug-in hosts: the same requests through two servers in this
// process, one with its seal libraries loaded in-process (Isolation=none)
// and one with each library in a plug-in host; and whether clients of one
// hosted provider are slowed by clients of another (8 clients split over
// two providers against 8 on one).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "bench/bench_server.h"
#include "bench/ratio_reporter.h"
#include "fixture_paths.h"
#include "irpc/client.h"
#include "irpc/server.h"
#include "rpc/oes_engine.h"

namespace {

// Servers whose registries hold the two fixture providers.
BenchServer& Server(bool hosted) {
  static BenchServer* in_process = new BenchServer(
      {"kxoes-bench-inprocess", {FIXTURE_OESV4_PATH, FIXTURE_BYSTANDER_PATH}, "", false});
  static BenchServer* with_hosts = new BenchServer(
      {"kxoes-bench-hosted", {FIXTURE_OESV4_PATH, FIXTURE_BYSTANDER_PATH}, KX_SERVER_PATH, false});
  return hosted ? *with_hosts : *in_process;
}

IRPCParams Request(const char* provider, bool sign) {
  IRPCParams request;
  request.AddKeyValue("OESName", IRPCValue::Text(provider));
  request.AddKeyValue("Session", IRPCValue::Text("1"));
  if (sign) {
    request.AddKeyValue("SealID", IRPCValue::Bytes("seal-1"));
    request.AddKeyValue("DigestData", IRPCValue::Bytes(std::string(32, '\x5a')));
  }
  return request;
}

void Run(benchmark::State& state, bool hosted, const char* method, const char* provider) {
  IRPCClient client(Server(hosted).address());
  const IRPCParams request = Request(provider, std::string(method) == "Sign");
  IRPCParams reply;
  for (auto _ : state) {
    const IRPCCallResult result = client.Call(method, request, &reply);
    if (!result.ok() || reply.GetMap("StatusCode")->GetInt() != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
}

// "GetSignMethod": the smallest data call, through the fixture library.
void BM_SmallCallInProcess(benchmark::State& state) {
  Run(state, false, "GetSignMethod", FIXTURE_OESV4_PROVIDER);
}
void BM_SmallCallHosted(benchmark::State& state) {
  Run(state, true, "GetSignMethod", FIXTURE_OESV4_PROVIDER);
}
void BM_SignInProcess(benchmark::State& state) {
  Run(state, false, "Sign", FIXTURE_OESV4_PROVIDER);
}
void BM_SignHosted(benchmark::State& state) { Run(state, true, "Sign", FIXTURE_OESV4_PROVIDER); }
BENCHMARK(BM_SmallCallInProcess)->UseRealTime();
BENCHMARK(BM_SmallCallHosted)->UseRealTime();
BENCHMARK(BM_SignInProcess)->UseRealTime();
BENCHMARK(BM_SignHosted)->UseRealTime();

// 8 clients of hosted providers: all on one, or half on each of two.
void BM_EightClientsOneProvider(benchmark::State& state) {
  Run(state, true, "Sign", FIXTURE_OESV4_PROVIDER);
}
void BM_EightClientsTwoProviders(benchmark::State& state) {
  Run(state, true, "Sign",
      state.thread_index() % 2 == 0 ? FIXTURE_OESV4_PROVIDER : FIXTURE_BYSTANDER_PROVIDER);
}
BENCHMARK(BM_EightClientsOneProvider)->Threads(8)->UseRealTime();
BENCHMARK(BM_EightClientsTwoProviders)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_SmallCallHosted", "BM_SmallCallInProcess",
                         "small call: hosted/in-process");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
