// The crash report of POSIX signals.  Windows' handler writes a minidump
// instead, and a crash there can only be had in a child process, which
// Windows cannot fork: the cases skip there.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/platform.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"
#include "tests/support/child_process.h"

namespace {

// Near null but not null, so the undefined-behaviour checker lets the
// fault through to the handler.
volatile int* volatile g_bad_pointer = reinterpret_cast<volatile int*>(0x1f0);

int DereferenceBadPointer() { return *g_bad_pointer; }

int Abort() { std::abort(); }

// The limit is far beyond any stack; the volatile array keeps every frame.
volatile int g_recursion_limit = 1 << 30;

int OverflowStack(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_recursion_limit) return frame[0];
  return OverflowStack(depth + 1) + frame[0];
}

int OverflowStackFromTop() { return OverflowStack(0); }

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  platform::LocalTime(now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
  return text;
}

// Sets TZ for one test (a fixed offset with minutes, so the handler's own
// date arithmetic is checked against the C library's).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* saved = std::getenv("TZ");
    had_zone_ = saved != nullptr;
    if (had_zone_) saved_ = saved;
    test_system::SetVariable("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_zone_) {
      test_system::SetVariable("TZ", saved_);
    } else {
      test_system::RemoveVariable("TZ");
    }
    tzset();
  }

 private:
  bool had_zone_ = false;
  std::string saved_;
};

struct CrashCase {
  const char* what;
  int (*crash)();
  int signal;
  const char* signal_line;
};

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlerTest, WritesReportAndDiesOfTheSignal) {
  if (!kForkAvailable) GTEST_SKIP() << "needs fork() and POSIX signals";
  const CrashCase& c = GetParam();
  ScopedTimeZone zone("XYZ-05:30");
  TempDir dir;
  const std::string before = LocalStamp();
  const test_process::Ending ending = RunInChild([&] {
    platform::InstallCrashHandler(dir.path());
    return c.crash();
  });
  const std::string after = LocalStamp();
  EXPECT_EQ(ending.signal, c.signal) << "exit code " << ending.exit_code;

  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    dumps.push_back(entry.path());
  }
  ASSERT_EQ(dumps.size(), 1u);
  const std::string name = dumps[0].filename().string();
  // "Dump_" + 14 digits of local time + ".dmp"
  ASSERT_EQ(name.size(), 23u) << name;
  EXPECT_EQ(name.substr(0, 5), "Dump_");
  EXPECT_EQ(name.substr(19), ".dmp");
  const std::string stamp = name.substr(5, 14);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << name;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);

  std::ifstream in(dumps[0]);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find(c.signal_line), std::string::npos) << report;
  EXPECT_NE(report.find("Process id: "), std::string::npos) << report;
  EXPECT_NE(report.find("Thread id: "), std::string::npos) << report;
  const size_t backtrace = report.find("Backtrace:\n");
  ASSERT_NE(backtrace, std::string::npos) << report;
  EXPECT_NE(report.find("support_tests", backtrace), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashHandlerTest,
    ::testing::Values(CrashCase{"BadPointer", DereferenceBadPointer, SIGSEGV,
                                "Signal: 11 (SIGSEGV)\nFault address: 0x1f0\n"},
                      CrashCase{"Abort", Abort, SIGABRT, "Signal: 6 (SIGABRT)\n"},
                      CrashCase{"StackOverflow", OverflowStackFromTop, SIGSEGV,
                                "Signal: 11 (SIGSEGV)\n"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.what; });

// Links planted under the report's name (for this second and the next
// two) are neither followed nor replaced; the report gets a name of its
// own, readable by the server's user only.
TEST(CrashHandlerTest, ReportIsPrivateAndNeverWrittenThroughALink) {
  if (!kForkAvailable) GTEST_SKIP() << "needs fork() and POSIX signals";
  TempDir dir;
  const std::string victim = dir.WriteFile("victim.txt", "keep me");
  std::filesystem::create_directories(dir.path() + "reports");
  for (int i = 0; i < 3; ++i) {
    const std::time_t t = std::time(nullptr) + i;
    std::tm local{};
    platform::LocalTime(t, &local);
    char name[64];
    std::strftime(name, sizeof(name), "Dump_%Y%m%d%H%M%S.dmp", &local);
    std::filesystem::create_symlink(victim, dir.path() + "reports/" + name);
  }
  const test_process::Ending ending = RunInChild([&] {
    platform::InstallCrashHandler(dir.path() + "reports/");
    return DereferenceBadPointer();
  });
  ASSERT_NE(ending.signal, 0);

  std::ifstream in(victim);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "keep me");
  int reports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "reports")) {
    if (entry.is_symlink()) continue;
    ++reports;
    EXPECT_NE(entry.path().filename().string().find('_', 5), std::string::npos) << entry.path();
    EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  EXPECT_EQ(reports, 1);
}

TEST(CrashHandlerTest, UnwritableFolderStillDiesOfTheSignal) {
  if (!kForkAvailable) GTEST_SKIP() << "needs fork() and POSIX signals";
  TempDir dir;
  const test_process::Ending ending = RunInChild([&] {
    platform::InstallCrashHandler(dir.path() + "absent/");
    return DereferenceBadPointer();
  });
  EXPECT_EQ(ending.signal, SIGSEGV) << "exit code " << ending.exit_code;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
