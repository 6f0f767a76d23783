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

void WidenListenBacklog(intptr_t socket) {
  // Listening again on a listening socket only changes its backlog.
  listen(static_cast<int>(socket), SOMAXCONN);
}

}  // namespace platform
