/*
 * Keeps the lengths, capacities and bytes of one exchange in parallel vectors with one slot per
 * destination. The library writes lengths_ in both calls, so Allocate saves the first values in
 * capacities_, and LengthsFit and Readable measure the later ones against them.
 */
#include "adapters/common/output_buffers.h"

#include <algorithm>
#include <cstring>

OutputBuffers::OutputBuffers(std::vector<std::string*> destinations, Sizing sizing)
    : destinations_(std::move(destinations)),
      sizing_(sizing),
      lengths_(destinations_.size(), 0),
      capacities_(destinations_.size(), 0),
      storage_(destinations_.size()) {}

bool OutputBuffers::Allocate(int32_t* bad) {
  for (int32_t length : lengths_) {
    if (length < 0) {
      *bad = length;
      return false;
    }
  }
  const size_t extra = sizing_ == Sizing::kWithZeroByte ? 1 : 0;
  for (size_t i = 0; i < lengths_.size(); ++i) {
    capacities_[i] = static_cast<size_t>(lengths_[i]);
    storage_[i].assign(capacities_[i] + extra, 0);
  }
  allocated_ = true;
  return true;
}

bool OutputBuffers::LengthsFit(int32_t* bad) const {
  for (size_t i = 0; i < lengths_.size(); ++i) {
    if (lengths_[i] < 0 || static_cast<size_t>(lengths_[i]) > capacities_[i]) {
      *bad = lengths_[i];
      return false;
    }
  }
  return true;
}

size_t OutputBuffers::Readable(size_t i) const {
  if (lengths_[i] <= 0) return 0;
  // Sized for 10, a reported 12 reads 10 bytes and a reported 4 reads 4.
  return std::min(static_cast<size_t>(lengths_[i]), capacities_[i]);
}

std::string OutputBuffers::Bytes(size_t i) const {
  return std::string(reinterpret_cast<const char*>(storage_[i].data()), Readable(i));
}

std::string OutputBuffers::Text(size_t i) const {
  const char* data = reinterpret_cast<const char*>(storage_[i].data());
  // The search is bounded by the buffer size because a kExact buffer may be filled without any
  // zero byte.
  return std::string(data, strnlen(data, storage_[i].size()));
}

void OutputBuffers::CopyToDestinations() const {
  for (size_t i = 0; i < destinations_.size(); ++i) {
    if (destinations_[i] != nullptr) *destinations_[i] = Bytes(i);
  }
}
