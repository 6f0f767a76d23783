// Text, encoding and image helpers.

#ifndef KXOES_SUPPORT_TEXT_H_
#define KXOES_SUPPORT_TEXT_H_

#include <cstdarg>
#include <cstddef>
#include <map>
#include <string>

// printf into a string; empty when formatting fails.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for callers that take their own variable arguments.
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Well-formed UTF-8 by the server's rules: overlong forms accepted,
// surrogates (0xED 0xA0..0xBF) refused.
bool IsValidUTF8(const std::string& text);

std::string Base64Encode(const void* data, size_t len);
inline std::string Base64Encode(const std::string& data) {
  return Base64Encode(data.data(), data.size());
}
// Lenient: stops at the first "=" or non-alphabet character.
std::string Base64Decode(const std::string& text);

// "GIF", "PNG", "BMP", "JPG", "ofd", "TIFF", or "" when not recognised.
std::string GetImageType(const void* data, size_t len);

// JSON object text of the map (jsoncpp, default writer); "null" when empty.
std::string MapToJson(const std::map<std::string, std::string>& entries);

#endif  // KXOES_SUPPORT_TEXT_H_
