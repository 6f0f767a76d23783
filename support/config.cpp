#include "support/config.h"

#include <cctype>
#include <cstdio>

#include "support/platform.h"

namespace {

// Lines that can hold an entry, white space removed, comments and blank
// lines left out.  The 1024-byte buffer cuts longer physical lines apart.
bool ReadEntryLines(const std::string& path, std::vector<std::string>* lines) {
  // Carriage returns go with the other white space.
  FILE* file = platform::OpenForReading(path);
  if (file == nullptr) return false;
  char buffer[1024] = {};
  while (std::fgets(buffer, sizeof(buffer), file) != nullptr) {
    std::string raw(buffer);
    if (raw.size() <= 1) continue;
    std::string line;
    for (char c : raw) {
      if (!std::isspace(static_cast<unsigned char>(c))) line += c;
    }
    if (line.empty() || line[0] == '#') continue;
    lines->push_back(std::move(line));
  }
  std::fclose(file);
  return true;
}

}  // namespace

std::string ReadConfigValue(const std::string& path, const std::string& key) {
  std::vector<std::string> lines;
  if (!ReadEntryLines(path, &lines)) return "";
  for (const std::string& line : lines) {
    // A prefix test: the key "Port" also selects "PortX=1".
    if (line.size() < key.size() || line.compare(0, key.size(), key) != 0) continue;
    std::vector<std::string> tokens = SplitString(line, "=");
    if (tokens.size() == 2) return tokens[1];
  }
  return "";
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delims) {
  const std::string delimiters = delims.empty() ? std::string(1, '\0') : delims;
  std::vector<std::string> tokens;
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const size_t end = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

std::string& ReplaceAll(std::string& text, const std::string& pattern,
                        const std::string& replacement) {
  // Restarting at the front each time is what makes "//" -> "/" collapse
  // whole runs of slashes.
  while (pattern.size() <= text.size()) {
    const size_t at = text.find(pattern);
    if (at == std::string::npos) break;
    text.replace(at, pattern.size(), replacement);
  }
  return text;
}

bool FileExists(const std::string& path) { return platform::PathExists(path); }

std::string GetModuleDir(const std::string& /*module_name*/) {
  const std::string path = platform::ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string GetEnvValue(const std::string& name) {
  if (name.empty()) return "";
  const std::string prefix = name + "=";
  for (const std::string& entry : platform::EnvironmentEntries()) {
    if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
  }
  return "";
}

std::string MakeTempDir(const std::string& name) {
  // The folder receives crash reports and, failing other places, the log:
  // it must be the server's own, never another user's or a planted link.
  return platform::PrivateFolder(platform::TempDirectory() + name + "/");
}
