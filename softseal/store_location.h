// Where the provider's seal store is, decided afresh on every use:
//   1. the environment variable KXOES_SOFTSEAL_STORE, when set and not empty;
//   2. the key "SealStore" of the plugin.ini beside the library (relative
//      values are taken from the library's folder);
//   3. the folder "seals" beside the library.

#ifndef KXOES_SOFTSEAL_STORE_LOCATION_H_
#define KXOES_SOFTSEAL_STORE_LOCATION_H_

#include <string>

namespace softseal {

extern const char kStoreEnvVar[];

std::string ResolveStoreFolder();

// Value of key in key=value text: "#" and ";" start comment lines, white
// space around key and value is dropped, the first match wins; empty when
// absent.
std::string IniValue(const std::string& text, const std::string& key);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_STORE_LOCATION_H_
