#include "plugins/discovery.h"

#include <algorithm>

#include "support/config.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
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
