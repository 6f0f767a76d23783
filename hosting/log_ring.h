// LogRing: a plug-in host's log lines, handed to the server through memory
// both processes map instead of one channel message per line.
//
// The host puts each line of a call in the ring; the server takes them
// whenever a message arrives from the host (before handling it) and when a
// host ends, so the lines come out in the order they were written and the
// lines of a call that crashes or hangs are still logged.  A line that does
// not fit is the host's to send over the channel, and so are the rest of
// that call's lines (see plugin_host.cpp), which keeps the order.
//
// One producer (the host's thread) and one consumer (the server thread
// holding the hosted plug-in).  The server trusts nothing it reads: a
// length that runs past what was written makes Take fail.

#ifndef KXOES_HOSTING_LOG_RING_H_
#define KXOES_HOSTING_LOG_RING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class LogRing {
 public:
  // Bytes of line records the ring holds at once.
  static constexpr uint32_t kCapacity = 64u * 1024u;
  // Bytes of the region a ring lives in: its positions, then its records.
  static constexpr size_t kRegionBytes = 4096 + kCapacity;

  // A view of region, kRegionBytes zero-filled when the ring is new (the
  // server and its host each make one over the same memory, host_memory.h).
  // The region outlives the view.
  explicit LogRing(void* region);
  LogRing(const LogRing&) = delete;
  LogRing& operator=(const LogRing&) = delete;

  // Host side: false, putting nothing, when the line does not fit.
  bool Put(int32_t level, const std::string& line);
  // Server side: hands every line put since the last Take to line, in
  // order.  False when the ring holds what no host writes.
  bool Take(const std::function<void(int32_t level, std::string line)>& line);

 private:
  struct Header;

  Header* header_;
  unsigned char* data_;
};

#endif  // KXOES_HOSTING_LOG_RING_H_
