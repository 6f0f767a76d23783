// Exports are called through the function types of include/oes/.  On
// 32-bit Windows those are __stdcall: the export removes its own
// arguments, so a type that disagrees with the library in the number or
// size of its arguments leaves the caller's stack wrong, and one that
// disagrees in their order hands the library the wrong values.  These
// cases call a fixture library as vendors build theirs (undecorated
// names) and check that every argument arrives where it was put.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "fixture_paths.h"
#include "oes/oesv4.h"
#include "support/platform.h"
#include "tests/common/fixture_library.h"
#include "tests/fixtures/stdcall/stdcall_probe.h"

namespace {

#if defined(_WIN32) && !defined(_WIN64)
static_assert(std::is_same_v<PFN_OESV4_Logout, int32_t(__stdcall*)(int32_t)>,
              "exports are __stdcall on 32-bit Windows");
#endif

class CallingConventionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.ok()); }
  void TearDown() override {
    if (handle_ != nullptr) platform::UnloadLibrary(handle_, nullptr);
  }

  template <typename Function>
  Function Export(const char* name) {
    return reinterpret_cast<Function>(platform::ResolveSymbol(handle_, name, nullptr));
  }

  FixtureLibrary fixture_{FIXTURE_OESV4_PATH};
  // The library as the server holds it: a second reference, by its path.
  void* handle_ = platform::LoadLibrary(FIXTURE_OESV4_PATH, "", nullptr);
};

TEST_F(CallingConventionTest, ExportsAreFoundByTheirUndecoratedNames) {
  ASSERT_NE(handle_, nullptr);
  EXPECT_NE(Export<PFN_OESV4_Verify>("OESV4_Verify"), nullptr);
#if defined(_WIN32) && !defined(_WIN64)
  // The "@<bytes>" a __stdcall name carries inside the library is gone.
  EXPECT_EQ(Export<PFN_OESV4_Verify>("OESV4_Verify@24"), nullptr);
#endif
}

// Each argument a value no other argument has: a swapped pair, a shifted
// argument or a stack left off by the call shows in the record or in the
// values the caller still holds afterwards.
TEST_F(CallingConventionTest, EveryArgumentArrivesInItsPlace) {
  const auto verify = Export<PFN_OESV4_Verify>("OESV4_Verify");
  ASSERT_NE(verify, nullptr);
  const std::string digest = "digest-bytes";
  const std::string signature = "signature";
  volatile int32_t after_call = 0x5EA1;
  for (int round = 0; round < 3; ++round) {
    const int32_t session = 7001 + round;
    const int32_t rc =
        verify(session, reinterpret_cast<const unsigned char*>(digest.data()),
               static_cast<int32_t>(digest.size()),
               reinterpret_cast<const unsigned char*>(signature.data()),
               static_cast<int32_t>(signature.size()), 3);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fixture_.LastCall("OESV4_Verify"),
              Record({I(session), Q(digest), Q(signature), I(3)}));
  }
  EXPECT_EQ(after_call, 0x5EA1);
}

TEST_F(CallingConventionTest, OutputsComeBackThroughTheTwoCallProtocol) {
  const auto info = Export<PFN_OESV4_GetProviderInfo>("OESV4_GetProviderInfo");
  ASSERT_NE(info, nullptr);
  int32_t lens[4] = {0, 0, 0, 0};
  ASSERT_EQ(info(nullptr, &lens[0], nullptr, &lens[1], nullptr, &lens[2], nullptr, &lens[3]), 0);
  std::string fields[4];
  for (int i = 0; i < 4; ++i) fields[i].assign(static_cast<size_t>(lens[i]) + 1, '\0');
  auto* name = reinterpret_cast<unsigned char*>(&fields[0][0]);
  auto* company = reinterpret_cast<unsigned char*>(&fields[1][0]);
  auto* version = reinterpret_cast<unsigned char*>(&fields[2][0]);
  auto* extend = reinterpret_cast<unsigned char*>(&fields[3][0]);
  ASSERT_EQ(info(name, &lens[0], company, &lens[1], version, &lens[2], extend, &lens[3]), 0);
  EXPECT_EQ(fields[0].substr(0, static_cast<size_t>(lens[0])), FIXTURE_OESV4_PROVIDER);
  EXPECT_EQ(fields[1].substr(0, static_cast<size_t>(lens[1])), "Fixture Company");
}

// Arguments 1, 8, 2, 8 and 4 bytes wide through one export: under a
// convention or a width the library does not share, every later value
// shifts, and a stack the call left moved shows in what the caller still
// holds afterwards.
TEST(MixedWidthCallTest, EveryArgumentArrivesWhateverItsWidth) {
  void* handle = platform::LoadLibrary(FIXTURE_STDCALL_PATH, "", nullptr);
  ASSERT_NE(handle, nullptr);
  const auto mixed = reinterpret_cast<PFN_Fixture_MixedArguments>(
      platform::ResolveSymbol(handle, "Fixture_MixedArguments", nullptr));
  ASSERT_NE(mixed, nullptr);
  struct Case {
    int8_t tiny;
    int64_t wide;
    int16_t half;
    double real;
    std::string text;
  };
  const Case cases[] = {
      {-7, 0x0123456789ABCDEFLL, 0x7E57, 2.5, "text"},
      {127, -1, std::numeric_limits<int16_t>::min(), -0.125, ""},
      {std::numeric_limits<int8_t>::min(), std::numeric_limits<int64_t>::min(), -1, 1e300,
       std::string("a\0b", 3)},
  };
  volatile int32_t after_call = 0x5EA1;
  for (const Case& c : cases) {
    char out[256];
    int32_t out_len = sizeof(out);
    EXPECT_EQ(mixed(c.tiny, c.wide, c.half, c.real,
                    reinterpret_cast<const unsigned char*>(c.text.data()),
                    static_cast<int32_t>(c.text.size()), out, &out_len),
              0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(out_len)),
              fixture_stdcall::MixedArgumentsText(c.tiny, c.wide, c.half, c.real, c.text));
  }
  EXPECT_EQ(after_call, 0x5EA1);
  platform::UnloadLibrary(handle, nullptr);
}

}  // namespace
