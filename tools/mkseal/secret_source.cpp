/*
 * Fetches a secret from the first source that is set, in the order file, environment variable,
 * terminal prompt. A source that is set but fails is final: there is no falling back to the next
 * one. On success the caller owns the secret and has to call WipeSecret on it when done.
 */
#include "tools/mkseal/secret_source.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "softseal/os.h"

namespace mkseal {

namespace {

// Keeps the line ending out of the secret: "abc123\r\nnote" gives "abc123". Text without a line
// break is returned whole.
std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

bool ReadSecretFile(const std::string& path, std::string* secret, std::string* error) {
  std::string contents;
  if (!softseal::os::ReadFile(path, &contents)) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  *secret = FirstLine(contents);
  // The message depends on contents, so it is chosen before the wipe below empties it.
  if (secret->empty()) {
    *error = contents.empty() ? path + " is empty" : "the first line of " + path + " is empty";
  }
  WipeSecret(&contents);
  return !secret->empty();
}

}  // namespace

bool ReadSecret(const SecretSource& source, const std::string& prompt, bool confirm,
                std::string* secret, std::string* error) {
  if (!source.file.empty()) return ReadSecretFile(source.file, secret, error);
  if (!source.env_name.empty()) {
    *secret = softseal::os::GetEnv(source.env_name);
    if (secret->empty()) *error = "the environment variable " + source.env_name + " is unset or empty";
    return !secret->empty();
  }
  if (!softseal::os::StdinIsTerminal()) {
    *error = "standard input is not a terminal, so there is nobody to ask; give " +
             source.file_option + " FILE or " + source.env_option + " NAME";
    return false;
  }
  if (!softseal::os::ReadLineWithoutEcho(prompt, secret) || secret->empty()) {
    WipeSecret(secret);
    *error = "nothing was typed";
    return false;
  }
  if (confirm) {
    std::string again;
    // A failed second read counts as a difference, so an unconfirmed secret is never accepted.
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
  // Unlike a plain memset, OPENSSL_cleanse is not optimized away. It must run before clear(),
  // which sets the size to 0.
  if (!secret->empty()) OPENSSL_cleanse(&(*secret)[0], secret->size());
  secret->clear();
}

}  // namespace mkseal
