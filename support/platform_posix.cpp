// The Linux platform layer.  Every POSIX header of the non-test code is
// included here and nowhere else.  Sections follow platform.h: process,
// files and folders, dynamic libraries, signals and crash reports, sockets,
// terminal; each section's private helpers come first.

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/magic.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "support/crash_counters.h"
#include "support/platform.h"

extern char** environ;

namespace platform {

// ==== Process ===============================================================

void TuneAllocator() {
  // The arenas are left at the system's count (eight per processor): with
  // fewer, the request threads queue on their locks (one per processor cost
  // up to a tenth of the server's time per call at 64 clients).  Their
  // memory is given back with the rest (below).
  //
  // Large buffers (payloads of a megabyte and more, key derivation) are
  // reused from the heap while requests keep coming: a block mapped afresh
  // for each would be faulted in page by page on every request.  What is
  // left free goes back to the system once a second instead.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      malloc_trim(0);
    }
  }).detach();
}

bool LocalTime(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

int ProcessId() { return static_cast<int>(getpid()); }

uint64_t ThreadId() { return static_cast<uint64_t>(gettid()); }

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string TempDirectory() {
  const char* env = getenv("TMPDIR");
  std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string LastErrorText() { return errno != 0 ? std::strerror(errno) : ""; }

namespace {

// Where a child finds what StartChildWithChannel gave it.
constexpr int kChildChannelDescriptor = 3;
constexpr int kChildSharedDescriptor = 4;

// The parent-death signal is tied to the thread that forked, not to the
// process: children are therefore forked by one thread that lives as long
// as the process, never by a request thread that may end first.
int RunOnSpawnerThread(std::function<int()> job) {
  struct Spawner {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<int()>> jobs;
  };
  static Spawner* const spawner = [] {
    auto* created = new Spawner;  // never freed: the thread outlives statics
    std::thread([created] {
      for (;;) {
        std::unique_lock<std::mutex> lock(created->mutex);
        created->wake.wait(lock, [created] { return !created->jobs.empty(); });
        std::packaged_task<int()> task = std::move(created->jobs.front());
        created->jobs.pop_front();
        lock.unlock();
        task();
      }
    }).detach();
    return created;
  }();
  std::packaged_task<int()> task(std::move(job));
  std::future<int> result = task.get_future();
  {
    std::lock_guard<std::mutex> lock(spawner->mutex);
    spawner->jobs.push_back(std::move(task));
  }
  spawner->wake.notify_one();
  return result.get();
}

}  // namespace

int StartChildWithChannel(const std::string& executable, const std::vector<std::string>& args,
                          intptr_t shared, intptr_t* channel) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> owned = {executable};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const int child_end = pair[1];
  const int shared_fd = static_cast<int>(shared);

  const int pid = RunOnSpawnerThread([&]() -> int {
    const pid_t child = fork();
    if (child != 0) return static_cast<int>(child);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before prctl
    // Both are first moved clear of the numbers they go to, so that
    // neither is overwritten by the other (dup2 also drops close-on-exec).
    const int channel_copy = fcntl(child_end, F_DUPFD, 10);
    const int shared_copy = shared_fd >= 0 ? fcntl(shared_fd, F_DUPFD, 10) : -1;
    if (channel_copy < 0 || (shared_fd >= 0 && shared_copy < 0)) _exit(127);
    if (dup2(channel_copy, kChildChannelDescriptor) < 0) _exit(127);
    if (shared_copy >= 0 && dup2(shared_copy, kChildSharedDescriptor) < 0) _exit(127);
    const int first_closed =
        shared_copy >= 0 ? kChildSharedDescriptor + 1 : kChildChannelDescriptor + 1;
    syscall(SYS_close_range, first_closed, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  });
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return -1;
  }
  *channel = pair[0];
  return pid;
}

intptr_t ChildChannel() { return kChildChannelDescriptor; }

intptr_t ChildSharedMemory() { return kChildSharedDescriptor; }

intptr_t CreateSharedMemory(size_t bytes) {
  const int fd = memfd_create("kxoes-shared", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void* MapSharedMemory(intptr_t handle, size_t* bytes) {
  struct stat st;
  const int fd = static_cast<int>(handle);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  void* address =
      mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return nullptr;
  *bytes = static_cast<size_t>(st.st_size);
  return address;
}

void UnmapSharedMemory(void* address, size_t bytes) {
  if (address != nullptr) munmap(address, bytes);
}

void CloseSharedMemory(intptr_t handle) {
  if (handle >= 0) close(static_cast<int>(handle));
}

bool ReapChild(int pid, int timeout_ms, int* signal, int* exit_code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      *signal = done == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      *exit_code = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KillChild(int pid) { kill(pid, SIGKILL); }

uint64_t ResidentBytes(int pid) {
  const intptr_t watch = WatchResident(pid);
  const uint64_t bytes = WatchedResidentBytes(watch);
  CloseResidentWatch(watch);
  return bytes;
}

intptr_t WatchResident(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

uint64_t WatchedResidentBytes(intptr_t watch) {
  if (watch < 0) return 0;
  char text[128];
  const ssize_t n = pread(static_cast<int>(watch), text, sizeof(text) - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long pages_total = 0;
  unsigned long long pages_resident = 0;
  if (std::sscanf(text, "%llu %llu", &pages_total, &pages_resident) != 2) return 0;
  return pages_resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void CloseResidentWatch(intptr_t watch) {
  if (watch >= 0) close(static_cast<int>(watch));
}

// ==== Files and folders =====================================================

bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result(resolved);
  free(resolved);
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path, int mode) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakeDirectories(folder.substr(0, slash), mode)) {
    return false;
  }
  if (mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PrivateFolder(const std::string& dir) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  mkdir(path.c_str(), 0700);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
    if ((st.st_mode & 077) != 0) chmod(path.c_str(), 0700);
    return path + "/";
  }
  std::string pattern = path + "-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) return "";
  return pattern + "/";
}

bool ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return false;
  while (const struct dirent* entry = readdir(stream)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    DirEntry item;
    item.name = entry->d_name;
    if (entry->d_type == DT_UNKNOWN) {
      // lstat, never stat: a link to a folder is not a folder here.
      struct stat st;
      if (lstat((dir + "/" + item.name).c_str(), &st) == 0) {
        item.is_dir = S_ISDIR(st.st_mode);
        item.is_file = S_ISREG(st.st_mode);
      }
    } else {
      item.is_dir = entry->d_type == DT_DIR;
      item.is_file = entry->d_type == DT_REG;
    }
    entries->push_back(std::move(item));
  }
  closedir(stream);
  return true;
}

bool GetFolderStamp(const std::string& dir, FolderStamp* stamp) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  constexpr int64_t kNanosecondsPerSecond = 1000000000;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec;
  stamp->changed_ns =
      static_cast<int64_t>(st.st_ctim.tv_sec) * kNanosecondsPerSecond + st.st_ctim.tv_nsec;
  return true;
}

bool IsLocalFileSystem(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case ISOFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

intptr_t OpenFolderWatches() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int WatchFolder(intptr_t watches, const std::string& dir) {
  if (watches < 0 || !IsLocalFileSystem(dir)) return -1;
  return inotify_add_watch(static_cast<int>(watches), dir.c_str(),
                           IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

void UnwatchFolder(intptr_t watches, int id) {
  if (watches >= 0) inotify_rm_watch(static_cast<int>(watches), id);
}

void TakeFolderChanges(intptr_t watches, FolderChanges* changes) {
  *changes = FolderChanges();
  if (watches < 0) {
    changes->any = true;
    return;
  }
  alignas(struct inotify_event) char notices[4096];
  for (;;) {
    const ssize_t n = read(static_cast<int>(watches), notices, sizeof(notices));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Nothing more to read; any other failure may have lost a notice.
      if (n == 0 || errno != EAGAIN) changes->any = changes->lost = true;
      return;
    }
    changes->any = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event notice;
      std::memcpy(&notice, notices + at, sizeof(notice));
      if (notice.mask & IN_Q_OVERFLOW) changes->lost = true;
      if (notice.mask & (IN_IGNORED | IN_MOVE_SELF)) changes->ended.push_back(notice.wd);
      at += static_cast<ssize_t>(sizeof(notice) + notice.len);
    }
  }
}

void CloseFolderWatches(intptr_t watches) {
  if (watches >= 0) close(static_cast<int>(watches));
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

int OpenForAppend(const std::string& path, int mode) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t OpenFileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

bool RenamePath(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemovePath(const std::string& path) { return unlink(path.c_str()) == 0; }

int CreateFileExclusive(const std::string& path, int mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
  if (fd >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    close(fd);
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

bool SetFileGroup(int fd, const std::string& group) {
  std::vector<char> buffer(16 * 1024);
  struct group entry;
  struct group* found = nullptr;
  if (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  return fchown(fd, static_cast<uid_t>(-1), found->gr_gid) == 0;
}

int FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// ==== Dynamic libraries =====================================================

namespace {

//
// The dynamic loader reads its search path once at start-up, so a plug-in's
// own folder cannot be added for one load.  Instead, the libraries a plug-in
// needs from its folder are loaded by full path first; glibc then matches
// the plug-in's DT_NEEDED names against their SONAMEs.

// Bounds-checked reads of a regular file; a malformed file yields failed
// reads, never a crash.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = static_cast<uint64_t>(st.st_size);
    }
  }
  ~FileReader() {
    if (fd_ >= 0) close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  uint64_t size() const { return size_; }

  bool Read(uint64_t offset, void* out, uint64_t len) const {
    if (fd_ < 0 || offset > size_ || len > size_ - offset) return false;
    char* dst = static_cast<char*>(out);
    while (len > 0) {
      ssize_t n = pread(fd_, dst, len, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      dst += n;
      offset += static_cast<uint64_t>(n);
      len -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Larger string tables are not believed.
constexpr uint64_t kMaxStringTable = 16u << 20;

struct ElfFacts {
  // A loadable segment reaches past the end of the file.  The loader maps
  // such a file and then dies of SIGBUS touching the missing pages, so it
  // must never see it.
  bool truncated = false;
  std::vector<std::string> needed;  // DT_NEEDED names
};

template <typename Ehdr, typename Phdr, typename Dyn>
ElfFacts ReadElfFacts(const FileReader& file) {
  ElfFacts facts;
  Ehdr header;
  if (!file.Read(0, &header, sizeof(header)) || header.e_phentsize != sizeof(Phdr)) {
    return facts;
  }
  std::vector<Phdr> loads;
  Phdr dynamic{};
  bool has_dynamic = false;
  for (uint64_t i = 0; i < header.e_phnum; ++i) {
    Phdr ph;
    if (!file.Read(header.e_phoff + i * sizeof(Phdr), &ph, sizeof(ph))) return facts;
    if (ph.p_type == PT_LOAD) {
      loads.push_back(ph);
      if (ph.p_offset > file.size() || ph.p_filesz > file.size() - ph.p_offset) {
        facts.truncated = true;
      }
    }
    if (ph.p_type == PT_DYNAMIC) {
      dynamic = ph;
      has_dynamic = true;
    }
  }
  if (!has_dynamic) return facts;

  std::vector<uint64_t> needed_offsets;
  uint64_t strtab_addr = 0, strtab_size = 0;
  for (uint64_t i = 0; i < dynamic.p_filesz / sizeof(Dyn); ++i) {
    Dyn entry;
    if (!file.Read(dynamic.p_offset + i * sizeof(Dyn), &entry, sizeof(entry))) break;
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) needed_offsets.push_back(entry.d_un.d_val);
    if (entry.d_tag == DT_STRTAB) strtab_addr = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strtab_size = entry.d_un.d_val;
  }
  if (needed_offsets.empty() || strtab_size == 0 || strtab_size > kMaxStringTable) {
    return facts;
  }

  // DT_STRTAB holds a virtual address; the loadable segments map it to a
  // file offset.
  std::vector<char> strtab;
  for (const Phdr& load : loads) {
    if (strtab_addr >= load.p_vaddr && strtab_addr - load.p_vaddr < load.p_filesz) {
      strtab.resize(strtab_size);
      if (!file.Read(load.p_offset + (strtab_addr - load.p_vaddr), strtab.data(), strtab_size)) {
        return facts;
      }
      break;
    }
  }
  if (strtab.empty()) return facts;

  for (uint64_t offset : needed_offsets) {
    if (offset >= strtab.size()) continue;
    const char* begin = strtab.data() + offset;
    const void* end = memchr(begin, '\0', strtab.size() - offset);
    if (end != nullptr) facts.needed.emplace_back(begin, static_cast<const char*>(end));
  }
  return facts;
}

// Facts of an ELF file of this machine's byte order; nothing for anything
// else, which the loader refuses by itself.
ElfFacts ReadElfFacts(const std::string& path) {
  FileReader file(path);
  unsigned char ident[EI_NIDENT];
  if (!file.Read(0, ident, sizeof(ident)) || memcmp(ident, ELFMAG, SELFMAG) != 0) {
    return {};
  }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const unsigned char host_data = ELFDATA2LSB;
#else
  const unsigned char host_data = ELFDATA2MSB;
#endif
  if (ident[EI_DATA] != host_data) return {};
  if (ident[EI_CLASS] == ELFCLASS64) {
    return ReadElfFacts<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file);
  }
  if (ident[EI_CLASS] == ELFCLASS32) {
    return ReadElfFacts<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
  }
  return {};
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Already loaded under that name or SONAME: the loader will use that one, so
// a second copy from the companion folder must not be mapped.
bool IsAlreadyLoaded(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Loads, dependencies first, every library of needed found in dir (which
// ends with "/").  visited guards dependency cycles.
void PreloadCompanions(const std::vector<std::string>& needed, const std::string& dir,
                       std::set<std::string>* visited, std::vector<void*>* handles) {
  for (const std::string& name : needed) {
    if (name.empty() || name.find('/') != std::string::npos) continue;
    const std::string candidate = dir + name;
    if (!visited->insert(candidate).second) continue;
    if (!IsRegularFile(candidate) || IsAlreadyLoaded(name)) continue;
    const ElfFacts facts = ReadElfFacts(candidate);
    if (facts.truncated) continue;
    PreloadCompanions(facts.needed, dir, visited, handles);
    // A companion that fails here makes the plug-in's own load fail, and
    // that error is the one reported.
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      handles->push_back(handle);
    }
  }
}

std::string DlErrorText(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? text : fallback;
}

}  // namespace

void* LoadLibrary(const std::string& path, const std::string& companion_dir, std::string* error) {
  const ElfFacts facts = ReadElfFacts(path);
  if (facts.truncated) {
    if (error != nullptr) *error = path + ": file is shorter than its loadable segments";
    return nullptr;
  }
  std::vector<void*> companions;
  if (!companion_dir.empty()) {
    std::string dir = companion_dir;
    if (dir.back() != '/') dir += '/';
    std::set<std::string> visited = {path};
    PreloadCompanions(facts.needed, dir, &visited, &companions);
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) *error = DlErrorText("");
  // The library holds its own references to the companions it uses.
  for (auto it = companions.rbegin(); it != companions.rend(); ++it) dlclose(*it);
  return handle;
}

void* ResolveSymbol(void* handle, const char* name, std::string* error) {
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr && error != nullptr) {
    *error = DlErrorText("symbol has a null address");
  }
  return address;
}

bool UnloadLibrary(void* handle, std::string* error) {
  dlerror();
  if (dlclose(handle) == 0) return true;
  if (error != nullptr) *error = DlErrorText("");
  return false;
}

// ==== Signals and crash reports =============================================

namespace {

volatile sig_atomic_t g_termination_signal = 0;
int g_termination_pipe[2] = {-1, -1};
std::once_flag g_termination_once;

void OnTerminationSignal(int signo) {
  const int saved_errno = errno;
  g_termination_signal = signo;
  const char byte = 1;
  // Non-blocking: a full pipe already wakes every waiter.
  ssize_t ignored = write(g_termination_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

int64_t MonotonicMillis() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kMaxBacktraceFrames = 128;

// Everything the handler needs is prepared at install time.
char g_dump_dir[PATH_MAX];
volatile sig_atomic_t g_have_dump_dir = 0;
volatile sig_atomic_t g_have_utc_offset = 0;
long g_utc_offset_seconds = 0;
std::atomic<bool> g_crash_in_progress{false};
std::once_flag g_crash_once;

// Fixed-size text built without allocation, for use inside a signal handler.
class SignalSafeText {
 public:
  void Append(const char* text) {
    while (*text != '\0' && length_ < sizeof(buffer_) - 1) buffer_[length_++] = *text++;
    buffer_[length_] = '\0';
  }
  void AppendUnsigned(uint64_t value, unsigned base, int min_digits = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 && count < static_cast<int>(sizeof(digits)));
    while (count < min_digits && count < static_cast<int>(sizeof(digits))) {
      digits[count++] = '0';
    }
    char reversed[sizeof(digits) + 1];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    Append(reversed);
  }
  bool Fits() const { return length_ < sizeof(buffer_) - 1; }
  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  char buffer_[PATH_MAX + 64] = {};
  size_t length_ = 0;
};

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Proleptic Gregorian date of a day count since 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

// "%Y%m%d%H%M%S" of the current local time, or nothing when the local time
// is unknown.  localtime_r is not async-signal-safe, hence the offset taken
// at install time.
void AppendLocalTimeStamp(SignalSafeText* text) {
  if (!g_have_utc_offset) return;
  const time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return;
  const int64_t local = static_cast<int64_t>(now) + g_utc_offset_seconds;
  int64_t days = local / 86400;
  int64_t seconds = local % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  if (year < 0) return;
  text->AppendUnsigned(static_cast<uint64_t>(year), 10, 4);
  text->AppendUnsigned(month, 10, 2);
  text->AppendUnsigned(day, 10, 2);
  text->AppendUnsigned(static_cast<uint64_t>(seconds / 3600), 10, 2);
  text->AppendUnsigned(static_cast<uint64_t>(seconds / 60 % 60), 10, 2);
  text->AppendUnsigned(static_cast<uint64_t>(seconds % 60), 10, 2);
}

const char* CrashSignalName(int signo) {
  switch (signo) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "unknown";
  }
}

// Counters a crash report quotes (label: value), registered by ReportInCrash.

void WriteCrashReport(int fd, int signo, const siginfo_t* info) {
  SignalSafeText text;
  text.Append("Signal: ");
  text.AppendUnsigned(static_cast<uint64_t>(signo), 10);
  text.Append(" (");
  text.Append(CrashSignalName(signo));
  text.Append(")\nFault address: ");
  // si_addr only means something for faults the kernel raised (si_code > 0).
  if (info != nullptr && info->si_code > 0) {
    text.Append("0x");
    text.AppendUnsigned(reinterpret_cast<uintptr_t>(info->si_addr), 16);
  } else {
    text.Append("none (signal sent by a process)");
  }
  text.Append("\nProcess id: ");
  text.AppendUnsigned(static_cast<uint64_t>(getpid()), 10);
  text.Append("\nThread id: ");
  text.AppendUnsigned(static_cast<uint64_t>(gettid()), 10);
  for (const CrashCounter& counter : g_crash_counters) {
    const std::atomic<int64_t>* value = counter.value.load();
    if (value == nullptr) continue;
    const int64_t n = value->load(std::memory_order_relaxed);
    text.Append("\n");
    text.Append(counter.label.load());
    text.Append(": ");
    text.AppendUnsigned(static_cast<uint64_t>(n < 0 ? 0 : n), 10);
  }
  text.Append("\nBacktrace:\n");
  WriteAll(fd, text.c_str(), text.size());

  void* frames[kMaxBacktraceFrames];
  const int count = backtrace(frames, kMaxBacktraceFrames);
  backtrace_symbols_fd(frames, count, fd);
}

void OnCrashSignal(int signo, siginfo_t* info, void*) {
  // One report per process; a second fault (another thread, or a fault
  // while reporting) just ends the process.
  if (!g_crash_in_progress.exchange(true) && g_have_dump_dir) {
    SignalSafeText path;
    path.Append(g_dump_dir);
    path.Append("Dump_");
    AppendLocalTimeStamp(&path);
    path.Append(".dmp");
    if (path.Fits()) {
      // Never through a link, never over an existing file; a report of the
      // same second from another process gets the process id as well.
      constexpr int kFlags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
      int fd = open(path.c_str(), kFlags, 0600);
      if (fd < 0 && errno == EEXIST) {
        SignalSafeText second;
        second.Append(g_dump_dir);
        second.Append("Dump_");
        AppendLocalTimeStamp(&second);
        second.Append("_");
        second.AppendUnsigned(static_cast<uint64_t>(getpid()), 10);
        second.Append(".dmp");
        if (second.Fits()) fd = open(second.c_str(), kFlags, 0600);
      }
      if (fd >= 0) {
        WriteCrashReport(fd, signo, info);
        close(fd);
      }
    }
  }
  // The signal stays blocked until the handler returns, then ends the
  // process with the default action (a re-executed fault does the same).
  signal(signo, SIG_DFL);
  raise(signo);
}

void PrepareCrashHandling() {
  // backtrace() loads libgcc on first use, which is unsafe in a handler.
  void* frame;
  backtrace(&frame, 1);

  // The alternate stack lets a stack overflow of this thread be reported.
  // Static storage: it lives as long as the process and is never a leak.
  alignas(16) static char alt_stack[kAltStackSize];
  stack_t stack{};
  stack.ss_sp = alt_stack;
  stack.ss_size = kAltStackSize;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signo : kCrashSignals) sigaction(signo, &action, nullptr);
}

}  // namespace

void InstallTerminationHandler() {
  std::call_once(g_termination_once, [] {
    if (pipe2(g_termination_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      g_termination_pipe[0] = g_termination_pipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A client closing its socket must not end the server.
    signal(SIGPIPE, SIG_IGN);
  });
}

bool WaitForTermination(int timeout_ms) {
  // The pipe is never drained, so every waiter wakes and stays awake.
  const int64_t deadline = MonotonicMillis() + timeout_ms;
  while (g_termination_signal == 0) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const int64_t left = deadline - MonotonicMillis();
      if (left < 0) break;
      wait_ms = static_cast<int>(left);
    }
    struct pollfd fd = {g_termination_pipe[0], POLLIN, 0};
    const int ready = poll(&fd, 1, wait_ms);
    // Readable means the handler ran; EINTR means look again.
    if (ready == 0 || ready > 0 || errno != EINTR) break;
  }
  return g_termination_signal != 0;
}

int TerminationSignal() { return g_termination_signal; }

void InstallCrashHandler(const std::string& dump_dir) {
  // Taken once: the handler cannot call localtime_r.  A daylight-saving
  // change while running shifts later report names by an hour.
  std::tm local{};
  const time_t now = time(nullptr);
  if (localtime_r(&now, &local) != nullptr) {
    g_utc_offset_seconds = local.tm_gmtoff;
    g_have_utc_offset = 1;
  }
  g_have_dump_dir = 0;
  if (dump_dir.size() < sizeof(g_dump_dir)) {
    memcpy(g_dump_dir, dump_dir.c_str(), dump_dir.size() + 1);
    g_have_dump_dir = 1;
  }
  std::call_once(g_crash_once, PrepareCrashHandling);
}

void IgnoreTerminationSignals() {
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
}

bool RunAsSystemService(const std::function<int()>&, int*) { return false; }

void EndHostProcess(int exit_code) {
  std::fflush(nullptr);
  std::exit(exit_code);
}

// ==== Sockets ===============================================================

void PrepareListeningSocket(intptr_t socket) {
  // SO_REUSEADDR only: SO_REUSEPORT would let a second server share a port
  // that is already taken.
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void WidenListenBacklog(intptr_t socket) {
  // Listening again on a listening socket only changes its backlog.
  listen(static_cast<int>(socket), SOMAXCONN);
}

bool SendAll(intptr_t socket, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = send(static_cast<int>(socket), bytes, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Waits until fd is readable or deadline_ms (a MonotonicMillis time; -1:
// none) has passed: 1 readable (or its peer gone), 0 out of time, -1 the
// wait failed.
int PollReadable(int fd, int64_t deadline_ms) {
  for (;;) {
    const int64_t left =
        deadline_ms < 0 ? -1 : std::max<int64_t>(0, deadline_ms - MonotonicMillis());
    pollfd entry = {fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

int64_t ReceiveNow(intptr_t socket, void* data, size_t length) {
  for (;;) {
    const ssize_t n = recv(static_cast<int>(socket), data, length, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

namespace {

// One gathering send of parts with flags: the count sent, 0 when the
// connection is broken, -1 when nothing went (would wait, or timed out).
int64_t SendParts(intptr_t socket, const SendPart* parts, size_t count, int flags) {
  constexpr size_t kMaxParts = 64;
  iovec vectors[kMaxParts];
  msghdr message{};
  message.msg_iov = vectors;
  message.msg_iovlen = std::min(count, kMaxParts);
  for (size_t i = 0; i < message.msg_iovlen; ++i) {
    vectors[i].iov_base = const_cast<void*>(parts[i].data);
    vectors[i].iov_len = parts[i].size;
  }
  for (;;) {
    const ssize_t n = sendmsg(static_cast<int>(socket), &message, flags | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

}  // namespace

int64_t SendNow(intptr_t socket, const SendPart* parts, size_t count) {
  return SendParts(socket, parts, count, MSG_DONTWAIT);
}

bool SetTransferTimeLimit(intptr_t socket, int timeout_ms) {
  const timeval limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int fd = static_cast<int>(socket);
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
}

int64_t ReceiveWithin(intptr_t socket, void* data, size_t length) {
  for (;;) {
    const ssize_t n = recv(static_cast<int>(socket), data, length, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

int64_t SendWithin(intptr_t socket, const SendPart* parts, size_t count) {
  return SendParts(socket, parts, count, 0);
}

bool PeerHasClosed(intptr_t socket) {
  char byte;
  for (;;) {
    const ssize_t n = recv(static_cast<int>(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0) return n == 0;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

bool SetSocketBlocking(intptr_t socket, bool blocking) {
  int non_blocking = blocking ? 0 : 1;  // one call, where fcntl takes two
  return ioctl(static_cast<int>(socket), FIONBIO, &non_blocking) == 0;
}

bool EventLoopWakesForIdleSockets() { return true; }

bool WaitReadable(intptr_t socket, int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : MonotonicMillis() + timeout_ms;
  return PollReadable(static_cast<int>(socket), deadline) == 1;
}

constexpr long kReceiveSpinNanos = 200 * 1000;

int64_t ReceiveSome(intptr_t socket, void* data, size_t length, int timeout_ms) {
  // What has already arrived is taken without waiting.
  const ssize_t ready_now = recv(static_cast<int>(socket), data, length, MSG_DONTWAIT);
  if (ready_now >= 0) return ready_now;
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return 0;
  // A peer that answers within a fraction of a millisecond (a plug-in
  // host's reply, the next request) is caught without sleeping: waking a
  // sleeping thread costs more than that on a virtual machine.  The spin
  // yields the processor and is bounded by kReceiveSpinNanos.
  {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      const ssize_t n = recv(static_cast<int>(socket), data, length, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return 0;
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) >
          kReceiveSpinNanos) {
        break;
      }
      sched_yield();
    }
  }
  const int64_t deadline = timeout_ms < 0 ? -1 : MonotonicMillis() + timeout_ms;
  for (;;) {
    const int ready = PollReadable(static_cast<int>(socket), deadline);
    if (ready == 0) return -1;
    if (ready < 0) return 0;
    const ssize_t n = recv(static_cast<int>(socket), data, length, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n < 0 ? 0 : n;
  }
}

void CloseSocket(intptr_t socket) { close(static_cast<int>(socket)); }

// ==== Terminal ==============================================================

bool IsTerminal(StdStream stream) {
  const int fd = stream == StdStream::kIn    ? STDIN_FILENO
                 : stream == StdStream::kOut ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return isatty(fd) == 1;
}

bool ReadLineWithoutEcho(std::string* line) {
  termios saved{};
  const bool quiet = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, *line));
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (got && !line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

}  // namespace platform
