// Speed of the irpc library: small calls over one keep-alive connection,
// against a bare HTTP echo on the same library, and the codec on a large
// base64 call.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "bench/bare_echo.h"
#include "bench/ratio_reporter.h"
#include "irpc/client.h"
#include "irpc/codec.h"
#include "irpc/server.h"

namespace {

constexpr char kOurs[] = "BM_IrpcSmallCall";
constexpr char kBare[] = "BM_BareHttpEcho";

IRPCParams SmallRequest() {
  IRPCParams request;
  request.AddKeyValueString("OESName", "Default");
  request.AddKeyValueString("Session", "1");
  return request;
}

// What a seal-list handler answers.
class SmallMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    reply->AddKeyValueInt("StatusCode", request.GetMap("OESName") != nullptr ? 0 : -1);
    reply->AddKeyValueString("StatusMsg", "");
    auto list = IRPCParams::CreateListParams();
    list->AddString("seal-1");
    list->AddString("seal-2");
    reply->AddList(std::move(list));
  }
};

// Our server on a loopback port, serving until the process ends.
class OurServer {
 public:
  OurServer() : server_(CreateServer()) {
    server_->AddMethod("GetSealList", new SmallMethod);
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
      const int port = 20000 + static_cast<int>(rng() % 40000);
      if (server_->Listen(std::to_string(port).c_str())) port_ = port;
    }
    std::thread([this] { server_->Serve(); }).detach();
  }
  int port() const { return port_; }

 private:
  IServer* server_;
  int port_ = 0;
};


// Both servers run for the whole process, so that repetitions of the two
// benchmarks can interleave on equal terms.
OurServer& Ours() {
  static OurServer* server = new OurServer;
  return *server;
}

bare_echo::Server& Bare() {
  static bare_echo::Server* server = new bare_echo::Server;
  return *server;
}

void BM_IrpcSmallCall(benchmark::State& state) {
  IRPCClient client(std::to_string(Ours().port()));
  const IRPCParams request = SmallRequest();
  IRPCParams reply;
  for (auto _ : state) {
    const IRPCCallResult result = client.Call("GetSealList", request, &reply);
    if (!result.ok()) {
      state.SkipWithError(result.message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IrpcSmallCall)->UseRealTime();

void BM_BareHttpEcho(benchmark::State& state) {
  bare_echo::CallEachIteration(state, Bare().port(),
                               EncodeMethodCall("GetSealList", SmallRequest()));
}
BENCHMARK(BM_BareHttpEcho)->UseRealTime();

// A small call's body read into values: the server's share of every call.
void BM_DecodeSmallCall(benchmark::State& state) {
  IRPCParams request;
  request.AddKeyValueString("OESName", "Default");
  request.AddKeyValueString("Session", "1");
  const std::string body = EncodeMethodCall("GetSealList", request);
  for (auto _ : state) {
    std::string method;
    IRPCParams params;
    IRPCDecodeError error;
    benchmark::DoNotOptimize(DecodeMethodCall(body.data(), body.size(), &method, &params, &error));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSmallCall);

std::string LargeCall() {
  std::string payload(16u << 20, '\0');
  std::mt19937 rng(1);
  for (char& c : payload) c = static_cast<char>(rng());
  IRPCParams request;
  request.AddKeyValueString("OESName", "Default");
  request.AddKeyValueStream("Data", payload);
  return EncodeMethodCall("SignData", request);
}

// Bytes processed count the 16 MiB payload, not its base64 text.
void BM_Decode16MiB(benchmark::State& state) {
  const std::string body = LargeCall();
  for (auto _ : state) {
    std::string method;
    IRPCParams params;
    IRPCDecodeError error;
    benchmark::DoNotOptimize(DecodeMethodCall(body.data(), body.size(), &method, &params, &error));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{16} << 20));
}
BENCHMARK(BM_Decode16MiB)->Unit(benchmark::kMillisecond);

void BM_DecodeEncode16MiB(benchmark::State& state) {
  const std::string body = LargeCall();
  for (auto _ : state) {
    std::string method;
    IRPCParams params;
    IRPCDecodeError error;
    DecodeMethodCall(body.data(), body.size(), &method, &params, &error);
    benchmark::DoNotOptimize(EncodeMethodResponse(params));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{16} << 20));
}
BENCHMARK(BM_DecodeEncode16MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter(kOurs, kBare, "small call, irpc against bare echo (goal <= 1.25)");
  return RunWithRatio(argc, argv, &reporter);
}
