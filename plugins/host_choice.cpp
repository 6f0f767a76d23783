/*
 * Picks the host executable by comparing the two widths, checking the disk only when the 32-bit
 * host is needed.
 */
#include "plugins/host_choice.h"

#include "support/config.h"
#include "support/text.h"

HostChoice ChooseHost(const std::string& server_executable, BinaryWidth library_width,
                      BinaryWidth server_width) {
  if (library_width != BinaryWidth::k32 || server_width != BinaryWidth::k64) {
    return {server_executable, ""};
  }
  // The separator is kept: "/opt/kx/KxOESServer" gives "/opt/kx/", and a bare file name gives an
  // empty folder, hence a relative path.
  const size_t slash = server_executable.find_last_of("/\\");
  const std::string folder =
      slash == std::string::npos ? std::string() : server_executable.substr(0, slash + 1);
  const std::string host32 = folder + kHost32FileName;
  if (!FileExists(host32)) {
    return {"", FormatString("a 32-bit library needs %s beside the server", kHost32FileName)};
  }
  return {host32, ""};
}
