/*
 * Runs the text, environment and folder helpers against real files, variables and the running
 * executable. Configuration rows pass through a file in a TempDir, so line reading is tested
 * together with key matching. Scoped objects hold each variable while it is looked up, and a
 * lookup that finds nothing must give an empty string.
 */
#include "support/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

struct ConfigCase {
  const char* what;
  std::string content;
  const char* key;
  std::string expected;
};

TEST(ReadConfigValueTest, FileShapes) {
  // The last two rows fix the longest piece of a line at 1023 bytes. After 1023 x's, "Port=5"
  // starts a new piece and matches like a line of its own. "Port=" uses 5 bytes of its piece,
  // which leaves 1018 of the 2000 digits.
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
  // The explicit length 7 keeps the NULs inside the text; converting the bare literal would stop
  // after "S1".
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
  // The first pass leaves "v4///lib". Its three slashes must end as one, so the second pass has to
  // look again at what it has just replaced.
  std::string& result = ReplaceAll(ReplaceAll(path, "\\", "/"), "//", "/");
  EXPECT_EQ(&result, &path);
  EXPECT_EQ(path, "C:/oes/plugins/v4/lib/");
}

TEST(GetEnvValueTest, MatchesWholeNameCaseSensitively) {
  // The similar names are set before the first lookup, so a match by prefix or without case would
  // return their text.
  test_system::ScopedVariable absent("OES_HOME", nullptr);
  test_system::ScopedVariable other_case("Oes_Home", "wrong case");
  test_system::ScopedVariable longer("OES_HOME_DIR", "longer name");
  EXPECT_EQ(GetEnvValue("OES_HOME"), "");
  // The value holds a "=" itself: only the first one ends the name.
  test_system::ScopedVariable present("OES_HOME", "/opt/oes=1");
  EXPECT_EQ(GetEnvValue("OES_HOME"), "/opt/oes=1");
  EXPECT_EQ(GetEnvValue(""), "");
}

TEST(MakeTempDirTest, CreatesFolderUnderTheTemporaryFolder) {
  TempDir dir;
  // The folder is given without and then with its final "/"; both must yield the same path. The
  // second round also finds the folder already made.
  for (const std::string& tmpdir : {dir.path().substr(0, dir.path().size() - 1), dir.path()}) {
    test_system::ScopedVariable variable(test_system::kTemporaryFolderVariable, tmpdir.c_str());
    const std::string made = MakeTempDir("KxOESServer");
    EXPECT_EQ(made, dir.path() + "KxOESServer/");
    EXPECT_TRUE(std::filesystem::is_directory(made));
  }
}

TEST(GetModuleDirTest, FolderOfTheRunningExecutable) {
  const std::filesystem::path exe = test_system::ExecutableFile();
  EXPECT_EQ(GetModuleDir("KxOESServer.exe"), exe.parent_path().generic_string() + "/");
}

}  // namespace
