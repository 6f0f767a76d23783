// A process started as a plug-in host (hosting/plugin_host.h): the server's
// own binary run with kPluginHostArgument, or the 32-bit host a 64-bit
// server starts for 32-bit libraries (host/main.cpp).  Both serve the same
// way, with the registry's detection answering probes.

#ifndef KXOES_PLUGINS_HOST_ENTRY_H_
#define KXOES_PLUGINS_HOST_ENTRY_H_

// Serves the channel this process was started with, then ends the process
// (platform::EndHostProcess) with the host's exit code.
[[noreturn]] void ServeAsPluginHost();

#endif  // KXOES_PLUGINS_HOST_ENTRY_H_
