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

#include "adapters/adapter_factory.h"
#include "bench/bench_server.h"
#include "bench/ratio_reporter.h"
#include "fixture_paths.h"
#include "hosting/hosted_plugin.h"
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

// The hop alone, without HTTP: the same operation on the adapter in this
// process and through a plug-in host.
CRF_OESPlugin& Plugin(bool hosted) {
  static CRF_OESPlugin* const plugins[2] = {
      [] {
        CRF_OESPlugin* adapter = CreateAdapter(OesGeneration::kV4).release();
        adapter->SetPath(FIXTURE_OESV4_PATH);
        adapter->Load(nullptr);
        return adapter;
      }(),
      [] {
        HostSettings settings;
        settings.executable = KX_SERVER_PATH;
        auto* proxy = new HostedPlugin(OesGeneration::kV4, settings);
        proxy->SetPath(FIXTURE_OESV4_PATH);
        proxy->Load(nullptr);
        return proxy;
      }()};
  return *plugins[hosted ? 1 : 0];
}

void RunOperation(benchmark::State& state, bool hosted) {
  CRF_OESPlugin& plugin = Plugin(hosted);
  std::string method;
  for (auto _ : state) {
    if (plugin.GetSignMethod(1, &method) != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
}

void BM_OperationInProcess(benchmark::State& state) { RunOperation(state, false); }
void BM_OperationHosted(benchmark::State& state) { RunOperation(state, true); }
BENCHMARK(BM_OperationInProcess)->UseRealTime();
BENCHMARK(BM_OperationHosted)->UseRealTime();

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
