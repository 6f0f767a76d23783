#include "support/file_finder.h"

#include <algorithm>
#include <utility>

#include "support/config.h"

FileFinder::FileFinder(std::vector<std::string> names, Timing timing)
    : names_(std::move(names)), timing_(timing) {}

void FileFinder::Find(const std::string& folder, std::vector<std::vector<std::string>>* found) {
  found->resize(names_.size());
  if (folder.empty()) return;
  std::string dir = folder;
  ReplaceAll(ReplaceAll(dir, "\\", "/"), "//", "/");
  // A folder given with a trailing "/" must not yield "dir//name": the
  // registry recognises loaded libraries by their exact path.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  // Only the folders this search meets are kept, so folders removed since
  // are forgotten.
  Memory before = std::move(memory_[dir]);
  Memory after;
  FindBelow(dir, &before, &after, found);
  if (after.empty()) {
    memory_.erase(dir);
  } else {
    memory_[dir] = std::move(after);
  }
}

void FileFinder::FindBelow(const std::string& dir, Memory* before, Memory* after,
                           std::vector<std::vector<std::string>>* found) {
  Listing listing;
  bool remember = false;
  if (!ListingOf(dir, before, &listing, &remember)) return;
  for (const Entry& entry : listing.entries) {
    const std::string path = dir + "/" + entry.name;
    if (entry.name_index < 0) {
      FindBelow(path, before, after, found);
    } else if (entry.is_file || platform::PathExists(path)) {
      // A link counts only while what it names exists, which no stamp of
      // this folder tells.
      (*found)[entry.name_index].push_back(path);
    }
  }
  if (remember) (*after)[dir] = std::move(listing);
}

bool FileFinder::ListingOf(const std::string& dir, Memory* before, Listing* listing,
                           bool* remember) {
  // The clock is read before the stamp: a change after this moment cannot
  // be older than the stamp.
  const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  platform::FolderStamp stamp;
  const bool stamped = platform::GetFolderStamp(dir, &stamp);
  if (stamped) {
    auto it = before->find(dir);
    if (it != before->end() && it->second.stamp == stamp &&
        now - it->second.read_at < timing_.reread_after) {
      *listing = std::move(it->second);
      *remember = true;
      return true;
    }
  }

  std::vector<platform::DirEntry> entries;
  if (!platform::ListDirectory(dir, &entries)) return false;
  ++folders_read_;
  listing->stamp = stamp;
  listing->read_at = now;
  for (platform::DirEntry& entry : entries) {
    if (entry.is_dir) {
      listing->entries.push_back({std::move(entry.name), -1, false});
      continue;
    }
    for (size_t i = 0; i < names_.size(); ++i) {
      if (entry.name == names_[i]) {
        listing->entries.push_back({entry.name, static_cast<int>(i), entry.is_file});
      }
    }
  }

  // A folder that changed within the settling time may change again with
  // the same time, which its stamp would not show: it is read again next
  // time.  A time ahead of the clock is never trusted either.
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const int64_t latest_ns = std::max(stamp.modified_ns, stamp.changed_ns);
  *remember = stamped && latest_ns <= now_ns - timing_.settle.count();
  return true;
}
