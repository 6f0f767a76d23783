/*
 * Turns the server options into a ready client and its call results into a reply or a CliError.
 * The address is parsed first, because its host decides whether the default token file may be
 * used; address, token and time limit then go into the client. Call separates a server that
 * answered badly from one that did not answer, and the exit code depends on it.
 */
#include "tools/kxoes/connection.h"

#include "support/platform.h"
#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/files.h"

namespace kxoes {

namespace {

constexpr int kHttpUnauthorized = 401;

ClientAddress CheckedAddress(const std::string& server) {
  ClientAddress address;
  if (!ParseClientAddress(server, &address)) {
    throw CliError(kExitUsage, "not a server address: '" + server +
                                   "' (PORT, HOST:PORT, [ADDR]:PORT, http://HOST:PORT/RPC2 "
                                   "or https://HOST:PORT/RPC2)");
  }
  return address;
}

// The first line of the token file, without surrounding white space.
std::string FirstLine(const std::string& text) {
  // Without a newline, find returns npos and substr takes the whole text.
  const std::string line = text.substr(0, text.find('\n'));
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  // The "\r" in the set removes what a CRLF file leaves: for " abc\r" first is 1 and last is 3, so
  // 3 characters are kept.
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool IsLocalHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

// The named token file must be readable.  The default one, the token of
// this machine's service, goes only to a server on this machine, and only
// when it can be read: local servers need no token unless told to.
std::string AccessToken(const std::string& token_file, bool local_server) {
  if (token_file.empty()) {
    if (!local_server || !platform::PathExists(kDefaultTokenFile)) return "";
    try {
      // A default file that exists but cannot be read means no token, not an error, because the
      // user did not ask for it.
      return FirstLine(ReadWholeFile(kDefaultTokenFile));
    } catch (const CliError&) {
      return "";
    }
  }
  // Here the error of an unreadable file is passed on, since the user named the file.
  const std::string token = FirstLine(ReadWholeFile(token_file));
  if (token.empty()) throw CliError(kExitUsage, "the token file " + token_file + " is empty");
  return token;
}

IRPCClientOptions ClientOptions(const ServerOptions& options, const ClientAddress& address) {
  IRPCClientOptions client;
  client.timeout_s = options.timeout_s;
  client.ca_file = options.ca_file;
  client.access_token = AccessToken(options.token_file, IsLocalHost(address.host));
  return client;
}

}  // namespace

// The options for client_ are computed from address_, and members are initialised in the order the
// class declares them, so address_ has to be declared before client_.
Connection::Connection(const ServerOptions& options)
    : server_(options.server),
      address_(CheckedAddress(options.server)),
      client_(options.server, ClientOptions(options, address_)) {}

bool Connection::IsLocal() const { return IsLocalHost(address_.host); }

IRPCParams Connection::Call(const std::string& method, const IRPCParams& request) {
  IRPCParams reply;
  const IRPCCallResult result = client_.Call(method, request, &reply);
  switch (result.status) {
    case IRPCCallResult::Status::kOk:
      return reply;
    case IRPCCallResult::Status::kFault:
      throw CliError(kExitFailed, method + ": the server answered with fault " +
                                      std::to_string(result.fault_code) + ": " + result.message);
    case IRPCCallResult::Status::kTransportError:
      break;
  }
  // On a transport error fault_code holds the HTTP status, or 0 when there was none. 401 is tested
  // before the general case to give advice about the token.
  if (result.fault_code == kHttpUnauthorized) {
    throw CliError(kExitFailed, method + ": the server wants its access token (" +
                                    result.message + "); name its file with --token-file or "
                                    "KXOES_TOKEN_FILE");
  }
  // An HTTP error still proves that something answered, hence kExitFailed and not
  // kExitUnreachable.
  if (result.fault_code != 0) {
    throw CliError(kExitFailed, method + ": the server answered HTTP status " +
                                    std::to_string(result.fault_code) + " " + result.message);
  }
  throw CliError(kExitUnreachable,
                 "no answer from the server at " + server_ + " (" + result.message +
                     "); is KxOESServer running there? (--server, KXOES_SERVER)");
}

}  // namespace kxoes
