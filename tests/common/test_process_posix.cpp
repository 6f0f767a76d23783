/*
 * Starts and ends child programs with fork, execv, kill and waitpid. Start stores the pid in id_,
 * and -1 there means that there is nothing to wait for. A child's status can be collected only
 * once, so whichever of Ended and Wait gets it sets id_ back to -1, and later calls return at
 * once.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/common/test_process.h"

namespace test_process {

namespace {

Ending FromStatus(int status) {
  Ending ending;
  if (WIFEXITED(status)) ending.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

}  // namespace

const bool kStopAsks = true;

Process::~Process() { Stop(); }

bool Process::Start(const std::string& executable, const std::vector<std::string>& args,
                    const std::string& output_path, const Variables& variables) {
  std::vector<std::string> argv_text{executable};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& variable : variables) {
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    // Reached only when execv fails: _exit skips the exit handlers copied from the test program,
    // and the parent reads exit code 127.
    _exit(127);
  }
  id_ = pid;
  return true;
}

bool Process::Ended(Ending* ending) {
  if (id_ == -1) return true;
  int status = 0;
  // With WNOHANG a child still running gives 0, which is not its pid.
  if (waitpid(static_cast<pid_t>(id_), &status, WNOHANG) != id_) return false;
  id_ = -1;
  *ending = FromStatus(status);
  return true;
}

Ending Process::Stop() {
  if (id_ == -1) return Ending();
  kill(static_cast<pid_t>(id_), SIGTERM);
  return Wait();
}

Ending Process::Wait() {
  if (id_ == -1) return Ending();
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0) {
  }
  id_ = -1;
  return FromStatus(status);
}

int Run(const std::string& executable, const std::vector<std::string>& args,
        const Variables& variables) {
  Process process;
  if (!process.Start(executable, args, "/dev/null", variables)) return -1;
  return process.Wait().exit_code;
}

}  // namespace test_process
