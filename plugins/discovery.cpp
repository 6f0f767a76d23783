#include "plugins/discovery.h"

#include <unordered_set>

#include "support/config.h"

LibraryDiscovery::LibraryDiscovery(FileFinder::Options options)
    : files_({"plugin.ini", "oes.dll"}, options) {}

void LibraryDiscovery::Find(const std::vector<std::string>& folders,
                            std::vector<std::string>* out) {
  // What out holds, for the check of each library file: searching the list
  // for each would cost milliseconds with a thousand libraries.
  std::unordered_set<std::string> listed(out->begin(), out->end());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;

    // One walk of the folder for both names: the walk is most of what a
    // listing of many libraries costs.
    std::vector<std::vector<std::string>> files;
    files_.Find(folder, &files);
    for (const std::string& ini : files[0]) {
      // Read every time: an ini can change without its folder changing.
      const std::string library = ReadConfigValue(ini, "PluinLib1");
      if (library.empty()) continue;
      const std::string path = ini.substr(0, ini.rfind('/')) + "/" + library;
      if (FileExists(path)) {
        out->push_back(path);
        listed.insert(path);
      }
    }

    // The finder finds only files that exist.
    for (const std::string& dll : files[1]) {
      if (listed.insert(dll).second) out->push_back(dll);
    }
  }
}
