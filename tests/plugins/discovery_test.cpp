/*
 * Checks which library files a search of the plug-in folders finds, and in what order. The
 * DiscoveryTest cases build folder trees in a temporary directory and scan them through a
 * SignWrapper rooted there, while the LibraryDiscoveryTest cases pass folder lists to
 * LibraryDiscovery::Find directly. Finding a library does not depend on its content, so a file
 * holding "x" is enough. Results are mostly compared as whole lists, which makes order and
 * duplicates count.
 */
#include "plugins/discovery.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/sign_wrapper.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

class DiscoveryTest : public testing::Test {
 protected:
  // Both variables are given no value, so plug-in folders set in the environment of the machine
  // cannot add paths to the exact lists expected below.
  DiscoveryTest()
      : no_v2_("OESV2_HOME", nullptr), no_v4_("OES_HOME", nullptr), registry_(dir_.path()) {
    registry_.SetLogFunc(LogCapture::Callback);
  }
  // Runs one scan and keeps its console output in console_, replacing that of the scan before. The
  // result is every path the registry knows by then, including those from earlier scans and from
  // AddLibraryPath, not just the new ones.
  std::vector<std::string> Scan() {
    testing::internal::CaptureStdout();
    registry_.ScanOESPath();
    console_ = testing::internal::GetCapturedStdout();
    return registry_.library_paths();
  }

  TempDir dir_;
  test_system::ScopedVariable no_v2_;
  test_system::ScopedVariable no_v4_;
  LogCapture log_;
  SignWrapper registry_;
  std::string console_;
};

TEST_F(DiscoveryTest, PluginIniNamesTheLibraryRelativeToItsFolder) {
  // The key is matched as spelled here. Its value is a bare file name, which is joined to the
  // folder of the ini and not to the working directory.
  dir_.WriteFile("plugins/seal/vendorA/plugin.ini", "PluinLib1=sealA.dll\n");
  dir_.WriteFile("plugins/seal/vendorA/sealA.dll", "x");
  const auto paths = Scan();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], dir_.path() + "plugins/seal/vendorA/sealA.dll");
  EXPECT_NE(console_.find("\tLibraryFile: " + paths[0] + "\n"), std::string::npos);
  EXPECT_TRUE(LogCapture::Has(2, "\tLibraryFile: " + paths[0]));
}

TEST_F(DiscoveryTest, IniLibraryComesBeforeOesDllOfTheSameFolder) {
  dir_.WriteFile("plugins/seal/vendorA/plugin.ini", "PluinLib1=sealA.dll\n");
  dir_.WriteFile("plugins/seal/vendorA/sealA.dll", "x");
  dir_.WriteFile("plugins/seal/vendorA/oes.dll", "x");
  // Alphabetical order would put oes.dll before sealA.dll, so this result can only come from the
  // rule that the ini's library goes first.
  EXPECT_EQ(Scan(), (std::vector<std::string>{dir_.path() + "plugins/seal/vendorA/sealA.dll",
                                               dir_.path() + "plugins/seal/vendorA/oes.dll"}));
  // One console line per library, in the same order.
  EXPECT_NE(console_.find("\tLibraryFile: " + dir_.path() + "plugins/seal/vendorA/sealA.dll\n" +
                          "\tLibraryFile: " + dir_.path() + "plugins/seal/vendorA/oes.dll\n"),
            std::string::npos)
      << console_;
}

TEST_F(DiscoveryTest, IniNamingOesDllYieldsItOnce) {
  // The blanks around "=" must be dropped, or the name would match no file and the ini would go
  // untested. Both ways of finding a library then lead to the same file.
  dir_.WriteFile("plugins/sealV4/v/plugin.ini", "PluinLib1 = oes.dll\n");
  dir_.WriteFile("plugins/sealV4/v/oes.dll", "x");
  EXPECT_EQ(Scan(), std::vector<std::string>{dir_.path() + "plugins/sealV4/v/oes.dll"});
}

TEST_F(DiscoveryTest, NamesAreCaseSensitiveAndMissingLibrariesSkipped) {
  dir_.WriteFile("plugins/seal/a/Plugin.INI", "PluinLib1=a.so\n");
  dir_.WriteFile("plugins/seal/a/a.so", "x");
  dir_.WriteFile("plugins/seal/b/OES.dll", "x");
  dir_.WriteFile("plugins/seal/c/plugin.ini", "PluinLib1=absent.so\n");
  // An empty value must not be joined to the folder: the result would be the folder's own path,
  // which does exist.
  dir_.WriteFile("plugins/seal/d/plugin.ini", "PluinLib1=\n");
  EXPECT_TRUE(Scan().empty());
}

TEST_F(DiscoveryTest, OesDllLinkedToNothingIsSkipped) {
  dir_.WriteFile("plugins/sealV4/w/oes.dll", "x");
  const std::string base = dir_.path() + "plugins/sealV4/";
  std::filesystem::create_directories(base + "v");
  // The target is never created, so the name oes.dll is present in the folder but leads to no
  // file.
  KX_LINK_OR_SKIP(base + "v/missing.so", base + "v/oes.dll");
  std::filesystem::create_directories(base + "x");
  // A link to a real file counts, and is reported under its own path, not under that of its
  // target.
  KX_LINK_OR_SKIP(base + "w/oes.dll", base + "x/oes.dll");
  std::vector<std::string> paths = Scan();
  // The order in which a directory hands out its entries is unspecified, so v, w and x may come in
  // any order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{base + "w/oes.dll", base + "x/oes.dll"}));
}

TEST_F(DiscoveryTest, EnvironmentFoldersComeFirstInTheirOrder) {
  TempDir v2a, v2b, v4;
  v2a.WriteFile("p/oes.dll", "x");
  v2b.WriteFile("q/oes.dll", "x");
  v4.WriteFile("r/oes.dll", "x");
  dir_.WriteFile("plugins/seal/s/oes.dll", "x");
  dir_.WriteFile("plugins/sealV4/t/oes.dll", "x");
  // The doubled and the trailing semicolon make empty entries, which must yield nothing.
  const std::string v2_folders = v2a.path() + ";;" + v2b.path() + ";";
  test_system::ScopedVariable v2("OESV2_HOME", v2_folders.c_str());
  test_system::ScopedVariable v4home("OES_HOME", v4.path().c_str());
  // Each variable's folders come just before the built-in folder of the same generation:
  // OESV2_HOME, plugins/seal, OES_HOME, plugins/sealV4.
  EXPECT_EQ(Scan(), (std::vector<std::string>{
                        v2a.path() + "p/oes.dll", v2b.path() + "q/oes.dll",
                        dir_.path() + "plugins/seal/s/oes.dll", v4.path() + "r/oes.dll",
                        dir_.path() + "plugins/sealV4/t/oes.dll"}));
  // Drops the slash that dir_.path() ends in, because the logged folders hold a single one:
  // "/t/d/" becomes "/t/d" and then "/t/d/plugins/seal".
  const std::string base = dir_.path().substr(0, dir_.path().size() - 1);
  for (const std::string& line :
       {"\tOESV2_HOME: " + v2a.path() + ";;" + v2b.path() + ";",
        "\tCurPath_Seal: " + base + "/plugins/seal", "\tOES_HOME: " + v4.path(),
        "\tCurPath_SealV4: " + base + "/plugins/sealV4"}) {
    EXPECT_NE(console_.find(line + "\n"), std::string::npos) << line;
    EXPECT_TRUE(LogCapture::Has(2, line)) << line;
  }
}

TEST_F(DiscoveryTest, RepeatedScansAddOnlyPathsNotKnownYet) {
  const std::string v = dir_.path() + "plugins/sealV4/v/oes.dll";
  const std::string w = dir_.path() + "plugins/sealV4/w/oes.dll";
  const std::string queued = dir_.path() + "plugins/sealV4/x/oes.dll";
  dir_.WriteFile("plugins/sealV4/v/oes.dll", "x");
  EXPECT_EQ(Scan().size(), 1u);
  // The return value is the number of paths known, not of paths added: a scan that finds nothing
  // new still returns 1, and the next library makes it 2.
  EXPECT_EQ(registry_.ScanOESPath(), 1);
  dir_.WriteFile("plugins/sealV4/w/oes.dll", "x");
  EXPECT_EQ(registry_.ScanOESPath(), 2);
  // A path queued between scans is known to the next one.
  registry_.AddLibraryPath(queued);
  dir_.WriteFile("plugins/sealV4/x/oes.dll", "x");
  EXPECT_EQ(Scan(), (std::vector<std::string>{v, w, queued}));
}

TEST_F(DiscoveryTest, DisabledScanKeepsThePathCount) {
  dir_.WriteFile("plugins/sealV4/v/oes.dll", "x");
  registry_.SetScanEnabled(false);
  registry_.AddLibraryPath("/somewhere/lib.so");
  // The 1 is the path added by hand, which need not exist; the oes.dll on disk is not counted.
  EXPECT_EQ(registry_.ScanOESPath(), 1);
  EXPECT_TRUE(LogCapture::Has(1, "Disnable Scan OES Path"));
}

TEST(LibraryDiscoveryTest, SkipsEmptyFoldersAndAppendsWithoutDuplicate) {
  TempDir dir;
  dir.WriteFile("a/plugin.ini", "PluinLib1=lib.so\n");
  dir.WriteFile("a/lib.so", "x");
  std::vector<std::string> out;
  LibraryDiscovery().Find({"", dir.path(), dir.path()}, &out);
  // Each folder is searched on its own; only "oes.dll" is de-duplicated.
  EXPECT_EQ(out, (std::vector<std::string>{dir.path() + "a/lib.so", dir.path() + "a/lib.so"}));
}

// Rewriting a file leaves its folder as it was: the library an ini names
// is read again on every search, even when the folder is remembered.
TEST(LibraryDiscoveryTest, AnIniRewrittenInPlaceIsReadAgain) {
  TempDir dir;
  dir.WriteFile("a/plugin.ini", "PluinLib1=one.so\n");
  dir.WriteFile("a/one.so", "x");
  dir.WriteFile("a/two.so", "x");
  const std::chrono::milliseconds settle(50);
  LibraryDiscovery discovery({settle, std::chrono::seconds(60)});
  // Waits 2 * 50 = 100 ms, so that the folder's last change is older than the settle time when the
  // first search looks at it.
  std::this_thread::sleep_for(settle * 2);
  std::vector<std::string> out;
  discovery.Find({dir.path()}, &out);
  EXPECT_EQ(out, std::vector<std::string>{dir.path() + "a/one.so"});
  // The temporary stream closes at the end of this statement, so the new text is on disk before
  // the next search. one.so stays in place, so an outdated answer would show up as that path and
  // not as an empty list.
  std::ofstream(dir.path() + "a/plugin.ini", std::ios::trunc) << "PluinLib1=two.so\n";
  // Find appends to the list it is given, so the first result has to go.
  out.clear();
  discovery.Find({dir.path()}, &out);
  EXPECT_EQ(out, std::vector<std::string>{dir.path() + "a/two.so"});
}

}  // namespace
