#include "hosting/log_ring.h"

#include <atomic>
#include <cstddef>

#include "hosting/ring_copy.h"

// Positions count bytes ever written and taken, wrapping at 2^32; the
// capacity is a power of two, so a position's place is position % capacity.
struct LogRing::Header {
  std::atomic<uint32_t> written;
  std::atomic<uint32_t> taken;
};

namespace {

// The layout is shared by a 64-bit server and a 32-bit host: fixed-width
// fields at fixed offsets, the same in both builds.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the header is shared between processes");
static_assert(sizeof(std::atomic<uint32_t>) == 4 && alignof(std::atomic<uint32_t>) == 4,
              "a position is a plain 32-bit word");
static_assert((LogRing::kCapacity & (LogRing::kCapacity - 1)) == 0, "a power of two");

// The header has a page to itself; the records follow.
constexpr size_t kDataOffset = LogRing::kRegionBytes - LogRing::kCapacity;
// Each record: its length after this field, the level, the text.
constexpr uint32_t kRecordHead = 8;

}  // namespace

LogRing::LogRing(void* region)
    : header_(static_cast<Header*>(region)),
      data_(static_cast<unsigned char*>(region) + kDataOffset) {
  static_assert(offsetof(Header, written) == 0 && offsetof(Header, taken) == 4 &&
                    sizeof(Header) == 8,
                "the header's layout is the same on every width");
}

bool LogRing::Put(int32_t level, const std::string& line) {
  if (line.size() > kCapacity - kRecordHead) return false;
  const uint32_t written = header_->written.load(std::memory_order_relaxed);
  const uint32_t taken = header_->taken.load(std::memory_order_acquire);
  const uint32_t size = kRecordHead + static_cast<uint32_t>(line.size());
  if (kCapacity - (written - taken) < size) return false;
  const uint32_t length = size - 4;
  CopyIntoRing(data_, kCapacity, written, &length, 4);
  CopyIntoRing(data_, kCapacity, written + 4, &level, 4);
  CopyIntoRing(data_, kCapacity, written + kRecordHead, line.data(), line.size());
  header_->written.store(written + size, std::memory_order_release);
  return true;
}

bool LogRing::Take(const std::function<void(int32_t level, std::string line)>& line) {
  uint32_t taken = header_->taken.load(std::memory_order_relaxed);
  const uint32_t written = header_->written.load(std::memory_order_acquire);
  if (written - taken > kCapacity) return false;
  bool sound = true;
  while (taken != written) {
    const uint32_t left = written - taken;
    uint32_t length = 0;
    int32_t level = 0;
    if (left < kRecordHead) {
      sound = false;
      break;
    }
    CopyOutOfRing(data_, kCapacity, taken, &length, 4);
    if (length < 4 || length > left - 4) {
      sound = false;
      break;
    }
    CopyOutOfRing(data_, kCapacity, taken + 4, &level, 4);
    std::string text(length - 4, '\0');
    CopyOutOfRing(data_, kCapacity, taken + kRecordHead, text.data(), text.size());
    taken += 4 + length;
    line(level, std::move(text));
  }
  header_->taken.store(sound ? taken : written, std::memory_order_release);
  return sound;
}
