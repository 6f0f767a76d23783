// HostMemory: the block of memory a plug-in host shares with the server.
// It holds the host's log ring and the two lanes its channel's messages
// travel by, one each way.  The server creates it before starting the
// host, which maps the same block; each side then has its views.

#ifndef KXOES_HOSTING_HOST_MEMORY_H_
#define KXOES_HOSTING_HOST_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "hosting/log_ring.h"
#include "hosting/shared_lane.h"

class HostMemory {
 public:
  // A new block, for a host about to start; null when shared memory is not
  // available (the host then sends everything over its socket).
  static std::unique_ptr<HostMemory> Create();
  // The block a host was started with; null when it was started without.
  static std::unique_ptr<HostMemory> Attach(intptr_t handle);
  ~HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;

  // The block's handle, to pass to the host; -1 once closed here.
  intptr_t handle() const { return handle_; }
  // Closes this process's handle; the mapping stays.
  void CloseHandle();

  LogRing& log_ring() { return log_ring_; }
  SharedLane& to_host() { return to_host_; }
  SharedLane& to_server() { return to_server_; }

 private:
  HostMemory(intptr_t handle, void* block, size_t bytes);

  intptr_t handle_;
  void* block_;
  size_t bytes_;
  LogRing log_ring_;
  SharedLane to_host_;
  SharedLane to_server_;
};

#endif  // KXOES_HOSTING_HOST_MEMORY_H_
