#include "support/file_finder.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "support/config.h"

FileFinder::FileFinder(std::vector<std::string> names, Options options)
    : names_(std::move(names)),
      options_(options),
      watches_(options.watch_folders ? platform::OpenFolderWatches() : -1) {}

FileFinder::~FileFinder() { platform::CloseFolderWatches(watches_); }

void FileFinder::Find(const std::string& folder, std::vector<std::vector<std::string>>* found) {
  found->resize(names_.size());
  if (folder.empty()) return;
  std::string dir = folder;
  ReplaceAll(ReplaceAll(dir, "\\", "/"), "//", "/");
  // A folder given with a trailing "/" must not yield "dir//name": the
  // registry recognises loaded libraries by their exact path.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  // Asked again on each search: a device number can come back with
  // another file system mounted.
  local_devices_.clear();
  // A change anywhere sends every tree back to its stamps: which tree a
  // notice is about is not worth telling apart.
  platform::FolderChanges changes;
  platform::TakeFolderChanges(watches_, &changes);
  if (changes.any) unchanged_until_.clear();
  ForgetEndedWatches(changes);

  // Only the folders this search meets are kept, so folders removed since
  // are forgotten.
  Search search;
  search.before = std::move(memory_[dir]);
  const auto until = unchanged_until_.find(dir);
  search.unchanged = until != unchanged_until_.end() && Clock::now() < until->second;
  if (search.unchanged) {
    // The watches below tell nothing of the path to the tree: a link on
    // it changed, or a folder above it renamed, leads it elsewhere.
    const auto top = search.before.find(dir);
    platform::FolderStamp stamp;
    search.unchanged = top != search.before.end() && platform::GetFolderStamp(dir, &stamp) &&
                       stamp == top->second.stamp;
    ++folders_stamped_;
  }
  FindBelow(dir, &search, found);

  if (search.whole && !search.after.empty()) {
    unchanged_until_[dir] = search.oldest_read_at + options_.reread_after;
  } else {
    unchanged_until_.erase(dir);
  }
  if (search.after.empty()) {
    memory_.erase(dir);
  } else {
    memory_[dir] = std::move(search.after);
  }
  if (!search.unchanged) DropUnusedWatches(dir);
  ++searches_;
}

void FileFinder::FindBelow(const std::string& dir, Search* search,
                           std::vector<std::vector<std::string>>* found) {
  Listing listing;
  bool remember = false;
  if (!ListingOf(dir, search, &listing, &remember)) {
    search->whole = false;
    return;
  }
  for (const Entry& entry : listing.entries) {
    const std::string path = dir + "/" + entry.name;
    if (entry.name_index < 0) {
      FindBelow(path, search, found);
    } else if (entry.is_file || platform::PathExists(path)) {
      // A link counts only while what it names exists, which neither a
      // stamp nor a watch of this folder tells.
      (*found)[entry.name_index].push_back(path);
    }
  }
  if (remember) {
    search->oldest_read_at = std::min(search->oldest_read_at, listing.read_at);
    search->after[dir] = std::move(listing);
  } else {
    search->whole = false;
  }
}

bool FileFinder::ListingOf(const std::string& dir, Search* search, Listing* listing,
                           bool* remember) {
  const auto known = search->before.find(dir);
  if (search->unchanged && known != search->before.end()) {
    *listing = std::move(known->second);
    *remember = true;
    return true;
  }

  // The clock is read before the stamp: a change after this moment cannot
  // be older than the stamp.
  const Clock::time_point now = Clock::now();
  platform::FolderStamp stamp;
  const bool stamped = platform::GetFolderStamp(dir, &stamp) && IsLocal(dir, stamp);
  ++folders_stamped_;
  if (stamped && known != search->before.end() && known->second.stamp == stamp &&
      now - known->second.read_at < options_.reread_after) {
    bool still = true;
    const auto watch = watches_by_path_.find(dir);
    if (watch == watches_by_path_.end()) {
      // Its watch has ended: it is watched again, and looked at again
      // after, so that no change falls between the two.
      platform::FolderStamp again;
      if (!Watch(dir)) search->whole = false;
      still = platform::GetFolderStamp(dir, &again) && again == stamp;
    } else if (watch->second.id < 0) {
      search->whole = false;
    } else {
      watch->second.met_in = searches_;
    }
    if (still) {
      *listing = std::move(known->second);
      *remember = true;
      return true;
    }
  } else if (!stamped) {
    // Read on every search: a watch would save nothing.
    search->whole = false;
  } else {
    // A watch that has not ended is on this very folder.  One that could
    // not be had is tried again now that the folder has changed.
    const auto watch = watches_by_path_.find(dir);
    if (watch != watches_by_path_.end() && watch->second.id >= 0) {
      watch->second.met_in = searches_;
    } else if (!Watch(dir)) {
      search->whole = false;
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
  *remember = stamped && latest_ns <= now_ns - options_.settle.count();
  return true;
}

bool FileFinder::IsLocal(const std::string& dir, const platform::FolderStamp& stamp) {
  const auto known = local_devices_.find(stamp.device);
  if (known != local_devices_.end()) return known->second;
  const bool local = platform::IsLocalFileSystem(dir);
  local_devices_.emplace(stamp.device, local);
  return local;
}

void FileFinder::ForgetEndedWatches(const platform::FolderChanges& changes) {
  if (changes.lost) {
    // Any watch may have ended unseen: each is put on again when its
    // folder is next met.
    for (const auto& watch : watches_by_path_) {
      if (watch.second.id >= 0) platform::UnwatchFolder(watches_, watch.second.id);
    }
    watches_by_path_.clear();
    return;
  }
  if (changes.ended.empty()) return;
  const std::unordered_set<int> ended(changes.ended.begin(), changes.ended.end());
  std::unordered_set<int> forgotten;
  for (auto it = watches_by_path_.begin(); it != watches_by_path_.end();) {
    if (ended.count(it->second.id) > 0) {
      forgotten.insert(it->second.id);
      it = watches_by_path_.erase(it);
    } else {
      ++it;
    }
  }
  // A folder moved away is still watched where it went.  (The rest end
  // with the notice: ending them again is harmless.)
  for (int id : forgotten) platform::UnwatchFolder(watches_, id);
}

bool FileFinder::Watch(const std::string& dir) {
  const int id = platform::WatchFolder(watches_, dir);
  const auto known = watches_by_path_.find(dir);
  // A folder watched under another path too loses its watch there as
  // well; the notice of its end has it watched again.
  if (known != watches_by_path_.end() && known->second.id >= 0 && known->second.id != id) {
    platform::UnwatchFolder(watches_, known->second.id);
  }
  watches_by_path_[dir] = {id, searches_};
  return id >= 0;
}

void FileFinder::DropUnusedWatches(const std::string& tree) {
  for (auto it = watches_by_path_.begin(); it != watches_by_path_.end();) {
    const std::string& path = it->first;
    const bool in_tree = path.compare(0, tree.size(), tree) == 0 &&
                         (path.size() == tree.size() || path[tree.size()] == '/');
    // Every folder of the tree that still exists was met, remembered or
    // not: one not settled yet is kept too, since watching it again on
    // the next search would cost as much as a read.  (A watch shared with
    // another path ends there too, and is put on again after its notice.)
    if (in_tree && it->second.met_in != searches_) {
      if (it->second.id >= 0) platform::UnwatchFolder(watches_, it->second.id);
      it = watches_by_path_.erase(it);
    } else {
      ++it;
    }
  }
}
