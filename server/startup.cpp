#include "server/startup.h"

#include "support/config.h"
#include "support/platform.h"

namespace {
constexpr const char* kDefaultPort = "9000";
constexpr const char* kConfigFile = "KxOESServer.conf";
}  // namespace

StartupSettings ParseCommandLine(int argc, const char* const* argv) {
  StartupSettings settings;
  if (argc > 1) {
    const std::string arg = argv[1];
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) settings.port = arg.substr(eq + 1);
  }
  if (argc > 2) {
    const std::string arg = argv[2];
    if (arg == "-ScanOES=Disable" || arg == "-ScanOES=0") settings.scan_flag = 0;
  }
  if (argc > 3) settings.log_folder = argv[3];

  if (argc > 0 && argv[0] != nullptr) {
    // A link to the executable stands for the executable: its folder holds
    // the configuration, the log and the plug-ins alike.
    std::string arg0 = argv[0];
    if (arg0.find('/') != std::string::npos) {
      const std::string real = platform::RealPath(arg0);
      if (!real.empty()) arg0 = real;
    }
    const size_t slash = arg0.rfind('/');
    if (slash != std::string::npos) settings.exe_folder = arg0.substr(0, slash + 1);
  }
  if (settings.port.empty()) {
    settings.port = ReadConfigValue(settings.exe_folder + kConfigFile, "Port");
    if (settings.port.empty()) settings.port = kDefaultPort;
  }
  return settings;
}

void EchoArguments(std::ostream& out, int argc, const char* const* argv) {
  out << "argc: " << argc << std::endl;
  for (int i = 0; i < argc; ++i) {
    out << "argv[" << i << "] " << (argv[i] != nullptr ? argv[i] : "") << std::endl;
  }
}
