/*
 * Moves whole files between disk and byte strings with C stdio, opened in binary mode so that line
 * ends are not translated. Each failure takes errno from the failing call and leaves as a
 * CliError, so callers have no status to check. Writing and reporting share one test for "-",
 * which is what keeps a command's data and its messages on different streams.
 */
#include "tools/kxoes/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace kxoes {

namespace {

constexpr char kStandardOutput[] = "-";

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

CliError CannotWrite(const std::string& path, int error_number) {
  return CliError(kExitUsage, "cannot write " + path + ": " + std::strerror(error_number));
}

}  // namespace

CliError CannotRead(const std::string& path, int error_number) {
  return CliError(kExitUsage, "cannot read " + path + ": " + std::strerror(error_number));
}

std::string ReadWholeFile(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw CannotRead(path, errno);
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) bytes.append(chunk, n);
  // fread returns 0 both at the end and on an error, so only ferror() shows whether the bytes are
  // complete. An empty file gives an empty string.
  if (std::ferror(file.get())) throw CannotRead(path, errno);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  if (path == kStandardOutput) {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered output may fail only when flushed, so the stream is tested after this.
    std::cout.flush();
    if (!std::cout) throw CliError(kExitUsage, "cannot write to standard output");
    return;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw CannotWrite(path, errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now because fclose may change errno.
  const int write_error = errno;
  // The file is closed even after a short write, so the handle is not leaked. A failed close
  // counts as a failed write, since buffered bytes may reach the disk only then.
  if (std::fclose(file) != 0) throw CannotWrite(path, errno);
  if (!written) throw CannotWrite(path, write_error);
}

std::ostream& ReportStream(const std::string& output_path) {
  return output_path == kStandardOutput ? std::cerr : std::cout;
}

std::string OutputName(const std::string& output_path) {
  return output_path == kStandardOutput ? "standard output" : output_path;
}

}  // namespace kxoes
