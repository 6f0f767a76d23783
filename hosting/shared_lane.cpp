#include "hosting/shared_lane.h"

#include <algorithm>
#include <cstddef>

#include "hosting/ring_copy.h"

// Positions count bytes ever written and read, wrapping at 2^32; the
// capacity is a power of two, so a position's place is position % capacity.
// Each side's position sits on a cache line of its own.
struct SharedLane::Positions {
  alignas(64) std::atomic<uint32_t> written;
  std::atomic<uint32_t> reader_asleep;
  alignas(64) std::atomic<uint32_t> read;
  std::atomic<uint32_t> writer_asleep;
};

namespace {

// The layout is shared by a 64-bit server and a 32-bit host: fixed-width
// fields at fixed offsets, the same in both builds.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "positions are shared between processes");
static_assert(sizeof(std::atomic<uint32_t>) == 4 && alignof(std::atomic<uint32_t>) == 4,
              "a position is a plain 32-bit word");
static_assert((SharedLane::kCapacity & (SharedLane::kCapacity - 1)) == 0, "a power of two");
constexpr size_t kDataOffset = SharedLane::kRegionBytes - SharedLane::kCapacity;

}  // namespace

SharedLane::SharedLane(void* region)
    : positions_(static_cast<Positions*>(region)),
      data_(static_cast<unsigned char*>(region) + kDataOffset) {
  static_assert(sizeof(Positions) <= kDataOffset, "the positions fit before the data");
  static_assert(offsetof(Positions, written) == 0 && offsetof(Positions, reader_asleep) == 4 &&
                    offsetof(Positions, read) == 64 && offsetof(Positions, writer_asleep) == 68 &&
                    sizeof(Positions) == 128,
                "the positions' layout is the same on every width");
}

std::atomic<uint32_t>& SharedLane::reader_asleep() { return positions_->reader_asleep; }
std::atomic<uint32_t>& SharedLane::writer_asleep() { return positions_->writer_asleep; }

bool SharedLane::HasRoom() const {
  return positions_->written.load(std::memory_order_seq_cst) -
             positions_->read.load(std::memory_order_seq_cst) <
         kCapacity;
}

bool SharedLane::HasData() const {
  return positions_->written.load(std::memory_order_seq_cst) !=
         positions_->read.load(std::memory_order_seq_cst);
}

size_t SharedLane::Write(const char* data, size_t length) {
  const uint32_t written = positions_->written.load(std::memory_order_relaxed);
  const uint32_t read = positions_->read.load(std::memory_order_acquire);
  const uint32_t used = written - read;
  if (used >= kCapacity) return 0;
  const size_t count = std::min<size_t>(length, kCapacity - used);
  CopyIntoRing(data_, kCapacity, written, data, count);
  // Sequentially consistent, like the sleeper's flag: a reader that sets
  // its flag and then finds nothing is one this writer sees asleep.
  positions_->written.store(written + static_cast<uint32_t>(count), std::memory_order_seq_cst);
  return count;
}

int64_t SharedLane::Read(char* data, size_t length) {
  const uint32_t read = positions_->read.load(std::memory_order_relaxed);
  const uint32_t written = positions_->written.load(std::memory_order_acquire);
  const uint32_t waiting = written - read;
  if (waiting > kCapacity) return -1;
  const size_t count = std::min<size_t>(length, waiting);
  CopyOutOfRing(data_, kCapacity, read, data, count);
  positions_->read.store(read + static_cast<uint32_t>(count), std::memory_order_seq_cst);
  return static_cast<int64_t>(count);
}
