// The port text of Listen: "9000", "HOST:PORT" (IPv4) or "[ADDR]:PORT".

#include <string>

#include <boost/asio/ip/address.hpp>

#include "irpc/server.h"

namespace {

// Splits the listen text into a host and a port by its shape, checking the characters of each part
// without any name lookup. ParseListenAddress picks the form and hands the pieces to the helpers
// here; HttpServer::Listen then binds the result. IsLoopbackHost separately classifies a host
// already split off.
constexpr char kLoopback[] = "127.0.0.1";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits only, 1 to 65535.
bool ParsePort(const std::string& text, int* port) {
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
    // Checked per digit, so value never exceeds 655359 and long text cannot overflow it; leading
    // zeros pass, "0080" giving 80.
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  *port = static_cast<int>(value);
  return true;
}

// Dotted quad, each part 0-255 in at most three digits.
bool IsIPv4Address(const std::string& text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    int value = 0;
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) value = value * 10 + (text[i] - '0');
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    // Refuses a fifth part and a trailing dot: in "1.2.3.4." parts is already 4 here.
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

// Only the characters of an IPv6 literal; binding rejects the rest.
bool LooksLikeIPv6Address(const std::string& text) {
  if (text.find(':') == std::string::npos) return false;
  for (char c : text) {
    const bool hex = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string* host, int* port) {
  std::string address;
  std::string port_text;
  if (!text.empty() && text[0] == '[') {
    // For "[::1]:9000" close is 4, giving "::1" and "9000".
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    address = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
    if (!LooksLikeIPv6Address(address)) return false;
  } else if (text.find(':') != std::string::npos) {
    const size_t colon = text.rfind(':');
    address = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    if (!IsIPv4Address(address)) return false;
  } else {
    address = kLoopback;
    port_text = text;
  }
  // ParsePort writes only on success, so a false return leaves both host and port untouched.
  if (!ParsePort(port_text, port)) return false;
  *host = address;
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
  // A name such as "localhost" does not parse as an address and gives false.
  return !error && address.is_loopback();
}
