#include "support/file_finder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("plugin.ini", "");
    dir_.WriteFile("a/plugin.ini", "");
    dir_.WriteFile("a/b/plugin.ini", "");
    dir_.WriteFile("a/b/other.ini", "");
    dir_.WriteFile("c/Plugin.ini", "");
    // A link back to the top, where links can be made: following it would
    // never end.
    test_system::MakeSymbolicLink(dir_.path(), dir_.path() + "c/loop");
  }

  // What a new finder finds of "plugin.ini".
  std::vector<std::string> Find(const std::string& folder) {
    std::vector<std::vector<std::string>> found;
    FileFinder({"plugin.ini"}).Find(folder, &found);
    return Sorted(found[0]);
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
  KX_LINK_OR_SKIP(dir_.path() + "d/real.ini", dir_.path() + "d/plugin.ini");
  fs::create_directories(dir_.path() + "e");
  KX_LINK_OR_SKIP(dir_.path() + "e/gone.ini", dir_.path() + "e/plugin.ini");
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
  FileFinder({"plugin.ini", "oes.dll", "absent.ini"}).Find(root, &together);
  ASSERT_EQ(together.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    std::vector<std::vector<std::string>> alone;
    FileFinder({i == 0 ? "plugin.ini" : "oes.dll"}).Find(root, &alone);
    EXPECT_EQ(together[i], alone[0]) << i;
  }
  EXPECT_EQ(Sorted(together[1]),
            (std::vector<std::string>{root + "/a/b/oes.dll", root + "/a/oes.dll"}));
  EXPECT_EQ(Find(root).size(), 3u);
  EXPECT_TRUE(together[2].empty());
  std::vector<std::vector<std::string>> none;
  FileFinder({"plugin.ini", "oes.dll"}).Find("", &none);
  EXPECT_EQ(none, (std::vector<std::vector<std::string>>{{}, {}}));
}

// Writes an empty file at path, creating the folders above it.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path).flush();
}

// root with "oes.dll", b/ with "oes.dll", c/ with "plugin.ini", and empty d/.
std::string MakeTree(const TempDir& dir) {
  dir.WriteFile("tree/oes.dll", "");
  dir.WriteFile("tree/b/oes.dll", "");
  dir.WriteFile("tree/c/plugin.ini", "");
  dir.MakeDir("tree/d");
  return dir.path() + "tree";
}

// A finder used again: the settling time is short so that a test can wait
// it out.
class FinderMemoryTest : public ::testing::Test {
 protected:
  static constexpr milliseconds kSettle{50};

  FinderMemoryTest()
      : root_(MakeTree(dir_)),
        finder_({"oes.dll", "plugin.ini"}, {kSettle, std::chrono::seconds(60)}) {}

  void SetUp() override {
    platform::FolderStamp stamp;
    if (!platform::GetFolderStamp(root_, &stamp)) {
      GTEST_SKIP() << "this platform keeps no folder stamps: every search reads every folder";
    }
  }

  static void WaitOutSettling() { std::this_thread::sleep_for(kSettle + milliseconds(20)); }

  static std::vector<std::vector<std::string>> Find(FileFinder* finder, const std::string& folder) {
    std::vector<std::vector<std::string>> found;
    finder->Find(folder, &found);
    return found;
  }
  std::vector<std::vector<std::string>> Find() { return Find(&finder_, root_); }
  // What a finder that remembers nothing finds.
  std::vector<std::vector<std::string>> FindAfresh() {
    FileFinder fresh({"oes.dll", "plugin.ini"});
    return Find(&fresh, root_);
  }

  TempDir dir_;
  const std::string root_;
  FileFinder finder_;
};

constexpr milliseconds FinderMemoryTest::kSettle;

TEST_F(FinderMemoryTest, FoldersThatHaveNotChangedAreNotReadAgain) {
  WaitOutSettling();
  const auto first = Find();
  EXPECT_EQ(finder_.folders_read(), 4u);  // root, b, c, d
  EXPECT_EQ(first[0].size(), 2u);
  EXPECT_EQ(Find(), first);
  EXPECT_EQ(finder_.folders_read(), 4u);
  // A folder inside one already searched is remembered on its own.
  EXPECT_EQ(Find(&finder_, root_ + "/b")[0], std::vector<std::string>{root_ + "/b/oes.dll"});
  EXPECT_EQ(Find(), first);
  Find(&finder_, root_ + "/b");
  EXPECT_EQ(finder_.folders_read(), 5u);
}

// Each change must show in the very next search, as a new finder would see
// it, and only the folders it touched are read again.
TEST_F(FinderMemoryTest, EveryChangeShowsInTheNextSearch) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root, const std::string& outside)> change;
    uint64_t folders_read;
  };
  const Case cases[] = {
      {"a file added to a folder below",
       [](const std::string& root, const std::string&) { Touch(root + "/d/oes.dll"); }, 1},
      // As unpacking an archive over the folder does.
      {"a file added and the folder's time put back",
       [](const std::string& root, const std::string&) {
         const auto modified = fs::last_write_time(root + "/d");
         Touch(root + "/d/oes.dll");
         fs::last_write_time(root + "/d", modified);
       },
       1},
      {"a file removed",
       [](const std::string& root, const std::string&) { fs::remove(root + "/b/oes.dll"); }, 1},
      {"a folder added with a file",
       [](const std::string& root, const std::string&) { Touch(root + "/e/f/plugin.ini"); }, 3},
      {"a folder removed with its files",
       [](const std::string& root, const std::string&) { fs::remove_all(root + "/b"); }, 1},
      {"a folder renamed",
       [](const std::string& root, const std::string&) { fs::rename(root + "/b", root + "/z"); },
       2},
      {"a file replaced by a folder of its name",
       [](const std::string& root, const std::string&) {
         fs::remove(root + "/b/oes.dll");
         fs::create_directory(root + "/b/oes.dll");
       },
       2},
      {"a folder replaced by another of its name",
       [](const std::string& root, const std::string& outside) {
         Touch(outside + "/c/oes.dll");
         fs::remove_all(root + "/c");
         fs::rename(outside + "/c", root + "/c");
       },
       2},
  };
  // With watches the change is reported; without, the stamps alone must
  // show it, as on a network file system.
  for (const bool watch : {true, false}) {
    for (const Case& c : cases) {
      TempDir dir;
      const std::string root = MakeTree(dir);
      dir.MakeDir("outside");
      FileFinder finder({"oes.dll", "plugin.ini"}, {kSettle, std::chrono::seconds(60), watch});
      WaitOutSettling();
      const auto before = Find(&finder, root);
      EXPECT_EQ(Find(&finder, root), before) << c.what;
      // Unwatched, each search stamps each folder once.
      if (!watch) {
        EXPECT_EQ(finder.folders_stamped(), 8u) << c.what;
      }
      const uint64_t read_before = finder.folders_read();

      c.change(root, dir.path() + "outside");
      FileFinder fresh({"oes.dll", "plugin.ini"});
      const auto expected = Find(&fresh, root);
      EXPECT_NE(expected, before) << c.what << ", watch " << watch;
      EXPECT_EQ(Find(&finder, root), expected) << c.what << ", watch " << watch;
      EXPECT_EQ(finder.folders_read() - read_before, c.folders_read)
          << c.what << ", watch " << watch;
      // And the search after it, from what that one remembered.
      EXPECT_EQ(Find(&finder, root), expected) << c.what << ", watch " << watch;
    }
  }
}

TEST_F(FinderMemoryTest, ALinkIsAskedAfterOnEverySearch) {
  const std::string target = dir_.WriteFile("elsewhere/lib.so", "");
  KX_LINK_OR_SKIP(target, root_ + "/d/oes.dll");
  WaitOutSettling();
  EXPECT_EQ(Find()[0].size(), 3u);
  fs::remove(target);
  EXPECT_EQ(Find(), FindAfresh());
  EXPECT_EQ(Find()[0].size(), 2u);
}

// A folder that changed within the settling time could change again
// without its stamp showing it, so it is not taken from memory.
TEST_F(FinderMemoryTest, AFolderThatJustChangedIsReadAgain) {
  // Long enough that the tree made for this test is still settling.
  FileFinder finder({"oes.dll", "plugin.ini"},
                    {std::chrono::seconds(30), std::chrono::seconds(60)});
  Find(&finder, root_);
  EXPECT_EQ(finder.folders_read(), 4u);
  Touch(root_ + "/d/oes.dll");
  EXPECT_EQ(Find(&finder, root_), FindAfresh());
  EXPECT_EQ(finder.folders_read(), 8u);

  // Once the folders have been still for the settling time, they are
  // remembered.
  WaitOutSettling();
  Find();
  Find();
  EXPECT_EQ(finder_.folders_read(), 4u);
}

TEST_F(FinderMemoryTest, EveryFolderIsReadAgainOnceWhatIsRememberedIsTooOld) {
  // Long enough that the two searches fall within it even on a busy
  // machine.
  const milliseconds reread_after(500);
  FileFinder finder({"oes.dll", "plugin.ini"}, {kSettle, reread_after});
  WaitOutSettling();
  Find(&finder, root_);
  Find(&finder, root_);
  EXPECT_EQ(finder.folders_read(), 4u);
  std::this_thread::sleep_for(reread_after + milliseconds(10));
  Find(&finder, root_);
  EXPECT_EQ(finder.folders_read(), 8u);
}

// Whether this machine watches folders on dir's file system.
bool CanWatch(const std::string& dir) {
  const intptr_t watches = platform::OpenFolderWatches();
  const bool can_watch = platform::WatchFolder(watches, dir) >= 0;
  platform::CloseFolderWatches(watches);
  return can_watch;
}

// Where folders can be watched, a tree in which nothing changed is not
// even stamped; the first change sends the search back to the stamps.
class FinderWatchTest : public FinderMemoryTest {
 protected:
  void SetUp() override {
    if (!CanWatch(root_)) GTEST_SKIP() << "folders cannot be watched on this file system";
    WaitOutSettling();
  }
};

TEST_F(FinderWatchTest, OnlyTheFolderSearchedIsStampedWhileNothingChanges) {
  const auto first = Find();
  EXPECT_EQ(finder_.folders_stamped(), 4u);
  EXPECT_EQ(Find(), first);
  EXPECT_EQ(Find(), first);
  EXPECT_EQ(finder_.folders_stamped(), 6u);

  Touch(root_ + "/d/oes.dll");
  EXPECT_EQ(Find(), FindAfresh());
  EXPECT_EQ(finder_.folders_stamped(), 10u);
  EXPECT_EQ(finder_.folders_read(), 5u);
  // Once d has settled (the search after the change may not have trusted
  // it yet), nothing is stamped but the folder searched.
  WaitOutSettling();
  Find();
  Find();
  uint64_t stamped = finder_.folders_stamped();
  Find();
  EXPECT_EQ(finder_.folders_stamped(), stamped + 1);

  // A library rewritten in place changes no folder's entries.
  std::ofstream(root_ + "/b/oes.dll") << "new contents";
  stamped = finder_.folders_stamped();
  EXPECT_EQ(Find(), FindAfresh());
  EXPECT_EQ(finder_.folders_stamped(), stamped + 1);
}

// A folder that takes another's place is watched in its own right, whether
// the one before it was removed or moved away (where it is still watched).
TEST_F(FinderWatchTest, AFolderPutInPlaceOfAnotherIsWatched) {
  for (const bool move_away : {false, true}) {
    TempDir dir;
    const std::string root = MakeTree(dir);
    dir.MakeDir("outside/c");
    FileFinder finder({"oes.dll", "plugin.ini"}, {kSettle, std::chrono::seconds(60)});
    WaitOutSettling();
    Find(&finder, root);
    Find(&finder, root);
    if (move_away) {
      fs::rename(root + "/c", dir.path() + "away");
    } else {
      fs::remove_all(root + "/c");
    }
    fs::rename(dir.path() + "outside/c", root + "/c");
    // Settled before it is first seen, so it is remembered at once (a
    // moved watch's end is reported, and sends one more search to the
    // stamps).
    WaitOutSettling();
    Find(&finder, root);
    Find(&finder, root);
    const uint64_t stamped = finder.folders_stamped();
    Find(&finder, root);
    EXPECT_EQ(finder.folders_stamped(), stamped + 1) << "move away " << move_away;

    Touch(root + "/c/oes.dll");
    FileFinder fresh({"oes.dll", "plugin.ini"});
    EXPECT_EQ(Find(&finder, root), Find(&fresh, root)) << "move away " << move_away;
    EXPECT_EQ(Find(&finder, root)[0].size(), 3u) << "move away " << move_away;
  }
}

// The path to the folder searched can lead elsewhere without any watched
// folder changing.
TEST_F(FinderWatchTest, AChangedPathToTheTreeShows) {
  dir_.MakeDir("other/sub");
  dir_.WriteFile("other/oes.dll", "");
  const std::string link = dir_.path() + "link";
  KX_LINK_OR_SKIP(root_, link);
  WaitOutSettling();
  Find(&finder_, link);
  EXPECT_EQ(Find(&finder_, link)[0].size(), 2u);

  fs::remove(link);
  KX_LINK_OR_SKIP(dir_.path() + "other", link);
  FileFinder fresh({"oes.dll", "plugin.ini"});
  EXPECT_EQ(Find(&finder_, link), Find(&fresh, link));
  EXPECT_EQ(Find(&finder_, link)[0].size(), 1u);
}

// One search uses up the notices for all: a change in one tree must still
// show when another tree is searched first.
TEST_F(FinderWatchTest, AChangeShowsWhicheverTreeIsSearchedFirst) {
  TempDir other_dir;
  const std::string other = MakeTree(other_dir);
  WaitOutSettling();
  Find();
  Find(&finder_, other);
  Find();
  Find(&finder_, other);

  Touch(other + "/d/oes.dll");
  Find();
  FileFinder fresh({"oes.dll", "plugin.ini"});
  EXPECT_EQ(Find(&finder_, other), Find(&fresh, other));
  EXPECT_EQ(Find(&finder_, other)[0].size(), 3u);
}

// A folder searched through a link as well is watched once for both paths:
// forgetting the link's tree must not end the watches the folder's own
// tree still relies on.
TEST_F(FinderWatchTest, ForgettingALinkedTreeKeepsTheTreesOwnWatches) {
  const std::string link = dir_.path() + "link";
  KX_LINK_OR_SKIP(root_, link);
  Find();
  Find(&finder_, link);
  fs::remove(link);
  EXPECT_EQ(Find(&finder_, link)[0].size(), 0u);
  Find();
  Find();

  Touch(root_ + "/d/oes.dll");
  EXPECT_EQ(Find(), FindAfresh());
  EXPECT_EQ(Find()[0].size(), 3u);
}

TEST(FolderWatchesTest, ReportChangesToEntriesOnce) {
  TempDir dir;
  dir.MakeDir("watched/sub");
  const std::string watched = dir.path() + "watched";
  if (!CanWatch(watched)) GTEST_SKIP() << "folders cannot be watched on this file system";
  const intptr_t watches = platform::OpenFolderWatches();
  const int id = platform::WatchFolder(watches, watched);
  ASSERT_GE(id, 0);
  const auto take = [watches] {
    platform::FolderChanges changes;
    platform::TakeFolderChanges(watches, &changes);
    EXPECT_FALSE(changes.lost);
    return changes;
  };
  EXPECT_EQ(platform::WatchFolder(watches, watched), id);
  EXPECT_EQ(platform::WatchFolder(watches, dir.path() + "missing"), -1);
  EXPECT_FALSE(take().any);

  dir.WriteFile("watched/file", "");
  EXPECT_TRUE(take().any);
  EXPECT_FALSE(take().any);
  // A file written in place is not a change of the folder's entries.
  dir.WriteFile("watched/file", "text");
  EXPECT_FALSE(take().any);
  fs::rename(watched + "/file", watched + "/renamed");
  EXPECT_TRUE(take().any);
  // Outside: nothing watched.
  dir.WriteFile("elsewhere", "");
  EXPECT_FALSE(take().any);

  // A watch ends with its folder, or no longer watches the path once the
  // folder is moved away.
  const int sub = platform::WatchFolder(watches, watched + "/sub");
  ASSERT_GE(sub, 0);
  fs::rename(watched + "/sub", dir.path() + "moved");
  EXPECT_EQ(take().ended, std::vector<int>{sub});
  fs::remove(dir.path() + "moved");
  EXPECT_EQ(take().ended, std::vector<int>{sub});

  platform::UnwatchFolder(watches, id);
  EXPECT_EQ(take().ended, std::vector<int>{id});
  dir.WriteFile("watched/another", "");
  EXPECT_FALSE(take().any);
  platform::CloseFolderWatches(watches);

  // Neither a missing folder nor the kernel's own view of processes is a
  // file system whose folders can be stamped or watched.
  EXPECT_FALSE(platform::IsLocalFileSystem(dir.path() + "missing"));
  EXPECT_FALSE(platform::IsLocalFileSystem("/proc"));
  EXPECT_EQ(platform::WatchFolder(-1, watched), -1);
  platform::FolderChanges none;
  platform::TakeFolderChanges(-1, &none);
  EXPECT_TRUE(none.any);
}

}  // namespace
