/*
 * Carries the tests' system helpers over to Windows, widening UTF-8 text for the W functions. The
 * folder and program paths given to tests have forward slashes, while MakeSymbolicLink turns its
 * target's into backslashes for the system. Questions about permission bits, groups and giving
 * folders away get fixed answers.
 */
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "tests/common/test_system.h"

namespace test_system {

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // Without a buffer the call returns the length needed; text's size is passed, so n counts no
  // terminating null.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace

void SetVariable(const std::string& name, const std::string& value) {
  // _putenv_s updates the C library's copy and the system's both.
  _putenv_s(name.c_str(), value.c_str());
}

// An empty value makes _putenv_s remove the variable.
void RemoveVariable(const std::string& name) { _putenv_s(name.c_str(), ""); }

const char kTemporaryFolderVariable[] = "TMP";

std::string ExecutableFile() {
  // Room for Windows' longest path, 32767 characters, and its null.
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  return std::filesystem::path(std::wstring(path, n)).generic_string();
}

std::string MakeTemporaryFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return "";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = base / ("kxoes-test-" + std::to_string(random()));
    // CreateDirectoryW fails on a name already there, so a folder returned here is new and empty.
    if (CreateDirectoryW(dir.wstring().c_str(), nullptr)) return dir.generic_string() + "/";
    // Only a name clash is worth another random number; another error, such as a missing right,
    // would likely come back on each attempt.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  // Windows has separate links for files and folders, so the target is looked up; one that is not
  // found gets a file link.
  const DWORD attributes = GetFileAttributesW(Widen(target).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  std::wstring wide_target = Widen(target);
  for (wchar_t& c : wide_target) {
    if (c == L'/') c = L'\\';
  }
  if (!CreateSymbolicLinkW(Widen(link).c_str(), wide_target.c_str(), flags)) return false;
  // Some wine versions report success without making anything.
  const DWORD made = GetFileAttributesW(Widen(link).c_str());
  return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool FileModesExist() { return false; }

bool FileHasOwnGroup(const std::string&) { return true; }

bool GiveFolderAway(const std::string&) { return false; }

const char kSystemLibrary[] = "kernel32.dll";
const char kSystemLibraryExport[] = "GetTickCount";

const bool kLibrariesArePe = true;
const bool kLoaderNamesFailedDependency = false;

bool LibraryIsLoaded(const std::string& file_name) {
  return GetModuleHandleW(Widen(file_name).c_str()) != nullptr;
}

bool LibraryOnSearchPath(const std::string& file_name) {
  const HMODULE module = LoadLibraryW(Widen(file_name).c_str());
  if (module != nullptr) FreeLibrary(module);
  return module != nullptr;
}

bool MakeChannelPair(intptr_t* one, intptr_t* other) {
  // A duplex named pipe of a private name, both ends overlapped, as the
  // platform layer makes a plug-in host's channel.
  static int counter = 0;
  std::random_device random;
  // Process id, counter and random number keep names apart between processes and between calls.
  const std::wstring name = L"\\\\.\\pipe\\kxoes-test-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++) + L"-" +
                            std::to_wstring(random());
  // One instance is allowed, and FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name
  // exists already, so the client below reaches this server and no other.
  const HANDLE server = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
      65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return false;
  // A new instance accepts a client as soon as it exists, so this open connects without a
  // ConnectNamedPipe call.
  const HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    CloseHandle(server);
    return false;
  }
  *one = reinterpret_cast<intptr_t>(server);
  *other = reinterpret_cast<intptr_t>(client);
  return true;
}

}  // namespace test_system
