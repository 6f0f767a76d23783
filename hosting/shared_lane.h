// SharedLane: bytes one way between the server and a plug-in host through
// memory both processes map (host_memory.h); MessageChannel frames its
// messages on a pair of them.  A quick exchange then costs no system call:
// the reader finds the bytes while it spins, and only a side that has gone
// to sleep needs waking (MessageChannel does that over its socket).
//
// One writer and one reader, in different processes.  Nothing read is
// trusted: positions that claim more than the lane holds make Read fail.

#ifndef KXOES_HOSTING_SHARED_LANE_H_
#define KXOES_HOSTING_SHARED_LANE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

class SharedLane {
 public:
  // Bytes the lane holds at once; a longer message passes in parts.
  static constexpr uint32_t kCapacity = 64u * 1024u;
  // Bytes of the region a lane lives in: its positions, then its data.
  static constexpr size_t kRegionBytes = 256 + kCapacity;

  // A view of region, kRegionBytes zero-filled when the lane is new (both
  // sides make one over the same memory).  The region outlives the view.
  explicit SharedLane(void* region);

  // Writer: copies as much of data as there is room for; the count copied.
  size_t Write(const char* data, size_t length);
  bool HasRoom() const;
  // Reader: moves up to length waiting bytes into data; the count moved,
  // or -1 when the positions are not what a writer leaves.
  int64_t Read(char* data, size_t length);
  bool HasData() const;

  // Set by a side before it sleeps waiting for data (reader_asleep) or for
  // room (writer_asleep), cleared by whoever wakes it.
  std::atomic<uint32_t>& reader_asleep();
  std::atomic<uint32_t>& writer_asleep();

 private:
  struct Positions;
  Positions* positions_;
  unsigned char* data_;
};

#endif  // KXOES_HOSTING_SHARED_LANE_H_
