// Large digests through "Degist_Update": 64 MiB in 1 MiB chunks to the
// bundled SoftSeal provider through the whole server (client encoding,
// HTTP, base64, handler, adapter, and the plug-in host when there is one),
// against OpenSSL digesting the same bytes in the same chunks in this
// process and against the `openssl dgst` command on a file of them, for
// SHA-256 and SM3, with SoftSeal hosted and in-process.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_server.h"
#include "bench/ratio_reporter.h"
#include "irpc/client.h"
#include "support/platform.h"

namespace {

constexpr size_t kChunk = 1u << 20;
constexpr int kChunks = 64;
const char* const kAlgorithms[] = {"SHA256", "SM3"};
constexpr char kProvider[] = "SoftSeal";

const std::string& Chunk() {
  static const std::string chunk = [] {
    std::string bytes(kChunk, '\0');
    std::mt19937 rng(1);
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
  }();
  return chunk;
}

// The 64 MiB as a file, for the command-line peer; removed by main.
std::string DataFilePath() { return platform::TempDirectory() + "kxoes-bench-digest.bin"; }

const std::string& DataFile() {
  static const std::string path = [] {
    const std::string file = DataFilePath();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    for (int i = 0; out != nullptr && i < kChunks; ++i) {
      std::fwrite(Chunk().data(), 1, Chunk().size(), out);
    }
    if (out != nullptr) std::fclose(out);
    return file;
  }();
  return path;
}

BenchServer& Server(bool hosted) {
  static BenchServer* in_process =
      new BenchServer({"kxoes-bench-digest-inprocess", {KX_SOFTSEAL_PATH}, "", false});
  static BenchServer* with_host =
      new BenchServer({"kxoes-bench-digest-hosted", {KX_SOFTSEAL_PATH}, KX_SERVER_PATH, false});
  return hosted ? *with_host : *in_process;
}

// Arguments: algorithm index, hosted (0 or 1).
void BM_DigestThroughServer(benchmark::State& state) {
  const char* algorithm = kAlgorithms[state.range(0)];
  IRPCClient client(Server(state.range(1) != 0).address());
  IRPCParams reply;
  for (auto _ : state) {
    const IRPCParams init =
        ProviderRequest(kProvider, {{"DigestMethod", IRPCValue::Bytes(algorithm)}});
    client.Call("Degist_Init", init, &reply);
    const std::string handle = reply.GetMap("DigestHandle")->GetString();
    const IRPCParams update = ProviderRequest(
        kProvider,
        {{"DigestHandle", IRPCValue::Text(handle)}, {"DigestData", IRPCValue::Bytes(Chunk())}});
    for (int i = 0; i < kChunks; ++i) client.Call("Degist_Update", update, &reply);
    client.Call("Degist_Final",
                ProviderRequest(kProvider, {{"DigestHandle", IRPCValue::Text(handle)}}), &reply);
    if (reply.GetMap("StatusCode")->GetInt() != 0) {
      state.SkipWithError("digest failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kChunks} * int64_t{kChunk});
  state.SetLabel(std::string(algorithm) + (state.range(1) != 0 ? " hosted" : " in-process"));
}
BENCHMARK(BM_DigestThroughServer)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: algorithm index.
void BM_OpenSSL(benchmark::State& state) {
  const char* algorithm = kAlgorithms[state.range(0)];
  const EVP_MD* md = state.range(0) == 0 ? EVP_sha256() : EVP_sm3();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(context, md, nullptr);
    for (int i = 0; i < kChunks; ++i) EVP_DigestUpdate(context, Chunk().data(), Chunk().size());
    EVP_DigestFinal_ex(context, out, &length);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(state.iterations() * int64_t{kChunks} * int64_t{kChunk});
  state.SetLabel(algorithm);
}
BENCHMARK(BM_OpenSSL)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: algorithm index.  The command as a user runs it: its start and
// reading the file count.
void BM_OpensslDgst(benchmark::State& state) {
  const char* algorithm = kAlgorithms[state.range(0)];
  const std::string command = std::string("openssl dgst -") +
                              (state.range(0) == 0 ? "sha256 " : "sm3 ") + DataFile() +
                              " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("openssl dgst failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kChunks} * int64_t{kChunk});
  state.SetLabel(algorithm);
}
BENCHMARK(BM_OpensslDgst)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// After the table: each way through the server as a share of OpenSSL's
// speed in this process and of the command's.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (IsRepresentative(run) && it != run.counters.end()) {
        rates_[run.run_name.function_name][run.report_label] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [label, rate] : rates_["BM_DigestThroughServer"]) {
      const std::string algorithm = label.substr(0, label.find(' '));
      const double openssl = rates_["BM_OpenSSL"][algorithm];
      const double command = rates_["BM_OpensslDgst"][algorithm];
      if (openssl > 0 && command > 0) {
        std::printf("%s: %.1f MB/s, %.0f%% of OpenSSL's %.1f MB/s, "
                    "%.0f%% of openssl dgst's %.1f MB/s\n",
                    label.c_str(), rate / 1e6, 100 * rate / openssl, openssl / 1e6,
                    100 * rate / command, command / 1e6);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();  // as the server does
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(DataFilePath().c_str());
  return 0;
}
