// Cost of hosting: one "Sign" through the whole server (client, HTTP,
// codec, handler, registry, OESV4 adapter, library) against the same
// fixture export called in-process, and a 64 MiB SM3 digest sent through
// "Degist_Update" in 1 MiB chunks to the bundled SoftSeal provider (the
// fixture records every argument it gets, which would swamp the figure).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "oes/oesv4.h"
#include "bench/ratio_reporter.h"
#include "fixture_paths.h"
#include "irpc/client.h"
#include "irpc/server.h"
#include "rpc/oes_engine.h"
#include "support/library.h"
#include "support/platform.h"

namespace {

constexpr char kThroughServer[] = "BM_SignThroughServer";
constexpr char kInProcess[] = "BM_SignInProcess";
constexpr char kSoftSeal[] = "SoftSeal";
const std::string kSealId = "seal-1";
const std::string kDigest(32, '\x5a');

// The real engine with the fixture library registered, served on a
// loopback port for the whole run.  Its log goes to a temporary folder.
class HostedFixture {
 public:
  HostedFixture() {
    const std::string dir =
        (std::filesystem::temp_directory_path() / "kxoes-bench-oesv4/").string();
    std::filesystem::create_directories(dir);
    engine_ = new OES_XmlRpcEngine("bench", dir, /*scan_flag=*/0, dir);
    // In-process, as these figures always were (bench_hosting compares the
    // two); this binary is no plug-in host either.
    engine_->service().registry->HostInProcesses({});
    engine_->service().registry->AddLibraryPath(FIXTURE_OESV4_PATH);
    engine_->service().registry->AddLibraryPath(KX_SOFTSEAL_PATH);
    engine_->service().registry->GetPluginList();
    server_ = CreateServer();
    engine_->RegisterRpcMethod(server_);
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
      const int port = 20000 + static_cast<int>(rng() % 40000);
      if (server_->Listen(std::to_string(port).c_str())) port_ = port;
    }
    std::thread([this] { server_->Serve(); }).detach();
  }
  std::string address() const { return std::to_string(port_); }

 private:
  OES_XmlRpcEngine* engine_;
  IServer* server_;
  int port_ = 0;
};

HostedFixture& Hosted() {
  static HostedFixture* hosted = new HostedFixture;
  return *hosted;
}

IRPCParams Request(std::initializer_list<std::pair<const char*, IRPCValue>> values,
                   const char* provider = FIXTURE_OESV4_PROVIDER) {
  IRPCParams request;
  request.AddKeyValue("OESName", IRPCValue::Text(provider));
  request.AddKeyValue("Session", IRPCValue::Text("1"));
  for (const auto& value : values) request.AddKeyValue(value.first, value.second);
  return request;
}

void BM_SignThroughServer(benchmark::State& state) {
  IRPCClient client(Hosted().address());
  const IRPCParams request = Request(
      {{"SealID", IRPCValue::Bytes(kSealId)}, {"DigestData", IRPCValue::Bytes(kDigest)}});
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

// Bytes processed count the 64 MiB of data.
void BM_Digest64MiBIn1MiBChunks(benchmark::State& state) {
  constexpr size_t kChunk = 1u << 20;
  constexpr int kChunks = 64;
  std::string chunk(kChunk, '\0');
  std::mt19937 rng(1);
  for (char& c : chunk) c = static_cast<char>(rng());
  IRPCClient client(Hosted().address());
  IRPCParams reply;
  for (auto _ : state) {
    client.Call("Degist_Init", Request({{"DigestMethod", IRPCValue::Bytes("SM3")}}, kSoftSeal),
                &reply);
    const std::string handle = reply.GetMap("DigestHandle")->GetString();
    const IRPCParams update = Request(
        {{"DigestHandle", IRPCValue::Text(handle)}, {"DigestData", IRPCValue::Bytes(chunk)}},
        kSoftSeal);
    for (int i = 0; i < kChunks; ++i) client.Call("Degist_Update", update, &reply);
    client.Call("Degist_Final", Request({{"DigestHandle", IRPCValue::Text(handle)}}, kSoftSeal),
                &reply);
    if (reply.GetMap("StatusCode")->GetInt() != 0) {
      state.SkipWithError("digest failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kChunks} * int64_t{kChunk});
}
BENCHMARK(BM_Digest64MiBIn1MiBChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();  // as the server does
  RatioReporter reporter(kThroughServer, kInProcess, "Sign through the server against in-process");
  return RunWithRatio(argc, argv, &reporter);
}
