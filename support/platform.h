// The platform layer: every operating-system call of the project goes
// through here (support/platform_posix.cpp on Linux).  Paths use "/".
// Grouped by concern, in the order every platform's file follows: process,
// files and folders, dynamic libraries, signals and crash reports,
// sockets, terminal.

#ifndef KXOES_SUPPORT_PLATFORM_H_
#define KXOES_SUPPORT_PLATFORM_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- Process ---------------------------------------------------------------

// Keeps the heap near its working set under many threads and fast for
// large payloads: large blocks reused while requests come, and whatever is
// free given back to the system once a second (on a thread this starts).
// Call once, before any other thread starts.
void TuneAllocator();
bool LocalTime(std::time_t t, std::tm* out);
int ProcessId();
uint64_t ThreadId();
// Full path of the running executable.
std::string ExecutablePath();
// $TMPDIR, else "/tmp"; always ends with "/".
std::string TempDirectory();
// Every "NAME=value" entry of the process environment, in order.
std::vector<std::string> EnvironmentEntries();
std::string CurrentDirectory();
// The system's text for the error of the last failed call made on this
// thread ("Address already in use"); empty when errno is 0.
std::string LastErrorText();

// Starts executable with args (argument 0 excluded) as a child that shares
// a new private two-way stream with this process (a socket pair on POSIX, a
// pipe on Windows) and, unless shared is -1, the shared memory block
// shared; the child inherits nothing else but its standard streams.  The
// child is killed when this process ends, however it ends.  Returns the
// child's id and sets *channel, or -1.
int StartChildWithChannel(const std::string& executable, const std::vector<std::string>& args,
                          intptr_t shared, intptr_t* channel);
// In a child so started: its end of the channel, and the shared memory
// block (a value MapSharedMemory refuses when none was given).
intptr_t ChildChannel();
intptr_t ChildSharedMemory();

// A block of memory this process and a child it starts both map (see
// StartChildWithChannel): bytes of zeroes, private to the two; -1 on
// failure.  Closed with CloseSharedMemory once mapped where needed.
intptr_t CreateSharedMemory(size_t bytes);
// Maps the whole block read-write; sets *bytes to its size.  Null when
// handle is not such a block.  The mapping outlives the handle.
void* MapSharedMemory(intptr_t handle, size_t* bytes);
void UnmapSharedMemory(void* address, size_t bytes);
void CloseSharedMemory(intptr_t handle);
// Waits up to timeout_ms (0: only looks) for the child to end; true once it
// has been reaped.  *signal is the signal that ended it, or 0; *exit_code
// its exit code, or -1 when a signal ended it.
bool ReapChild(int pid, int timeout_ms, int* signal, int* exit_code);
// Ends the child at once (SIGKILL).
void KillChild(int pid);
// Resident memory of a process in bytes; 0 when unknown.
uint64_t ResidentBytes(int pid);
// The same, read call after call without looking the process up each
// time: a watch of pid, -1 when it cannot be had; closed with
// CloseResidentWatch.
intptr_t WatchResident(int pid);
uint64_t WatchedResidentBytes(intptr_t watch);
void CloseResidentWatch(intptr_t watch);

// ---- Files and folders -----------------------------------------------------

bool PathExists(const std::string& path);
// The absolute path with every link resolved; empty when it does not exist.
std::string RealPath(const std::string& path);
bool MakeDirectory(const std::string& path);  // one level
// Creates path and every missing folder above it with mode (before the
// umask); true when path is a folder afterwards.
bool MakeDirectories(const std::string& path, int mode);
// dir (ending with "/") when it is a real folder, not a link, owned by this
// process's user; it is created, and kept, with mode 0700.  Anything else
// (another user's folder, a link planted there) is never used: a new
// private folder dir + "-XXXXXX/" stands in for it.  Empty when neither can
// be had.
std::string PrivateFolder(const std::string& dir);
struct DirEntry {
  std::string name;
  bool is_dir = false;   // a real folder, never a symbolic link to one
  bool is_file = false;  // a regular file, never a symbolic link to one
};
// Entries in the order the file system reports them, "." and ".." left out.
// False when the folder cannot be read.
bool ListDirectory(const std::string& dir, std::vector<DirEntry>* entries);
// What tells one state of a folder's entries from another: it differs once
// an entry is added, removed or renamed in the folder, its attributes
// change, or another folder takes its place.  Times count from the Unix
// epoch, with the file system's own granularity.
struct FolderStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && modified_ns == other.modified_ns &&
           changed_ns == other.changed_ns;
  }
};
// False when dir cannot be stamped: it is missing, or this platform keeps
// no such times for folders, so a folder must be read every time.
bool GetFolderStamp(const std::string& dir, FolderStamp* stamp);
// True when every change to dir's file system goes through this
// machine's kernel and sets the folder's change time (ext4, xfs, btrfs,
// tmpfs and the like), so that its folders' stamps are current and
// watches see every change.  False for network and FUSE file systems,
// where another machine's change shows late or not at all; for FAT and
// exFAT, which keep no change time (a folder's modification time put
// back, as unpacking an archive does, would hide a change); and when it
// cannot be told.
bool IsLocalFileSystem(const std::string& dir);
// Watches of folders, for telling that none of them has changed without
// looking at each.  Only on local file systems (IsLocalFileSystem).  A
// watch set: -1 when this platform has none; closed with
// CloseFolderWatches.
intptr_t OpenFolderWatches();
// Starts watching dir itself (removed, moved, another mounted over it is
// not reported) and its entries (added, removed, renamed, attributes
// changed).  The watch's id, or -1 when dir cannot be watched: missing,
// on a file system that is not known to be local, or past the system's
// limit of watches.  Watching the same folder again gives the same id.
int WatchFolder(intptr_t watches, const std::string& dir);
void UnwatchFolder(intptr_t watches, int id);
// What arrived since the last TakeFolderChanges (or since the set was
// opened).
struct FolderChanges {
  bool any = false;  // any watched folder may have changed
  // The watches no longer on the folder at the path they were put on: the
  // folder removed or moved, or its file system unmounted.
  std::vector<int> ended;
  bool lost = false;  // notices were lost: any watch may have ended too
};
// Uses the notices up.  For a set of -1 (nothing watched): any.
void TakeFolderChanges(intptr_t watches, FolderChanges* changes);
void CloseFolderWatches(intptr_t watches);
// Opens path (UTF-8) for reading bytes; null on failure.  Windows' fopen
// would read the path in the ANSI code page.
std::FILE* OpenForReading(const std::string& path);
// Opens path for appending, creating it with mode (before the umask); -1
// on failure.  The descriptor is not inherited by child processes.
int OpenForAppend(const std::string& path, int mode);
// Writes every byte (retrying short writes); false on an error.
bool WriteFully(int fd, const char* data, size_t size);
// The size of the open file; 0 when it cannot be read.
uint64_t OpenFileSize(int fd);
void CloseFile(int fd);
// Replaces to with from, like rename(2); false on failure.
bool RenamePath(const std::string& from, const std::string& to);
bool RemovePath(const std::string& path);
// Creates path for writing, failing when anything (a link too) is there
// already; its mode is exactly mode, whatever the umask.  -1 on failure.
int CreateFileExclusive(const std::string& path, int mode);
// Gives the open file to the named group (the process must belong to it);
// false when there is no such group or the change is refused.
bool SetFileGroup(int fd, const std::string& group);
// The permission bits of path (links followed); -1 when it cannot be read.
int FileMode(const std::string& path);

// ---- Dynamic libraries -----------------------------------------------------

// Loads a shared library (RTLD_NOW | RTLD_LOCAL).  Libraries it needs that
// sit in companion_dir are found there during this load only; the folder is
// on no search path afterwards.  Null on failure, with the system's text.
void* LoadLibrary(const std::string& path, const std::string& companion_dir,
                  std::string* error);
// Null when absent, with the system's text.
void* ResolveSymbol(void* handle, const char* name, std::string* error);
bool UnloadLibrary(void* handle, std::string* error);

// ---- Signals and crash reports ---------------------------------------------

// Routes SIGINT and SIGTERM to a flag that WaitForTermination sees;
// idempotent.
void InstallTerminationHandler();
// Waits up to timeout_ms for SIGINT/SIGTERM; true once one has arrived
// (and from then on).
bool WaitForTermination(int timeout_ms);
// The signal that arrived, or 0.
int TerminationSignal();

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT writes a report
// (signal, fault address, process and thread id, backtrace) to
// dump_dir + "Dump_" + local "%Y%m%d%H%M%S" + ".dmp" with async-signal-safe
// calls only, then re-raises with the default action.  dump_dir ends with "/".
void InstallCrashHandler(const std::string& dump_dir);
// A crash report also says "<label>: <value>" (read without locks; the
// label must live as long as the process).  At most four; idempotent.
void ReportInCrash(const char* label, const std::atomic<int64_t>* value);

// SIGINT and SIGTERM no longer end this process (a plug-in host, which
// ends when its parent closes the channel or dies).
void IgnoreTerminationSignals();

// Ends a plug-in host that has said all it has to say, with exit_code,
// after flushing standard output.  On Windows at once (TerminateProcess):
// a seal library unloaded before the end can leave exit-time work behind
// that points into its freed code, and a clean end would then crash and
// write a dump.  On POSIX through exit(), where dlclose has already run
// the library's own exit handlers.
[[noreturn]] void EndHostProcess(int exit_code);

// When the system's service manager started this process as a service
// (Windows' Service Control Manager), runs body as that service: reports
// it running, turns a stop or shutdown request into a termination signal
// (what WaitForTermination waits for), reports it stopped with body's
// exit code, and returns true with *exit_code set.  Returns false at once
// otherwise: a console start, and every POSIX system, whose service
// managers start an ordinary process.
bool RunAsSystemService(const std::function<int()>& body, int* exit_code);

// ---- Sockets ---------------------------------------------------------------

// Readies a TCP socket, before it is bound, to listen: a restarted server
// may take its port again while old connections wait out TIME_WAIT, but a
// port another socket listens on stays refused.
void PrepareListeningSocket(intptr_t socket);
// Lets a listening socket queue as many connections as the system allows,
// so that many clients connecting at once are not dropped.
void WidenListenBacklog(intptr_t socket);

// Stream-socket transfers of a private channel.  SendAll writes every byte
// (never raising SIGPIPE); false when the peer is gone.
bool SendAll(intptr_t socket, const void* data, size_t length);
// Reads up to length bytes, waiting at most timeout_ms (-1: no limit); it
// polls without sleeping for the first 200 µs of a wait.  Returns the count
// read, 0 when the peer has closed (or the socket failed), -1 when the time
// ran out.
int64_t ReceiveSome(intptr_t socket, void* data, size_t length, int timeout_ms);
// Reads up to length bytes that have already arrived, never waiting.
// Returns the count read, 0 when the peer has closed (or the socket
// failed), -1 when nothing is there.
int64_t ReceiveNow(intptr_t socket, void* data, size_t length);
// Bytes for SendNow.
struct SendPart {
  const void* data;
  size_t size;
};
// Sends as much of parts, in order, as the socket takes at once, never
// waiting and never raising SIGPIPE.  Returns the count sent, 0 when the
// connection is broken, -1 when the socket takes nothing now.
int64_t SendNow(intptr_t socket, const SendPart* parts, size_t count);
// Sleeps until socket has bytes to read (or its peer has closed), at most
// timeout_ms (-1: no limit); false when the time ran out.
bool WaitReadable(intptr_t socket, int timeout_ms);
// Puts a socket in blocking mode, or takes it out; false when it failed.
// The transfers above pass their own no-wait flag and work in either mode.
bool SetSocketBlocking(intptr_t socket, bool blocking);
// Whether an event loop's wait wakes for bytes arriving on a socket it
// watches even while no operation waits for them: epoll watches a socket
// from its registration on; Windows' completion ports report operations
// only.  Where it does, a thread serving a connection directly takes the
// socket out of the loop's watch meanwhile.
bool EventLoopWakesForIdleSockets();
// Blocking transfers for a connected socket, each bounded by the socket's
// own time limit.  The socket must be in blocking mode.
bool SetTransferTimeLimit(intptr_t socket, int timeout_ms);
// Reads up to length bytes, waiting at most the time limit.  Returns the
// count read, 0 when the peer has closed (or the socket failed), -1 when
// the time ran out.
int64_t ReceiveWithin(intptr_t socket, void* data, size_t length);
// Sends parts, in order, waiting at most the time limit for room and never
// raising SIGPIPE.  Returns the count sent (perhaps not all), 0 when the
// connection is broken, -1 when the time ran out before a byte went.
int64_t SendWithin(intptr_t socket, const SendPart* parts, size_t count);
// Whether the peer has closed the connection (or it failed), looking
// without waiting and without taking any byte: a kept-alive connection
// the server timed out.
bool PeerHasClosed(intptr_t socket);
void CloseSocket(intptr_t socket);

// ---- Terminal --------------------------------------------------------------

enum class StdStream { kIn, kOut, kErr };
bool IsTerminal(StdStream stream);
// One line from standard input, its line end removed, with the terminal's
// echo off while it is typed (when standard input is a terminal).  False at
// end of input.
bool ReadLineWithoutEcho(std::string* line);

}  // namespace platform

#endif  // KXOES_SUPPORT_PLATFORM_H_
