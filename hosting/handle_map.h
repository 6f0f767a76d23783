// The numbers a hosted plug-in's clients hold for sessions (or digest
// handles), against the values the current host gave out.
//
// A number keeps the host's own value unless that number is already taken,
// so clients see what the library answered.  When a host ends, every
// number it gave out is marked ended: calls naming one are refused instead
// of reaching the next host, which may have given the same value to
// someone else.  Numbers never given out pass through unchanged (libraries
// whose sessions need no opening).  Not thread-safe.

#ifndef KXOES_HOSTING_HANDLE_MAP_H_
#define KXOES_HOSTING_HANDLE_MAP_H_

#include <cstdint>
#include <map>

class HandleMap {
 public:
  enum class Found { kCurrent, kEnded, kUnknown };

  // The number a client is given for the current host's value.
  int32_t Issue(int32_t host_value);
  // *host_value is the value to pass to the current host: the mapped one,
  // or the number itself when unknown.
  Found Lookup(int32_t number, int32_t* host_value) const;
  void Forget(int32_t number);
  // Marks every number given out so far as belonging to an ended host.
  void EndHost();

 private:
  struct Entry {
    int32_t host_value;
    bool ended;
  };
  std::map<int32_t, Entry> entries_;
};

#endif  // KXOES_HOSTING_HANDLE_MAP_H_
