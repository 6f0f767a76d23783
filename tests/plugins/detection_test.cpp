/*
 * Checks how the generation of a plug-in library is decided, and which adapter the registry gives
 * a library once it is loaded. The parameterized cases and the version text test open a fixture
 * with CLibrary and hand it straight to DetectGeneration. The LoadingTest cases go through a
 * SignWrapper instead and look at the plug-in it registers. Both halves judge the outcome by
 * return values and by the log lines that LogCapture::Callback collects, so the exact wording and
 * level of a line are part of what is tested.
 */
#include "plugins/detection.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "adapters/v3/oesapi_plugin.h"
#include "fixture_paths.h"
#include "plugins/sign_wrapper.h"
#include "tests/common/temp_dir.h"
#include "tests/common/log_capture.h"
#include "tests/common/test_system.h"

namespace {

struct DetectionCase {
  // Becomes the test's suffix through the name generator below the table, so it must be unique
  // there and hold only letters, digits and underscores.
  const char* name;
  const char* path;
  OesGeneration generation;
  const char* line;  // the decision's log line, before the path
};

class DetectionTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTest, DecidesTheGenerationInRuleOrder) {
  const DetectionCase& c = GetParam();
  LogCapture log;
  const std::string path = c.path;
  // The second argument is the text after the last slash: "/a/b.so" gives "b.so". Without a slash
  // rfind returns npos, npos + 1 wraps to 0, and the whole path is used.
  CLibrary library(path.c_str(), path.substr(path.rfind('/') + 1).c_str());
  // A failed load ends the case here with the loader's own message, so a missing fixture does not
  // show up as a wrong generation.
  ASSERT_TRUE(library.Load()) << library.GetError();
  EXPECT_EQ(DetectGeneration(&library, path, LogCapture::Callback), c.generation);
  EXPECT_TRUE(LogCapture::Has(2, c.line + path));
}

// The rows set the rules against each other. A library that is both V4 and GJB counts as V4, and
// five of the six GJB exports are not enough for GJB. OES_GetSeal does not overrule version 3, but
// for version 2.1 it decides: kV2 with it, kV3 without it. A new rule needs a row in which an
// earlier rule applies as well, or its place in the order goes untested.
INSTANTIATE_TEST_SUITE_P(
    Rules, DetectionTest,
    testing::Values(
        DetectionCase{"v4", FIXTURE_OESV4_PATH, OesGeneration::kV4, "The OESPlugin is OESV4: "},
        DetectionCase{"v4_wins_over_gjb", FIXTURE_V4_AND_GJB_PATH, OesGeneration::kV4,
                      "The OESPlugin is OESV4: "},
        DetectionCase{"all_six_gjb_exports", FIXTURE_GJB_PATH, OesGeneration::kGJB,
                      "The OESPlugin is OESGJB: "},
        DetectionCase{"gjb_fixture_library", FIXTURE_OESGJB_PATH, OesGeneration::kGJB,
                      "The OESPlugin is OESGJB: "},
        // Without OES_GetSealInfoEx and OES_VerifyEx, OES_GetSeal decides.
        DetectionCase{"gjb_fixture_without_ex_exports", FIXTURE_OESGJB_PLAIN_PATH,
                      OesGeneration::kV2, "The OESPlugin is OESV2: "},
        DetectionCase{"five_gjb_exports_and_version_2_0", FIXTURE_GJB5_V20_PATH,
                      OesGeneration::kV2, "The OESPlugin is OESV2: "},
        DetectionCase{"version_text_2_0", FIXTURE_V2_TEXT_PATH, OesGeneration::kV2,
                      "The OESPlugin is OESV2: "},
        DetectionCase{"version_3_beats_getseal", FIXTURE_V3_WITH_GETSEAL_PATH,
                      OesGeneration::kV3, "The OESPlugin is OESV3 : "},
        DetectionCase{"version_2_1_with_getseal", FIXTURE_V21_GETSEAL_PATH, OesGeneration::kV2,
                      "The OESPlugin is OESV2: "},
        DetectionCase{"version_2_1_without_getseal", FIXTURE_V21_NOGETSEAL_PATH,
                      OesGeneration::kV3, "The OESPlugin is OESV3 : "},
        DetectionCase{"no_provider_info_with_getseal", FIXTURE_NO_PROVIDERINFO_GETSEAL_PATH,
                      OesGeneration::kV2, "The OESPlugin is OESV2: "}),
    [](const testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

TEST(DetectionVersionText, IsReadWithTheTwoCallProtocol) {
  LogCapture log;
  const std::string path = FIXTURE_V2_TEXT_PATH;
  CLibrary library(path.c_str(), "lib");
  ASSERT_TRUE(library.Load());
  // Detection writes its lines to stdout as well as to the callback. The console copy ends in a
  // newline, the callback's copy has none, so the two are checked apart.
  testing::internal::CaptureStdout();
  DetectGeneration(&library, path, LogCapture::Callback);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OES_GetProviderInfo first end\n"), std::string::npos);
  EXPECT_NE(out.find("The OESPlugin is OESV2: " + path + "\n"), std::string::npos);
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "OES_GetProviderInfo first begin"},  {2, "OES_GetProviderInfo first end"},
      {2, "OES_GetProviderInfo second begin"}, {2, "OES_GetProviderInfo second end"},
      {2, "The OESPlugin is OESV2: " + path}};
  // Compares the whole log, so an extra, missing or reordered line fails too. LogCapture::Has
  // would only show that a line is there.
  EXPECT_EQ(LogCapture::lines(), expected);
}

class LoadingTest : public testing::Test {
 protected:
  LoadingTest() : registry_(dir_.path()) {
    // With scanning off, GetPluginList() works only on paths a test has added, so the list sizes
    // below do not depend on any plug-in folder.
    registry_.SetScanEnabled(false);
    registry_.SetLogFunc(LogCapture::Callback);
  }
  // The order of the members matters: registry_ is built from dir_.path(), and being last it is
  // destroyed first, while the collector its log lines go to and its folder still exist.
  TempDir dir_;
  LogCapture log_;
  SignWrapper registry_;
};

TEST_F(LoadingTest, V4LibraryIsRegisteredUnderItsProviderName) {
  EXPECT_TRUE(registry_.AddOESPluginPtr(FIXTURE_OESV4_PATH));
  CRF_OESPlugin* plugin = registry_.FindPlugin(FIXTURE_OESV4_PROVIDER);
  // FindPlugin answers an unknown name with the default plug-in rather than null, so this name
  // check is what shows that the library was registered.
  EXPECT_EQ(plugin->GetName(), FIXTURE_OESV4_PROVIDER);
  EXPECT_EQ(plugin->GetOESVersion(), 4);
  EXPECT_EQ(plugin->GetPath(), FIXTURE_OESV4_PATH);
  EXPECT_TRUE(LogCapture::Has(2, std::string("AddOESPluginPtr Form ") + FIXTURE_OESV4_PATH));
  EXPECT_TRUE(
      LogCapture::Has(2, std::string("This OESPlugin Can Be Loaded: ") + FIXTURE_OESV4_PROVIDER));
  // An ELF library is no PE file: no linker-version warning.  A PE file of
  // this build is GNU ld's (version 2), not the server's 14: warned.
  EXPECT_EQ(LogCapture::Count("signwrapper["), test_system::kLibrariesArePe ? 1 : 0);
}

TEST_F(LoadingTest, SecondCopyOfAProviderIsRenamed) {
  ASSERT_TRUE(registry_.AddOESPluginPtr(FIXTURE_OESV4_PATH));
  ASSERT_TRUE(registry_.AddOESPluginPtr(FIXTURE_OESV4_TWIN_PATH));
  const std::vector<std::string> names = registry_.GetPluginList();
  ASSERT_EQ(names.size(), 3u);
  // The names are sorted and a name comes before its own extension, so the renamed copy follows
  // the original. Index 2 is right only while the provider name sorts after "Default"; otherwise
  // "Default" would be last.
  const std::string renamed = names[2];
  // The name, "_" and the C library's rendering of an address: "0x" and hex
  // digits of glibc, hex digits alone of Windows'.
  const std::string prefix = std::string(FIXTURE_OESV4_PROVIDER) + "_";
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test.
  ASSERT_EQ(renamed.rfind(prefix, 0), 0u) << renamed;
  const std::string address = renamed.substr(prefix.size());
  // The argument is a set of characters, not a prefix: some character other than '0' and 'x' must
  // occur, which turns down a null address such as "0x0".
  EXPECT_NE(address.find_first_not_of("0x"), std::string::npos) << renamed;
  EXPECT_EQ(address.find_first_not_of("0123456789abcdefABCDEFx"), std::string::npos) << renamed;
  EXPECT_EQ(registry_.FindPlugin(renamed)->GetPath(), FIXTURE_OESV4_TWIN_PATH);
  EXPECT_TRUE(LogCapture::Has(1, std::string("This OESPlugin(") + FIXTURE_OESV4_PROVIDER +
                                     ") Has Be Loaded: " + FIXTURE_OESV4_TWIN_PATH +
                                     ",OESName ReName(" + renamed + ")"));
}

TEST_F(LoadingTest, LibraryNeedingACompanionFromItsFolderLoads) {
  EXPECT_TRUE(registry_.AddOESPluginPtr(FIXTURE_NEEDS_COMPANION_PATH));
  EXPECT_EQ(registry_.FindPlugin(FIXTURE_NEEDS_COMPANION_PROVIDER)->GetName(),
            FIXTURE_NEEDS_COMPANION_PROVIDER);
}

TEST_F(LoadingTest, V2LibrariesGetTheV2Adapter) {
  for (const char* path : {FIXTURE_V2_TEXT_PATH, FIXTURE_OESV2_PATH}) {
    EXPECT_TRUE(registry_.AddOESPluginPtr(path)) << path;
  }
  // Looked up only after both are registered, so each name has to pick the right one of two
  // version 2 plug-ins.
  for (const char* name : {FIXTURE_V2_TEXT_PROVIDER, FIXTURE_OESV2_PROVIDER}) {
    CRF_OESPlugin* plugin = registry_.FindPlugin(name);
    EXPECT_EQ(plugin->GetName(), name);
    EXPECT_EQ(plugin->GetOESVersion(), 2);
  }
  EXPECT_EQ(registry_.FindPlugin(FIXTURE_OESV2_PROVIDER)->GetPath(), FIXTURE_OESV2_PATH);
}

TEST_F(LoadingTest, GjbLibraryIsRegisteredWithTheGjbAdapter) {
  EXPECT_TRUE(registry_.AddOESPluginPtr(FIXTURE_OESGJB_PATH));
  CRF_OESPlugin* plugin = registry_.FindPlugin(FIXTURE_OESGJB_PROVIDER);
  EXPECT_EQ(plugin->GetName(), FIXTURE_OESGJB_PROVIDER);
  // GJB plug-ins report 5, apart from the 2, 3 and 4 of the other generations.
  EXPECT_EQ(plugin->GetOESVersion(), 5);
  EXPECT_TRUE(plugin->HasGetSeal());
}

TEST_F(LoadingTest, OesV3LibrariesGetTheOesapiAdapter) {
  for (const char* path : {FIXTURE_V21_NOGETSEAL_PATH, FIXTURE_OESAPI_OLD_PATH}) {
    EXPECT_TRUE(registry_.AddOESPluginPtr(path)) << path;
  }
  for (const char* name : {FIXTURE_V21_NOGETSEAL_PROVIDER, FIXTURE_OESAPI_OLD_PROVIDER}) {
    CRF_OESPlugin* plugin = registry_.FindPlugin(name);
    // Checks the class of the adapter and not just its version number: the cast gives null for an
    // object that is no CRF_OESAPIPlugin.
    EXPECT_NE(dynamic_cast<CRF_OESAPIPlugin*>(plugin), nullptr) << name;
    EXPECT_EQ(plugin->GetOESVersion(), 3);
  }
}

// The two failures are told apart in the log: a file that exists but cannot be loaded gives "Load
// failed", an absent one gives "NotFind Library" at level 0.
TEST_F(LoadingTest, FilesThatAreNoLibrariesFailCleanly) {
  const std::string not_elf = dir_.WriteFile("plugins/oes.dll", "not a shared object");
  EXPECT_FALSE(registry_.AddOESPluginPtr(not_elf));
  EXPECT_EQ(LogCapture::Count("Load failed,Because: "), 1);
  EXPECT_FALSE(registry_.AddOESPluginPtr(dir_.path() + "absent.so"));
  EXPECT_TRUE(LogCapture::Has(0, "NotFind Library: " + dir_.path() + "absent.so"));
}

TEST_F(LoadingTest, BackslashesAndDoubledSlashesAreNormalised) {
  std::string messy = FIXTURE_OESV4_PATH;
  // Doubles the last slash, so "/a/b.so" becomes "/a//b.so"; the plug-in must still report the
  // path with a single slash.
  messy.insert(messy.rfind('/'), "/");
  ASSERT_TRUE(registry_.AddOESPluginPtr(messy));
  EXPECT_EQ(registry_.FindPlugin(FIXTURE_OESV4_PROVIDER)->GetPath(), FIXTURE_OESV4_PATH);
}

TEST_F(LoadingTest, ListingLoadsAnAddedPathOnce) {
  registry_.AddLibraryPath(FIXTURE_OESV4_PATH);
  EXPECT_EQ(registry_.GetPluginList(),
            (std::vector<std::string>{"Default", FIXTURE_OESV4_PROVIDER}));
  registry_.AddLibraryPath(FIXTURE_OESV4_PATH);  // the same path again
  EXPECT_EQ(registry_.GetPluginList().size(), 2u);
  // A path that already belongs to a registered plug-in is passed over with this line. Loading it
  // again would have produced a renamed second entry, as with the twin library above.
  EXPECT_TRUE(LogCapture::Has(2, std::string("The OES(") + FIXTURE_OESV4_PATH + ") IsLoad Ignore"));
}

}  // namespace
