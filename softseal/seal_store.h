// The seal store: a folder with one sub-folder per seal, named by the
// seal's identifier and holding
//
//   seal.json    name, type, algorithm, creation date, certificate SHA-256,
//                PIN attempt limit (absent in seals made before it existed)
//   seal.png     the seal picture
//   cert.pem     the seal's certificate (signs documents)
//   issuer.pem   the issuer's certificate, absent when cert.pem is self-signed
//   key.pem      the seal's private key, encrypted (key_file.h)
//   seal.sig     the seal signature: over the bytes of seal.json followed by
//                those of seal.png, by the issuer's key (the seal's own key
//                when self-signed), DER, with the seal's digest
//   pin-attempts.json  the count of wrong PINs in a row (pin_attempts.h);
//                absent while it is 0
//
// New seals are written to a hidden folder and renamed into place, so a
// reader never sees half a seal.

#ifndef KXOES_SOFTSEAL_SEAL_STORE_H_
#define KXOES_SOFTSEAL_SEAL_STORE_H_

#include <string>
#include <vector>

#include "softseal/seal_algorithm.h"

namespace softseal {

// Consecutive wrong PINs after which a seal locks, for seals whose record
// names no limit, and the range a record may name.
constexpr int kDefaultPinAttemptLimit = 5;
constexpr int kMaxPinAttemptLimit = 100;

struct Seal {
  std::string id;
  std::string name;
  std::string type;
  SealAlgorithm algorithm = SealAlgorithm::kSm2;
  std::string created;          // local time text
  std::string image_png;
  std::string cert_der;
  std::string issuer_cert_der;  // empty when self-signed
  std::string key_pem;          // encrypted PKCS#8
  std::string seal_signature;
  // 0 when seal.json names no limit (then kDefaultPinAttemptLimit applies);
  // kept apart so MetadataText gives such a file's bytes unchanged.
  int pin_attempt_limit = 0;

  int PinAttemptLimit() const {
    return pin_attempt_limit > 0 ? pin_attempt_limit : kDefaultPinAttemptLimit;
  }
  // The exact bytes of seal.json for this seal.
  std::string MetadataText() const;
  // What seal.sig signs: MetadataText() followed by image_png.
  std::string SignedContent() const;
};

// Letters, digits, ".", "_" and "-", 1 to 64 characters, not starting with
// ".": safe as a folder name and never a path.
bool IsValidSealId(const std::string& id);

class SealStore {
 public:
  enum class LoadResult { kOk, kNotFound, kDamaged };

  explicit SealStore(std::string folder);

  const std::string& folder() const { return folder_; }

  // Identifiers of the seal folders, sorted.
  std::vector<std::string> ListIds() const;
  LoadResult Load(const std::string& id, Seal* seal) const;
  // The folder of a seal's files.
  std::string SealFolder(const std::string& id) const { return folder_ + "/" + id; }
  // Writes a new seal; false with a reason when it cannot, or when a seal
  // with its identifier exists.
  bool Add(const Seal& seal, std::string* error) const;

 private:
  std::string folder_;
};

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_SEAL_STORE_H_
