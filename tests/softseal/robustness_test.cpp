// Hostile or careless callers: malformed signature values, bad lengths and
// null pointers, concurrent use from many threads.

#include <thread>

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// ASSERT macros need a void function, so failures here are only recorded and the test goes on. A
// caller must check the returned signature before building on it.
std::string GoodSignature(const std::string& digest) {
  Session s;
  EXPECT_EQ(s.Login(kPin), kOk);
  std::string signature;
  EXPECT_EQ(Sign(s.id(), "sm2seal", "prop", digest, &signature), kOk);
  return signature;
}

std::vector<std::pair<std::string, std::string>> GarbageValues(const std::string& good) {
  std::string random(1000, '\0');
  // 7919 is odd, so every byte value turns up, in the same order in each run: 13, 252 and so on.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 256);
  // Strings with NUL bytes need their explicit length. The 2 GiB case declares 0x7fffffff content
  // bytes and carries two, and in the nesting case each pair 30 30 opens another SEQUENCE of 48
  // bytes. The cases cut from or added to the good signature need it to be non-empty.
  return {
      {"empty", ""},
      {"one byte", "\x30"},
      {"random bytes", random},
      {"SEQUENCE claiming 2 GiB", std::string("\x30\x84\x7f\xff\xff\xff\x06\x09", 8)},
      {"indefinite length", std::string("\x30\x80\x00\x00", 4)},
      {"deep nesting", std::string(400, '\x30')},
      {"truncated to half", good.substr(0, good.size() / 2)},
      {"truncated by one", good.substr(0, good.size() - 1)},
      {"trailing byte", good + '\0'},
      {"two signatures", good + good},
      {"all zero", std::string(good.size(), '\0')},
  };
}

TEST(SoftSealRobustness, MalformedSignatureValuesFailWithoutCrashing) {
  const std::string digest(32, '\x42');
  const std::string good = GoodSignature(digest);
  // Shows that the undamaged signature verifies, so the failures below come from the damage alone.
  ASSERT_EQ(Verify(digest, good), kOk);
  for (const auto& garbage : GarbageValues(good)) {
    SCOPED_TRACE(garbage.first);
    const std::string& value = garbage.second;
    // Verify may refuse with any code, whereas the two parsing calls below must answer
    // kMalformedSignature.
    EXPECT_NE(Verify(digest, value), kOk);
    std::array<std::string, 7> raw;
    EXPECT_EQ(CallTwice<7>(
                  [&](auto& b, auto& n) {
                    return Lib().OESV4_GetRawSignInfo(0, Bytes(value), Len(value), b[0], &n[0], b[1], &n[1], b[2],
                                                      &n[2], b[3], &n[3], b[4], &n[4], b[5], &n[5], b[6], &n[6]);
                  },
                  &raw),
              kMalformedSignature);
    std::array<std::string, 2> image;
    int32_t w = 0, h = 0;
    EXPECT_EQ(CallTwice<2>(
                  [&](auto& b, auto& n) {
                    return Lib().OESV4_GetSignImage(0, Bytes(value), Len(value), nullptr, 0, b[0], &n[0], b[1],
                                                    &n[1], &w, &h);
                  },
                  &image),
              kMalformedSignature);
  }
}

TEST(SoftSealRobustness, BadLengthsAndNullPointersAreRefused) {
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  const std::string seal = "sm2seal";
  const std::string digest(32, '\x01');
  int32_t len = 0;
  unsigned char buf[16];
  struct Case {
    const char* what;
    int32_t rc;
  };
  // The calls run in order while the array is built, before the first expectation is checked. The
  // Login with a bad length therefore comes after the Sign calls that use the same session.
  const Case cases[] = {
      {"negative seal id length", Lib().OESV4_Sign(s.id(), Bytes(seal), -1, nullptr, 0, Bytes(digest), 32, nullptr, &len)},
      {"null digest with length", Lib().OESV4_Sign(s.id(), Bytes(seal), Len(seal), nullptr, 0, nullptr, 32, nullptr, &len)},
      {"null length pointer", Lib().OESV4_Sign(s.id(), Bytes(seal), Len(seal), nullptr, 0, Bytes(digest), 32, nullptr, nullptr)},
      {"negative signature length", Lib().OESV4_Verify(0, Bytes(digest), 32, Bytes(digest), -5, 0)},
      {"negative PIN length", Lib().OESV4_Login(s.id(), Bytes(seal), INT32_MIN)},
      {"null session pointer", Lib().OESV4_OpenSession(nullptr)},
      {"null digest handle pointer", Lib().OESV4_Digest_Init(0, Bytes(std::string("SM3")), 3, nullptr)},
      {"negative update length", Lib().OESV4_Digest_Update(0, 1, buf, -1)},
      {"null list length", Lib().OESV4_GetSealList(0, buf, nullptr)},
      {"null message length", Lib().OESV4_GetErrMessage(0, 10001, buf, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, kInvalidArgument) << c.what;
  // Negative room beside a real buffer counts as a buffer that is too small, not as an invalid
  // argument.
  len = -3;
  EXPECT_EQ(Lib().OESV4_GetSealList(0, buf, &len), kBufferTooSmall) << "negative room";
}

TEST(SoftSealRobustness, ConcurrentSessionsSignVerifyAndDigest) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  // Each thread writes only its own element and the vector never grows, so no lock is needed. The
  // counts are read after the joins.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs.
    threads.emplace_back([t, &failures] {
      Session s;
      if (s.Login(kPin) != kOk) ++failures[t];
      // Threads 0 and 2 share one seal and threads 1 and 3 the other, so both the same seal and
      // different seals are used at once.
      const std::string seal = t % 2 == 0 ? "sm2seal" : "p256seal";
      for (int round = 0; round < kRounds; ++round) {
        // The text differs for each thread and round, so digest state leaking from one thread to
        // another would show as a mismatch.
        const std::string data = "thread " + std::to_string(t) + " round " + std::to_string(round);
        std::string digest, signature;
        int32_t handle = 0;
        const std::string method = "SM3";
        // The first failing call ends the chain, and the round counts as one failure. Continuing
        // then skips Final, which needs the handle that Init and Update prepared.
        if (Digest(method, data, &digest) != kOk ||
            Sign(s.id(), seal, "", digest, &signature) != kOk || Verify(digest, signature) != kOk ||
            Lib().OESV4_Digest_Init(0, Bytes(method), Len(method), &handle) != kOk ||
            Lib().OESV4_Digest_Update(0, handle, Bytes(data), Len(data)) != kOk) {
          ++failures[t];
          continue;
        }
        std::string stepped;
        if (CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_Digest_Final(0, handle, b, n); },
                      &stepped) != kOk ||
            stepped != digest) {
          ++failures[t];
        }
      }
    });
  }
  // The threads hold a reference to failures, so they must all end before it is read or goes out
  // of scope.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace softseal_test
