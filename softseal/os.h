// Operating-system calls of the software seal provider and its tools, kept
// in one place per platform (os_posix.cpp, os_windows.cpp).  SoftSeal is a
// product of its own and does not use the server's platform layer.  Paths
// use "/" (Windows also takes "\") and are UTF-8.

#ifndef KXOES_SOFTSEAL_OS_H_
#define KXOES_SOFTSEAL_OS_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace softseal {
namespace os {

// The options OpenSSL is first started with (OPENSSL_init_crypto).  On
// Windows it must not register its clean-up to run at exit: the C
// runtime's list of those is the process's, and the library may be
// unloaded before the process ends.
uint64_t OpensslInitOptions();

// Folder of the shared object (or executable) holding this code, without a
// trailing "/"; empty when it cannot be found.
std::string OwnModuleDir();

// Value of an environment variable; empty when unset.
std::string GetEnv(const std::string& name);

// Whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string* contents);
// Creates or truncates path with the given permission bits (applied to a new
// file) and writes contents; false on any failure.
bool WriteFile(const std::string& path, const std::string& contents, int mode);

// Replaces path as one step: writes a temporary file beside it, flushes it
// to disk and renames it over path, so a reader sees the old contents or the
// new, never a part.  False on any failure (path is then unchanged).
bool ReplaceFile(const std::string& path, const std::string& contents, int mode);
// Removes a file; true when it is gone afterwards (also when it never was).
bool RemoveFile(const std::string& path);
// True when something exists at path.
bool PathExists(const std::string& path);

// An exclusive advisory lock on a folder (flock; on Windows a lock on a file
// ".lock" inside it), held from construction to destruction.  It excludes
// holders in this and in other processes, so a read-modify-write of files
// in the folder loses no update.  Blocks until the lock is free.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when the folder cannot be opened or locked.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Names of the sub-folders of dir, sorted; empty when dir cannot be read.
std::vector<std::string> ListSubfolders(const std::string& dir);
bool IsFolder(const std::string& path);
// One level, with the given permission bits.  True when created.
bool MakeFolder(const std::string& path, int mode);
// Creates path and any missing parents; true when path is a folder after.
bool MakeFolderPath(const std::string& path, int mode);
// Renames a folder; fails when target exists.
bool RenameFolder(const std::string& from, const std::string& to);
// Removes a folder and the plain files directly inside it.
void RemoveFlatFolder(const std::string& path);

// Local broken-down time of t.
std::tm LocalTime(std::time_t t);
// Seconds since the epoch of a broken-down UTC time.
std::time_t UtcToTime(std::tm utc);

// True when standard input is a terminal.
bool StdinIsTerminal();
// Prints prompt to the terminal and reads one line from standard input with
// echo off; false at end of input.
bool ReadLineWithoutEcho(const std::string& prompt, std::string* line);

}  // namespace os
}  // namespace softseal

#endif  // KXOES_SOFTSEAL_OS_H_
