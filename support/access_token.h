// The access token: a random secret the server keeps in a file that only
// its own user and one group may read, and that clients present with
// every request (irpc/server.h, IServerOptions::access_token).

#ifndef KXOES_SUPPORT_ACCESS_TOKEN_H_
#define KXOES_SUPPORT_ACCESS_TOKEN_H_

#include <string>

// A new token: 32 random bytes of OpenSSL's generator as 64 hex digits.
// Empty when the generator fails.
std::string NewAccessToken();

struct AccessTokenFile {
  std::string token;     // the secret; never logged
  bool created = false;  // written by this call
  std::string warning;   // set when a new file could not be given to the group
  std::string error;     // why there is no token; never holds the secret
};

// The token of path, its first line without surrounding white space.  When
// path does not exist it is created (never over anything already there)
// with mode 0640 and a new token, and given to group when that is not
// empty; when that fails the file keeps the process's own group (no one
// else may read it) and warning says so.  An existing file that other
// users may read, or whose token is shorter than 16 characters, is refused.
AccessTokenFile LoadOrCreateAccessToken(const std::string& path, const std::string& group);

#endif  // KXOES_SUPPORT_ACCESS_TOKEN_H_
