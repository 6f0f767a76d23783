/*
 * Runs the echo program as a forked child with its stdout on a pipe, and takes the first text read
 * from that pipe as the port.
 */
#include "bench/xmlrpc_c_echo.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int StartXmlrpcCEcho(const char* program, const char* method, unsigned int max_connections) {
  int out[2];
  if (pipe(out) != 0) return 0;
  const std::string connections = std::to_string(max_connections);
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the benchmark
    dup2(out[1], 1);
    close(out[0]);
    execl(program, program, method, connections.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this write end, a child that exited without printing would leave the
  // read below blocked.
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    return 0;
  }
  char line[16] = {};
  const ssize_t got = read(out[0], line, sizeof(line) - 1);
  close(out[0]);
  return got > 0 ? std::atoi(line) : 0;
}
