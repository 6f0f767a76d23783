/*
 * Keeps client numbers distinct across successive hosts. Issue records a number, Lookup turns it
 * back into the host's value, and EndHost flags entries instead of erasing them, so an old number
 * stays taken until Forget.
 */
#include "hosting/handle_map.h"

#include <limits>

int32_t HandleMap::Issue(int32_t host_value) {
  auto it = entries_.find(host_value);
  if (it == entries_.end() || (!it->second.ended && it->second.host_value == host_value)) {
    entries_[host_value] = {host_value, false};
    return host_value;
  }
  // Taken: the next free number above it, wrapping past the largest.
  int32_t number = host_value;
  // With 5 taken by an ended host, a new host's 5 goes out as 6.
  do {
    number = number == std::numeric_limits<int32_t>::max() ? 1 : number + 1;
  } while (entries_.count(number) != 0);
  entries_[number] = {host_value, false};
  return number;
}

HandleMap::Found HandleMap::Lookup(int32_t number, int32_t* host_value) const {
  const auto it = entries_.find(number);
  if (it == entries_.end()) {
    *host_value = number;
    return Found::kUnknown;
  }
  *host_value = it->second.host_value;
  return it->second.ended ? Found::kEnded : Found::kCurrent;
}

void HandleMap::Forget(int32_t number) { entries_.erase(number); }

void HandleMap::EndHost() {
  for (auto& entry : entries_) entry.second.ended = true;
}
