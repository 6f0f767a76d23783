#include "hosting/host_memory.h"

#include "support/platform.h"

namespace {

// The ring, then the lane to the host, then the lane to the server; the
// same offsets in a 64-bit server and a 32-bit host.  The block is whole
// pages: Windows maps a view of whole pages and reports that size, which
// Attach compares with kBlockBytes.
constexpr size_t kPageBytes = 4096;
constexpr size_t kToHostOffset = LogRing::kRegionBytes;
constexpr size_t kToServerOffset = kToHostOffset + SharedLane::kRegionBytes;
constexpr size_t kBlockBytes =
    (kToServerOffset + SharedLane::kRegionBytes + kPageBytes - 1) / kPageBytes * kPageBytes;
static_assert(kToHostOffset == 69632 && kToServerOffset == 135424 && kBlockBytes == 204800,
              "the block's layout is the same on every width");

unsigned char* At(void* block, size_t offset) {
  return static_cast<unsigned char*>(block) + offset;
}

}  // namespace

std::unique_ptr<HostMemory> HostMemory::Create() {
  const intptr_t handle = platform::CreateSharedMemory(kBlockBytes);
  if (handle < 0) return nullptr;
  std::unique_ptr<HostMemory> memory = Attach(handle);
  if (!memory) platform::CloseSharedMemory(handle);
  return memory;
}

std::unique_ptr<HostMemory> HostMemory::Attach(intptr_t handle) {
  size_t bytes = 0;
  void* block = platform::MapSharedMemory(handle, &bytes);
  if (block == nullptr) return nullptr;
  if (bytes != kBlockBytes) {
    platform::UnmapSharedMemory(block, bytes);
    return nullptr;
  }
  return std::unique_ptr<HostMemory>(new HostMemory(handle, block, bytes));
}

HostMemory::HostMemory(intptr_t handle, void* block, size_t bytes)
    : handle_(handle),
      block_(block),
      bytes_(bytes),
      log_ring_(block),
      to_host_(At(block, kToHostOffset)),
      to_server_(At(block, kToServerOffset)) {}

HostMemory::~HostMemory() {
  CloseHandle();
  platform::UnmapSharedMemory(block_, bytes_);
}

void HostMemory::CloseHandle() {
  if (handle_ < 0) return;
  platform::CloseSharedMemory(handle_);
  handle_ = -1;
}
