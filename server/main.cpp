// KxOESServer: hosts seal libraries and serves them over XML-RPC.

#include <iostream>

#include "hosting/plugin_host.h"
#include "rpc/oes_engine.h"
#include "server/rpc_server.h"
#include "server/startup.h"
#include "support/config.h"
#include "support/platform.h"

int main(int argc, char** argv) {
  platform::InstallCrashHandler(MakeTempDir("KxOESServer"));
  // The server starts itself in this mode to host one seal library.
  if (IsPluginHostCommandLine(argc, argv)) {
    return RunPluginHost(platform::kChildChannelDescriptor);
  }
  std::cout << "Hello KxOESServer! " << std::endl;

  const StartupSettings settings = ParseCommandLine(argc, argv);
  EchoArguments(std::cout, argc, argv);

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
