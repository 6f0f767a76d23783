// The count of wrong PINs in a row for one seal, kept in the seal's folder as
// "pin-attempts.json" ({"wrongPins": N}).  On disk, so a lock survives
// restarts and is shared by every process that loads the library (one
// plug-in host per library, a probe of the server, kxoes-mkseal).  No file
// means no wrong PIN since the last right one, as in every seal made before
// the count existed.
//
// Each change is a read-modify-write under the seal folder's lock
// (os::FolderLock) and replaces the file in one step (os::ReplaceFile), so
// concurrent logins lose no count.  A seal is locked when its count has
// reached its limit; only Clear (kxoes-mkseal unlock) lowers it then.
//
// A count that cannot be read or written fails closed: the seal is not
// tried, since its attempts could not be limited.

#ifndef KXOES_SOFTSEAL_PIN_ATTEMPTS_H_
#define KXOES_SOFTSEAL_PIN_ATTEMPTS_H_

#include <string>

#include "softseal/os.h"

namespace softseal {

class PinAttempts {
 public:
  enum class Result { kOk, kLocked, kFailed };

  // seal_folder: the seal's folder in the store; limit: the seal's
  // PinAttemptLimit().
  PinAttempts(std::string seal_folder, int limit);

  int limit() const { return limit_; }

  // The count now; kLocked when it has reached the limit.
  Result Read(int* count, std::string* error) const;
  // Counts one attempt before its PIN is tried, so that concurrent attempts
  // cannot together exceed the limit and an attempt cut short still counts.
  // kLocked (nothing counted) when the limit was already reached; *count is
  // the count after.
  Result Begin(int* count, std::string* error) const;
  // Takes back one attempt of Begin that turned out not to be a wrong PIN
  // for this seal (the login was opened by another seal's PIN).
  Result TakeBack(std::string* error) const;
  // The right PIN, or an unlock: the count starts again at 0.
  Result Clear(std::string* error) const;

 private:
  // The rest run under the folder's lock.
  bool Held(const os::FolderLock& lock, std::string* error) const;
  Result ReadUnlocked(int* count, std::string* error) const;
  Result Write(int count, std::string* error) const;
  std::string Path() const;

  std::string folder_;
  int limit_;
};

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_PIN_ATTEMPTS_H_
