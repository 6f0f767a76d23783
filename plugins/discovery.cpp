#include "plugins/discovery.h"

#include <unordered_set>

#include "support/config.h"

void FindPluginLibraries(const std::vector<std::string>& folders, std::vector<std::string>* out) {
  // What out holds, for the check of each library file: searching the list
  // for each would cost milliseconds with a thousand libraries.
  std::unordered_set<std::string> listed(out->begin(), out->end());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;

    std::vector<std::string> ini_files;
    FindFiles(folder, &ini_files, "plugin.ini");
    for (const std::string& ini : ini_files) {
      const std::string library = ReadConfigValue(ini, "PluinLib1");
      if (library.empty()) continue;
      const std::string path = ini.substr(0, ini.rfind('/')) + "/" + library;
      if (FileExists(path)) {
        out->push_back(path);
        listed.insert(path);
      }
    }

    std::vector<std::string> dll_files;
    FindFiles(folder, &dll_files, "oes.dll");
    for (const std::string& dll : dll_files) {
      if (FileExists(dll) && listed.insert(dll).second) out->push_back(dll);
    }
  }
}
