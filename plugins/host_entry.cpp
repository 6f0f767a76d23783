/*
 * Wires DetectGeneration into the host loop, whose result ends the process.
 */
#include "plugins/host_entry.h"

#include "hosting/plugin_host.h"
#include "plugins/detection.h"
#include "support/platform.h"

void ServeAsPluginHost() {
  platform::EndHostProcess(
      RunPluginHost(platform::ChildChannel(),
                    [](CLibrary* library, const std::string& path, OESLogFunc log) {
                      // The loader casts this number back to OesGeneration, so both binaries must
                      // agree on the enum's values.
                      return static_cast<int32_t>(DetectGeneration(library, path, log));
                    }));
}
