// The serving loop of a plug-in host: the process that holds one seal
// library and the adapter of its generation, and answers the server's
// requests (host_protocol.h) over the channel until the server stops it,
// closes the channel or ends.  Termination signals are ignored: the host
// ends with its server, never before it.

#ifndef KXOES_HOSTING_PLUGIN_HOST_H_
#define KXOES_HOSTING_PLUGIN_HOST_H_

#include <cstdint>
#include <string>

#include "adapters/oes_plugin.h"
#include "support/library.h"

// True for the command line the server starts its hosts with.
bool IsPluginHostCommandLine(int argc, const char* const* argv);

// Decides the generation (OesGeneration's value) of a loaded library,
// logging through log: the registry's detection, handed in from above.
using GenerationProbe = int32_t (*)(CLibrary* library, const std::string& path, OESLogFunc log);

// Serves the channel; returns the process exit code.  probe answers kProbe.
int RunPluginHost(intptr_t channel_socket, GenerationProbe probe);

#endif  // KXOES_HOSTING_PLUGIN_HOST_H_
