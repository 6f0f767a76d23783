#include "adapters/common/digest_table.h"

#include <limits>

int32_t DigestTable::Add(int32_t library_handle) {
  // Keys count upwards and wrap to 1, skipping any still in use; 0 stays
  // free because clients read it as "no handle".
  do {
    last_key_ = last_key_ == std::numeric_limits<int32_t>::max() ? 1 : last_key_ + 1;
  } while (contexts_.count(last_key_) != 0);
  contexts_[last_key_] = library_handle;
  return last_key_;
}

bool DigestTable::Find(int32_t key, int32_t* library_handle) const {
  auto it = contexts_.find(key);
  if (it == contexts_.end()) return false;
  *library_handle = it->second;
  return true;
}

void DigestTable::Remove(int32_t key) { contexts_.erase(key); }
