// Request values written on the command line of "kxoes call".
//
//   key=value          text (the default kind)
//   key:KIND=value     a value of KIND
//   =value, :KIND=v    the same without a key: an unkeyed (positional) value
//
// KIND is one of
//   text   the value as text             bytes  the value's bytes as bytes
//   int    a 32-bit decimal integer      bool   true, false, 1 or 0
//   b64    bytes given in base64         file   bytes read from the file named
//
// The name part ends at the first "="; the kind is what follows its last ":",
// so a key holding ":" must spell its kind ("a:b:text=v").

#ifndef KXOES_TOOLS_KXOES_VALUE_SPEC_H_
#define KXOES_TOOLS_KXOES_VALUE_SPEC_H_

#include <string>
#include <vector>

#include "irpc/value.h"

namespace kxoes {

struct ValueSpec {
  bool keyed = false;
  std::string key;
  IRPCValue value;
};

// Throws CliError (kExitUsage) naming the argument when it does not parse
// or its file cannot be read.
ValueSpec ParseValueSpec(const std::string& arg);

// Appends every argument's value to request, in order.
void AppendValueSpecs(const std::vector<std::string>& args, IRPCParams* request);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_VALUE_SPEC_H_
