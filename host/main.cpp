// The 32-bit plug-in host (plugins/host_choice.h names the file): a 64-bit
// server starts it for each 32-bit seal library, as it starts its own
// binary for the others.  It is nothing but a plug-in host, so it carries
// only the adapters, the host's side of the channel, detection and the
// platform layer.

#include <cstdio>

#include "hosting/plugin_host.h"
#include "plugins/host_entry.h"
#include "support/config.h"
#include "support/console.h"
#include "support/platform.h"

int main(int argc, char** argv) {
  if (!IsPluginHostCommandLine(argc, argv)) {
    std::fprintf(stderr, "This is KxOESServer's 32-bit plug-in host; the server starts it.\n");
    return 2;
  }
  PrepareConsole();
  platform::TuneAllocator();
  platform::InstallCrashHandler(MakeTempDir("KxOESServer"));
  ServeAsPluginHost();
}
