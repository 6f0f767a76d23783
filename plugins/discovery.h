// Finding seal library files in plug-in folders.

#ifndef KXOES_PLUGINS_DISCOVERY_H_
#define KXOES_PLUGINS_DISCOVERY_H_

#include <string>
#include <vector>

#include "support/file_finder.h"

// Finds the library files of plug-in folders.  It remembers the folders it
// has read, so that finding again reads only the folders that changed
// (FileFinder); what it finds is the same either way.
//
// Not thread-safe: one Find at a time.
class LibraryDiscovery {
 public:
  explicit LibraryDiscovery(FileFinder::Options options = FileFinder::Options());

  // Appends, for each folder in order, the library named by "PluinLib1" in
  // every "plugin.ini" below it, then every "oes.dll" below it not already
  // listed.  Only files that exist are appended.
  void Find(const std::vector<std::string>& folders, std::vector<std::string>* out);

 private:
  FileFinder files_;
};

#endif  // KXOES_PLUGINS_DISCOVERY_H_
