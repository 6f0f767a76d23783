// The command line of the server process.

#ifndef KXOES_SERVER_STARTUP_H_
#define KXOES_SERVER_STARTUP_H_

#include <ostream>
#include <string>

struct StartupSettings {
  std::string port;        // stays text from start to end
  std::string exe_folder;  // argument 0 up to its last "/", or empty
  int scan_flag = 1;       // 0: plug-in folders are not scanned
  std::string log_folder;
};

// Argument 1: text after its first "=" is the port; argument 2: exactly
// "-ScanOES=Disable" or "-ScanOES=0" turns scanning off; argument 3: the log
// folder.  The port falls back to "Port" of "KxOESServer.conf" (beside the
// executable, or the installed layout's, support/config_file.h), then to
// "9000".
StartupSettings ParseCommandLine(int argc, const char* const* argv);

// What argument 1 asks to print instead of starting the server: "--help"
// or "-h" the usage, "--version" the version.
enum class InfoRequest { kNone, kUsage, kVersion };
InfoRequest RequestedInfo(int argc, const char* const* argv);
void PrintInfo(std::ostream& out, InfoRequest request);

// "argc: N" and one "argv[i] text" line per argument.
void EchoArguments(std::ostream& out, int argc, const char* const* argv);

#endif  // KXOES_SERVER_STARTUP_H_
