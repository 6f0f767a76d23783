/*
 * Carries out the os calls with POSIX descriptors, folder streams and terminal settings. A failed
 * system call comes back as false, an empty result or a lock that is not held. ReplaceFile and
 * FolderLock complement each other: the rename keeps a reader from seeing half a file, while the
 * lock, held by the caller across its own read and write, keeps two writers from losing an update.
 * IsFolder follows symbolic links, whereas PathExists and RenameFolder's check look at the link
 * itself.
 */
#include "softseal/os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace softseal {
namespace os {

uint64_t OpensslInitOptions() { return 0; }

namespace {
// Any symbol of this module; dladdr maps it to the file it was loaded from.
void ModuleAnchor() {}
}  // namespace

std::string OwnModuleDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/opt/x/lib.so" gives "/opt/x"; a file directly in the root gives "/", since cutting at the
  // slash would leave nothing.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool ReadFile(const std::string& path, std::string* contents) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  contents->clear();
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) contents->append(chunk, n);
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. After an
  // error contents holds what was read so far.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

bool WriteFile(const std::string& path, const std::string& contents, int mode) {
  // The process's umask still applies to mode here, and a file that exists keeps the bits it has.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts at
  // offset 4096.
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

bool ReplaceFile(const std::string& path, const std::string& contents, int mode) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string temp = path + ".XXXXXX";
  // mkostemp fills in the X's within temp itself, so temp names the real file from here on. It
  // lies beside path because rename cannot cross file systems.
  const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file for its owner alone; fchmod then sets exactly mode, without the
  // umask.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  for (size_t done = 0; ok && done < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // fsync and close stand left of the && so that they run even after a failed write; otherwise the
  // descriptor would leak.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself lasts only once the folder is on disk too.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool PathExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

FolderLock::FolderLock(const std::string& dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int rc;
  // A signal can interrupt the wait, which is then taken up again. The lock belongs to this one
  // open of the folder, so a second FolderLock on the same folder blocks even in the same process,
  // and a thread that nests them waits forever.
  while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::vector<std::string> ListSubfolders(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (IsFolder(dir + "/" + name)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, int mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool MakeFolderPath(const std::string& path, int mode) {
  // The search starts at 1 so that a leading "/" is not taken for a parent: "/a/b/c" tries "/a"
  // and "/a/b" here and the whole path below. MakeFolder's result is ignored because another
  // process may create the folder first; the final IsFolder decides.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (!IsFolder(parent)) MakeFolder(parent, mode);
  }
  if (!IsFolder(path)) MakeFolder(path, mode);
  return IsFolder(path);
}

bool RenameFolder(const std::string& from, const std::string& to) {
  struct stat st{};
  // rename would replace an empty folder at the target, so anything found there is refused first.
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFlatFolder(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((path + "/" + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  ::localtime_r(&t, &out);
  return out;
}

std::time_t UtcToTime(std::tm utc) { return ::timegm(&utc); }

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool ReadLineWithoutEcho(const std::string& prompt, std::string* line) {
  std::cerr << prompt << std::flush;
  termios saved{};
  // This fails when input is a pipe or a file; the line is then read with no terminal settings
  // touched.
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, *line));
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so the line is ended here.
  std::cerr << std::endl;
  return ok;
}

}  // namespace os
}  // namespace softseal
