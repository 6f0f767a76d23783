// Where a PIN or passphrase comes from: a file, an environment variable or a
// prompt without echo.  Never the command line, where other users of the
// machine could read it.

#ifndef KXOES_TOOLS_MKSEAL_SECRET_SOURCE_H_
#define KXOES_TOOLS_MKSEAL_SECRET_SOURCE_H_

#include <string>

namespace mkseal {

struct SecretSource {
  std::string file;      // first line of this file, when set
  std::string env_name;  // value of this variable, when set
  // The options that set file and env_name, named when there is no
  // terminal to ask on.
  std::string file_option;
  std::string env_option;
};

// Reads the secret from file or env_name, else prompts with `prompt` on a
// terminal (and, with confirm, asks a second time and compares).  Without a
// terminal there is nobody to ask: a piped line could be anything.  False
// with a reason; an empty secret is refused.
bool ReadSecret(const SecretSource& source, const std::string& prompt, bool confirm,
                std::string* secret, std::string* error);

// Overwrites a secret's bytes before it is dropped.
void WipeSecret(std::string* secret);

}  // namespace mkseal

#endif  // KXOES_TOOLS_MKSEAL_SECRET_SOURCE_H_
