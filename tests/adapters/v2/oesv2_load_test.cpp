// Loading: provider information, the export table, and every way a load
// can fail.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
// "a/b.so" gives "b.so" and "b.so" stays "b.so".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The adjacent literals are joined at compile time, so the path macro has to be a string literal.
const std::string kBeginLine = "Load strFileName = " FIXTURE_OESV2_PATH " begin";

// The plugin starts out not loaded, so a test can script the library before the load it wants to
// observe. Loading is left to each test, either through LoadWithLibrary or through Load(nullptr).
class V2LoadTest : public testing::Test {
 protected:
  V2LoadTest() {
    // Set before any load, so that the begin line is captured too.
    plugin_.SetLogFunc(LogCapture::Callback);
    plugin_.SetPath(FIXTURE_OESV2_PATH);
  }
  // Loads path the way the registry does: an already loaded CLibrary.
  bool LoadWithLibrary(const std::string& path) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function answers a
    // bool.
    auto library = std::make_unique<CLibrary>(path.c_str(), FileName(path).c_str());
    EXPECT_TRUE(library->Load()) << library->GetError();
    // The path is set as well as the library, since the begin line prints it. The move then gives
    // the plugin ownership, so the library must not be used here afterwards.
    plugin_.SetPath(path);
    return plugin_.Load(std::move(library));
  }
  static std::vector<std::string> Lines(int level) { return CapturedLines(level); }

  // Members are destroyed in reverse order: the plugin first, then the fixture handle, then the
  // log capture. Lines written while the plugin goes away still find the capture in place.
  LogCapture log_;
  // Gives the tests their own hold on the library the plugin loads. Scripts set through it affect
  // the plugin's calls, and call counts can still be read after the plugin has released its
  // library.
  FixtureLibrary fixture_{FIXTURE_OESV2_PATH};
  CRF_OESV2Plugin plugin_;
};

TEST_F(V2LoadTest, ReadsTheProviderInformation) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV2_PROVIDER);
  EXPECT_EQ(plugin_.GetCompany(), "Fixture Company");
  EXPECT_EQ(plugin_.GetVersion(), "2.0");
  EXPECT_EQ(plugin_.GetExtend(), "fixture extend");
  EXPECT_EQ(plugin_.GetOESVersion(), 2);
  // The provider information comes from two calls of the same export. The provider's name is
  // logged only after both have ended.
  EXPECT_EQ(LogCapture::lines(), (LogLines{{kLogInfo, kBeginLine},
                                           {kLogInfo, "OES_GetProviderInfo first begin"},
                                           {kLogInfo, "OES_GetProviderInfo first end"},
                                           {kLogInfo, "OES_GetProviderInfo second begin"},
                                           {kLogInfo, "OES_GetProviderInfo second end"},
                                           {kLogInfo, "OESName:" FIXTURE_OESV2_PROVIDER},
                                           {kLogInfo, "Load success"}}));
}

TEST_F(V2LoadTest, NameStopsAtItsZeroByteWhileOtherTextsKeepTheirBytes) {
  // The outputs 0 to 3 are the name, company, version and extend texts, as the getters below show.
  // The byte counts are explicit because each text holds a zero byte: the first is 9 bytes long,
  // yet the name must come out as the 4 bytes "Prov".
  fixture_.SetOutput("OES_GetProviderInfo", 0, std::string("Prov\0ider", 9));
  fixture_.SetOutput("OES_GetProviderInfo", 1, std::string("Co\0mp", 5));
  fixture_.SetOutput("OES_GetProviderInfo", 2, std::string("2.0\0", 4));
  fixture_.SetOutput("OES_GetProviderInfo", 3, std::string("\0x", 2));
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  EXPECT_EQ(plugin_.GetName(), "Prov");
  EXPECT_EQ(plugin_.GetCompany(), std::string("Co\0mp", 5));
  EXPECT_EQ(plugin_.GetVersion(), std::string("2.0\0", 4));
  EXPECT_EQ(plugin_.GetExtend(), std::string("\0x", 2));
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "OESName:Prov"));
}

TEST_F(V2LoadTest, LoadsItsOwnLibraryFromAPathWithBackslashes) {
  std::string path = FIXTURE_OESV2_PATH;
  // Only the last separator is changed. The load must still find the file, and the begin line must
  // show the path with its forward slash again.
  path[path.rfind('/')] = '\\';
  plugin_.SetPath(path);
  // With no library handed over, the plugin opens the file at its own path. The Logout below shows
  // that the exports were resolved on this way in too.
  ASSERT_TRUE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV2_PROVIDER);
  EXPECT_TRUE(LogCapture::Has(kLogInfo, kBeginLine));
  EXPECT_EQ(plugin_.Logout(kSession), 0);
}

TEST_F(V2LoadTest, SecondLoadKeepsTheFirstLibrary) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  CLibrary* first = plugin_.library();
  // The second load answers true but changes nothing: the library pointer and the name stay those
  // of the first, although the library offered has another provider name.
  EXPECT_TRUE(LoadWithLibrary(FIXTURE_OESV2_MINIMAL_PATH));
  EXPECT_EQ(plugin_.library(), first);
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV2_PROVIDER);
}

TEST_F(V2LoadTest, MissingFileFails) {
  plugin_.SetPath("/nonexistent/folder/libnothing.so");
  EXPECT_FALSE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.library(), nullptr);
  // The begin line and one error line. Only the start of the error is compared, because the rest
  // is the system loader's own text; rfind with position 0 tests for a prefix.
  ASSERT_EQ(LogCapture::lines().size(), 2u);
  EXPECT_EQ(LogCapture::lines()[1].first, kLogError);
  EXPECT_EQ(LogCapture::lines()[1].second.rfind("Load failed,error info:", 0), 0u);
}

TEST_F(V2LoadTest, LibraryWithoutProviderInfoIsReleased) {
  // An OESV4 library names the export differently.
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  ASSERT_EQ(Lines(kLogError).size(), 1u);
  EXPECT_EQ(Lines(kLogError)[0].rfind("Load OES_GetProviderInfo failed:OES_GetProviderInfo", 0),
            0u)
      << Lines(kLogError)[0];
  // The name is still "Default" at this point because it would have come from the export that is
  // missing.
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "UnLoad oes success: Default"));
}

// A failed provider call ends the load; the exports are not resolved yet,
// so the library's message cannot be fetched.
struct ProviderFailure {
  // Serves twice: it says which call fails, and it is the number of calls expected. A failure in
  // call 1 must leave the count at 1.
  int which_call;
  LogLines lines;
};

void PrintTo(const ProviderFailure& c, std::ostream* os) { *os << "call " << c.which_call; }

class V2ProviderFailureTest : public V2LoadTest,
                              public testing::WithParamInterface<ProviderFailure> {};

TEST_P(V2ProviderFailureTest, FailsTheLoadAndReleasesTheLibrary) {
  fixture_.Script("OES_GetProviderInfo", GetParam().which_call, 41);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  // Holds for the second call as well: nothing from the provider information is kept until both
  // calls have succeeded.
  EXPECT_EQ(plugin_.GetName(), "Default");
  EXPECT_EQ(plugin_.GetCompany(), "");
  EXPECT_EQ(LogCapture::lines(), GetParam().lines);
  EXPECT_EQ(fixture_.CallCount("OES_GetProviderInfo"), GetParam().which_call);
}

INSTANTIATE_TEST_SUITE_P(
    EitherCall, V2ProviderFailureTest,
    testing::Values(ProviderFailure{1,
                                    {{kLogInfo, kBeginLine},
                                     {kLogInfo, "OES_GetProviderInfo first begin"},
                                     {kLogInfo, "OES_GetProviderInfo first end"},
                                     {kLogError, "Load OES_GetProviderInfo first failed"},
                                     {kLogError, "OES_GetErrMessage Is NULL"},
                                     {kLogInfo, "UnLoad oes success: Default"}}},
                    ProviderFailure{2,
                                    {{kLogInfo, kBeginLine},
                                     {kLogInfo, "OES_GetProviderInfo first begin"},
                                     {kLogInfo, "OES_GetProviderInfo first end"},
                                     {kLogInfo, "OES_GetProviderInfo second begin"},
                                     {kLogInfo, "OES_GetProviderInfo second end"},
                                     {kLogError, "Load OES_GetProviderInfo second failed"},
                                     {kLogError, "OES_GetErrMessage Is NULL"},
                                     {kLogInfo, "UnLoad oes success: Default"}}}),
    [](const testing::TestParamInfo<ProviderFailure>& info) {
      return info.param.which_call == 1 ? std::string("FirstCall") : std::string("SecondCall");
    });

// Tries a bad length in either call: -1 reported by the first, then 1 << 20, which is 1048576, by
// the second. Both loads must fail although no failure code was scripted.
TEST_F(V2LoadTest, BadProviderLengthFailsTheLoad) {
  fixture_.ScriptLength("OES_GetProviderInfo", 1, 2, -1);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  fixture_.ScriptLength("OES_GetProviderInfo", 2, 0, 1 << 20);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
}

TEST_F(V2LoadTest, UnloadReleasesTheLibraryAndForgetsItsExports) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  // Drops the lines of the load, so that the comparison below sees only what Unload writes.
  LogCapture::Clear();
  plugin_.Unload();
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_EQ(LogCapture::lines(),
            (LogLines{{kLogInfo, "UnLoad oes success: " FIXTURE_OESV2_PROVIDER}}));
  // Nothing calls into the released library any more.
  std::string seal;
  // After Unload the answer matches that of a library without the export. A function pointer kept
  // from before would lead into code that may no longer be mapped.
  EXPECT_EQ(plugin_.GetSeal(kSession, "S1", &seal), kOesNotSupported);
  EXPECT_FALSE(plugin_.HasGetSeal());
  EXPECT_EQ(plugin_.GetErrMessage(kSession, 1, "Fn"), "OES_GetErrMessage FunPtr Is NULL");
  // Read through the fixture's own handle, since the plugin no longer holds the library.
  EXPECT_EQ(fixture_.CallCount("OES_GetSeal"), 0);
  // And the adapter can load again.
  EXPECT_TRUE(LoadWithLibrary(FIXTURE_OESV2_PATH));
  EXPECT_EQ(plugin_.GetSeal(kSession, "S1", &seal), 0);
}

}  // namespace
