// Runs a function in a forked child and reports how the child ended.

#ifndef KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_
#define KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The child exits with the function's result (or dies of a signal); the
// result is waitpid's status, or -1 when the fork fails.
inline int RunInChild(const std::function<int()>& body,
                      const std::function<void(pid_t)>& parent = nullptr) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  if (parent) parent(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

#endif  // KXOES_TESTS_SUPPORT_CHILD_PROCESS_H_
