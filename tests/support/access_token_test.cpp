// The access token file: written once, private to the server's user and
// group, never over anything already there, and refused when others may
// read it or when it holds too short a token.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/access_token.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

namespace fs = std::filesystem;

TEST(AccessToken, FirstStartWritesARandomTokenForOwnerAndGroup) {
  TempDir dir;
  const std::string path = dir.path() + "token";
  const AccessTokenFile first = LoadOrCreateAccessToken(path, "");
  ASSERT_EQ(first.error, "");
  EXPECT_TRUE(first.created);
  // 64 lowercase hex digits, which stand for 32 bytes.
  EXPECT_EQ(first.token.size(), 64u);
  EXPECT_EQ(first.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  if (test_system::FileModesExist()) {
    // Mode 0640. The mask keeps only the nine read, write and execute bits, so special bits do not
    // disturb the comparison.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }

  // A second start must find the file and return the same token, not write a new one.
  const AccessTokenFile again = LoadOrCreateAccessToken(path, "");
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.token, first.token);
  EXPECT_NE(NewAccessToken(), first.token);
}

TEST(AccessToken, ExistingFilesAreReadOrRefused) {
  // The first row shows how a file is read: only the first line counts, and the spaces and the
  // carriage return around its 23 characters are dropped.
  const struct {
    const char* name;
    std::string content;
    fs::perms mode;
    std::string token;  // empty: refused
  } cases[] = {
      {"own token", "  my-own-token-0123456789 \r\nsecond line\n", fs::perms::owner_read,
       "my-own-token-0123456789"},
      {"others may read", "my-own-token-0123456789\n",
       fs::perms::owner_read | fs::perms::others_read, ""},
      {"too short", "short\n", fs::perms::owner_read, ""},
      {"empty", "", fs::perms::owner_read, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Who else may read a file is no mode bit on Windows.
    if ((c.mode & fs::perms::others_read) != fs::perms::none && !test_system::FileModesExist()) {
      continue;
    }
    TempDir dir;
    const std::string path = dir.WriteFile("token", c.content);
    // Set after writing, because the modes used here give the owner no write permission.
    fs::permissions(path, c.mode);
    const AccessTokenFile file = LoadOrCreateAccessToken(path, "");
    EXPECT_EQ(file.token, c.token);
    // Either a token or an error comes back, not both and not neither.
    EXPECT_EQ(file.error.empty(), !c.token.empty()) << file.error;
    // The error text must not repeat what the file holds. Searching for an empty string would
    // always match at position 0, so the empty file is tested with a newline instead.
    EXPECT_EQ(file.error.find(c.content.empty() ? "\n" : c.content), std::string::npos);
    EXPECT_FALSE(file.created);
  }
}

TEST(AccessToken, PlantedLinkIsNeverFollowed) {
  TempDir dir;
  // Never created, so the link dangles. Writing through it would bring this file into being, which
  // the last check rules out.
  const std::string target = dir.path() + "elsewhere";
  if (!test_system::MakeSymbolicLink(target, dir.path() + "token")) {
    GTEST_SKIP() << "this system makes no symbolic links for this user";
  }
  const AccessTokenFile file = LoadOrCreateAccessToken(dir.path() + "token", "");
  EXPECT_NE(file.error, "");
  EXPECT_EQ(file.token, "");
  EXPECT_FALSE(fs::exists(target));
}

TEST(AccessToken, MissingGroupLeavesTheFilePrivateWithAWarning) {
  TempDir dir;
  const AccessTokenFile file = LoadOrCreateAccessToken(dir.path() + "token", "no-such-group-kx");
  // An unknown group is no error: the token is still created, and the warning has to name the
  // group.
  EXPECT_EQ(file.error, "");
  EXPECT_TRUE(file.created);
  EXPECT_NE(file.warning.find("no-such-group-kx"), std::string::npos);
  EXPECT_TRUE(test_system::FileHasOwnGroup(dir.path() + "token"));
}

}  // namespace
