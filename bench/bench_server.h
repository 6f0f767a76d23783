// The real engine served on a loopback port for a benchmark's whole run,
// as the server binary runs it (requests side by side, each reply after
// its log lines).  Its log goes to a temporary folder of its own.

#ifndef KXOES_BENCH_BENCH_SERVER_H_
#define KXOES_BENCH_BENCH_SERVER_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "irpc/value.h"

class IServer;
class OES_XmlRpcEngine;

struct BenchServerOptions {
  // The folder under the system's temporary folder holding the log (and
  // the plug-in folders when scanning); created when missing.
  std::string folder;
  // Libraries registered before the first listing.
  std::vector<std::string> libraries;
  // The plug-in host executable; empty loads the libraries in-process.
  std::string host_executable;
  // Whether the first listing scans folder's plug-in folders.
  bool scan = false;
};

class BenchServer {
 public:
  // Starts serving, after the first listing (its time is kept).  Never
  // destroyed: the serving thread lives as long as the process.
  explicit BenchServer(const BenchServerOptions& options);
  std::string address() const { return std::to_string(port_); }
  // The folder, ending with "/".
  const std::string& folder() const { return folder_; }
  double first_listing_ms() const { return first_listing_ms_; }

  // Creates folder (emptied) and returns its path ending with "/"; for a
  // benchmark that lays out plug-in folders before the server starts.
  static std::string PrepareFolder(const std::string& folder);

 private:
  std::string folder_;
  OES_XmlRpcEngine* engine_ = nullptr;
  IServer* server_ = nullptr;
  int port_ = 0;
  double first_listing_ms_ = 0;
};

// A request to provider in session "1" with values after those two keys.
IRPCParams ProviderRequest(const char* provider,
                           std::initializer_list<std::pair<const char*, IRPCValue>> values);

#endif  // KXOES_BENCH_BENCH_SERVER_H_
