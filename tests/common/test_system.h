// What tests need of the operating system beyond the platform layer:
// environment variables, temporary folders, symbolic links, libraries by
// bare name, a connected channel pair.
// test_system_posix.cpp and test_system_windows.cpp implement it.

#ifndef KXOES_TESTS_COMMON_TEST_SYSTEM_H_
#define KXOES_TESTS_COMMON_TEST_SYSTEM_H_

#include <cstdint>
#include <string>

namespace test_system {

// Sets or removes a variable of this process's environment, as both the C
// library's getenv and the system's own calls see it.
void SetVariable(const std::string& name, const std::string& value);
void RemoveVariable(const std::string& name);

// Sets a variable (or removes it, for a null value) for a scope, and puts
// back what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};

// The variable naming the system's temporary folder: TMPDIR, or TMP on
// Windows.
extern const char kTemporaryFolderVariable[];

// The running program's file, its links resolved, with "/".
std::string ExecutableFile();

// A new empty folder in the system's temporary folder, its path ending
// with "/"; empty on failure.
std::string MakeTemporaryFolder();

// Makes link point at target.  False where this system does not let this
// process make one (Windows without the privilege or Developer Mode, or
// wine, which has no symbolic links yet): the test then skips.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Whether files carry POSIX permission bits; Windows keeps access lists
// instead, and tests of the bits skip there.
bool FileModesExist();
// Whether the file belongs to this process's group (Windows files have
// none: always true there).
bool FileHasOwnGroup(const std::string& path);
// Gives the folder to another user (nobody); false without the right to,
// as for anyone but root, and always on Windows.
bool GiveFolderAway(const std::string& path);

// Makes a symbolic link in a test, or skips the test where this system
// makes none for this user (the caller includes gtest).
#define KX_LINK_OR_SKIP(target, link)                   \
  if (test_system::MakeSymbolicLink((target), (link))) { \
  } else                                                 \
    GTEST_SKIP() << "this system makes no symbolic links for this user"

// A library of the system every process can load, and one of its exports.
extern const char kSystemLibrary[];
extern const char kSystemLibraryExport[];
// Whether this build's libraries are PE files (Windows; linked by GNU ld,
// whose linker version is 2) rather than ELF files.
extern const bool kLibrariesArePe;
// Whether the loader's error names the library a load needed and could
// not load; Windows' gives the error's text alone.
extern const bool kLoaderNamesFailedDependency;
// Whether a library of that file name is loaded in this process.
bool LibraryIsLoaded(const std::string& file_name);
// Whether the system's loader finds a library by its bare file name.
bool LibraryOnSearchPath(const std::string& file_name);

// Two connected ends of a private two-way stream, of the kind
// StartChildWithChannel gives (a socket pair on POSIX, a pipe on Windows);
// closed with platform::CloseSocket.
bool MakeChannelPair(intptr_t* one, intptr_t* other);

}  // namespace test_system

#endif  // KXOES_TESTS_COMMON_TEST_SYSTEM_H_
