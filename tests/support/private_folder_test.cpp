// The server's temporary folder (crash reports, the log's last resort) is
// its own: created private, and never another user's folder or a link.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

namespace fs = std::filesystem;

// Keeps the nine access bits and drops set-id and sticky bits. The status call follows links, so a
// link would show its target's mode; telling a link apart needs a separate check.
fs::perms Mode(const std::string& path) {
  return fs::status(path).permissions() & fs::perms::all;
}

TEST(PrivateFolder, CreatedWithOwnerOnlyAccess) {
  if (!test_system::FileModesExist()) GTEST_SKIP() << "Windows has no mode bits";
  TempDir dir;
  EXPECT_EQ(platform::PrivateFolder(dir.path() + "KxOESServer/"), dir.path() + "KxOESServer/");
  EXPECT_EQ(Mode(dir.path() + "KxOESServer"), fs::perms::owner_all);
}

TEST(PrivateFolder, OwnFolderIsKeptAndClosed) {
  if (!test_system::FileModesExist()) GTEST_SKIP() << "Windows has no mode bits";
  TempDir dir;
  fs::create_directory(dir.path() + "KxOESServer");
  // Sets 0775 explicitly, because the mode that create_directory leaves depends on the umask. The
  // call under test must keep the folder and take it down to 0700.
  fs::permissions(dir.path() + "KxOESServer", fs::perms::owner_all | fs::perms::group_all |
                                                  fs::perms::others_read |
                                                  fs::perms::others_exec);
  EXPECT_EQ(platform::PrivateFolder(dir.path() + "KxOESServer/"), dir.path() + "KxOESServer/");
  EXPECT_EQ(Mode(dir.path() + "KxOESServer"), fs::perms::owner_all);
}

TEST(PrivateFolder, PlantedLinkIsNotUsed) {
  TempDir dir;
  fs::create_directory(dir.path() + "elsewhere");
  // The link leads to a real folder of the same user, so checking only the target's type and owner
  // would let it through.
  if (!test_system::MakeSymbolicLink(dir.path() + "elsewhere", dir.path() + "KxOESServer")) {
    GTEST_SKIP() << "this system makes no symbolic links for this user";
  }
  const std::string got = platform::PrivateFolder(dir.path() + "KxOESServer/");
  // A search from position 0 compares with 0 only for a prefix: the replacement sits beside the
  // refused name, with a suffix the test leaves open.
  EXPECT_EQ(got.rfind(dir.path() + "KxOESServer-", 0), 0u) << got;
  EXPECT_EQ(got.back(), '/');
  EXPECT_TRUE(fs::is_directory(got));
  // The final slash is cut off because a path ending in one is resolved through the link, which
  // would hide it from is_symlink.
  EXPECT_FALSE(fs::is_symlink(got.substr(0, got.size() - 1)));
  if (test_system::FileModesExist()) {
    EXPECT_EQ(Mode(got), fs::perms::owner_all);
  }
}

TEST(PrivateFolder, AnotherUsersFolderIsNotUsed) {
  TempDir dir;
  const std::string theirs = dir.path() + "KxOESServer";
  fs::create_directory(theirs);
  if (!test_system::GiveFolderAway(theirs)) GTEST_SKIP() << "needs root to give a folder away";
  const std::string got = platform::PrivateFolder(theirs + "/");
  EXPECT_NE(got, theirs + "/");
  EXPECT_EQ(got.rfind(theirs + "-", 0), 0u) << got;
}

}  // namespace
