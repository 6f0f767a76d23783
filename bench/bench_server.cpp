/*
 * Runs the engine behind an RPC server inside the benchmark process and builds requests for it.
 * The constructor binds a port, starts the serving thread, then calls "GetOESPlugins" as a client
 * before returning. A benchmark needing its own plug-in folders calls PrepareFolder and fills them
 * first, since the constructor keeps what the folder already holds.
 */
#include "bench/bench_server.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "irpc/client.h"
#include "irpc/server.h"
#include "rpc/oes_engine.h"

IRPCParams ProviderRequest(const char* provider,
                           std::initializer_list<std::pair<const char*, IRPCValue>> values) {
  IRPCParams request;
  request.AddKeyValue("OESName", IRPCValue::Text(provider));
  request.AddKeyValue("Session", IRPCValue::Text("1"));
  for (const auto& value : values) request.AddKeyValue(value.first, value.second);
  return request;
}

std::string BenchServer::PrepareFolder(const std::string& folder) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string() + "/";
}

BenchServer::BenchServer(const BenchServerOptions& options) {
  folder_ = (std::filesystem::temp_directory_path() / options.folder).string() + "/";
  std::filesystem::create_directories(folder_);
  engine_ = new OES_XmlRpcEngine("bench", folder_, options.scan ? 1 : 0, folder_);
  SignWrapper* registry = engine_->service().registry;
  registry->HostInProcesses({options.host_executable, ""});
  for (const std::string& library : options.libraries) registry->AddLibraryPath(library);

  IServerOptions server_options;
  server_options.serialize_methods = false;
  server_options.before_reply = FinishRequestOutput;
  server_ = CreateServer(server_options);
  engine_->RegisterRpcMethod(server_);
  std::mt19937 rng(std::random_device{}());
  // Tries random ports from 20000 to 59999 until one binds: a draw of 123456 gives 23456. After 50
  // failures port_ stays 0.
  for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
    const int port = 20000 + static_cast<int>(rng() % 40000);
    if (server_->Listen(std::to_string(port).c_str())) port_ = port;
  }
  // Serving needs its own thread because the constructor goes on to call this server.
  std::thread([this] { server_->Serve(); }).detach();

  // The time spans the client's whole round trip, not the engine's work alone.
  const auto start = std::chrono::steady_clock::now();
  IRPCClient client(address());
  IRPCParams reply;
  client.Call("GetOESPlugins", IRPCParams(), &reply);
  first_listing_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
