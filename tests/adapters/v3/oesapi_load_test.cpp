// Loading: provider information, the choice of form, and every way a load
// can fail.

#include <memory>
#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using LogLines = std::vector<std::pair<int, std::string>>;

// Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path is returned.
// "/a/b.so" gives "b.so".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The plugin starts without a library, so each test can script the fixture first and then choose
// how to load. That is what lets failures inside Load itself be tested.
class V3LoadTest : public testing::Test {
 protected:
  V3LoadTest() { plugin_.SetLogFunc(LogCapture::Callback); }
  // Loads path the way the registry does: an already loaded CLibrary.
  bool LoadWithLibrary(const std::string& path) {
    // The plugin receives both the opened library and its path. The path is needed as well because
    // the first log line of Load prints it.
    auto library = std::make_unique<CLibrary>(path.c_str(), FileName(path).c_str());
    EXPECT_TRUE(library->Load()) << library->GetError();
    plugin_.SetPath(path);
    return plugin_.Load(std::move(library));
  }

  // Members are destroyed in reverse order, so plugin_ goes first, while the log capture and the
  // fixture still exist. Keep plugin_ last.
  LogCapture log_;
  // Scripts, outputs and counts act on the old-form library, so tests that use them load that same
  // path.
  FixtureLibrary fixture_{FIXTURE_OESAPI_OLD_PATH};
  CRF_OESAPIPlugin plugin_;
};

struct ProviderCase {
  const char* path;
  const char* provider;
  const char* version;
};

class V3ProviderTest : public V3LoadTest, public testing::WithParamInterface<ProviderCase> {};

TEST_P(V3ProviderTest, ReadsTheProviderInformation) {
  const ProviderCase& c = GetParam();
  ASSERT_TRUE(LoadWithLibrary(c.path));
  EXPECT_EQ(plugin_.GetName(), c.provider);
  EXPECT_EQ(plugin_.GetCompany(), "Fixture Company");
  EXPECT_EQ(plugin_.GetVersion(), c.version);
  EXPECT_EQ(plugin_.GetExtend(), "fixture extend");
  // The version texts "3", "3.0" and "v3" all have to give the number 3, while GetVersion keeps
  // the text as the library wrote it.
  EXPECT_EQ(plugin_.GetOESVersion(), 3);
  EXPECT_FALSE(plugin_.HasGetSeal());
  // The whole log is compared, so an extra line, or one out of order, fails the test. The provider
  // information takes two calls to the export.
  EXPECT_EQ(LogCapture::lines(),
            (LogLines{{kLogInfo, "Load strFileName = " + std::string(c.path) + " begin"},
                      {kLogInfo, "OES_GetProviderInfo first begin"},
                      {kLogInfo, "OES_GetProviderInfo first end"},
                      {kLogInfo, "OES_GetProviderInfo second begin"},
                      {kLogInfo, "OES_GetProviderInfo second end"},
                      {kLogInfo, "Load success"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, V3ProviderTest,
    testing::Values(ProviderCase{FIXTURE_OESAPI_OLD_PATH, FIXTURE_OESAPI_OLD_PROVIDER, "3"},
                    ProviderCase{FIXTURE_OESAPI_NEW_PATH, FIXTURE_OESAPI_NEW_PROVIDER, "3.0"},
                    ProviderCase{FIXTURE_OESAPI_BARE_PATH, FIXTURE_OESAPI_BARE_PROVIDER, "v3"}));

TEST_F(V3LoadTest, LoadsItsOwnLibraryFromAPathWithBackslashes) {
  std::string path = FIXTURE_OESAPI_OLD_PATH;
  // Replacing just the last separator is enough: the log line below must show the path with the
  // forward slash back in place.
  path[path.rfind('/')] = '\\';
  plugin_.SetPath(path);
  // With a null library the plugin opens the file itself, from the path given to SetPath.
  ASSERT_TRUE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESAPI_OLD_PROVIDER);
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "Load strFileName = " FIXTURE_OESAPI_OLD_PATH " begin"));
  // A result of 0 shows that the exports were resolved too, not just the provider information.
  EXPECT_EQ(plugin_.Logout(kSession), 0);
}

TEST_F(V3LoadTest, SecondLoadKeepsTheFirstLibrary) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  CLibrary* first = plugin_.library();
  LogCapture::Clear();
  // The second load reports success but the library handed over is not taken, and nothing is
  // logged. A caller that wants another library has to unload first.
  EXPECT_TRUE(LoadWithLibrary(FIXTURE_OESAPI_NEW_PATH));
  EXPECT_EQ(plugin_.library(), first);
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESAPI_OLD_PROVIDER);
  EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(V3LoadTest, MissingFileFails) {
  plugin_.SetPath("/nonexistent/folder/libnothing.so");
  EXPECT_FALSE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.library(), nullptr);
  // The begin line is written before the file is opened, so a failed open leaves two lines.
  ASSERT_EQ(LogCapture::lines().size(), 2u);
  EXPECT_EQ(LogCapture::lines()[1].first, kLogError);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // text after it comes from the system and differs between platforms.
  EXPECT_EQ(LogCapture::lines()[1].second.rfind("Load failed,error info:", 0), 0u);
}

TEST_F(V3LoadTest, LibraryWithoutProviderInfoIsReleased) {
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_TRUE(LogCapture::Has(kLogError, "Load OES_GetProviderInfo failed"));
  // The name is still "Default" because no provider information was read before the release.
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "UnLoad oes success: Default"));
}

// The exports are not resolved yet, so the message is never the library's.
TEST_F(V3LoadTest, FailedFirstProviderCallFailsTheLoad) {
  fixture_.Script("OES_GetProviderInfo", 1, 41);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_EQ(LogCapture::lines(),
            (LogLines{{kLogInfo, "Load strFileName = " FIXTURE_OESAPI_OLD_PATH " begin"},
                      {kLogInfo, "OES_GetProviderInfo first begin"},
                      {kLogInfo, "OES_GetProviderInfo first end"},
                      {kLogError, "OES_GetErrMessage failed"},
                      {kLogError, "Load OES_GetProviderInfo first failed"},
                      {kLogInfo, "UnLoad oes success: Default"}}));
  // A failed first call ends the load, so the second is never made.
  EXPECT_EQ(fixture_.CallCount("OES_GetProviderInfo"), 1);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

TEST_F(V3LoadTest, FailedSecondProviderCallFailsTheLoad) {
  // kDone fails the load here, although digest init and update accept the same code.
  fixture_.Script("OES_GetProviderInfo", 2, kDone);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  // The two error lines come in the opposite order to those of a failed first call: here the
  // load's own line precedes the one about the message.
  EXPECT_EQ(LogCapture::lines(),
            (LogLines{{kLogInfo, "Load strFileName = " FIXTURE_OESAPI_OLD_PATH " begin"},
                      {kLogInfo, "OES_GetProviderInfo first begin"},
                      {kLogInfo, "OES_GetProviderInfo first end"},
                      {kLogInfo, "OES_GetProviderInfo second begin"},
                      {kLogInfo, "OES_GetProviderInfo second end"},
                      {kLogError, "Load OES_GetProviderInfo second failed"},
                      {kLogError, "OES_GetErrMessage failed"},
                      {kLogInfo, "UnLoad oes success: Default"}}));
  // Nothing from the failed second call is kept, so the name and company have their initial
  // values.
  EXPECT_EQ(plugin_.GetName(), "Default");
  EXPECT_EQ(plugin_.GetCompany(), "");
}

TEST_F(V3LoadTest, NameStopsAtItsZeroByteWhileOtherTextsKeepTheirLength) {
  // Outputs 0, 1 and 3 are the name, company and extend texts. Of the 9 bytes of "Prov\0ider" the
  // name keeps 4, while the company keeps all 5 of its own.
  fixture_.SetOutput("OES_GetProviderInfo", 0, std::string("Prov\0ider", 9));
  fixture_.SetOutput("OES_GetProviderInfo", 1, std::string("Co\0mp", 5));
  fixture_.SetOutput("OES_GetProviderInfo", 3, std::string("\0\xff", 2));
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  EXPECT_EQ(plugin_.GetName(), "Prov");
  EXPECT_EQ(plugin_.GetCompany(), std::string("Co\0mp", 5));
  EXPECT_EQ(plugin_.GetExtend(), std::string("\0\xff", 2));
  EXPECT_TRUE(LogCapture::Has(kLogWarn, "OES ProviderName Length"));
}

TEST_F(V3LoadTest, ImpossibleProviderLengthFailsTheLoad) {
  // A length of -1 and one of 1 << 20, or 1048576, are both refused. The failed first load leaves
  // the plugin without a library, so the second is a real attempt and not the early success of a
  // repeated load.
  fixture_.ScriptLength("OES_GetProviderInfo", 1, 2, -1);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  fixture_.ScriptLength("OES_GetProviderInfo", 2, 0, 1 << 20);
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
}

TEST_F(V3LoadTest, UnloadReleasesTheLibraryAndItsEntryPoints) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESAPI_OLD_PATH));
  int32_t handle = 0;
  // The digest is left open on purpose, so that its key can be tried after the unload.
  ASSERT_EQ(plugin_.DigestInit(kSession, &handle, "SM3"), 0);
  LogCapture::Clear();
  plugin_.Unload();
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_EQ(LogCapture::lines(),
            (LogLines{{kLogInfo, "UnLoad oes success: " FIXTURE_OESAPI_OLD_PROVIDER}}));
  // Nothing reaches the unloaded library any more.
  fixture_.Reset();
  // Both calls answer kOesNotSupported. For the digest key this means the missing entry point is
  // noticed before the key is looked up, otherwise kOesUnknownHandle could come back.
  EXPECT_EQ(plugin_.Logout(kSession), kOesNotSupported);
  std::string digest;
  EXPECT_EQ(plugin_.DigestFinal(kSession, handle, &digest), kOesNotSupported);
  EXPECT_EQ(plugin_.GetErrMessage(kSession, 3, "Fn"), "m_hPlugin is NULL");
  EXPECT_TRUE(fixture_.CallLog().empty());
}

}  // namespace
