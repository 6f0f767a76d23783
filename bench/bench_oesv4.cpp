// Cost of serving: one "Sign" through the whole server (client, HTTP,
// codec, handler, registry, OESV4 adapter, library) against the same
// fixture export called in-process.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "oes/oesv4.h"
#include "bench/bench_server.h"
#include "bench/ratio_reporter.h"
#include "fixture_paths.h"
#include "irpc/client.h"
#include "support/library.h"
#include "support/platform.h"

namespace {

constexpr char kThroughServer[] = "BM_SignThroughServer";
constexpr char kInProcess[] = "BM_SignInProcess";
const std::string kSealId = "seal-1";
const std::string kDigest(32, '\x5a');

// The fixture library, in-process as these figures always were
// (bench_hosting compares the two ways).
BenchServer& Hosted() {
  static BenchServer* server =
      new BenchServer({"kxoes-bench-oesv4", {FIXTURE_OESV4_PATH}, "", false});
  return *server;
}

void BM_SignThroughServer(benchmark::State& state) {
  IRPCClient client(Hosted().address());
  const IRPCParams request =
      ProviderRequest(FIXTURE_OESV4_PROVIDER, {{"SealID", IRPCValue::Bytes(kSealId)},
                                               {"DigestData", IRPCValue::Bytes(kDigest)}});
  IRPCParams reply;
  for (auto _ : state) {
    const IRPCCallResult result = client.Call("Sign", request, &reply);
    if (!result.ok() || reply.GetMap("StatusCode")->GetInt() != 0) {
      state.SkipWithError("Sign failed");
      break;
    }
  }
}
BENCHMARK(BM_SignThroughServer)->UseRealTime();

// The export itself, with the two calls an adapter makes.
void BM_SignInProcess(benchmark::State& state) {
  CLibrary library(FIXTURE_OESV4_PATH, "fixture");
  if (!library.Load()) {
    state.SkipWithError(library.GetError().c_str());
    return;
  }
  auto sign = reinterpret_cast<PFN_OESV4_Sign>(library.Resolve("OESV4_Sign"));
  const auto* id = reinterpret_cast<const unsigned char*>(kSealId.data());
  const auto* digest = reinterpret_cast<const unsigned char*>(kDigest.data());
  std::vector<unsigned char> buffer;
  for (auto _ : state) {
    int32_t len = 0;
    sign(1, id, static_cast<int32_t>(kSealId.size()), nullptr, 0, digest,
         static_cast<int32_t>(kDigest.size()), nullptr, &len);
    buffer.assign(static_cast<size_t>(len) + 1, 0);
    if (sign(1, id, static_cast<int32_t>(kSealId.size()), nullptr, 0, digest,
             static_cast<int32_t>(kDigest.size()), buffer.data(), &len) != 0) {
      state.SkipWithError("OESV4_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_SignInProcess)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();  // as the server does
  RatioReporter reporter(kThroughServer, kInProcess, "Sign through the server against in-process");
  return RunWithRatio(argc, argv, &reporter);
}
