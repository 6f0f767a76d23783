// Socket options on Linux.

#include "support/platform.h"

#include <sys/socket.h>

namespace platform {

void PrepareListeningSocket(intptr_t socket) {
  // SO_REUSEADDR only: SO_REUSEPORT would let a second server share a port
  // that is already taken.
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace platform
