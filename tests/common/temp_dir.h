// A temporary folder for one test, removed with everything in it.

#ifndef KXOES_TESTS_COMMON_TEMP_DIR_H_
#define KXOES_TESTS_COMMON_TEMP_DIR_H_

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/test_system.h"

class TempDir {
 public:
  TempDir() : path_(test_system::MakeTemporaryFolder()) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Ends with "/" (and uses "/" throughout, as the platform layer does).
  const std::string& path() const { return path_; }

  // Writes relative (creating its folders) and returns the full path.
  std::string WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full.string();
  }

  std::string MakeDir(const std::string& relative) const {
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full);
    return full.string();
  }

 private:
  std::string path_;
};

#endif  // KXOES_TESTS_COMMON_TEMP_DIR_H_
