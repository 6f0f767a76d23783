// SoftSeal's operating-system calls on Windows.  Paths are UTF-8 and go to
// the system as wide characters.

#include "softseal/os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h maps ReplaceFile to ReplaceFileW; ours is os::ReplaceFile.
#undef ReplaceFile
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <openssl/crypto.h>

namespace softseal {
namespace os {

uint64_t OpensslInitOptions() { return OPENSSL_INIT_NO_ATEXIT; }

namespace {

// Converts in two passes: the first call, given no buffer, returns the number of wide characters,
// the second fills them in. The length is passed explicitly, so no terminating zero is counted.
// Empty text returns early because the call rejects a length of 0.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// The way back, for names that Windows supplies; it takes the same two passes as Widen.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n,
                      nullptr, nullptr);
  return narrow;
}

// Any symbol of this module: its address names the DLL (or executable)
// that holds it.
void ModuleAnchor() {}

}  // namespace

std::string OwnModuleDir() {
  HMODULE module = nullptr;
  // The first flag makes the second argument an address inside the module instead of a name. The
  // other leaves the module's reference count alone, so there is nothing to free and the lookup
  // does not keep the DLL loaded.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ModuleAnchor), &module)) {
    return std::string();
  }
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n;
  // A result equal to the buffer's size means the name was cut off, so the buffer doubles, 260 to
  // 520 to 1040, until the name fits with its terminating zero.
  while ((n = GetModuleFileNameW(module, &buffer[0], static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  if (n == 0) return std::string();
  std::string path = Narrow(buffer.substr(0, n));
  // Callers join and split paths with "/", so "C:\x\lib.dll" becomes "C:/x/lib.dll" and yields
  // "C:/x".
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string GetEnv(const std::string& name) {
  const std::wstring wide_name = Widen(name);
  const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (n == 0) return std::string();
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), &value[0], n);
  // The first call counts the terminating zero and the second does not: for "abc" n is 4 and got
  // is 3. If the value grew between the calls, got is the larger size now needed and the result is
  // empty.
  value.resize(got < n ? got : 0);
  return Narrow(value);
}

bool ReadFile(const std::string& path, std::string* contents) {
  // Binary mode keeps CR LF pairs and Ctrl-Z bytes as they are in the file.
  std::FILE* f = _wfopen(Widen(path).c_str(), L"rb");
  if (f == nullptr) return false;
  contents->clear();
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) contents->append(chunk, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Windows has no permission bits: a new file takes its folder's access
// rules (a user's profile folders are private to that user).
bool WriteFile(const std::string& path, const std::string& contents, int) {
  // _O_BINARY writes the bytes without turning LF into CR LF, and _O_NOINHERIT keeps the
  // descriptor out of child processes.
  int fd = -1;
  if (_wsopen_s(&fd, Widen(path).c_str(),
                _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                _S_IREAD | _S_IWRITE) != 0) {
    return false;
  }
  size_t done = 0;
  while (done < contents.size()) {
    // _write returns an int, so a chunk is held to 1 GiB, which the count can express; 3 GiB of
    // contents take at least three rounds.
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(contents.size() - done, 1u << 30));
    const int n = _write(fd, contents.data() + done, chunk);
    if (n <= 0) {
      _close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return _close(fd) == 0;
}

// Written beside path and moved over it with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH: a reader sees the old contents or the new.
bool ReplaceFile(const std::string& path, const std::string& contents, int mode) {
  const std::wstring wide = Widen(path);
  std::wstring temp;
  // Looks for a name that nothing uses yet, built from path, the process id and the tick count.
  // Each attempt adds one to the ticks, so a name already taken is followed by a different one;
  // after 100 the call gives up with path untouched.
  for (unsigned attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::wstring candidate =
        wide + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
        std::to_wstring(GetTickCount64() + attempt) + L".tmp";
    if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) temp = candidate;
  }
  if (temp.empty()) return false;
  const std::string temp_path = Narrow(temp);
  // WriteFile closes its descriptor before it returns, so the file is opened again below for the
  // flush. That handle needs write access, as FlushFileBuffers demands it, and must be closed
  // before the move.
  bool ok = WriteFile(temp_path, contents, mode);
  if (ok) {
    // The contents reach the disk before the move makes them the file's.
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
      ok = FlushFileBuffers(file) != 0;
      CloseHandle(file);
    }
  }
  if (!ok || !MoveFileExW(temp.c_str(), wide.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The move did not happen, so path keeps its old contents and only the temporary file goes.
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(Widen(path).c_str())) return true;
  const DWORD error = GetLastError();
  // A missing parent folder counts as success too, since the file is then surely not there.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows cannot lock a folder itself: the lock is a byte-range lock on a
// file ".lock" inside it, which stays (removing it would race with the
// next holder).  Closing the descriptor releases the lock.
FolderLock::FolderLock(const std::string& dir) {
  // Sharing is wide open so that a second holder can open the file and wait for the lock, instead
  // of failing at the open. OPEN_ALWAYS creates the file on first use; when dir does not exist the
  // open fails and the lock is not held.
  const HANDLE file = CreateFileW(Widen(dir + "/.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // The zeroed structure starts the range at offset 0, and the two MAXDWORD halves stretch it over
  // the whole file. A range may reach past the end, so an empty file can be locked. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits for its turn.
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    CloseHandle(file);
    return;
  }
  // On success the descriptor owns the handle and _close closes both, so CloseHandle is right only
  // when the conversion fails.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
  if (fd_ < 0) CloseHandle(file);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) _close(fd_);
}

std::vector<std::string> ListSubfolders(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Widen(dir) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Windows returns entries in the file system's order; the sort compares the UTF-8 bytes, so
  // capital letters come before small ones.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolder(const std::string& path, int) {
  return CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool MakeFolderPath(const std::string& path, int mode) {
  // A drive's root ("C:/") is never created.
  const size_t first = path.size() > 2 && path[1] == ':' ? 3 : 1;
  // Both separators count. "C:/a/b" is searched from index 3 and tries "C:/a" before the whole
  // path; "/a/b" is searched from index 1 and tries "/a". A failed MakeFolder is passed over, as
  // the folder may have appeared meanwhile, and the last check gives the answer.
  for (size_t slash = path.find_first_of("/\\", first); slash != std::string::npos;
       slash = path.find_first_of("/\\", slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (!IsFolder(parent)) MakeFolder(parent, mode);
  }
  if (!IsFolder(path)) MakeFolder(path, mode);
  return IsFolder(path);
}

bool RenameFolder(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail.
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0) != 0;
}

void RemoveFlatFolder(const std::string& path) {
  const std::wstring wide = Widen(path);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Sub-folders are left alone; if there is one, RemoveDirectoryW below fails and the folder
      // stays.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW((wide + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(wide.c_str());
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  // The Windows version takes the result first and the time second, the reverse of the C11
  // function of the same name.
  localtime_s(&out, &t);
  return out;
}

// _mkgmtime may normalise the structure it is given, which here is the function's own copy.
std::time_t UtcToTime(std::tm utc) { return _mkgmtime(&utc); }

bool StdinIsTerminal() {
  DWORD mode = 0;
  // The mode itself is not used: the query succeeds only on a console, so a pipe or redirected
  // file gives false.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ReadLineWithoutEcho(const std::string& prompt, std::string* line) {
  std::cerr << prompt << std::flush;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool terminal = GetConsoleMode(input, &saved) != 0;
  // Only the echo bit is cleared; the console still gathers and edits a whole line before getline
  // receives it. The saved mode is put back at end of input too.
  if (terminal) SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const bool ok = static_cast<bool>(std::getline(std::cin, *line));
  if (terminal) SetConsoleMode(input, saved);
  // A CR left over from a CR LF ending would otherwise become part of the line and make a right
  // PIN look wrong.
  if (ok && !line->empty() && line->back() == '\r') line->pop_back();
  std::cerr << std::endl;
  return ok;
}

}  // namespace os
}  // namespace softseal
