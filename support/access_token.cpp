/*
 * Loads the access token from its file, or creates the file with a random token when the path does
 * not exist. Both paths report through AccessTokenFile: error on failure, otherwise the token,
 * with created and a possible warning set only by Create.
 */
#include "support/access_token.h"

#include <fstream>

#include <openssl/rand.h>

#include "support/platform.h"

namespace {

constexpr int kTokenBytes = 32;
constexpr size_t kMinTokenLength = 16;
constexpr int kTokenFileMode = 0640;
constexpr int kOtherUsersBits = 0007;

std::string Trimmed(const std::string& line) {
  const char* space = " \t\r\n";
  const size_t first = line.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(space) - first + 1);
}

AccessTokenFile Failure(const std::string& error) {
  AccessTokenFile result;
  result.error = error;
  return result;
}

AccessTokenFile Create(const std::string& path, const std::string& group) {
  AccessTokenFile result;
  result.token = NewAccessToken();
  if (result.token.empty()) return Failure("the random generator failed");
  // Exclusive creation makes this fail, rather than overwrite, if the file has appeared since the
  // caller looked.
  const int fd = platform::CreateFileExclusive(path, kTokenFileMode);
  if (fd < 0) return Failure("cannot create " + path + ": " + platform::LastErrorText());
  // The group is set before the token is written. Failing to set it is only a warning, and the
  // token is still created.
  if (!group.empty() && !platform::SetFileGroup(fd, group)) {
    result.warning = "cannot give " + path + " to the group " + group +
                     " (does it exist, and is the server's user a member?); only the "
                     "server's own user and group may read it";
  }
  const std::string line = result.token + "\n";
  const bool written = platform::WriteFully(fd, line.data(), line.size());
  platform::CloseFile(fd);
  if (!written) {
    // A partly written file would otherwise be taken for the token file at the next start.
    platform::RemovePath(path);
    return Failure("cannot write " + path + ": " + platform::LastErrorText());
  }
  result.created = true;
  return result;
}

}  // namespace

std::string NewAccessToken() {
  // 32 random bytes become 64 hex characters; the raw bytes are wiped once encoded.
  unsigned char bytes[kTokenBytes];
  if (RAND_bytes(bytes, kTokenBytes) != 1) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0f];
  }
  OPENSSL_cleanse(bytes, sizeof(bytes));
  return token;
}

AccessTokenFile LoadOrCreateAccessToken(const std::string& path, const std::string& group) {
  const int mode = platform::FileMode(path);
  // A negative mode covers both a missing file and one that cannot be examined; only the missing
  // one may be created.
  if (mode < 0) {
    if (platform::PathExists(path)) return Failure("cannot read " + path);
    return Create(path, group);
  }
  // Any permission for others is refused, not just reading: 0644 leaves 4 and fails, 0640 leaves 0
  // and passes.
  if ((mode & kOtherUsersBits) != 0) {
    return Failure(path + " may be read by other users (chmod o-rwx " + path + ")");
  }
  std::ifstream file(path);
  std::string line;
  // Only the first line counts; an empty file fails here.
  if (!file || !std::getline(file, line)) return Failure("cannot read " + path);
  AccessTokenFile result;
  result.token = Trimmed(line);
  if (result.token.size() < kMinTokenLength) {
    return Failure(path + " holds no token of at least 16 characters");
  }
  return result;
}
