// Finding seal library files in plug-in folders.

#ifndef KXOES_PLUGINS_DISCOVERY_H_
#define KXOES_PLUGINS_DISCOVERY_H_

#include <string>
#include <vector>

// Appends, for each folder in order, the library named by "PluinLib1" in
// every "plugin.ini" below it, then every "oes.dll" below it not already
// listed.  Only files that exist are appended.
void FindPluginLibraries(const std::vector<std::string>& folders, std::vector<std::string>* out);

#endif  // KXOES_PLUGINS_DISCOVERY_H_
