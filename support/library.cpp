/*
 * Keeps one dynamic library behind a platform handle, and separately reads the linker version out
 * of a file's header. A non-null handle is what counts as loaded: Load sets it, Resolve needs it,
 * and Unload clears it once the platform reports success. Failures come back as null or false,
 * with their text kept as the last error.
 */
#include "support/library.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "support/platform.h"
#include "support/text.h"

namespace {

std::string LoadFailText(const std::string& path, int code) {
  return FormatString("load library \"%s\" fail, errorcode=%d", path.c_str(), code);
}

}  // namespace

CLibrary::CLibrary(const char* full_path, const char* file_name)
    : file_name_(file_name), full_path_(full_path) {}

CLibrary::~CLibrary() {
  if (handle_ != nullptr) Unload();
}

// Cuts the file name's length off the path: "/opt/a/x.so" with "x.so" gives "/opt/a/", slash
// included.
bool CLibrary::Load() {
  last_error_.clear();
  // Companion libraries are looked for in the library's own folder.
  const std::string folder = full_path_.size() >= file_name_.size()
                                 ? full_path_.substr(0, full_path_.size() - file_name_.size())
                                 : std::string();
  std::string error;
  // The fallback text reports errno, so a value left by an earlier call must not pass for this
  // load's code.
  errno = 0;
  handle_ = platform::LoadLibrary(full_path_, folder, &error);
  if (handle_ == nullptr) last_error_ = error.empty() ? LoadFailText(full_path_, errno) : error;
  return handle_ != nullptr;
}

void* CLibrary::Resolve(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  last_error_.clear();
  if (handle_ == nullptr) {
    last_error_ = "Library not load";
    return nullptr;
  }
  std::string error;
  void* address = platform::ResolveSymbol(handle_, name, &error);
  // The loader gives text but no code for a missing symbol.
  if (address == nullptr) last_error_ = FormatString("%s Resolve Fail: %d", name, 0);
  return address;
}

bool CLibrary::Unload() {
  last_error_.clear();
  if (handle_ == nullptr) return true;
  std::string error;
  if (platform::UnloadLibrary(handle_, &error)) {
    handle_ = nullptr;
    return true;
  }
  // The handle stays set, so IsLoaded() remains true and the destructor tries once more.
  last_error_ =
      file_name_ + " UnLoad Fail: " + (error.empty() ? LoadFailText(full_path_, 0) : error);
  return false;
}

int GetLinkerVersion(const char* path, bool* is_pe) {
  if (is_pe != nullptr) *is_pe = false;
  if (path == nullptr) return 0;
  FILE* file = platform::OpenForReading(path);
  if (file == nullptr) return 0;
  unsigned char dos_header[64];
  const size_t got = std::fread(dos_header, 1, sizeof(dos_header), file);
  const bool has_mz = got >= 2 && dos_header[0] == 'M' && dos_header[1] == 'Z';
  if (is_pe != nullptr) *is_pe = has_mz;
  int version = 0;
  if (has_mz && got == sizeof(dos_header)) {
    // Little-endian offset of the PE signature, held in the header's last four bytes, hence the
    // full 64-byte read. Bytes 80 00 00 00 give 0x80, so the version is read at 0x9A.
    const uint32_t pe_offset = static_cast<uint32_t>(dos_header[0x3C]) |
                               static_cast<uint32_t>(dos_header[0x3D]) << 8 |
                               static_cast<uint32_t>(dos_header[0x3E]) << 16 |
                               static_cast<uint32_t>(dos_header[0x3F]) << 24;
    // The major linker version byte of the PE optional header.
    if (std::fseek(file, static_cast<long>(pe_offset) + 0x1A, SEEK_SET) == 0) {
      const int byte = std::fgetc(file);
      if (byte != EOF) version = byte;
    }
  }
  std::fclose(file);
  return version;
}
