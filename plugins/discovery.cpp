#include "plugins/discovery.h"

#include <algorithm>
#include <iostream>

#include "plugins/sign_wrapper.h"
#include "support/config.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// One search folder with the label it is announced under.
struct SearchRoot {
  std::string label;
  std::string shown;  // the variable's whole value, or the folder
  std::vector<std::string> folders;
};

std::string WithoutTrailingSlash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void FindPluginLibraries(const std::vector<std::string>& folders, std::vector<std::string>* out) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;

    std::vector<std::string> ini_files;
    FindFiles(folder, &ini_files, "plugin.ini");
    for (const std::string& ini : ini_files) {
      const std::string library = ReadConfigValue(ini, "PluinLib1");
      if (library.empty()) continue;
      const std::string path = ini.substr(0, ini.rfind('/')) + "/" + library;
      if (FileExists(path)) out->push_back(path);
    }

    std::vector<std::string> dll_files;
    FindFiles(folder, &dll_files, "oes.dll");
    for (const std::string& dll : dll_files) {
      if (FileExists(dll) && !Contains(*out, dll)) out->push_back(dll);
    }
  }
}

int32_t SignWrapper::ScanOESPath() {
  if (!scan_enabled_) {
    Log(kLogWarn, "Disnable Scan OES Path");
    return static_cast<int32_t>(library_paths_.size());
  }
  Log(kLogInfo, "Scan OES Path");

  const std::string base = WithoutTrailingSlash(work_path_);
  const std::string v2_home = GetEnvValue("OESV2_HOME");
  const std::string v4_home = GetEnvValue("OES_HOME");
  const SearchRoot roots[] = {
      {"\tOESV2_HOME: ", v2_home, SplitString(v2_home, ";")},
      {"\tCurPath_Seal: ", base + "/plugins/seal", {base + "/plugins/seal"}},
      {"\tOES_HOME: ", v4_home, SplitString(v4_home, ";")},
      {"\tCurPath_SealV4: ", base + "/plugins/sealV4", {base + "/plugins/sealV4"}},
  };

  std::vector<std::string> folders;
  for (const SearchRoot& root : roots) {
    const std::string line = root.label + root.shown;
    std::cout << line << std::endl;
    Log(kLogInfo, line);
    folders.insert(folders.end(), root.folders.begin(), root.folders.end());
  }

  std::vector<std::string> found;
  FindPluginLibraries(folders, &found);
  for (const std::string& path : found) {
    const std::string line = "\tLibraryFile: " + path;
    Log(kLogInfo, line);
    std::cout << line << std::endl;
    if (FileExists(path) && !Contains(library_paths_, path)) library_paths_.push_back(path);
  }
  return static_cast<int32_t>(library_paths_.size());
}
