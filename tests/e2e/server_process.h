// Runs the real server binary for a C++ end-to-end test: a copy in a
// temporary folder, on a free loopback port, stopped with SIGTERM (on
// Windows, which has no signal for a program without a console, ended).

#ifndef KXOES_TESTS_E2E_SERVER_PROCESS_H_
#define KXOES_TESTS_E2E_SERVER_PROCESS_H_

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tests/common/temp_dir.h"
#include "tests/common/test_process.h"
#include "tests/common/test_system.h"

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extra_args = {"-ScanOES=Disable"},
                         const std::string& server_binary = KX_SERVER_BINARY) {
    // KxOESServer, with the binary's extension (.exe on Windows).
    binary_ = dir_.path() + "KxOESServer" +
              std::filesystem::path(server_binary).extension().string();
    std::filesystem::copy_file(server_binary, binary_);
    std::filesystem::permissions(binary_, std::filesystem::perms::owner_all);
    port_ = FreePort();
    args_ = {"-Port=" + std::to_string(port_)};
    args_.insert(args_.end(), extra_args.begin(), extra_args.end());
  }
  ~ServerProcess() { Stop(); }

  // Starts the server and waits until it listens.  FreePort() only found
  // the port free: another test's server or client may take it first, and
  // then the server is started again on another.
  bool Start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      switch (Launch()) {
        case Launched::kListening:
          return true;
        case Launched::kPortTaken:
          port_ = FreePort();
          args_[0] = "-Port=" + std::to_string(port_);
          continue;
        case Launched::kFailed:
          return false;
      }
    }
    return false;
  }

  // Asks the server to end and returns how it ended.
  test_process::Ending Stop() { return process_.Stop(); }

  std::string Output() const {
    std::ifstream in(dir_.path() + "stdout.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  static int FreePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io);
    boost::system::error_code error;
    probe.open(boost::asio::ip::tcp::v4(), error);
    if (!error) probe.bind({boost::asio::ip::address_v4::loopback(), 0}, error);
    return error ? 0 : probe.local_endpoint(error).port();
  }
  enum class Launched { kListening, kPortTaken, kFailed };

  Launched Launch() {
    if (!process_.Start(binary_, args_, dir_.path() + "stdout.txt",
                        {{test_system::kTemporaryFolderVariable, dir_.path()}})) {
      return Launched::kFailed;
    }
    // This server's own line: a connection would be taken by another
    // server on the port too.
    const std::string listening = "KXIRPC server init success: port " + std::to_string(port_);
    for (int i = 0; i < 400; ++i) {
      if (Output().find(listening) != std::string::npos) return Launched::kListening;
      test_process::Ending ending;
      if (process_.Ended(&ending)) {
        // The system's text for the port taken: POSIX's, then Windows'.
        const std::string output = Output();
        return output.find("Address already in use") != std::string::npos ||
                       output.find("Only one usage of each socket address") != std::string::npos
                   ? Launched::kPortTaken
                   : Launched::kFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Launched::kFailed;
  }

  TempDir dir_;
  std::string binary_;
  std::vector<std::string> args_;  // argument 0 excluded
  int port_ = 0;
  test_process::Process process_;
};

#endif  // KXOES_TESTS_E2E_SERVER_PROCESS_H_
