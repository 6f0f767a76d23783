// What to tell a user whose provider lists no seals: where SoftSeal, the
// bundled provider, keeps its store when the server runs on this machine.

#ifndef KXOES_TOOLS_KXOES_EMPTY_STORE_HINT_H_
#define KXOES_TOOLS_KXOES_EMPTY_STORE_HINT_H_

#include <string>

#include "tools/kxoes/connection.h"

namespace kxoes {

// One or more lines, each ending in a newline, for standard error.
std::string EmptySealListHint(Connection* connection, const std::string& provider);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_EMPTY_STORE_HINT_H_
