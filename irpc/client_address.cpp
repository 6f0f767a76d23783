/*
 * Reads an address text into host, port, path and TLS flag, and writes host and port back as text.
 * Text without a scheme goes straight to ParseHostAndPort; a URL is first cut into authority and
 * path and given its scheme's port if it names none. Both routes fill a local ClientAddress that
 * is copied out only on success, so a refused text leaves the caller's address as it was.
 */
#include "irpc/client_address.h"

#include <string>

#include "irpc/server.h"  // ParseListenAddress

namespace {

constexpr char kHttpScheme[] = "http://";
constexpr char kHttpsScheme[] = "https://";
constexpr char kHttpPort[] = "80";
constexpr char kHttpsPort[] = "443";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Dot-separated labels of letters, digits and '-', with at least one letter
// somewhere, so that a mistyped address ("1.2.3") is not taken for a name.
bool IsHostName(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' ||
      text.find("..") != std::string::npos) {
    return false;
  }
  bool letter = false;
  for (char c : text) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.') return false;
    letter = letter || IsAlpha(c);
  }
  return letter;
}

bool ParseHostAndPort(const std::string& text, ClientAddress* address) {
  if (ParseListenAddress(text, &address->host, &address->port)) return true;
  // The last colon splits off the port: "server.example:9000" gives "server.example" and "9000".
  // An earlier colon stays in the host part, where IsHostName refuses it.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || !IsHostName(text.substr(0, colon))) return false;
  // A bare port text is what Listen validates ports with.
  std::string loopback;
  if (!ParseListenAddress(text.substr(colon + 1), &loopback, &address->port)) return false;
  address->host = text.substr(0, colon);
  return true;
}

}  // namespace

bool ParseClientAddress(const std::string& text, ClientAddress* address) {
  ClientAddress parsed;
  parsed.tls = StartsWith(text, kHttpsScheme);
  if (!parsed.tls && !StartsWith(text, kHttpScheme)) {
    if (!ParseHostAndPort(text, &parsed)) return false;
    *address = parsed;
    return true;
  }
  const std::string rest = text.substr(parsed.tls ? sizeof(kHttpsScheme) - 1 : sizeof(kHttpScheme) - 1);
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) parsed.path = rest.substr(slash);
  // The path goes into the request line as it stands, where white space would end it early.
  if (parsed.path.find_first_of(" \t\r\n") != std::string::npos) return false;
  // The port is optional in a URL; "[::1]" and "host" get the scheme's.
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // A colon before the bracket belongs to the IPv6 address: in "[::1]" they stand at 2 and 4, so a
  // port is added; in "[::1]:9000" at 5 and 4, so the port given stays.
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    authority += std::string(":") + (parsed.tls ? kHttpsPort : kHttpPort);
  }
  if (!ParseHostAndPort(authority, &parsed)) return false;
  *address = parsed;
  return true;
}

std::string HostAndPort(const ClientAddress& address) {
  // IsHostName lets no colon into a name, so one here marks an IPv6 literal.
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}
