// The Windows platform layer.  Every Windows header of the non-test code is
// included here and nowhere else.  Sections follow platform.h: process,
// files and folders, dynamic libraries, signals and crash reports, sockets,
// terminal; each section's private helpers come first.
//
// Paths reach this file as UTF-8 with "/" or "\" and go to the system as
// wide characters, so folders named in any script work; paths given back
// use "/", like every other path of the project (Windows takes both).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <dbghelp.h>
#include <io.h>
#include <psapi.h>
#include <fcntl.h>
#include <share.h>
#include <sys/stat.h>
// platform::LoadLibrary is ours, not the system's narrow/wide switch.
#undef LoadLibrary

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "support/crash_counters.h"
#include "support/platform.h"

namespace platform {

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                    nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], n, nullptr,
                      nullptr);
  return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

std::string ForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::wstring Backslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// The system's text for an error code, in the given language (0: the
// user's); empty when it has none in that language.
std::string SystemMessage(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? Narrow(buffer, n) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// English where the system has it, as the loader's messages are logged in
// English elsewhere too; the user's language otherwise.
std::string EnglishSystemMessage(DWORD code) {
  std::string text = SystemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  return text.empty() ? SystemMessage(code, 0) : text;
}

// Winsock is started with the process, before any library opens a socket,
// and never stopped: sockets may be in use until the very end.
struct WinsockSession {
  WinsockSession() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
} g_winsock_session;

}  // namespace

// ==== Process ===============================================================

// The system heap already keeps per-thread caches small and hands large
// blocks back on its own.
void TuneAllocator() {}

bool LocalTime(std::time_t t, std::tm* out) { return localtime_s(out, &t) == 0; }

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

uint64_t ThreadId() { return static_cast<uint64_t>(GetCurrentThreadId()); }

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) return ForwardSlashes(Narrow(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string TempDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::string dir = n > 0 && n <= MAX_PATH ? ForwardSlashes(Narrow(buffer, n)) : "C:/Windows/Temp/";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // "=C:=C:\..." entries are the shell's current folder per drive.
    if (*entry != L'=') entries.push_back(Narrow(entry, wcslen(entry)));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::string CurrentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring buffer(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, &buffer[0]);
  return got > 0 && got < n ? ForwardSlashes(Narrow(buffer.data(), got)) : "";
}

std::string LastErrorText() {
  // Winsock's and the system's errors share the thread's last error; the
  // C runtime's file functions set errno.
  const DWORD code = GetLastError();
  if (code != 0) return EnglishSystemMessage(code);
  return errno != 0 ? std::strerror(errno) : "";
}

namespace {

// The environment variable through which a child learns its handles:
// "<channel>:<shared memory>" (the values of inherited handles).
constexpr wchar_t kChildHandlesVariable[] = L"KXOES_CHILD_HANDLES";

// Processes started here, by id: their handles, kept until reaped.
std::mutex g_children_mutex;
std::map<int, HANDLE> g_children;

HANDLE ChildHandle(int pid) {
  std::lock_guard<std::mutex> lock(g_children_mutex);
  const auto it = g_children.find(pid);
  return it == g_children.end() ? nullptr : it->second;
}

// Every child is put in one job that dies with this process: closing the
// last handle to it (at exit, or when the system ends this process) kills
// every child still in it.
HANDLE ChildrenJob() {
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (created != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                              sizeof(limits));
    }
    return created;
  }();
  return job;
}

// Quotes one argument so that the child's command-line parser gives it back
// unchanged.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// This process's environment block with name=value added (replacing any
// such entry), as CreateProcessW wants it.
std::wstring EnvironmentWith(const std::wstring& name, const std::wstring& value) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  const std::wstring prefix = name + L"=";
  for (const wchar_t* entry = current; current != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    if (wcsncmp(entry, prefix.c_str(), prefix.size()) == 0) continue;
    block.append(entry);
    block += L'\0';
  }
  if (current != nullptr) FreeEnvironmentStringsW(current);
  block += prefix + value;
  block += L'\0';
  block += L'\0';
  return block;
}

// The handle value a child was given under kChildHandlesVariable (index 0:
// the channel, 1: the shared memory), or -1.
intptr_t InheritedHandle(int index) {
  wchar_t value[64];
  const DWORD n = GetEnvironmentVariableW(kChildHandlesVariable, value, 64);
  if (n == 0 || n >= 64) return -1;
  long long handles[2] = {-1, -1};
  if (swscanf(value, L"%lld:%lld", &handles[0], &handles[1]) != 2) return -1;
  // Handles are 32-bit significant, sign-extended in a 64-bit process, so a
  // parent of either width passes its 32 bits (HandleToLong).
  return reinterpret_cast<intptr_t>(LongToHandle(static_cast<LONG>(handles[index])));
}

// A private duplex pipe: the server's end (overlapped) and the child's end
// (inheritable).  Windows' anonymous pipes are named pipes with a generated
// name; this one is made so because they are one-way and the channel is a
// single two-way handle.
bool CreateChannelPipe(HANDLE* server_end, HANDLE* child_end) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::wstring name = L"\\\\.\\pipe\\kxoes-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++) + L"-" +
                            std::to_wstring(random());
  *server_end = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
      65536, 0, nullptr);
  if (*server_end == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  *child_end = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (*child_end == INVALID_HANDLE_VALUE) {
    CloseHandle(*server_end);
    return false;
  }
  return true;
}

}  // namespace

int StartChildWithChannel(const std::string& executable, const std::vector<std::string>& args,
                          intptr_t shared, intptr_t* channel) {
  HANDLE server_end = nullptr;
  HANDLE child_end = nullptr;
  if (!CreateChannelPipe(&server_end, &child_end)) return -1;
  HANDLE shared_copy = nullptr;
  if (shared != -1 &&
      !DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(shared), GetCurrentProcess(),
                       &shared_copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    shared_copy = nullptr;
  }

  std::wstring command_line = QuoteArgument(Backslashes(Widen(executable)));
  for (const std::string& arg : args) command_line += L" " + QuoteArgument(Widen(arg));
  const std::wstring environment = EnvironmentWith(
      kChildHandlesVariable,
      std::to_wstring(HandleToLong(child_end)) + L":" +
          std::to_wstring(shared_copy != nullptr ? HandleToLong(shared_copy) : -1L));

  // Only the channel and the shared block are inherited, never another
  // thread's handles that happen to be inheritable at the same moment.
  HANDLE inherited[2] = {child_end, shared_copy};
  const DWORD inherited_count = shared_copy != nullptr ? 2 : 1;
  SIZE_T attribute_bytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_bytes);
  std::vector<char> attribute_storage(attribute_bytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  bool ok = InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_bytes) &&
            UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      inherited_count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that it can start nothing outside.
  ok = ok && CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                                EXTENDED_STARTUPINFO_PRESENT,
                            const_cast<wchar_t*>(environment.c_str()), nullptr,
                            &startup.StartupInfo, &process);
  if (attribute_bytes > 0) DeleteProcThreadAttributeList(attributes);
  CloseHandle(child_end);
  if (shared_copy != nullptr) CloseHandle(shared_copy);
  if (!ok) {
    CloseHandle(server_end);
    return -1;
  }
  if (ChildrenJob() == nullptr || !AssignProcessToJobObject(ChildrenJob(), process.hProcess)) {
    TerminateProcess(process.hProcess, 127);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(server_end);
    return -1;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  const int pid = static_cast<int>(process.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(g_children_mutex);
    g_children[pid] = process.hProcess;
  }
  *channel = reinterpret_cast<intptr_t>(server_end);
  return pid;
}

intptr_t ChildChannel() { return InheritedHandle(0); }

intptr_t ChildSharedMemory() { return InheritedHandle(1); }

intptr_t CreateSharedMemory(size_t bytes) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(static_cast<uint64_t>(bytes) >> 32),
                                      static_cast<DWORD>(bytes), nullptr);
  return mapping != nullptr ? reinterpret_cast<intptr_t>(mapping) : -1;
}

void* MapSharedMemory(intptr_t handle, size_t* bytes) {
  if (handle == -1 || handle == 0) return nullptr;
  void* address = MapViewOfFile(reinterpret_cast<HANDLE>(handle), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (address == nullptr) return nullptr;
  // The view is the whole block, rounded up to pages, which read as zeroes.
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof(region)) == 0) {
    UnmapViewOfFile(address);
    return nullptr;
  }
  *bytes = region.RegionSize;
  return address;
}

void UnmapSharedMemory(void* address, size_t) {
  if (address != nullptr) UnmapViewOfFile(address);
}

void CloseSharedMemory(intptr_t handle) {
  if (handle != -1 && handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool ReapChild(int pid, int timeout_ms, int* signal, int* exit_code) {
  const HANDLE process = ChildHandle(pid);
  *signal = 0;
  *exit_code = -1;
  if (process == nullptr) return true;
  if (WaitForSingleObject(process, static_cast<DWORD>(std::max(0, timeout_ms))) != WAIT_OBJECT_0) {
    return false;
  }
  // Windows has no signals: a crash ends the process with its exception
  // code (0xC0000005 and the like) as the exit code.
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) *exit_code = static_cast<int>(code);
  std::lock_guard<std::mutex> lock(g_children_mutex);
  g_children.erase(pid);
  CloseHandle(process);
  return true;
}

void KillChild(int pid) {
  const HANDLE process = ChildHandle(pid);
  if (process != nullptr) TerminateProcess(process, 137);
}

uint64_t ResidentBytes(int pid) {
  const HANDLE process = ChildHandle(pid);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (process == nullptr || !GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.WorkingSetSize;
}

// The child's process handle is already kept open: the watch is its id.
intptr_t WatchResident(int pid) { return pid; }

uint64_t WatchedResidentBytes(intptr_t watch) {
  return watch < 0 ? 0 : ResidentBytes(static_cast<int>(watch));
}

void CloseResidentWatch(intptr_t) {}

// ==== Files and folders =====================================================

namespace {

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

bool IsFolder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
         !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// The SID of a token's user and the owner it gives new objects (for an
// elevated administrator, the Administrators group).
bool OwnedByThisUser(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool mine = false;
  for (TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
    DWORD bytes = 0;
    GetTokenInformation(token, what, nullptr, 0, &bytes);
    std::vector<char> buffer(bytes);
    if (bytes == 0 || !GetTokenInformation(token, what, buffer.data(), bytes, &bytes)) continue;
    const PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (EqualSid(sid, owner)) mine = true;
  }
  CloseHandle(token);
  return mine;
}

bool IsOwnRealFolder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Widen(path);
  if (GetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool mine = OwnedByThisUser(owner);
  LocalFree(descriptor);
  return mine;
}

}  // namespace

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

std::string RealPath(const std::string& path) {
  HANDLE file = CreateFileW(Widen(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), 0);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), 0);
  }
  CloseHandle(file);
  if (n == 0 || n >= buffer.size()) return "";
  buffer.resize(n);
  // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
  if (buffer.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.compare(0, 4, L"\\\\?\\") == 0) {
    buffer = buffer.substr(4);
  }
  return ForwardSlashes(Narrow(buffer));
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

// Windows has no permission bits: new folders take their parent's access
// rules, mode is not used.
bool MakeDirectories(const std::string& path, int mode) {
  const std::string folder = WithoutTrailingSlashes(path);
  if (IsFolder(folder)) return true;
  if (PathExists(folder)) return false;
  const size_t slash = folder.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0 && !(slash == 2 && folder[1] == ':') &&
      !MakeDirectories(folder.substr(0, slash), mode)) {
    return false;
  }
  return MakeDirectory(folder);
}

std::string PrivateFolder(const std::string& dir) {
  const std::string path = WithoutTrailingSlashes(dir);
  CreateDirectoryW(Widen(path).c_str(), nullptr);
  if (IsOwnRealFolder(path)) return path + "/";
  // Someone else's folder, or a link: a new one of our own beside it.
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "-%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    const std::string fresh = path + suffix;
    if (CreateDirectoryW(Widen(fresh).c_str(), nullptr)) return fresh + "/";
  }
  return "";
}

bool ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = Widen(WithoutTrailingSlashes(dir)) + L"\\*";
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    DirEntry item;
    item.name = Narrow(found.cFileName, wcslen(found.cFileName));
    // A junction or symbolic link is neither a folder nor a file here.
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.is_dir = folder && !link;
    item.is_file = !folder && !link;
    entries->push_back(std::move(item));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Not stamped here yet (its change time needs a handle to the folder):
// searches read every folder each time.
bool GetFolderStamp(const std::string&, FolderStamp*) { return false; }

// Not told here yet; folders are not stamped either.
bool IsLocalFileSystem(const std::string&) { return false; }

// No watches here yet: without stamps there is nothing they would save.
intptr_t OpenFolderWatches() { return -1; }
int WatchFolder(intptr_t, const std::string&) { return -1; }
void UnwatchFolder(intptr_t, int) {}
void TakeFolderChanges(intptr_t, FolderChanges* changes) {
  *changes = FolderChanges();
  changes->any = true;
}
void CloseFolderWatches(intptr_t) {}

std::FILE* OpenForReading(const std::string& path) {
  return _wfopen(Widen(path).c_str(), L"rb");
}

int OpenForAppend(const std::string& path, int) {
  int fd = -1;
  _wsopen_s(&fd, Widen(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
            _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return fd;
}

bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    const int n = _write(fd, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t OpenFileSize(int fd) {
  const __int64 size = _filelengthi64(fd);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void CloseFile(int fd) {
  if (fd >= 0) _close(fd);
}

bool RenamePath(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemovePath(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

// Windows keeps who may read a file in access lists, not mode bits: a new
// file takes its folder's list, and mode is not used.
int CreateFileExclusive(const std::string& path, int) {
  int fd = -1;
  _wsopen_s(&fd, Widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
            _SH_DENYRW, _S_IREAD | _S_IWRITE);
  return fd;
}

// There are no POSIX groups to give a file to.
bool SetFileGroup(int, const std::string&) { return false; }

// An existing file reads as its owner's alone (0600): its folder's access
// list, not mode bits, says who else may read it.
int FileMode(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES ? -1 : 0600;
}

// ==== Dynamic libraries =====================================================

// The library's own folder is searched first for the libraries it needs
// (LOAD_WITH_ALTERED_SEARCH_PATH, which wants an absolute path with "\"),
// for this load only and without changing any process-wide setting, so
// loads on several threads do not disturb each other.  A missing
// dependency fails the load instead of raising a system dialog.
void* LoadLibrary(const std::string& path, const std::string& companion_dir, std::string* error) {
  const std::wstring wide = Backslashes(Widen(path));
  // A bare file name is the system's to look for, as dlopen does; only a
  // path is made absolute.
  const bool bare_name = wide.find_first_of(L"\\:") == std::wstring::npos;
  std::wstring absolute(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(absolute.size()), &absolute[0],
                             nullptr);
  if (n >= absolute.size()) {
    absolute.resize(n + 1);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(absolute.size()), &absolute[0], nullptr);
  }
  absolute.resize(n < absolute.size() ? n : 0);
  if (absolute.empty() || bare_name) absolute = wide;
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
  HMODULE module =
      LoadLibraryExW(absolute.c_str(), nullptr,
                     companion_dir.empty() || bare_name ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD code = module == nullptr ? GetLastError() : 0;
  SetThreadErrorMode(previous_mode, nullptr);
  if (module == nullptr) {
    if (error != nullptr) *error = EnglishSystemMessage(code);
    errno = static_cast<int>(code);
  }
  return reinterpret_cast<void*>(module);
}

// Names are looked up as written: seal libraries export undecorated names
// (their .def files drop the "@<bytes>" of __stdcall).
void* ResolveSymbol(void* handle, const char* name, std::string* error) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
  if (address == nullptr && error != nullptr) *error = EnglishSystemMessage(GetLastError());
  return reinterpret_cast<void*>(address);
}

bool UnloadLibrary(void* handle, std::string* error) {
  if (FreeLibrary(static_cast<HMODULE>(handle))) return true;
  if (error != nullptr) *error = SystemMessage(GetLastError(), 0);
  return false;
}

// ==== Signals and crash reports =============================================

namespace {

// Console control events stand for the signals: Ctrl+C for SIGINT, the
// others (Ctrl+Break, the console closing, log-off, shutdown) for SIGTERM.
std::atomic<int> g_termination_signal{0};
HANDLE g_termination_event = nullptr;  // manual reset: every waiter wakes
std::once_flag g_termination_once;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  g_termination_signal.store(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  if (g_termination_event != nullptr) SetEvent(g_termination_event);
  return TRUE;
}

BOOL WINAPI IgnoreConsoleEvent(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// Counters a crash report quotes (label: value), registered by ReportInCrash.

std::wstring g_dump_dir;  // ends with "\"
std::atomic<bool> g_crash_in_progress{false};

std::wstring TimeStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[32];
  swprintf(text, 32, L"%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
  return text;
}

// The counters, as a comment stream of the dump.
std::string CounterText() {
  std::string text;
  for (const CrashCounter& counter : g_crash_counters) {
    const std::atomic<int64_t>* value = counter.value.load();
    if (value == nullptr) continue;
    text += counter.label.load();
    text += ": " + std::to_string(value->load(std::memory_order_relaxed)) + "\n";
  }
  return text;
}

// A full-memory minidump of this process to g_dump_dir + "Dump_<time>.dmp";
// a dump of the same second from another process gets the process id too.
// exception may be null (abort).
void WriteMiniDump(EXCEPTION_POINTERS* exception) {
  if (g_crash_in_progress.exchange(true) || g_dump_dir.empty()) return;
  const std::wstring stamp = TimeStamp();
  std::wstring path = g_dump_dir + L"Dump_" + stamp + L".dmp";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    path = g_dump_dir + L"Dump_" + stamp + L"_" + std::to_wstring(GetCurrentProcessId()) + L".dmp";
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION info{};
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = exception;
  info.ClientPointers = TRUE;
  std::string counters = CounterText();
  MINIDUMP_USER_STREAM stream{};
  stream.Type = CommentStreamA;
  stream.BufferSize = static_cast<ULONG>(counters.size() + 1);
  stream.Buffer = &counters[0];
  MINIDUMP_USER_STREAM_INFORMATION streams{};
  streams.UserStreamCount = counters.empty() ? 0 : 1;
  streams.UserStreamArray = &stream;
  MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithFullMemory,
                    exception != nullptr ? &info : nullptr, &streams, nullptr);
  CloseHandle(file);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  WriteMiniDump(exception);
  // Ends the process without the system's fault dialog.
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) {
  WriteMiniDump(nullptr);
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

}  // namespace

void InstallTerminationHandler() {
  std::call_once(g_termination_once, [] {
    g_termination_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  });
}

bool WaitForTermination(int timeout_ms) {
  if (g_termination_signal.load() != 0) return true;
  if (g_termination_event == nullptr) {
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  } else {
    WaitForSingleObject(g_termination_event, timeout_ms < 0 ? INFINITE : timeout_ms);
  }
  return g_termination_signal.load() != 0;
}

int TerminationSignal() { return g_termination_signal.load(); }

void InstallCrashHandler(const std::string& dump_dir) {
  std::wstring dir = Backslashes(Widen(dump_dir));
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  g_dump_dir = dir;
  // The crash takes no dialog, and a crashing call inside a library does
  // not end up swallowed by the system.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::signal(SIGABRT, OnAbort);
}

void IgnoreTerminationSignals() { SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE); }

void EndHostProcess(int exit_code) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  // TerminateProcess does not return for this process; should it, the
  // process still ends.
  ExitProcess(static_cast<UINT>(exit_code));
}

// ==== Service =================================================================

namespace {

SERVICE_STATUS_HANDLE g_service_status = nullptr;
const std::function<int()>* g_service_body = nullptr;
int g_service_exit_code = 0;

void ReportServiceState(DWORD state, int exit_code) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = static_cast<DWORD>(exit_code);
  // Calls in flight get their drain time before the server stops.
  status.dwWaitHint = state == SERVICE_STOP_PENDING ? 60000 : 0;
  SetServiceStatus(g_service_status, &status);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      ReportServiceState(SERVICE_STOP_PENDING, 0);
      g_termination_signal.store(SIGTERM);
      if (g_termination_event != nullptr) SetEvent(g_termination_event);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  // A service of its own process: the manager does not check the name.
  g_service_status = RegisterServiceCtrlHandlerExW(L"", OnServiceControl, nullptr);
  if (g_service_status == nullptr) return;
  ReportServiceState(SERVICE_RUNNING, 0);
  g_service_exit_code = (*g_service_body)();
  ReportServiceState(SERVICE_STOPPED, g_service_exit_code);
}

}  // namespace

bool RunAsSystemService(const std::function<int()>& body, int* exit_code) {
  g_service_body = &body;
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(L""), ServiceMain}, {nullptr, nullptr}};
  // Fails at once (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) in a process
  // the service manager did not start.
  if (!StartServiceCtrlDispatcherW(table)) return false;
  *exit_code = g_service_exit_code;
  return true;
}

// ==== Sockets ===============================================================

namespace {

// The channel of a plug-in host is a pipe; every other stream is a socket.
bool IsPipe(intptr_t handle) {
  DWORD flags = 0;
  return GetNamedPipeInfo(reinterpret_cast<HANDLE>(handle), &flags, nullptr, nullptr, nullptr) !=
         0;
}

// Waits for an overlapped transfer on handle for up to timeout_ms (-1: no
// limit); the count transferred, 0 when the pipe broke, -1 when the time
// ran out (the transfer is then cancelled).
int64_t FinishOverlapped(HANDLE handle, OVERLAPPED* overlapped, BOOL started, int timeout_ms) {
  DWORD done = 0;
  if (!started && GetLastError() != ERROR_IO_PENDING) return 0;
  if (WaitForSingleObject(overlapped->hEvent, timeout_ms < 0 ? INFINITE : timeout_ms) ==
      WAIT_TIMEOUT) {
    CancelIoEx(handle, overlapped);
    // Whatever finished before the cancel still counts.
    if (GetOverlappedResult(handle, overlapped, &done, TRUE) && done > 0) return done;
    return -1;
  }
  return GetOverlappedResult(handle, overlapped, &done, FALSE) ? done : 0;
}

struct OverlappedEvent {
  OVERLAPPED overlapped{};
  OverlappedEvent() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~OverlappedEvent() { CloseHandle(overlapped.hEvent); }
};

int64_t ReadPipe(HANDLE pipe, void* data, size_t length, int timeout_ms) {
  OverlappedEvent event;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
  const BOOL started = ReadFile(pipe, data, chunk, nullptr, &event.overlapped);
  return FinishOverlapped(pipe, &event.overlapped, started, timeout_ms);
}

bool WritePipe(HANDLE pipe, const char* bytes, size_t length) {
  while (length > 0) {
    OverlappedEvent event;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    const BOOL started = WriteFile(pipe, bytes, chunk, nullptr, &event.overlapped);
    const int64_t n = FinishOverlapped(pipe, &event.overlapped, started, -1);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void PrepareListeningSocket(intptr_t socket) {
  // Windows lets a restarted server bind while old connections wait out
  // TIME_WAIT anyway; SO_REUSEADDR would let another socket take a port
  // that is listened on, so the port is claimed exclusively instead.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof(yes));
}

// Asio already listens with SOMAXCONN, which Windows takes as "the
// largest backlog there is"; listening again would not change it.
void WidenListenBacklog(intptr_t) {}

bool SendAll(intptr_t socket, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (IsPipe(socket)) return WritePipe(reinterpret_cast<HANDLE>(socket), bytes, length);
  while (length > 0) {
    const int chunk = static_cast<int>(std::min<size_t>(length, 1u << 30));
    const int n = send(static_cast<SOCKET>(socket), bytes, chunk, 0);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int64_t ReceiveNow(intptr_t socket, void* data, size_t length) {
  if (IsPipe(socket)) {
    DWORD available = 0;
    if (!PeekNamedPipe(reinterpret_cast<HANDLE>(socket), nullptr, 0, nullptr, &available,
                       nullptr)) {
      return 0;
    }
    if (available == 0) return -1;
    return ReadPipe(reinterpret_cast<HANDLE>(socket), data,
                    std::min<size_t>(length, available), -1);
  }
  WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  const int ready = WSAPoll(&entry, 1, 0);
  if (ready == 0) return -1;
  if (ready < 0) return 0;
  const int chunk = static_cast<int>(std::min<size_t>(length, 1u << 30));
  const int n = recv(static_cast<SOCKET>(socket), static_cast<char*>(data), chunk, 0);
  return n < 0 ? 0 : n;
}

namespace {

// One gathering send of parts: the count sent, 0 when the connection is
// broken, -1 when nothing went because of would_wait (WSAEWOULDBLOCK on a
// non-blocking socket, WSAETIMEDOUT on a blocking one with a time limit).
int64_t SendParts(intptr_t socket, const SendPart* parts, size_t count, int would_wait) {
  constexpr size_t kMaxParts = 64;
  WSABUF buffers[kMaxParts];
  const DWORD used = static_cast<DWORD>(std::min(count, kMaxParts));
  for (DWORD i = 0; i < used; ++i) {
    buffers[i].buf = static_cast<CHAR*>(const_cast<void*>(parts[i].data));
    buffers[i].len = static_cast<ULONG>(parts[i].size);
  }
  DWORD sent = 0;
  if (WSASend(static_cast<SOCKET>(socket), buffers, used, &sent, 0, nullptr, nullptr) == 0) {
    return sent;
  }
  return WSAGetLastError() == would_wait ? -1 : 0;
}

}  // namespace

int64_t SendNow(intptr_t socket, const SendPart* parts, size_t count) {
  // The server's sockets are non-blocking, so a send that would wait fails
  // with WSAEWOULDBLOCK instead.
  return SendParts(socket, parts, count, WSAEWOULDBLOCK);
}

bool SetSocketBlocking(intptr_t socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &non_blocking) == 0;
}

bool EventLoopWakesForIdleSockets() { return false; }

bool WaitReadable(intptr_t socket, int timeout_ms) {
  if (IsPipe(socket)) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(socket);
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
      return true;
    }
    // A read of no bytes completes when bytes arrive (or the pipe breaks)
    // and takes none: a wait that wakes at once, where polling would sleep
    // a timer tick (up to 15.6 ms on Windows) between looks.
    OverlappedEvent event;
    char none;
    const BOOL started = ReadFile(pipe, &none, 0, nullptr, &event.overlapped);
    return FinishOverlapped(pipe, &event.overlapped, started, timeout_ms) >= 0 ||
           !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }
  WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  return WSAPoll(&entry, 1, timeout_ms) > 0;
}

int64_t ReceiveSome(intptr_t socket, void* data, size_t length, int timeout_ms) {
  if (IsPipe(socket)) return ReadPipe(reinterpret_cast<HANDLE>(socket), data, length, timeout_ms);
  WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  const int ready = WSAPoll(&entry, 1, timeout_ms);
  if (ready == 0) return -1;
  if (ready < 0) return 0;
  const int chunk = static_cast<int>(std::min<size_t>(length, 1u << 30));
  const int n = recv(static_cast<SOCKET>(socket), static_cast<char*>(data), chunk, 0);
  return n < 0 ? 0 : n;
}

bool SetTransferTimeLimit(intptr_t socket, int timeout_ms) {
  // Winsock takes the limit as a DWORD of milliseconds, not a timeval.
  const DWORD limit = static_cast<DWORD>(timeout_ms);
  const SOCKET s = static_cast<SOCKET>(socket);
  return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                    sizeof(limit)) == 0 &&
         setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                    sizeof(limit)) == 0;
}

int64_t ReceiveWithin(intptr_t socket, void* data, size_t length) {
  const int chunk = static_cast<int>(std::min<size_t>(length, 1u << 30));
  const int n = recv(static_cast<SOCKET>(socket), static_cast<char*>(data), chunk, 0);
  if (n >= 0) return n;
  return WSAGetLastError() == WSAETIMEDOUT ? -1 : 0;
}

int64_t SendWithin(intptr_t socket, const SendPart* parts, size_t count) {
  // Windows has no SIGPIPE; a broken connection is an error code.
  return SendParts(socket, parts, count, WSAETIMEDOUT);
}

bool PeerHasClosed(intptr_t socket) {
  const SOCKET s = static_cast<SOCKET>(socket);
  WSAPOLLFD entry{s, POLLRDNORM, 0};
  const int ready = WSAPoll(&entry, 1, 0);
  if (ready == 0) return false;
  if (ready < 0 || (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
  // Readable: either bytes wait or the peer has closed; a peek tells which.
  char byte;
  return recv(s, &byte, 1, MSG_PEEK) <= 0;
}

void CloseSocket(intptr_t socket) {
  if (IsPipe(socket)) {
    CloseHandle(reinterpret_cast<HANDLE>(socket));
  } else {
    closesocket(static_cast<SOCKET>(socket));
  }
}

// ==== Terminal ==============================================================

namespace {

HANDLE StandardHandle(StdStream stream) {
  return GetStdHandle(stream == StdStream::kIn    ? STD_INPUT_HANDLE
                      : stream == StdStream::kOut ? STD_OUTPUT_HANDLE
                                                  : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(StdStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

bool ReadLineWithoutEcho(std::string* line) {
  const HANDLE input = StandardHandle(StdStream::kIn);
  DWORD saved = 0;
  const bool quiet = GetConsoleMode(input, &saved) != 0;
  if (quiet) SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const bool got = static_cast<bool>(std::getline(std::cin, *line));
  if (quiet) SetConsoleMode(input, saved);
  if (got && !line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

}  // namespace platform
