// Copies into and out of a ring buffer in shared memory, wrapping at its
// end: the one piece of arithmetic the host's log ring and its message
// lanes share.  Positions count bytes ever written or read; capacity is a
// power of two, so a position's place is position % capacity.

#ifndef KXOES_HOSTING_RING_COPY_H_
#define KXOES_HOSTING_RING_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies count bytes (at most capacity) from from into ring at position.
inline void CopyIntoRing(unsigned char* ring, size_t capacity, uint32_t position, const void* from,
                         size_t count) {
  const size_t at = position % capacity;
  const size_t first = count < capacity - at ? count : capacity - at;
  std::memcpy(ring + at, from, first);
  std::memcpy(ring, static_cast<const unsigned char*>(from) + first, count - first);
}

// Copies count bytes (at most capacity) from ring at position into to.
inline void CopyOutOfRing(const unsigned char* ring, size_t capacity, uint32_t position, void* to,
                          size_t count) {
  const size_t at = position % capacity;
  const size_t first = count < capacity - at ? count : capacity - at;
  std::memcpy(to, ring + at, first);
  std::memcpy(static_cast<unsigned char*>(to) + first, ring, count - first);
}

#endif  // KXOES_HOSTING_RING_COPY_H_
