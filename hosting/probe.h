// Detection's probe of a seal library in a throwaway plug-in host: loading
// the library (its constructors run) and asking its provider information
// happen there, so a library that crashes or hangs meanwhile costs the
// host, not the server.  The probe's log lines arrive through log, in
// order, as they are written.

#ifndef KXOES_HOSTING_PROBE_H_
#define KXOES_HOSTING_PROBE_H_

#include <cstdint>
#include <string>

#include "adapters/oes_plugin.h"

struct ProbeResult {
  bool answered = false;   // false: the host failed; message says how
  bool loaded = false;     // the library loaded; else load_error
  std::string load_error;  // the loader's text
  int32_t generation = 0;  // OesGeneration's value, when loaded
  std::string message;
};

ProbeResult ProbeInHost(const std::string& executable, const std::string& path, OESLogFunc log,
                        int timeout_ms);

#endif  // KXOES_HOSTING_PROBE_H_
