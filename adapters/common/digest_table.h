// DigestTable: the digests in progress of one adapter.
//
// A client receives a fresh 32-bit key for each digest and sends it back
// with every later step; the table maps it to the context word the library
// produced (its handle, or the first word of the context block it filled).
// Keys are never library values or addresses, so a stale or invented key
// reaches neither the library nor memory: it is simply not found, and the
// adapter answers kOesUnknownHandle without calling the library.
//
// Not thread-safe: adapters run under the dispatch lock.

#ifndef KXOES_ADAPTERS_COMMON_DIGEST_TABLE_H_
#define KXOES_ADAPTERS_COMMON_DIGEST_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <map>

class DigestTable {
 public:
  // Stores the library's context word and returns its key: positive, and
  // different from every live key.
  int32_t Add(int32_t library_handle);
  // The library's context word for key; false when no live digest has
  // that key.
  bool Find(int32_t key, int32_t* library_handle) const;
  void Remove(int32_t key);
  void Clear() { contexts_.clear(); }
  size_t size() const { return contexts_.size(); }

 private:
  std::map<int32_t, int32_t> contexts_;  // key -> library context word
  int32_t last_key_ = 0;
};

#endif  // KXOES_ADAPTERS_COMMON_DIGEST_TABLE_H_
