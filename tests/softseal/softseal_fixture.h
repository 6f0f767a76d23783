// Shared set-up of the SoftSeal tests: a temporary seal store made with
// kxoes-mkseal, libsoftseal.so loaded through the platform layer as the server loads
// it, and helpers that call exports with the two-call output protocol.
//
// Store (KXOES_SOFTSEAL_STORE points at it for the whole test program):
//   sm2seal    SM2 / SM3,          PIN kPin
//   p256seal   ECDSA P-256 / SHA-256, PIN kPin
//   zother     SM2, another PIN (kOtherPin)

#ifndef KXOES_TESTS_SOFTSEAL_SOFTSEAL_FIXTURE_H_
#define KXOES_TESTS_SOFTSEAL_SOFTSEAL_FIXTURE_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "oes/oesv4.h"

namespace softseal_test {

extern const char kPin[];
extern const char kOtherPin[];

// Codes of the library that the tests name.
enum : int32_t {
  kOk = 0,
  kInvalidArgument = 10001,
  kBufferTooSmall = 10002,
  kUnknownSession = 10003,
  kNotLoggedIn = 10004,
  kWrongPin = 10005,
  kSealNotFound = 10007,
  kInternal = 10020,
  kMalformedSignature = 10011,
  kDigestMismatch = 10012,
  kBadSignature = 10013,
  kNoSealInSignature = 10016,
  kUnknownDigestMethod = 10017,
  kUnknownDigestHandle = 10018,
  kUnknownParameter = 10019,
  kEmptySealId = 10021,
  kSealLocked = 10022,
};

#define SOFTSEAL_TEST_EXPORTS(X) \
  X(OESV4_GetProviderInfo)       \
  X(OESV4_GetProtocolVersion)    \
  X(OESV4_OpenSession)           \
  X(OESV4_CloseSession)          \
  X(OESV4_GetErrMessage)         \
  X(OESV4_Login)                 \
  X(OESV4_Logout)                \
  X(OESV4_GetParamNameList)      \
  X(OESV4_SetExtendParam)        \
  X(OESV4_GetSealList)           \
  X(OESV4_GetSealInfoById)       \
  X(OESV4_GetSealImageById)      \
  X(OESV4_GetImageListById)      \
  X(OESV4_GetCertList)           \
  X(OESV4_GetCertById)           \
  X(OESV4_Sign)                  \
  X(OESV4_RawSign)               \
  X(OESV4_Verify)                \
  X(OESV4_GetSignInfo)           \
  X(OESV4_GetRawSignInfo)        \
  X(OESV4_GetSignInfoPro)        \
  X(OESV4_GetRawSignInfoPro)     \
  X(OESV4_GetSignImage)          \
  X(OESV4_Digest)                \
  X(OESV4_Digest_Init)           \
  X(OESV4_Digest_Update)         \
  X(OESV4_Digest_Final)          \
  X(OESV4_GetDateTime)           \
  X(OESV4_GetSignMethod)         \
  X(OESV4_GetDigestMethod)

// The library's exports, resolved by name.
struct SoftSealLibrary {
  void* handle = nullptr;
#define SOFTSEAL_TEST_MEMBER(name) PFN_##name name = nullptr;
  SOFTSEAL_TEST_EXPORTS(SOFTSEAL_TEST_MEMBER)
#undef SOFTSEAL_TEST_MEMBER

  // Loads the library and resolves every export; false with a failure
  // recorded.
  bool Load(const std::string& path);
  void Unload();
};

// The library loaded from the build tree, and the test store.
const SoftSealLibrary& Lib();
const std::string& StoreDir();
// A fresh scratch folder for one test, removed at program end.
std::string ScratchDir();

// Copies the library built into dir, under its own file name; its path,
// or empty on failure.
std::string CopyLibraryTo(const std::string& dir);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Runs kxoes-mkseal with the PIN in an environment variable; extra_args
// are appended to its arguments.
int MakeSeal(const std::string& store, const std::string& id, const std::string& algorithm,
             const std::string& pin, const std::vector<std::string>& extra_args = {});
// Runs "kxoes-mkseal unlock" with the PIN in an environment variable.
int UnlockSeal(const std::string& store, const std::string& id, const std::string& pin);
// DER of the certificate a seal of the test store has in cert.pem.
std::string SealCertDer(const std::string& seal_id);

inline const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
inline int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

// Calls an export as the server does: first with null buffers and zeroed
// lengths, then with zero-filled buffers of length + 1 bytes.  call(bufs,
// lens) passes bufs[i] and &lens[i] in its output places.  The outputs
// have the lengths of the second call, which must not exceed the first.
template <size_t N, typename Call>
int32_t CallTwice(Call call, std::array<std::string, N>* outputs) {
  std::array<unsigned char*, N> no_buffers{};
  std::array<int32_t, N> lens{};
  int32_t rc = call(no_buffers, lens);
  if (rc != 0) return rc;
  std::array<std::vector<unsigned char>, N> storage;
  std::array<unsigned char*, N> buffers{};
  const std::array<int32_t, N> first = lens;
  for (size_t i = 0; i < N; ++i) {
    EXPECT_GE(lens[i], 0);
    storage[i].assign(static_cast<size_t>(lens[i]) + 1, 0);
    buffers[i] = storage[i].data();
  }
  rc = call(buffers, lens);
  if (rc != 0) return rc;
  for (size_t i = 0; i < N; ++i) {
    EXPECT_LE(lens[i], first[i]) << "output " << i;
    (*outputs)[i].assign(reinterpret_cast<char*>(storage[i].data()), static_cast<size_t>(lens[i]));
  }
  return rc;
}

// Single-output shorthand.
template <typename Call>
int32_t CallTwice(Call call, std::string* output) {
  std::array<std::string, 1> outputs;
  const int32_t rc = CallTwice<1>(
      [&](std::array<unsigned char*, 1>& b, std::array<int32_t, 1>& n) { return call(b[0], &n[0]); },
      &outputs);
  *output = outputs[0];
  return rc;
}

// The library's message for code, as asked for by session.
std::string ErrorMessage(int32_t code, int32_t session = 0);
// True for "YYYY/MM/DD hh:mm:ss".
bool IsTimeText(const std::string& text);

// Points KXOES_SOFTSEAL_STORE at another folder (unsets it for an empty
// one) for one scope.
class ScopedStoreVariable {
 public:
  explicit ScopedStoreVariable(const std::string& store);
  ~ScopedStoreVariable();

 private:
  std::string saved_;
};

// An open session, closed at the end of the scope.
class Session {
 public:
  Session();
  ~Session();
  int32_t id() const { return id_; }
  int32_t Login(const std::string& pin) const;

 private:
  int32_t id_ = 0;
};

// Sign / RawSign through the two-call protocol.
int32_t Sign(int32_t session, const std::string& seal_id, const std::string& doc_property,
             const std::string& digest, std::string* signature);
int32_t RawSign(int32_t session, const std::string& seal_id, const std::string& doc_property,
                const std::string& digest, std::string* signature);
int32_t Verify(const std::string& digest, const std::string& signature, int32_t session = 0);
// One-shot digest through the library.
int32_t Digest(const std::string& method, const std::string& data, std::string* digest,
               int32_t session = 0);

}  // namespace softseal_test

#endif  // KXOES_TESTS_SOFTSEAL_SOFTSEAL_FIXTURE_H_
