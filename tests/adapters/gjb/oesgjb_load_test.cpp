// Loading: provider information, the exports, and every way a load can
// fail.

#include <memory>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned;
// "/a/b.so" gives "b.so".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Starts every test with a plugin that has a log callback and a path but no library, so each test
// decides how the load happens.
class GjbLoadTest : public testing::Test {
 protected:
  GjbLoadTest() {
    plugin_.SetLogFunc(LogCapture::Callback);
    plugin_.SetPath(FIXTURE_OESGJB_PATH);
  }
  // Loads path the way the registry does: an already loaded CLibrary.
  bool LoadWithLibrary(const std::string& path) {
    auto library = std::make_unique<CLibrary>(path.c_str(), FileName(path).c_str());
    EXPECT_TRUE(library->Load()) << library->GetError();
    plugin_.SetPath(path);
    // Ownership passes to the plugin, which releases the library again when the load fails.
    return plugin_.Load(std::move(library));
  }

  // Declared before plugin_ and therefore destroyed after it, so the capture is still there for
  // lines logged while the plugin goes away.
  LogCapture log_;
  FixtureLibrary fixture_{FIXTURE_OESGJB_PATH};
  CRF_OESGJBPlugin plugin_;
};

TEST_F(GjbLoadTest, ReadsTheProviderInformation) {
  // The version is known before a library is loaded.
  EXPECT_EQ(plugin_.GetOESVersion(), 5);
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESGJB_PATH));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESGJB_PROVIDER);
  EXPECT_EQ(plugin_.GetCompany(), "Fixture Company");
  EXPECT_EQ(plugin_.GetVersion(), "5.0");
  EXPECT_EQ(plugin_.GetExtend(), "fixture extend");
  EXPECT_EQ(LogCapture::lines(),
            (Lines{{kLogInfo, "Load strFileName = " FIXTURE_OESGJB_PATH " begin"},
                   {kLogInfo, "OES_GetProviderInfo first begin"},
                   {kLogInfo, "OES_GetProviderInfo first end"},
                   {kLogInfo, "OES_GetProviderInfo second begin"},
                   {kLogInfo, "OES_GetProviderInfo second end"},
                   {kLogInfo, "OESName:" FIXTURE_OESGJB_PROVIDER},
                   {kLogInfo, "Load success"}}));
}

TEST_F(GjbLoadTest, LoadsItsOwnLibraryFromAPathWithBackslashes) {
  std::string path = FIXTURE_OESGJB_PATH;
  // Only the last slash is turned, so "/a/b.so" becomes "/a\b.so". The logged path has the forward
  // slash again, which shows that the plugin rewrites it before logging.
  path[path.rfind('/')] = '\\';
  plugin_.SetPath(path);
  // With a null library the plugin opens the file at its path itself.
  ASSERT_TRUE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESGJB_PROVIDER);
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "Load strFileName = " FIXTURE_OESGJB_PATH " begin"));
  EXPECT_EQ(plugin_.Logout(kSession), 0);
}

TEST_F(GjbLoadTest, SecondLoadKeepsTheFirstLibrary) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESGJB_PATH));
  CLibrary* first = plugin_.library();
  // The second load answers true although its library is not taken over; the first one stays in
  // use.
  EXPECT_TRUE(LoadWithLibrary(FIXTURE_OESGJB_PLAIN_PATH));
  EXPECT_EQ(plugin_.library(), first);
  EXPECT_EQ(plugin_.GetName(), FIXTURE_OESGJB_PROVIDER);
}

TEST_F(GjbLoadTest, MissingFileFails) {
  plugin_.SetPath("/nonexistent/folder/libnothing.so");
  EXPECT_FALSE(plugin_.Load(nullptr));
  EXPECT_EQ(plugin_.library(), nullptr);
  ASSERT_EQ(LogCapture::lines().size(), 2u);
  EXPECT_EQ(LogCapture::lines()[1].first, kLogError);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(LogCapture::lines()[1].second.rfind("Load failed,error info:", 0), 0u);
}

// An OESV4 library names its provider export differently.
TEST_F(GjbLoadTest, LibraryWithoutProviderInfoIsReleased) {
  // The file itself loads, as the helper checks; the failure comes from looking up the provider
  // export.
  EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESV4_PATH));
  EXPECT_EQ(plugin_.library(), nullptr);
  ASSERT_GE(LogCapture::lines().size(), 2u);
  EXPECT_EQ(LogCapture::lines()[1],
            std::make_pair(int{kLogError}, std::string("Load OES_GetProviderInfo failed:") +
                                               "OES_GetProviderInfo Resolve Fail: 0"));
  // No provider name was read, so the line shows "Default".
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "UnLoad oes success: Default"));
}

// The message cannot be fetched yet: the exports are resolved only after
// the provider information.
TEST_F(GjbLoadTest, FailedProviderCallsFailTheLoad) {
  struct {
    int which_call;
    Lines lines;
  } const cases[] = {
      {1,
       {{kLogInfo, "OES_GetProviderInfo first begin"},
        {kLogInfo, "OES_GetProviderInfo first end"},
        {kLogError, "Load OES_GetProviderInfo first failed"},
        {kLogError, "OES_GetErrMessage is NULL"},
        {kLogInfo, "UnLoad oes success: Default"}}},
      {2,
       {{kLogInfo, "OES_GetProviderInfo first begin"},
        {kLogInfo, "OES_GetProviderInfo first end"},
        {kLogInfo, "OES_GetProviderInfo second begin"},
        {kLogInfo, "OES_GetProviderInfo second end"},
        {kLogError, "Load OES_GetProviderInfo second failed"},
        {kLogError, "OES_GetErrMessage is NULL"},
        {kLogInfo, "UnLoad oes success: Default"}}},
  };
  // Both cases use the same plugin, so the second also shows that a failed load does not block a
  // later attempt.
  for (const auto& c : cases) {
    LogCapture::Clear();
    fixture_.Script("OES_GetProviderInfo", c.which_call, 41);
    EXPECT_FALSE(LoadWithLibrary(FIXTURE_OESGJB_PATH));
    EXPECT_EQ(plugin_.library(), nullptr);
    EXPECT_EQ(plugin_.GetName(), "Default");
    Lines lines = LogCapture::lines();
    lines.erase(lines.begin());  // "Load strFileName = ..."
    EXPECT_EQ(lines, c.lines) << c.which_call;
  }
}

TEST_F(GjbLoadTest, NameStopsAtItsZeroByteWhileOtherTextsKeepTheirLength) {
  // Outputs 0, 1 and 3 are the name, the company and the extend text. The explicit lengths keep
  // the bytes after the zero byte: "ABC\0more" counts 3 + 1 + 4 = 8.
  fixture_.SetOutput("OES_GetProviderInfo", 0, std::string("ABC\0more", 8));
  fixture_.SetOutput("OES_GetProviderInfo", 1, std::string("Co\0mp", 5));
  fixture_.SetOutput("OES_GetProviderInfo", 3, std::string("\0x", 2));
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESGJB_PATH));
  EXPECT_EQ(plugin_.GetName(), "ABC");
  EXPECT_EQ(plugin_.GetCompany(), std::string("Co\0mp", 5));
  EXPECT_EQ(plugin_.GetExtend(), std::string("\0x", 2));
  EXPECT_TRUE(LogCapture::Has(kLogInfo, "OESName:ABC"));
  EXPECT_EQ(CapturedLines(kLogWarn), std::vector<std::string>{});
}

// After an unload the library's addresses are gone with it: operations
// answer not supported instead of calling into an unloaded library.
TEST_F(GjbLoadTest, UnloadReleasesTheLibraryAndItsExports) {
  ASSERT_TRUE(LoadWithLibrary(FIXTURE_OESGJB_PATH));
  EXPECT_TRUE(plugin_.HasGetSeal());
  // Drops the load's lines, so that the comparison below sees those of the unload alone.
  LogCapture::Clear();
  plugin_.Unload();
  EXPECT_EQ(plugin_.library(), nullptr);
  EXPECT_EQ(LogCapture::lines(),
            (Lines{{kLogInfo, "UnLoad oes success: " FIXTURE_OESGJB_PROVIDER}}));
  EXPECT_FALSE(plugin_.HasGetSeal());
  EXPECT_EQ(plugin_.Logout(kSession), kOesNotSupported);
  EXPECT_EQ(plugin_.GetErrMessage(kSession, 1, "Fn"), "OES_GetErrMessage FunPtr Is NULL");
  // The refusal comes from the adapter; the library's Logout was not called.
  EXPECT_EQ(fixture_.CallCount("OES_Logout"), 0);
}

}  // namespace
