// Terminal handling on Linux.

#include "support/platform.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace platform {

bool IsTerminal(StdStream stream) {
  const int fd = stream == StdStream::kIn    ? STDIN_FILENO
                 : stream == StdStream::kOut ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return isatty(fd) == 1;
}

bool ReadLineWithoutEcho(std::string* line) {
  termios saved{};
  // Echo is changed only if the current settings could be read, so there is something valid to
  // restore; piped input skips this.
  const bool quiet = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, *line));
  // Restored before the result is checked, so echo also comes back after end of input.
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // getline strips only the "\n", so input ending in CR LF leaves "abc\r", cut here to "abc".
  if (got && !line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

}  // namespace platform
