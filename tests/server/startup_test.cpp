/*
 * Checks how the server turns its command line into a port, a scan flag, a log folder and its own
 * folder. The folder comes from argument 0 and is also where KxOESServer.conf is looked for, so
 * the tests that need a configuration place it in a temporary folder and build argument 0 from
 * that path. A table of command lines covers the settings, and separate tests cover the echo of
 * the arguments, a start through a link and an argument 0 without a folder.
 */
#include "server/startup.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

struct StartupCase {
  // GoogleTest uses this as the suffix of the test's name, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<const char*> args;  // argument 0 is filled in by the test
  const char* config;             // content of KxOESServer.conf, or null for none
  // The port is the text after the first "=" of argument 1. If that is empty or there is no "=",
  // the file's port is used, and then 9000. It stays a string and is not checked as a number:
  // "a=b=c" gives "b=c".
  const char* port;
  // This is 0 only when the value in argument 2 is exactly "Disable" or "0". Another case or a
  // trailing space leaves scanning on.
  int scan_flag;
  const char* log_folder;
};

class StartupTest : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, SettlesPortScanFlagAndLogFolder) {
  const StartupCase& c = GetParam();
  TempDir dir;
  if (c.config != nullptr) dir.WriteFile("KxOESServer.conf", c.config);
  // The path already ends in a slash, so the name is appended directly. The string must outlive
  // argv, which only points into it.
  const std::string arg0 = dir.path() + "KxOESServer";
  std::vector<const char*> argv = {arg0.c_str()};
  argv.insert(argv.end(), c.args.begin(), c.args.end());

  StartupSettings s = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(s.port, c.port);
  EXPECT_EQ(s.scan_flag, c.scan_flag);
  EXPECT_EQ(s.log_folder, c.log_folder);
  EXPECT_EQ(s.exe_folder, dir.path());
}

// Arguments count by position and not by option name: 1 is the port, 2 the scan flag and 3 the log
// folder. That is why some rows fill an earlier place with "x" or "-".
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartupTest,
    testing::Values(
        StartupCase{"no_arguments_no_file", {}, nullptr, "9000", 1, ""},
        StartupCase{"no_arguments_port_from_file", {}, "Port=9100\n", "9100", 1, ""},
        StartupCase{"argument_port_wins_over_file", {"-Port=9200"}, "Port=9100\n", "9200", 1, ""},
        StartupCase{"empty_port_falls_back_to_file", {"-Port="}, "Port=9100\n", "9100", 1, ""},
        StartupCase{"text_after_first_equals", {"a=b=c"}, nullptr, "b=c", 1, ""},
        StartupCase{"bare_number_is_ignored", {"9300"}, "Port=9100\n", "9100", 1, ""},
        StartupCase{"file_port_without_value", {}, "Port=\n", "9000", 1, ""},
        StartupCase{"scan_disable", {"-Port=1", "-ScanOES=Disable"}, nullptr, "1", 0, ""},
        StartupCase{"scan_zero_with_letter", {"x", "-ScanOES=0"}, "Port=9100\n", "9100", 0, ""},
        StartupCase{"scan_other_case_stays_on", {"-Port=1", "-scanoes=disable"}, nullptr, "1", 1,
                    ""},
        StartupCase{"scan_with_extra_char_stays_on", {"-Port=1", "-ScanOES=0 "}, nullptr, "1", 1,
                    ""},
        StartupCase{"log_folder", {"-Port=1", "-", "/var/log/kx"}, nullptr, "1", 1,
                    "/var/log/kx"},
        StartupCase{"extra_arguments_ignored", {"-Port=1", "-", "/l", "more"}, nullptr, "1", 1,
                    "/l"}),
    [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

TEST(StartupEcho, ListsEveryArgumentRaw) {
  const char* argv[] = {"/opt/kx/KxOESServer", "-Port=9000", "-ScanOES=0"};
  std::ostringstream out;
  // Argument 0 is counted and listed too, and options appear as typed, not as they are
  // interpreted.
  EchoArguments(out, 3, argv);
  EXPECT_EQ(out.str(),
            "argc: 3\n"
            "argv[0] /opt/kx/KxOESServer\n"
            "argv[1] -Port=9000\n"
            "argv[2] -ScanOES=0\n");
}

// Started through a link, the server's folder is the executable's own, so
// that its configuration and its plug-ins come from one place.
TEST(StartupFolder, LinkToTheExecutableGivesTheExecutablesFolder) {
  TempDir dir;
  const std::string real = dir.WriteFile("opt/kx/KxOESServer", "");
  dir.WriteFile("opt/kx/KxOESServer.conf", "Port=9123\n");
  // The link's folder has to exist before the link can be made. It gets no configuration file, so
  // a server that looked there would not find port 9123.
  std::filesystem::create_directories(dir.path() + "bin");
  KX_LINK_OR_SKIP(real, dir.path() + "bin/KxOESServer");
  const std::string link = dir.path() + "bin/KxOESServer";
  const char* argv[] = {link.c_str()};
  StartupSettings s = ParseCommandLine(1, argv);
  // The temporary folder may itself be reached through a link, so the expected path is resolved as
  // well. The result of canonical has no slash at the end, while exe_folder does.
  EXPECT_EQ(s.exe_folder, std::filesystem::canonical(dir.path() + "opt/kx").string() + "/");
  EXPECT_EQ(s.port, "9123");
}

TEST(StartupFolder, ArgumentZeroWithoutSlashGivesEmptyFolder) {
  // Without a slash there is no folder part to take, and the result is an empty string rather than
  // "./" or the current directory.
  const char* argv[] = {"KxOESServer"};
  StartupSettings s = ParseCommandLine(1, argv);
  EXPECT_EQ(s.exe_folder, "");
}

}  // namespace
