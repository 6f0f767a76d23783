// KxOESServer: hosts seal libraries and serves them over XML-RPC.

#include <chrono>
#include <iostream>
#include <thread>

#include "hosting/live_hosts.h"
#include "hosting/plugin_host.h"
#include "plugins/host_entry.h"
#include "rpc/oes_engine.h"
#include "server/rpc_server.h"
#include "server/startup.h"
#include "support/config.h"
#include "support/config_file.h"
#include "support/console.h"
#include "support/platform.h"

namespace {

int RunServer(int argc, char** argv) {
  std::cout << "Hello KxOESServer! " << std::endl;

  const StartupSettings settings = ParseCommandLine(argc, argv);
  EchoArguments(std::cout, argc, argv);

  // Drain: after SIGINT/SIGTERM, calls in flight get "DrainTimeout" seconds
  // to finish; then the plug-in hosts still busy are ended so that their
  // requests answer, and the server can end too.
  const double drain_seconds = ReadDrainTimeout(ConfigFilePath(settings.exe_folder));
  platform::InstallTerminationHandler();
  std::thread([drain_seconds] {
    platform::WaitForTermination(-1);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<int64_t>(drain_seconds * 1000)));
    EndLiveHostsForShutdown();
  }).detach();

  int result;
  {
    RpcServer server;
    result = server.Run(settings.port.c_str(),
                        new OES_XmlRpcEngine(settings.port, settings.exe_folder,
                                             settings.scan_flag, settings.log_folder));
    std::cout << "Server ShutDown" << std::endl;
  }
  // A server that could not listen must not look like a clean run.
  return result == kRpcStartOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked for help or the version: nothing is started, nothing logged.
  const InfoRequest info = RequestedInfo(argc, argv);
  if (info != InfoRequest::kNone) {
    PrintInfo(std::cout, info);
    return 0;
  }
  PrepareConsole();
  platform::TuneAllocator();
  platform::InstallCrashHandler(MakeTempDir("KxOESServer"));
  // The server starts itself in this mode to host one seal library.
  if (IsPluginHostCommandLine(argc, argv)) ServeAsPluginHost();
  // Started by Windows' service manager: the same server, run as its
  // service, a stop request ending it as SIGTERM would.
  int service_exit_code = 0;
  if (platform::RunAsSystemService([argc, argv] { return RunServer(argc, argv); },
                                   &service_exit_code)) {
    return service_exit_code;
  }
  return RunServer(argc, argv);
}
