// Programs a test starts: the server, the tools.  test_process_posix.cpp
// and test_process_windows.cpp implement it.

#ifndef KXOES_TESTS_COMMON_TEST_PROCESS_H_
#define KXOES_TESTS_COMMON_TEST_PROCESS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_process {

// How a process ended: its exit code, or the POSIX signal that ended it
// (exit_code -1 then).  Windows has no signals: a crash there is an exit
// code (the exception's).
struct Ending {
  int exit_code = -1;
  int signal = 0;
};

// Whether Process::Stop asks the program to end (SIGTERM), as opposed to
// ending it: false on Windows.
extern const bool kStopAsks;

using Variables = std::vector<std::pair<std::string, std::string>>;

// One started program; ended (see Stop) when the object goes.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts executable with args (argument 0 excluded), its standard output
  // and error both written to output_path, with variables set on top of
  // this process's environment.  False when it could not be started.
  bool Start(const std::string& executable, const std::vector<std::string>& args,
             const std::string& output_path, const Variables& variables = {});
  // True once it has ended (looking without waiting), with *ending set.
  bool Ended(Ending* ending);
  // Asks it to end and waits: SIGTERM on POSIX; on Windows, where a
  // program without a console gets no such request, it is terminated.
  Ending Stop();
  // Waits for it to end by itself.
  Ending Wait();

 private:
  intptr_t id_ = -1;  // the pid, or the process handle on Windows
};

// Runs executable with args to its end, its output discarded; its exit
// code, or -1 when it could not be started or a signal ended it.
int Run(const std::string& executable, const std::vector<std::string>& args,
        const Variables& variables = {});

}  // namespace test_process

#endif  // KXOES_TESTS_COMMON_TEST_PROCESS_H_
