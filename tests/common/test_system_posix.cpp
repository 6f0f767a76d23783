/*
 * Wraps POSIX and Linux calls, where the two library checks differ in one flag: with RTLD_NOLOAD
 * dlopen finds only what is loaded already, and without it the library is really loaded for a
 * moment.
 */
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/test_system.h"

namespace test_system {

void SetVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void RemoveVariable(const std::string& name) { unsetenv(name.c_str()); }

const char kTemporaryFolderVariable[] = "TMPDIR";

// /proc/self/exe is a link to the running program; canonical throws if it cannot be resolved.
std::string ExecutableFile() { return std::filesystem::canonical("/proc/self/exe").string(); }

std::string MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kxoes-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X, so it needs a writable buffer.
  if (mkdtemp(&pattern[0]) == nullptr) return "";
  return pattern + "/";
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

bool FileModesExist() { return true; }

bool FileHasOwnGroup(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_gid == getgid();
}

bool GiveFolderAway(const std::string& path) {
  constexpr uid_t kNobody = 65534;
  // Without root the && stops before chown, and the folder is left as it was.
  return geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) == 0;
}

const char kSystemLibrary[] = "libm.so.6";
const char kSystemLibraryExport[] = "cos";

const bool kLibrariesArePe = false;
const bool kLoaderNamesFailedDependency = true;

bool LibraryIsLoaded(const std::string& file_name) {
  void* handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // A successful RTLD_NOLOAD open still adds a reference, which dlclose gives back.
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

bool LibraryOnSearchPath(const std::string& file_name) {
  void* handle = dlopen(file_name.c_str(), RTLD_NOW);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

bool MakeChannelPair(intptr_t* one, intptr_t* other) {
  int pair[2];
  // SOCK_CLOEXEC closes both ends in any program started by exec.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  *one = pair[0];
  *other = pair[1];
  return true;
}

}  // namespace test_system
