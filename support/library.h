// CLibrary: one loaded seal library.

#ifndef KXOES_SUPPORT_LIBRARY_H_
#define KXOES_SUPPORT_LIBRARY_H_

#include <string>

class CLibrary {
 public:
  // full_path uses "/" separators; file_name is its last component.
  CLibrary(const char* full_path, const char* file_name);
  ~CLibrary();  // unloads when still loaded, ignoring the outcome
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  // Loads the library; companion libraries in its own folder are found
  // during this load only.  On failure GetError() holds the system's text,
  // or "load library \"%s\" fail, errorcode=%d".
  bool Load();
  // Address of the export, or null.  A null or empty name returns null and
  // keeps the last error; otherwise "Library not load" or
  // "%s Resolve Fail: %d".
  void* Resolve(const char* name);
  // True when no library remains loaded.
  bool Unload();
  const std::string& GetError() const { return last_error_; }
  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& GetPath() const { return full_path_; }
  const std::string& GetFileName() const { return file_name_; }

 private:
  void* handle_ = nullptr;
  std::string file_name_;
  std::string full_path_;
  std::string last_error_;
};

// Major linker version from a PE header; 0 for a file without the "MZ"
// signature (every ELF library), an unreadable file or a short one.
// is_pe, when given, tells whether the file carries the "MZ" signature.
int GetLinkerVersion(const char* path, bool* is_pe = nullptr);

#endif  // KXOES_SUPPORT_LIBRARY_H_
