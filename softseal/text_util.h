// Small text helpers shared by the provider and its tools.

#ifndef KXOES_SOFTSEAL_TEXT_UTIL_H_
#define KXOES_SOFTSEAL_TEXT_UTIL_H_

#include <cctype>
#include <string>
#include <string_view>

namespace softseal {

// Equal lengths are required first, which keeps b[i] in range. The casts matter because
// std::tolower is undefined for negative char values.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

inline std::string HexEncode(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading each byte as unsigned keeps both indexes within 0 to 15; the byte 0x5a becomes "5a".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0f]);
  }
  return out;
}

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_TEXT_UTIL_H_
