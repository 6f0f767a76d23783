// Finding files by exact name below a folder, reading again only the
// folders that changed since the last search.

#ifndef KXOES_SUPPORT_FILE_FINDER_H_
#define KXOES_SUPPORT_FILE_FINDER_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/platform.h"

// Finds the files named exactly one of a fixed set of names below folders.
//
// A finder remembers, for each folder it has read, the entries that matter
// (its sub-folders and the files with one of the names) with the folder's
// stamp (platform::GetFolderStamp).  A later search reads a folder again
// only when its stamp differs, so searching a thousand unchanged folders
// costs a stat of each instead of a read of each.  Where the system
// watches folders for it (platform::WatchFolder), a search after which
// nothing changed in any folder of a tree it has remembered whole stamps
// only the folder searched.  What is found is what a fresh walk finds;
// the cases in which a stamp alone could miss a change are guarded:
//   - a change in the same tick of the file system's clock as the change
//     before it leaves the stamp as it was: a folder is remembered only
//     when it had been still for Options::settle before it was read;
//   - a file system that does not keep folder times, or a change no watch
//     reports (another file system mounted over a folder): every folder
//     is read again once what is remembered of it is Options::reread_after
//     old.
// A folder on a network file system, or where the platform cannot stamp
// folders, is read on every search: its stamp may lag behind another
// machine's change.
//
// Not thread-safe: one search at a time.
class FileFinder {
 public:
  struct Options {
    // Covers coarse file-system clocks, down to two-second FAT times.
    std::chrono::nanoseconds settle = std::chrono::seconds(2);
    std::chrono::nanoseconds reread_after = std::chrono::seconds(60);
    // Off, every search stamps every folder, as where folders cannot be
    // watched.
    bool watch_folders = true;
  };

  explicit FileFinder(std::vector<std::string> names) : FileFinder(std::move(names), Options()) {}
  FileFinder(std::vector<std::string> names, Options options);
  ~FileFinder();

  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // For each names[i], appends to (*found)[i] folder + "/" + name for every
  // file named exactly names[i] below folder, depth first in the order the
  // file system listed each folder when it was read.  In folder "\\" counts
  // as "/", a run of slashes as one, and a trailing one is dropped.  Links
  // to folders are not followed; a link named names[i] is found only when
  // what it names exists, which is asked on every search.  found is
  // resized to names.size().
  void Find(const std::string& folder, std::vector<std::vector<std::string>>* found);

  // How many folders searches have read rather than taken from memory.
  uint64_t folders_read() const { return folders_read_; }
  // How many folders searches have stamped.
  uint64_t folders_stamped() const { return folders_stamped_; }

 private:
  struct Entry {
    std::string name;
    int name_index = -1;   // into names_; -1 for a sub-folder
    bool is_file = false;  // a regular file, never a link
  };
  struct Listing {
    platform::FolderStamp stamp;
    std::chrono::system_clock::time_point read_at;
    std::vector<Entry> entries;  // sub-folders and files with one of the names
  };
  using Memory = std::unordered_map<std::string, Listing>;  // by folder path
  using Clock = std::chrono::system_clock;
  // One search of a tree.
  struct Search {
    Memory before;  // what the last search of the tree remembered
    Memory after;   // what this one remembers
    // Nothing changed in the tree since the last search, which remembered
    // and watched all of it: its listings are taken as they are.
    bool unchanged = false;
    // Every folder met so far is remembered and watched.
    bool whole = true;
    Clock::time_point oldest_read_at = Clock::time_point::max();
  };

  // Searches dir and the folders below it, taking listings from
  // search->before where they still hold and putting every listing worth
  // keeping into search->after.
  void FindBelow(const std::string& dir, Search* search,
                 std::vector<std::vector<std::string>>* found);
  // dir's listing: the remembered one if it still holds, else read now;
  // *remember tells whether it is worth keeping.  False when dir cannot be
  // read.
  bool ListingOf(const std::string& dir, Search* search, Listing* listing, bool* remember);
  // Whether the file system of dir, whose stamp this is, is local; asked
  // of the system once per device in a search.
  bool IsLocal(const std::string& dir, const platform::FolderStamp& stamp);
  // Forgets the watches the system reports ended, or all of them when
  // reports were lost.
  void ForgetEndedWatches(const platform::FolderChanges& changes);
  // Watches the folder now at dir, ending the watch of one that was there
  // before; false when it cannot be watched.
  bool Watch(const std::string& dir);
  // Ends the watches of the folders in tree that this search did not meet.
  void DropUnusedWatches(const std::string& tree);

  const std::vector<std::string> names_;
  const Options options_;
  // What each searched folder's last search read, by the folder searched:
  // a folder given twice, or inside another, is remembered for each.
  std::unordered_map<std::string, Memory> memory_;
  // For each searched folder whose last search remembered and watched its
  // whole tree: until when that may be trusted without a look, if nothing
  // is reported changed meanwhile.
  std::unordered_map<std::string, Clock::time_point> unchanged_until_;
  const intptr_t watches_;
  struct FolderWatch {
    int id = -1;          // -1 for a folder that could not be watched
    uint64_t met_in = 0;  // the number of the last search that met it
  };
  // By folder path, for every folder read whose watch has not ended.
  std::unordered_map<std::string, FolderWatch> watches_by_path_;
  uint64_t searches_ = 0;
  std::unordered_map<uint64_t, bool> local_devices_;
  uint64_t folders_read_ = 0;
  uint64_t folders_stamped_ = 0;
};

#endif  // KXOES_SUPPORT_FILE_FINDER_H_
