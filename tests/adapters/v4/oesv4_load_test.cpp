// Loading: provider information, the export table, and every way a load
// can fail.

#include <memory>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Drives a plugin object through Load and Unload and checks its provider texts, the library it
// holds and the log. Most tests go through LoadWithLibrary, which hands over an already opened
// library; passing a null library instead makes the plugin open the file named by SetPath.
// Provider information is fetched in two calls, and a failure in either must leave the plugin
// without a library. Failures are scripted on the fixture before the load, since they apply to
// calls made during it.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class V4LoadTest : public testing::Test {
 protected:
  V4LoadTest() {
    plugin_.SetLogFunc(LogCapture::Callback);
    plugin_.SetPath(FIXTURE_OESV4_PATH);
  }
  // Loads path the way the registry does: an already loaded CLibrary.
  bool LoadWithLibrary(const std::string& path) {
    auto library = std::make_unique<CLibrary>(path.c_str(), FileName(path).c_str());
    // A failed open is reported here, but the helper carries on, so the plugin's own answer is
    // still returned to the test.
    EXPECT_TRUE(library->Load()) << library->GetError();
    plugin_.SetPath(path);
    return plugin_.Load(std::move(library));
  }

  // Members are destroyed in reverse order, so plugin_ goes first, while the log capture and the
  // fixture still exist.
  LogCapture log_;
  FixtureLibrary fixture_{FIXTURE_OESV4_PATH};
  CRF_OESV4Plugin plugin_;
};

TEST_F(V4LoadTest, ReadsTheProviderInformation) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV4_PROVIDER);
  EXPECT_EQ(plugin_.GetCompany(), "Fixture Company");
  EXPECT_EQ(plugin_.GetVersion(), "4.0");
  EXPECT_EQ(plugin_.GetExtend(), "fixture extend");
  EXPECT_EQ(plugin_.GetOESVersion(), 4);
  // The whole log is compared, so an extra or reordered line fails. The additional parentheses
  // keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(LogCapture::lines(),
            (Lines{{kLogInfo, "Load strFileName " FIXTURE_OESV4_PATH " begin"},
                   {kLogInfo, "OESV4_GetProviderInfo first begin"},
                   {kLogInfo, "OESV4_GetProviderInfo first end"},
                   {kLogInfo, "OESV4_GetProviderInfo second begin"},
                   {kLogInfo, "OESV4_GetProviderInfo second end"},
                   {kLogInfo, "Load success"}}));
}

TEST_F(V4LoadTest, LoadsItsOwnLibraryFromAPathWithBackslashes) {
  std::string path = FIXTURE_OESV4_PATH;
  // Just the last separator is changed; the logged path below shows it turned back into a slash
  // before the file is opened.
  path[path.rfind('/')] = '\\';
  plugin_.SetPath(path);
  ASSERT_TRUE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV4_PROVIDER);
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "Load strFileName " FIXTURE_OESV4_PATH " begin"));
  int32_t session = 0;
  // Opening a session shows that the exports were resolved too, not just the provider texts.
  EXPECT_EQ(plugin_.OpenSession(&session), 0);
}

TEST_F(V4LoadTest, SecondLoadKeepsTheFirstLibrary) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  CLibrary* first = plugin_.library();
  // A plugin that already holds a library answers true without taking the new one, so this result
  // does not mean that the second path was loaded.
  EXPECT_TRUE(LoadWithLibrary(FIXTURE_OESV4_PRO_PATH));
  EXPECT_EQ(plugin_.library(), first);
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESV4_PROVIDER);
}

TEST_F(V4LoadTest, MissingFileFails) {
  plugin_.SetPath("/nonexistent/folder/libnothing.so");
  EXPECT_FALSE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.library(), nullptr);
  ASSERT_EQ(LogCapture::lines().size(), 2u);
  EXPECT_EQ(LogCapture::lines()[1].first, kLogError);
  // rfind with position 0 is a prefix test: it gives 0 only if the line starts with this text.
  // What follows comes from the system loader and may vary.
  EXPECT_EQ(LogCapture::lines()[1].second.rfind("Load failed,error info:", 0), 0u);
}

TEST_F(V4LoadTest, LibraryWithoutProviderInfoIsReleased) {
  // The file itself opens, as LoadWithLibrary expects, but it lacks the V4 entry point. No name
  // was read, so the unload line shows "Default".
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_GJB_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_TRUE(LogCapture::Has(kLogError, "Load OESV4_GetProviderInfo failed"));
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "UnLoad oes success: Default"));
}

TEST_F(V4LoadTest, FailedFirstProviderCallFailsTheLoad) {
  fixture_.Script("OESV4_GetProviderInfo", 1, 41);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_TRUE(LogCapture::Has(kLogError, "Load OESV4_GetProviderInfo first failed"));
  // The exports are not resolved yet, so the message cannot be fetched.
  EXPECT_TRUE(LogCapture::Has(kLogError, "OESV4_GetErrMessage is NULL"));
  EXPECT_FALSE(LogCapture::Has(kLogInfo, "OESV4_GetProviderInfo first end"));
  // One call proves that the second request is not made after the first has failed.
  EXPECT_EQ(fixture_.CallCount("OESV4_GetProviderInfo"), 1);
}

TEST_F(V4LoadTest, FailedSecondProviderCallFailsTheLoad) {
  fixture_.Script("OESV4_GetProviderInfo", 2, 42);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_TRUE(LogCapture::Has(kLogError, "Load OESV4_GetProviderInfo second failed"));
  EXPECT_FALSE(LogCapture::Has(kLogInfo, "OESV4_GetProviderInfo second end"));
  // Texts from a failed second call are not taken over; name and company keep their initial
  // values.
  EXPECT_EQ(plugin_.GetName(), "Default");
  EXPECT_EQ(plugin_.GetCompany(), "");
}

TEST_F(V4LoadTest, NameStopsAtItsZeroByteWhileOtherTextsKeepTheirLength) {
  // The outputs are addressed by index: 0 is the name, 1 the company and 3 the extension text. Of
  // the 9 name bytes 4 survive, whereas the company keeps all 5, zero byte included.
  fixture_.SetOutput("OESV4_GetProviderInfo", 0, std::string("Prov\0ider", 9));
  fixture_.SetOutput("OESV4_GetProviderInfo", 1, std::string("Co\0mp", 5));
  fixture_.SetOutput("OESV4_GetProviderInfo", 3, std::string("\0x", 2));
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.GetName(), "Prov");
  EXPECT_EQ(plugin_.GetCompany(), std::string("Co\0mp", 5));
  EXPECT_EQ(plugin_.GetExtend(), std::string("\0x", 2));
  EXPECT_TRUE(LogCapture::Has(kLogWarn, "OES ProviderName Length"));
}

TEST_F(V4LoadTest, BadProviderLengthFailsTheLoad) {
  fixture_.ScriptLength("OESV4_GetProviderInfo", 1, 2, -1);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  // A length of 1 << 20, that is 1048576, is refused just like the negative one. Had the first
  // failure left a library behind, this second load would have answered true.
  fixture_.ScriptLength("OESV4_GetProviderInfo", 2, 0, 1 << 20);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
}

TEST_F(V4LoadTest, CompanionLibraryBesideThePluginIsFound) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_NEEDS_COMPANION_PATH));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_NEEDS_COMPANION_PROVIDER);
  EXPECT_EQ(plugin_.GetCompany(), "Companion Company");
}

TEST_F(V4LoadTest, UnloadReleasesTheLibrary) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  // Clearing drops the lines written while loading, so that the comparison below sees the unload
  // line alone.
  LogCapture::Clear();
  plugin_.Unload();
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_EQ(LogCapture::lines(),
            (Lines{{kLogInfo, "UnLoad oes success: " FIXTURE_OESV4_PROVIDER}}));
}

}  // namespace
