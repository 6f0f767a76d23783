/*
 * Drives the log through its free functions and judges it by the file left on disk. Each test
 * points the log at a temporary folder with InitLog, which returns the path it chose, then logs
 * and reads that file back through ReadAll. Target and level belong to the process rather than to
 * a test, so a test whose result depends on them sets them before it logs.
 */
#include "support/log.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>

#include "support/platform.h"
#include "tests/common/temp_dir.h"

namespace {

// The file as it stands once this thread's lines are written.
std::string ReadAll(const std::string& path) {
  // Has to come before the open: a log call may return before its text is in the file, and an
  // earlier read could miss the last lines.
  WaitForLogWritten();
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogPath, FolderWithAndWithoutTrailingSeparator) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // The file name is joined with one slash whether or not the folder brings its own, and the
  // second folder plays no part while the first is given.
  EXPECT_EQ(InitLog(dir.path() + "a", "/unused/"), dir.path() + "a/KxOESServer.log");
  EXPECT_EQ(InitLog(dir.path() + "b/", "/unused/"), dir.path() + "b/KxOESServer.log");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("LogConf: " + dir.path() + "a/KxOESServer.log\n"), std::string::npos);
}

TEST(LogPath, EveryWayOfChoosingTheFileCreatesItPrivate) {
  TempDir dir;
  testing::internal::CaptureStdout();
  const std::string paths[] = {InitLog("", dir.path()), InitLog(dir.path() + "named", "/unused/")};
  testing::internal::GetCapturedStdout();
  for (const std::string& path : paths) {
    const int mode = platform::FileMode(path);
    ASSERT_GE(mode, 0) << path;
    // Masks out the bits that 0640 allows, so 0640 and 0600 both give 0, while 0644 leaves 0004
    // and fails.
    EXPECT_EQ(mode & 0777 & ~0640, 0) << path;  // nothing for other users
  }
}

TEST(LogPath, DefaultsToCurrentFolderThenTemporaryFolder) {
  TempDir dir;
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitLog("", dir.path()), dir.path() + "KxOESServer.log");
  // A folder that cannot hold the file sends the log to the temporary folder.
  const std::string fallback = InitLog("", dir.path() + "missing/deeper/");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(fallback.find("KxOESServer/KxOESServer.log"), std::string::npos) << fallback;
}

TEST(LogFile, LinesFollowThePatternAndLevels) {
  TempDir dir;
  testing::internal::CaptureStdout();
  const std::string path = InitLog(dir.path(), "/unused/");
  testing::internal::GetCapturedStdout();
  // The lowest level used here, so that none of the lines below is filtered and the count can be
  // exact.
  SetLogLevel("DEBUG");
  LogError("e %d", 1);
  LogWarn("w");
  // The percent sign arrives in an argument, so it must reach the file unexpanded.
  LogInfo("%s", "i %s not a format");
  LogDebug("d");
  LogCallback(0, "cb0");
  LogCallback(1, "cb1");
  LogCallback(2, "cb2");
  LogCallback(3, "cb3");
  LogCallback(7, "cb7");

  const std::string text = ReadAll(path);
  const std::regex line(R"(^(ERROR|WARN|INFO|DEBUG)\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} .*$)");
  std::istringstream lines(text);
  std::string l;
  int count = 0;
  while (std::getline(lines, l)) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++count;
  }
  // Four direct calls and five callbacks, one line each.
  EXPECT_EQ(count, 9);
  for (const char* expected :
       {"ERROR\t", " e 1\n", "WARN\t", " i %s not a format\n", "DEBUG\t"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Codes 0 to 3 map to ERROR, WARN, INFO and DEBUG, and the out-of-range 7 falls back to INFO.
  // Since [^\n]* cannot cross a line end, the five lines must also be adjacent and in call order.
  const std::regex cb(R"(ERROR\t[^\n]* cb0\nWARN\t[^\n]* cb1\nINFO\t[^\n]* cb2\n)"
                      R"(DEBUG\t[^\n]* cb3\nINFO\t[^\n]* cb7\n)");
  EXPECT_TRUE(std::regex_search(text, cb)) << text;
}

TEST(LogLevel, UnknownNameKeepsPriorityAndWarns) {
  TempDir dir;
  testing::internal::CaptureStdout();
  const std::string path = InitLog(dir.path(), "/unused/");
  testing::internal::GetCapturedStdout();
  SetLogLevel("ERROR");
  SetLogLevel("LOUDEST");
  LogInfo("hidden");
  LogError("shown");
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("shown"), std::string::npos);
  // The warning itself is below ERROR and so filtered too; the priority held.
  SetLogLevel("DEBUG");
  SetLogLevel("LOUDEST");
  EXPECT_NE(ReadAll(path).find("WARN\t"), std::string::npos);
  EXPECT_NE(ReadAll(path).find("setLogLevel error. invalid level value"), std::string::npos);
}

}  // namespace
