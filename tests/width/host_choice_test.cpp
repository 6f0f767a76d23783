// ChooseHost: a 64-bit server hands a 32-bit library to the 32-bit host
// beside it, and everything else to its own binary; a missing 32-bit host
// is a clear refusal.

#include <gtest/gtest.h>

#include <string>

#include "plugins/host_choice.h"
#include "tests/common/temp_dir.h"

namespace {

struct ChoiceCase {
  const char* what;
  BinaryWidth server;
  BinaryWidth library;
  // Whether the 32-bit host file is created beside the server before the choice is made.
  bool host32_present;
  const char* chosen;  // "server", "host32" or "" (refused)
};

// Only a 64-bit server with a 32-bit library needs the other host. An unreadable width stays with
// the server's own binary, and so does a 64-bit library on a 32-bit server.
TEST(HostChoiceTest, TheHostMatchesTheLibrarysWidth) {
  const ChoiceCase cases[] = {
      {"32-bit library, 64-bit server", BinaryWidth::k64, BinaryWidth::k32, true, "host32"},
      {"32-bit library, no 32-bit host", BinaryWidth::k64, BinaryWidth::k32, false, ""},
      {"64-bit library, 64-bit server", BinaryWidth::k64, BinaryWidth::k64, true, "server"},
      {"unreadable width, 64-bit server", BinaryWidth::k64, BinaryWidth::kUnknown, true,
       "server"},
      {"32-bit library, 32-bit server", BinaryWidth::k32, BinaryWidth::k32, true, "server"},
      {"64-bit library, 32-bit server", BinaryWidth::k32, BinaryWidth::k64, true, "server"},
  };
  for (const ChoiceCase& c : cases) {
    // A new folder for each case, so that a host file written for one case cannot satisfy the
    // next.
    TempDir dir;
    const std::string server = dir.WriteFile("KxOESServer", "server");
    const std::string host32 = dir.path() + kHost32FileName;
    if (c.host32_present) dir.WriteFile(kHost32FileName, "host");
    const HostChoice choice = ChooseHost(server, c.library, c.server);
    // The table holds symbolic names because the folder's path is known only at run time; a
    // refusal maps to the empty path.
    const std::string expected = std::string(c.chosen) == "server"   ? server
                                 : std::string(c.chosen) == "host32" ? host32
                                                                     : "";
    EXPECT_EQ(choice.executable, expected) << c.what;
    // An error text must be present exactly when no executable was chosen.
    EXPECT_EQ(choice.error.empty(), !expected.empty()) << c.what;
  }
}

TEST(HostChoiceTest, AMissingHostIsNamed) {
  TempDir dir;
  // Nothing is written to the folder, so the host is certain to be absent.
  const HostChoice choice =
      ChooseHost(dir.path() + "KxOESServer", BinaryWidth::k32, BinaryWidth::k64);
  EXPECT_EQ(choice.executable, "");
  EXPECT_EQ(choice.error,
            std::string("a 32-bit library needs ") + kHost32FileName + " beside the server");
}

}  // namespace
