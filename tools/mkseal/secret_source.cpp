#include "tools/mkseal/secret_source.h"

#include <openssl/crypto.h>

#include "softseal/os.h"

namespace mkseal {

namespace {

std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

bool ReadSecret(const SecretSource& source, const std::string& prompt, bool confirm,
                std::string* secret, std::string* error) {
  if (!source.file.empty()) {
    std::string contents;
    if (!softseal::os::ReadFile(source.file, &contents)) {
      *error = "cannot read " + source.file;
      return false;
    }
    *secret = FirstLine(contents);
    WipeSecret(&contents);
    return true;
  }
  if (!source.env_name.empty()) {
    *secret = softseal::os::GetEnv(source.env_name);
    if (secret->empty()) *error = "the environment variable " + source.env_name + " is unset or empty";
    return !secret->empty();
  }
  if (!softseal::os::ReadLineWithoutEcho(prompt, secret)) {
    *error = "no input";
    return false;
  }
  if (confirm && softseal::os::StdinIsTerminal()) {
    std::string again;
    const bool same = softseal::os::ReadLineWithoutEcho("Repeat: ", &again) && again == *secret;
    WipeSecret(&again);
    if (!same) {
      WipeSecret(secret);
      *error = "the two entries differ";
      return false;
    }
  }
  return true;
}

void WipeSecret(std::string* secret) {
  if (!secret->empty()) OPENSSL_cleanse(&(*secret)[0], secret->size());
  secret->clear();
}

}  // namespace mkseal
