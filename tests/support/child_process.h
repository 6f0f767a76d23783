// Runs a function in a forked child and reports how the child ended.
// Windows has no fork: there kForkAvailable is false, RunInChild starts
// nothing, and the tests that need it skip.

#ifndef KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_
#define KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <functional>

#include "tests/common/test_process.h"

#ifdef _WIN32

constexpr bool kForkAvailable = false;

inline test_process::Ending RunInChild(const std::function<int()>&,
                                       const std::function<void(int)>& = nullptr) {
  return test_process::Ending();
}

#else

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

constexpr bool kForkAvailable = true;

// The child exits with the function's result (or dies of a signal); parent,
// when given, runs meanwhile with the child's pid.  Exit code -1 when the
// fork fails.
inline test_process::Ending RunInChild(const std::function<int()>& body,
                                       const std::function<void(int)>& parent = nullptr) {
  const pid_t pid = fork();
  if (pid < 0) return test_process::Ending();
  if (pid == 0) _exit(body());
  if (parent) parent(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  test_process::Ending ending;
  if (WIFEXITED(status)) ending.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

#endif

#endif  // KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_
