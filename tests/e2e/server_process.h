// Runs the real server binary for a C++ end-to-end test: a copy in a
// temporary folder, on a free loopback port, stopped with SIGTERM.

#ifndef KXOES_TESTS_E2E_SERVER_PROCESS_H_
#define KXOES_TESTS_E2E_SERVER_PROCESS_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_dir.h"

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extra_args = {"-ScanOES=Disable"},
                         const std::string& server_binary = KX_SERVER_BINARY) {
    binary_ = dir_.path() + "KxOESServer";
    std::filesystem::copy_file(server_binary, binary_);
    std::filesystem::permissions(binary_, std::filesystem::perms::owner_all);
    port_ = FreePort();
    args_ = {binary_, "-Port=" + std::to_string(port_)};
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
          args_[1] = "-Port=" + std::to_string(port_);
          continue;
        case Launched::kFailed:
          return false;
      }
    }
    return false;
  }

  // Sends SIGTERM and returns the exit status (as from waitpid).
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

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
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }
  enum class Launched { kListening, kPortTaken, kFailed };

  Launched Launch() {
    pid_ = fork();
    if (pid_ == 0) {
      int out = open((dir_.path() + "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      setenv("TMPDIR", dir_.path().c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args_) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(binary_.c_str(), argv.data());
      _exit(127);
    }
    // This server's own line: a connection would be taken by another
    // server on the port too.
    const std::string listening = "KXIRPC server init success: port " + std::to_string(port_);
    for (int i = 0; i < 400; ++i) {
      if (Output().find(listening) != std::string::npos) return Launched::kListening;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return Output().find("Address already in use") != std::string::npos ? Launched::kPortTaken
                                                                             : Launched::kFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Launched::kFailed;
  }

  TempDir dir_;
  std::string binary_;
  std::vector<std::string> args_;
  int port_ = 0;
  pid_t pid_ = -1;
};

#endif  // KXOES_TESTS_E2E_SERVER_PROCESS_H_
