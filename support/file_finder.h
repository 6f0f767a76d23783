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
// costs a stat of each instead of a read of each.  What is found is what a
// fresh walk finds; two cases in which a stamp alone could miss a change
// are guarded:
//   - a change in the same tick of the file system's clock as the change
//     before it leaves the stamp as it was: a folder is remembered only
//     when it had been still for Timing::settle before it was read;
//   - a file system that does not keep folder times: every folder is read
//     again once what is remembered of it is Timing::reread_after old.
// Where the platform cannot stamp folders, every search reads them all.
//
// Not thread-safe: one search at a time.
class FileFinder {
 public:
  struct Timing {
    // Covers coarse file-system clocks, down to two-second FAT times.
    std::chrono::nanoseconds settle = std::chrono::seconds(2);
    std::chrono::nanoseconds reread_after = std::chrono::seconds(60);
  };

  explicit FileFinder(std::vector<std::string> names) : FileFinder(std::move(names), Timing()) {}
  FileFinder(std::vector<std::string> names, Timing timing);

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

  // Searches dir and the folders below it, taking listings from *before
  // where they still hold and putting every listing worth keeping into
  // *after.
  void FindBelow(const std::string& dir, Memory* before, Memory* after,
                 std::vector<std::vector<std::string>>* found);
  // dir's listing: the remembered one if it still holds, else read now;
  // *remember tells whether it is worth keeping.  False when dir cannot be
  // read.
  bool ListingOf(const std::string& dir, Memory* before, Listing* listing, bool* remember);

  const std::vector<std::string> names_;
  const Timing timing_;
  // What each searched folder's last search read, by the folder searched:
  // a folder given twice, or inside another, is remembered for each.
  std::unordered_map<std::string, Memory> memory_;
  uint64_t folders_read_ = 0;
};

#endif  // KXOES_SUPPORT_FILE_FINDER_H_
