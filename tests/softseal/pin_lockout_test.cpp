// Wrong PINs in a row lock a seal: the count on disk, the lock, the right
// PIN's reset, kxoes-mkseal unlock, and seals made before the count existed.
// Every test has a store of its own.

#include <thread>

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// A store with one SM2 seal "locked-one" (PIN kPin), made with a limit of
// wrong PINs (0: kxoes-mkseal's default), and KXOES_SOFTSEAL_STORE
// pointing at it.
class LockoutStore {
 public:
  explicit LockoutStore(int pin_attempts = 0)
      : folder_(ScratchDir() + "/store"), scoped_(folder_) {
    std::vector<std::string> extra_args;
    if (pin_attempts > 0) extra_args = {"--pin-attempts", std::to_string(pin_attempts)};
    EXPECT_EQ(MakeSeal(folder_, kSeal, "sm2", kPin, extra_args), 0);
  }
  const std::string& folder() const { return folder_; }
  std::string SealFile(const std::string& name) const { return folder_ + "/" + kSeal + "/" + name; }

  static constexpr char kSeal[] = "locked-one";

 private:
  std::string folder_;
  ScopedStoreVariable scoped_;
};

// One login in a session of its own, so no attempt repeats a session's last.
int32_t LoginOnce(const std::string& pin, const SoftSealLibrary& lib = Lib(), std::string* message = nullptr) {
  int32_t session = 0;
  EXPECT_EQ(lib.OESV4_OpenSession(&session), kOk);
  const int32_t rc = lib.OESV4_Login(session, Bytes(pin), Len(pin));
  if (message != nullptr) {
    CallTwice([&](unsigned char* b, int32_t* n) { return lib.OESV4_GetErrMessage(session, rc, b, n); }, message);
  }
  lib.OESV4_CloseSession(session);
  return rc;
}

std::string Wrong(int i) { return "wrong-pin-" + std::to_string(i); }

TEST(SoftSealPinLockout, SequencesOfRightAndWrongPins) {
  // 'W' a new wrong PIN, 'R' the right one; the code each login answers.
  struct Case {
    const char* what;
    int pin_attempts;  // 0: the default
    const char* pins;
    std::vector<int32_t> codes;
  };
  const int32_t W = kWrongPin, L = kSealLocked;
  const Case cases[] = {
      {"five wrong count, the sixth is locked, the right PIN then refused", 0, "WWWWWWR",
       {W, W, W, W, W, L, L}},
      {"the right PIN before the limit starts the count again", 0, "WWWWRWWWWWR",
       {W, W, W, W, kOk, W, W, W, W, W, L}},
      {"the limit kept in the seal's record", 2, "WWRW", {W, W, L, L}},
      {"a limit of one", 1, "RWR", {kOk, W, L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockoutStore store(c.pin_attempts);
    const std::string pins = c.pins;
    ASSERT_EQ(pins.size(), c.codes.size());
    for (size_t i = 0; i < pins.size(); ++i) {
      EXPECT_EQ(LoginOnce(pins[i] == 'R' ? kPin : Wrong(static_cast<int>(i))), c.codes[i]) << "login " << i + 1;
    }
  }
}

TEST(SoftSealPinLockout, MessagesCountAndNeverHoldThePin) {
  LockoutStore store(2);
  const std::string pin = "my-secret-guess";
  std::string first, second, locked;
  EXPECT_EQ(LoginOnce(pin, Lib(), &first), kWrongPin);
  EXPECT_EQ(LoginOnce(pin + "2", Lib(), &second), kWrongPin);
  EXPECT_EQ(LoginOnce(kPin, Lib(), &locked), kSealLocked);
  EXPECT_NE(first.find("'locked-one' 1 of 2"), std::string::npos) << first;
  EXPECT_NE(second.find("'locked-one' 2 of 2 (now locked)"), std::string::npos) << second;
  EXPECT_NE(locked.find("locked after too many wrong PINs"), std::string::npos) << locked;
  EXPECT_NE(locked.find("kxoes-mkseal unlock"), std::string::npos) << locked;
  for (const std::string& message : {first, second, locked}) {
    EXPECT_EQ(message.find(pin), std::string::npos) << message;
    EXPECT_EQ(message.find(kPin), std::string::npos) << message;
  }
  EXPECT_NE(ErrorMessage(kSealLocked).find("kxoes-mkseal unlock"), std::string::npos);
}

TEST(SoftSealPinLockout, UnlockNeedsTheSealsPin) {
  LockoutStore store(1);
  ASSERT_EQ(LoginOnce(Wrong(1)), kWrongPin);
  ASSERT_EQ(LoginOnce(kPin), kSealLocked);
  EXPECT_EQ(UnlockSeal(store.folder(), LockoutStore::kSeal, Wrong(2)), 1);
  EXPECT_EQ(LoginOnce(kPin), kSealLocked) << "a wrong PIN unlocked the seal";
  EXPECT_EQ(UnlockSeal(store.folder(), LockoutStore::kSeal, kPin), 0);
  EXPECT_EQ(LoginOnce(kPin), kOk);
  EXPECT_EQ(UnlockSeal(store.folder(), "no-such-seal", kPin), 2);
}

// Another copy of the library stands for another process (a plug-in host,
// the server's probe) or a restart: the count lives in the store only.
TEST(SoftSealPinLockout, CountIsSharedThroughTheStore) {
  LockoutStore store;
  const std::string dir = ScratchDir();
  const std::string copy = CopyLibraryTo(dir);
  ASSERT_NE(copy, "");
  SoftSealLibrary other;
  ASSERT_TRUE(other.Load(copy));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginOnce(Wrong(i)), kWrongPin);
  for (int i = 3; i < 5; ++i) EXPECT_EQ(LoginOnce(Wrong(i), other), kWrongPin);
  EXPECT_EQ(LoginOnce(kPin), kSealLocked);
  EXPECT_EQ(LoginOnce(kPin, other), kSealLocked);
  other.Unload();
}

TEST(SoftSealPinLockout, ConcurrentWrongPinsNeverExceedTheLimit) {
  LockoutStore store(3);
  constexpr int kThreads = 10;
  std::vector<int32_t> codes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &codes] { codes[t] = LoginOnce(Wrong(t)); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kWrongPin), 3);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kSealLocked), kThreads - 3);
  EXPECT_EQ(ReadFile(store.SealFile("pin-attempts.json")), "{\"wrongPins\":3}\n");
}

// Hosts given a user name log in twice with the same PIN.
TEST(SoftSealPinLockout, SamePinRepeatedInASessionCountsOnce) {
  LockoutStore store;
  Session s;
  const std::string pin = Wrong(0);
  const std::string names = "usr.UserName";
  const std::string json = "{\"usr.UserName\" : \"alice\"}";
  EXPECT_EQ(s.Login(pin), kWrongPin);
  EXPECT_EQ(Lib().OESV4_SetExtendParam(s.id(), Bytes(names), Len(names), Bytes(json), Len(json)), kOk);
  EXPECT_EQ(s.Login(pin), kWrongPin);
  EXPECT_NE(ErrorMessage(kWrongPin, s.id()).find("1 of 5"), std::string::npos) << ErrorMessage(kWrongPin, s.id());
  EXPECT_EQ(s.Login(Wrong(1)), kWrongPin);
  EXPECT_NE(ErrorMessage(kWrongPin, s.id()).find("2 of 5"), std::string::npos) << ErrorMessage(kWrongPin, s.id());
}

// A PIN that opens some seals is no wrong PIN for the others.
TEST(SoftSealPinLockout, AnotherSealsPinDoesNotCount) {
  LockoutStore store(1);
  ASSERT_EQ(MakeSeal(store.folder(), "other", "p256", kOtherPin), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginOnce(kOtherPin), kOk);
  EXPECT_EQ(LoginOnce(kPin), kOk);
}

// Seals made before the count existed: no limit in seal.json, no count file.
TEST(SoftSealPinLockout, OlderSealsGetTheDefaultLimit) {
  LockoutStore store;
  const std::string metadata = ReadFile(store.SealFile("seal.json"));
  const size_t at = metadata.find("  \"pinAttemptLimit\" : 5,\n");
  ASSERT_NE(at, std::string::npos) << metadata;
  WriteFile(store.SealFile("seal.json"), metadata.substr(0, at) + metadata.substr(at + 25));
  EXPECT_EQ(ReadFile(store.SealFile("seal.json")).find("pinAttemptLimit"), std::string::npos);
  EXPECT_EQ(LoginOnce(kPin), kOk);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LoginOnce(Wrong(i)), kWrongPin);
  EXPECT_EQ(LoginOnce(kPin), kSealLocked);
}

// A count that cannot be read fails closed; unlocking clears it.
TEST(SoftSealPinLockout, DamagedCountIsNotTriedUntilUnlocked) {
  LockoutStore store;
  WriteFile(store.SealFile("pin-attempts.json"), "garbage");
  std::string message;
  EXPECT_EQ(LoginOnce(kPin, Lib(), &message), kInternal);
  EXPECT_NE(message.find("cannot be counted"), std::string::npos) << message;
  EXPECT_EQ(UnlockSeal(store.folder(), LockoutStore::kSeal, kPin), 0);
  EXPECT_EQ(LoginOnce(kPin), kOk);
}

}  // namespace
}  // namespace softseal_test
