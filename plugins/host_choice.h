// Which plug-in host executable serves a library.  A 64-bit process cannot
// load a 32-bit library, so a 64-bit server hands 32-bit libraries (read
// from the file's header, support/binary_width.h) to the 32-bit host that
// ships beside it under a fixed name:
//
//   Windows  KxOESHost32.exe   (beside KxOESServer.exe)
//   Linux    kxoes-host32      (beside KxOESServer)
//
// Every other library, and any whose width cannot be read, goes to the
// server's own binary in host mode, as before.

#ifndef KXOES_PLUGINS_HOST_CHOICE_H_
#define KXOES_PLUGINS_HOST_CHOICE_H_

#include <string>

#include "support/binary_width.h"

#ifdef _WIN32
constexpr const char* kHost32FileName = "KxOESHost32.exe";
#else
constexpr const char* kHost32FileName = "kxoes-host32";
#endif

struct HostChoice {
  std::string executable;  // empty when no host can load the library
  std::string error;       // why, when executable is empty
};

// server_executable is the server's own binary (either separator);
// library_width the library's, and server_width the server's.
HostChoice ChooseHost(const std::string& server_executable, BinaryWidth library_width,
                      BinaryWidth server_width = kOwnBinaryWidth);

#endif  // KXOES_PLUGINS_HOST_CHOICE_H_
