#include "support/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/common/temp_dir.h"

namespace {

struct ConfigCase {
  const char* what;
  std::string content;
  const char* key;
  std::string expected;
};

TEST(ReadConfigValueTest, FileShapes) {
  const ConfigCase cases[] = {
      {"white space removed, first match wins", "  Port = 91  \nPort=92\n", "Port", "91"},
      {"comment line skipped", "# Port=1\nPort=2\n", "Port", "2"},
      {"inner # is text", "Port=3#x\n", "Port", "3#x"},
      {"key matched as a prefix", "Ports=7\nPort=8\n", "Port", "7"},
      {"empty value", "Port=\n", "Port", ""},
      {"key alone", "Port\n", "Port", ""},
      {"two values refused", "Port=a=b\n", "Port", ""},
      {"two values refused, later line taken", "Port=a=b\nPort=5\n", "Port", "5"},
      {"empty tokens dropped", "Port==9000\n", "Port", "9000"},
      {"inner white space removed", "Port = 90 00\n", "Port", "9000"},
      {"CRLF line ends", "CheckUTF8=0\r\nPort=8\r\n", "Port", "8"},
      {"no final line end, brackets are text", "[server]\nPort=6", "Port", "6"},
      {"key is case-sensitive", "port=1\n", "Port", ""},
      {"long line split at 1023 bytes", std::string(1023, 'x') + "Port=5\n", "Port", "5"},
      {"long value cut at 1023 bytes", "Port=" + std::string(2000, '1') + "\n", "Port",
       std::string(1018, '1')},
  };
  TempDir dir;
  for (const ConfigCase& c : cases) {
    const std::string path = dir.WriteFile("KxOESServer.conf", c.content);
    EXPECT_EQ(ReadConfigValue(path, c.key), c.expected) << c.what;
  }
}

TEST(ReadConfigValueTest, MissingFileGivesEmpty) {
  TempDir dir;
  EXPECT_EQ(ReadConfigValue(dir.path() + "absent.conf", "Port"), "");
}

TEST(SplitStringTest, Tokens) {
  const struct {
    std::string text;
    std::string delims;
    std::vector<std::string> expected;
  } cases[] = {
      {"a;;b;", ";", {"a", "b"}},
      {std::string("S1\0S2\0\0", 7), "", {"S1", "S2"}},
      {"", ";", {}},
      {";;;", ";", {}},
      {"k=v;x", "=;", {"k", "v", "x"}},
      {"no delimiter", ";", {"no delimiter"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.delims), c.expected) << c.text;
}

TEST(ReplaceAllTest, NormalisesMixedSeparators) {
  std::string path = "C:\\\\oes\\plugins//v4///lib\\\\";
  std::string& result = ReplaceAll(ReplaceAll(path, "\\", "/"), "//", "/");
  EXPECT_EQ(&result, &path);
  EXPECT_EQ(path, "C:/oes/plugins/v4/lib/");
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("plugin.ini", "");
    dir_.WriteFile("a/plugin.ini", "");
    dir_.WriteFile("a/b/plugin.ini", "");
    dir_.WriteFile("a/b/other.ini", "");
    dir_.WriteFile("c/Plugin.ini", "");
    // A link back to the top: following it would never end.
    std::filesystem::create_directory_symlink(dir_.path(), dir_.path() + "c/loop");
  }

  std::vector<std::string> Find(const std::string& folder) {
    std::vector<std::vector<std::string>> found;
    FindFiles(folder, {"plugin.ini"}, &found);
    std::sort(found[0].begin(), found[0].end());
    return found[0];
  }

  // The folder without its final "/", as callers pass folders.
  std::string Root() const { return dir_.path().substr(0, dir_.path().size() - 1); }

  TempDir dir_;
};

TEST_F(FindFilesTest, FindsNestedExactNamesWithoutFollowingLinks) {
  const std::string root = Root();
  EXPECT_EQ(Find(root), (std::vector<std::string>{root + "/a/b/plugin.ini", root + "/a/plugin.ini",
                                                  root + "/plugin.ini"}));
}

TEST_F(FindFilesTest, ALinkIsFoundOnlyWhenWhatItNamesExists) {
  dir_.WriteFile("d/real.ini", "");
  std::filesystem::create_symlink(dir_.path() + "d/real.ini", dir_.path() + "d/plugin.ini");
  std::filesystem::create_directories(dir_.path() + "e");
  std::filesystem::create_symlink(dir_.path() + "e/gone.ini", dir_.path() + "e/plugin.ini");
  const std::string root = Root();
  EXPECT_EQ(Find(root + "/d"), std::vector<std::string>{root + "/d/plugin.ini"});
  EXPECT_TRUE(Find(root + "/e").empty());
}

TEST_F(FindFilesTest, NormalisesTheStartFolder) {
  const std::string root = Root();
  EXPECT_EQ(Find(root + "//a\\\\b"), std::vector<std::string>{root + "/a/b/plugin.ini"});
}

TEST_F(FindFilesTest, TrailingSeparatorDoesNotDoubleTheSlash) {
  const std::string root = Root();
  EXPECT_EQ(Find(root + "/a/b/"), std::vector<std::string>{root + "/a/b/plugin.ini"});
  EXPECT_EQ(Find(root + "/a/b\\"), std::vector<std::string>{root + "/a/b/plugin.ini"});
}

TEST_F(FindFilesTest, MissingOrEmptyFolderFindsNothing) {
  EXPECT_TRUE(Find(Root() + "/absent").empty());
  EXPECT_TRUE(Find("").empty());
}

// Several names in one walk: each list holds what a walk for its name
// alone finds, in the same order; a name found nowhere gets an empty list.
TEST_F(FindFilesTest, SeveralNamesInOneWalkEachGetTheirOwnFiles) {
  dir_.WriteFile("a/oes.dll", "");
  dir_.WriteFile("a/b/oes.dll", "");
  const std::string root = Root();
  std::vector<std::vector<std::string>> together;
  FindFiles(root, {"plugin.ini", "oes.dll", "absent.ini"}, &together);
  ASSERT_EQ(together.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    std::vector<std::vector<std::string>> alone;
    FindFiles(root, {i == 0 ? "plugin.ini" : "oes.dll"}, &alone);
    EXPECT_EQ(together[i], alone[0]) << i;
  }
  std::sort(together[1].begin(), together[1].end());
  EXPECT_EQ(together[1], (std::vector<std::string>{root + "/a/b/oes.dll", root + "/a/oes.dll"}));
  EXPECT_EQ(Find(root).size(), 3u);
  EXPECT_TRUE(together[2].empty());
  std::vector<std::vector<std::string>> none;
  FindFiles("", {"plugin.ini", "oes.dll"}, &none);
  EXPECT_EQ(none, (std::vector<std::vector<std::string>>{{}, {}}));
}

TEST(GetEnvValueTest, MatchesWholeNameCaseSensitively) {
  unsetenv("OES_HOME");
  setenv("Oes_Home", "wrong case", 1);
  setenv("OES_HOME_DIR", "longer name", 1);
  EXPECT_EQ(GetEnvValue("OES_HOME"), "");
  setenv("OES_HOME", "/opt/oes=1", 1);
  EXPECT_EQ(GetEnvValue("OES_HOME"), "/opt/oes=1");
  EXPECT_EQ(GetEnvValue(""), "");
  unsetenv("OES_HOME");
  unsetenv("Oes_Home");
  unsetenv("OES_HOME_DIR");
}

TEST(MakeTempDirTest, CreatesFolderUnderTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved != nullptr ? saved : "";
  TempDir dir;
  for (const std::string& tmpdir : {dir.path().substr(0, dir.path().size() - 1), dir.path()}) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    const std::string made = MakeTempDir("KxOESServer");
    EXPECT_EQ(made, dir.path() + "KxOESServer/");
    EXPECT_TRUE(std::filesystem::is_directory(made));
  }
  if (saved != nullptr) {
    setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(GetModuleDirTest, FolderOfTheRunningExecutable) {
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(GetModuleDir("KxOESServer.exe"), exe.parent_path().string() + "/");
}

}  // namespace
