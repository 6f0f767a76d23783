// The Windows server under wine against the Linux server, in one run: the
// small call ("GetSignMethod") and "Sign", each through the fixture OESV4
// library in a plug-in host, by one keep-alive client.  Peers:
//
//   linux   the server built beside this benchmark
//   wine32  build-windows/KxOESServer.exe (i686, through the emulator)
//   wine64  build-windows64/KxOESServer.exe (x86_64)
//
// The Windows builds are found through KX_BENCH_WINDOWS32 and
// KX_BENCH_WINDOWS64 (their build folders; defaults beside the source
// tree); a peer whose build is missing is left out.  The lines after the
// report give each wine peer's time per call as a multiple of the Linux
// server's.  Wine and the emulator are not Windows: the ratios record what
// this machine shows, not what Windows would.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_paths.h"
#include "irpc/client.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct PeerSpec {
  std::string name;
  std::string server;            // the server binary
  std::string fixture;           // the OESV4 fixture library
  std::string wine_prefix;       // empty: run natively
  std::string wine_loader;       // wine's loader of the server's width
};

// One server with the fixture library in plugins/sealV4/fixture/, in a
// temporary folder of its own, on a port of its own.
class PeerServer {
 public:
  PeerServer(const PeerSpec& spec, int port) : spec_(spec), port_(port) {
    const fs::path dir(dir_.path());
    const fs::path plugin = dir / "plugins" / "sealV4" / "fixture";
    fs::create_directories(plugin);
    fs::copy_file(spec.fixture, plugin / fs::path(spec.fixture).filename());
    std::ofstream(plugin / "plugin.ini") << "PluinLib1=" << fs::path(spec.fixture).filename().string()
                                         << "\n";
    binary_ = (dir / fs::path(spec.server).filename()).string();
    fs::copy_file(spec.server, binary_);
    fs::permissions(binary_, fs::perms::owner_all);
  }
  ~PeerServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!spec_.wine_prefix.empty()) Wine({"wineserver", "-k"});
  }

  // Starts the server and waits until the fixture provider answers.
  bool Start() {
    std::vector<std::string> args;
    if (!spec_.wine_prefix.empty()) args.push_back(spec_.wine_loader);
    args.push_back(binary_);
    args.push_back("-Port=" + std::to_string(port_));
    args.push_back(dir_.path());
    pid_ = Spawn(args);
    IRPCClient client(address());
    IRPCParams reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (client.Call("GetOESPlugins", IRPCParams(), &reply).ok() &&
          client.Call("GetSignMethod", Request(false), &reply).ok()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  static IRPCParams Request(bool sign) {
    IRPCParams request;
    request.AddKeyValue("OESName", IRPCValue::Text(FIXTURE_OESV4_PROVIDER));
    request.AddKeyValue("Session", IRPCValue::Text("1"));
    if (sign) {
      request.AddKeyValue("SealID", IRPCValue::Bytes("seal-1"));
      request.AddKeyValue("DigestData", IRPCValue::Bytes(std::string(32, '\x5a')));
    }
    return request;
  }

 private:
  int Spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!spec_.wine_prefix.empty()) {
        setenv("WINEPREFIX", spec_.wine_prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
      }
      const std::string log = dir_.path() + "output.txt";
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  void Wine(const std::vector<std::string>& args) {
    const int pid = Spawn(args);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }

  PeerSpec spec_;
  TempDir dir_;
  std::string binary_;
  int port_;
  int pid_ = -1;
};

std::string WindowsBuild(const char* variable, const char* fallback) {
  const char* set = std::getenv(variable);
  return set != nullptr ? set : std::string(KX_SOURCE_DIR) + "/" + fallback;
}

std::vector<PeerSpec> Specs() {
  std::vector<PeerSpec> specs = {{"linux", KX_SERVER_PATH, FIXTURE_OESV4_PATH, "", ""}};
  // Each through the loader of its width: Debian's "wine" script would
  // start the 64-bit server through the 32-bit loader and start.exe.
  const struct {
    const char* name;
    std::string build;
    const char* loader;
  } windows[] = {
      {"wine32", WindowsBuild("KX_BENCH_WINDOWS32", "build-windows"), "/usr/lib/wine/wine"},
      {"wine64", WindowsBuild("KX_BENCH_WINDOWS64", "build-windows64"), "/usr/lib/wine/wine64"}};
  for (const auto& [name, build, loader] : windows) {
    const std::string server = build + "/KxOESServer.exe";
    const std::string fixture = build + "/fixtures/fixture_oesv4/libfixture_oesv4.dll";
    if (fs::exists(server) && fs::exists(fixture)) {
      specs.push_back({name, server, fixture, build + "/wine", loader});
    } else {
      std::fprintf(stderr, "%s left out: no %s\n", name, server.c_str());
    }
  }
  return specs;
}

std::map<std::string, std::unique_ptr<PeerServer>>& Servers() {
  static auto* servers = new std::map<std::string, std::unique_ptr<PeerServer>>;
  return *servers;
}

void Call(benchmark::State& state, const std::string& peer, const char* method) {
  IRPCClient client(Servers().at(peer)->address());
  const IRPCParams request = PeerServer::Request(std::string(method) == "Sign");
  IRPCParams reply;
  for (auto _ : state) {
    const IRPCCallResult result = client.Call(method, request, &reply);
    if (!result.ok() || reply.GetMap("StatusCode")->GetInt() != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Prints, after the report, each wine peer's median time per call over
// the Linux server's, per method.
class WineRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool representative = run.run_type == Run::RT_Iteration
                                      ? run.repetitions <= 1
                                      : run.aggregate_name == "median";
      if (!representative || run.error_occurred) continue;
      // Names are BM_<method>/<peer>.
      const std::string& name = run.run_name.function_name;
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [method, peers] : times_) {
      const auto linux_time = peers.find("linux");
      if (linux_time == peers.end()) continue;
      for (const auto& [peer, time] : peers) {
        if (peer == "linux") continue;
        std::printf("%s, %s/linux: %.1f us against %.1f us, ratio %.2f\n", method.c_str(),
                    peer.c_str(), time / 1000.0, linux_time->second / 1000.0,
                    time / linux_time->second);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int port = 19400 + static_cast<int>(getpid() % 500) * 4;
  std::vector<std::string> peers;
  for (const PeerSpec& spec : Specs()) {
    auto server = std::make_unique<PeerServer>(spec, port++);
    if (!server->Start()) {
      std::fprintf(stderr, "%s: the server did not answer; left out\n", spec.name.c_str());
      continue;
    }
    Servers()[spec.name] = std::move(server);
    peers.push_back(spec.name);
  }
  // Interleaved: each method runs on every peer before the next method, and
  // repetitions keep the peers' medians comparable on a noisy machine.
  for (const char* method : {"GetSignMethod", "Sign"}) {
    for (const std::string& peer : peers) {
      benchmark::RegisterBenchmark(("BM_" + std::string(method) + "/" + peer).c_str(),
                                   [peer, method](benchmark::State& state) {
                                     Call(state, peer, method);
                                   })
          ->UseRealTime()
          ->MinTime(0.5);
    }
  }
  WineRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Servers().clear();
  benchmark::Shutdown();
  return 0;
}
