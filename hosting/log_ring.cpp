#include "hosting/log_ring.h"

#include <atomic>
#include <cstring>

// Positions count bytes ever written and taken, wrapping at 2^32; the
// capacity is a power of two, so a position's place is position % capacity.
struct LogRing::Header {
  std::atomic<uint32_t> written;
  std::atomic<uint32_t> taken;
};

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the header is shared between processes");
static_assert((LogRing::kCapacity & (LogRing::kCapacity - 1)) == 0, "a power of two");

// The header has a page to itself; the records follow.
constexpr size_t kDataOffset = LogRing::kRegionBytes - LogRing::kCapacity;
// Each record: its length after this field, the level, the text.
constexpr uint32_t kRecordHead = 8;

}  // namespace

LogRing::LogRing(void* region)
    : header_(static_cast<Header*>(region)),
      data_(static_cast<unsigned char*>(region) + kDataOffset) {}

void LogRing::CopyIn(uint32_t position, const void* from, size_t count) {
  const size_t at = position % kCapacity;
  const size_t first = count < kCapacity - at ? count : kCapacity - at;
  std::memcpy(data_ + at, from, first);
  std::memcpy(data_, static_cast<const unsigned char*>(from) + first, count - first);
}

void LogRing::CopyOut(uint32_t position, void* to, size_t count) const {
  const size_t at = position % kCapacity;
  const size_t first = count < kCapacity - at ? count : kCapacity - at;
  std::memcpy(to, data_ + at, first);
  std::memcpy(static_cast<unsigned char*>(to) + first, data_, count - first);
}

bool LogRing::Put(int32_t level, const std::string& line) {
  if (line.size() > kCapacity - kRecordHead) return false;
  const uint32_t written = header_->written.load(std::memory_order_relaxed);
  const uint32_t taken = header_->taken.load(std::memory_order_acquire);
  const uint32_t size = kRecordHead + static_cast<uint32_t>(line.size());
  if (kCapacity - (written - taken) < size) return false;
  const uint32_t length = size - 4;
  CopyIn(written, &length, 4);
  CopyIn(written + 4, &level, 4);
  CopyIn(written + kRecordHead, line.data(), line.size());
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
    CopyOut(taken, &length, 4);
    if (length < 4 || length > left - 4) {
      sound = false;
      break;
    }
    CopyOut(taken + 4, &level, 4);
    std::string text(length - 4, '\0');
    CopyOut(taken + kRecordHead, text.data(), text.size());
    taken += 4 + length;
    line(level, std::move(text));
  }
  header_->taken.store(sound ? taken : written, std::memory_order_release);
  return sound;
}
