// A table of live objects keyed by 32-bit numbers handed to callers (sessions,
// digest handles).  Callers may abandon entries without ending them, so the
// table holds at most `capacity` entries and drops the one used least
// recently to make room.  Not synchronised.

#ifndef KXOES_SOFTSEAL_BOUNDED_TABLE_H_
#define KXOES_SOFTSEAL_BOUNDED_TABLE_H_

#include <cstdint>
#include <map>
#include <utility>

namespace softseal {

template <typename Value>
class BoundedTable {
 public:
  explicit BoundedTable(size_t capacity) : capacity_(capacity) {}

  bool Contains(int32_t key) const { return entries_.count(key) != 0; }

  // Null when absent; otherwise marks the entry as just used.
  Value* Find(int32_t key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.last_use = ++clock_;
    return &it->second.value;
  }

  // key must not be present.
  void Insert(int32_t key, Value value) {
    if (entries_.size() >= capacity_) EvictLeastRecentlyUsed();
    entries_.emplace(key, Entry{std::move(value), ++clock_});
  }

  bool Erase(int32_t key) { return entries_.erase(key) != 0; }

 private:
  struct Entry {
    Value value;
    uint64_t last_use;
  };

  void EvictLeastRecentlyUsed() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    }
    if (oldest != entries_.end()) entries_.erase(oldest);
  }

  size_t capacity_;
  uint64_t clock_ = 0;
  std::map<int32_t, Entry> entries_;
};

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_BOUNDED_TABLE_H_
