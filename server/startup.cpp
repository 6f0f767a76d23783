/*
 * Turns the process's arguments into start-up settings and prints the help, version and argument
 * echo. RequestedInfo is asked first, so that main can answer and exit before anything starts.
 * ParseCommandLine then reads the arguments by position and turns to the configuration file only
 * for a port the command line did not give. No state is kept between calls.
 */
#include "server/startup.h"

#include "support/config.h"
#include "support/config_file.h"
#include "support/platform.h"

#include "kx_version.h"

namespace {

constexpr const char* kDefaultPort = "9000";

// Laid out for help2man, which makes the manual page from it.
constexpr const char* kUsage =
    "Usage: KxOESServer [-Port=PORT] [-ScanOES=Disable|-ScanOES=0] [LOGFOLDER]\n"
    "Hosts electronic-seal libraries and serves them to clients as XML-RPC\n"
    "over HTTP (POST /RPC2).\n"
    "\n"
    "The arguments have fixed positions: a later one needs every earlier one.\n"
    "  -Port=PORT          listen address after the first '=': PORT (on\n"
    "                      127.0.0.1), HOST:PORT or [ADDR]:PORT; default: the\n"
    "                      key Port of KxOESServer.conf, else 9000\n"
    "  -ScanOES=Disable, -ScanOES=0\n"
    "                      do not scan the plug-in folders; any other text\n"
    "                      keeps scanning on\n"
    "  LOGFOLDER           folder of KxOESServer.log, created when missing;\n"
    "                      default: beside the executable\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "Seal libraries are found in plugins/seal/ and plugins/sealV4/ beside the\n"
    "executable and in the folders of OESV2_HOME and OES_HOME.  Settings are\n"
    "read from KxOESServer.conf beside the executable; an installed server\n"
    "without one reads /etc/kxoes-server/KxOESServer.conf (installed under\n"
    "/usr) or PREFIX/etc/kxoes-server/KxOESServer.conf.  SIGINT or SIGTERM\n"
    "stops the server.\n"
    "\n"
    "A listen address other than loopback needs TLS (TLSCertificate and\n"
    "TLSPrivateKey in KxOESServer.conf) and clients holding the access token\n"
    "(TokenFile); see the user guide's \"Security\" for these keys and for\n"
    "RequireToken, AdminRequiresToken and RestrictStartOESPlugin.\n";

}  // namespace

InfoRequest RequestedInfo(int argc, const char* const* argv) {
  // Only argument 1 is looked at, so "--help" in a later position is treated as an ordinary
  // argument.
  if (argc < 2 || argv[1] == nullptr) return InfoRequest::kNone;
  const std::string arg = argv[1];
  if (arg == "--help" || arg == "-h") return InfoRequest::kUsage;
  if (arg == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

void PrintInfo(std::ostream& out, InfoRequest request) {
  if (request == InfoRequest::kUsage) out << kUsage << std::flush;
  if (request == InfoRequest::kVersion) out << "KxOESServer " << KX_VERSION << std::endl;
}

StartupSettings ParseCommandLine(int argc, const char* const* argv) {
  StartupSettings settings;
  if (argc > 1) {
    const std::string arg = argv[1];
    const size_t eq = arg.find('=');
    // The text before "=" is not checked: "-Port=9001" gives "9001", while a bare "9001" or
    // "-Port=" leaves the port empty for the fallback below.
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
    // A bare command name has no folder to resolve; exe_folder then stays empty and the engine
    // works out the folder itself.
    if (arg0.find('/') != std::string::npos) {
      const std::string real = platform::RealPath(arg0);
      // If the path cannot be resolved, the text of argument 0 is used as it stands.
      if (!real.empty()) arg0 = real;
    }
    const size_t slash = arg0.rfind('/');
    // The trailing slash is kept: "/opt/kx/KxOESServer" gives "/opt/kx/".
    if (slash != std::string::npos) settings.exe_folder = arg0.substr(0, slash + 1);
  }
  if (settings.port.empty()) {
    // Has to follow the exe_folder step, since that folder decides which configuration file is
    // read.
    settings.port = ReadConfigValue(ConfigFilePath(settings.exe_folder), "Port");
    if (settings.port.empty()) settings.port = kDefaultPort;
  }
  return settings;
}

void EchoArguments(std::ostream& out, int argc, const char* const* argv) {
  out << "argc: " << argc << std::endl;
  for (int i = 0; i < argc; ++i) {
    // Streaming a null char pointer is undefined, so a null argument is shown as empty text.
    out << "argv[" << i << "] " << (argv[i] != nullptr ? argv[i] : "") << std::endl;
  }
}
