/*
 * Formats printf-style text, checks UTF-8, converts to and from Base64, names an image type from
 * leading bytes and writes a string map as JSON. The functions keep no state between calls apart
 * from constant tables. The variadic formatter hands its arguments to the va_list one, and Base64
 * encoding and decoding share one alphabet, which the decoder reads through a reverse table.
 */
#include "support/text.h"

#include <json/json.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

std::string FormatStringV(const char* format, va_list args) {
  va_list measure;
  // Measuring uses up a va_list, so it runs on a copy and leaves args unread for the pass that
  // writes.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string result;
  if (length >= 0) {
    // One char more than the text, for the zero vsnprintf appends: "abc" measures 3 and needs 4.
    // The assign below leaves that zero out.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    if (std::vsnprintf(buffer.data(), buffer.size(), format, args) == length) {
      result.assign(buffer.data(), static_cast<size_t>(length));
    }
  }
  return result;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatStringV(format, args);
  va_end(args);
  return result;
}

bool IsValidUTF8(const std::string& text) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Surrogates U+D800..U+DFFF.
    if (lead == 0xED && i + 1 < size && (static_cast<unsigned char>(text[i + 1]) & 0xA0) == 0xA0) {
      // The mask also matches second bytes 0xE0..0xFF; those are no continuation bytes, so the
      // loop below would refuse them anyway.
      return false;
    }
    size_t continuation;
    if ((lead & 0xE0) == 0xC0) {
      continuation = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      continuation = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      continuation = 3;
    } else {
      return false;
    }
    for (size_t k = 1; k <= continuation; ++k) {
      // The bound is tested before the byte is read, so a sequence cut off by the end of the text
      // is refused: 0xE2 0x82 alone fails at k = 2.
      if (i + k >= size || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 character, or -1 outside the alphabet.
int Base64Value(unsigned char c) {
  // Built on the first call, which C++ makes safe between threads. With 256 entries every unsigned
  // char is a valid index.
  static const std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values;
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
      values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return values;
  }();
  return kValues[c];
}

bool HasBytesAt(const unsigned char* data, size_t len, size_t offset, const char* signature,
                size_t signature_len) {
  return offset + signature_len <= len && std::memcmp(data + offset, signature, signature_len) == 0;
}

}  // namespace

std::string Base64Encode(const void* data, size_t len) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((len + 2) / 3 * 4);
  for (size_t i = 0; i < len; i += 3) {
    const size_t group = len - i < 3 ? len - i : 3;
    uint32_t bits = static_cast<uint32_t>(bytes[i]) << 16;
    if (group > 1) bits |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (group > 2) bits |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      // A group of n bytes fills n + 1 characters and "=" the rest. The single byte 0x4D gives
      // bits 0x4D0000, indexes 19 and 16, so "TQ==".
      out += k <= group ? kBase64Alphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int pending = 0;  // characters of the current group
  for (char c : text) {
    const int value = Base64Value(static_cast<unsigned char>(c));
    if (value < 0) break;  // "=" included
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++pending == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      pending = 0;
    }
  }
  // A partial group of n characters carries n - 1 whole bytes.
  bits <<= 6 * (4 - pending);
  // "TQ" arrives here as 0x4D0 shifted left by 12, 0x4D0000, and yields the one byte 0x4D. A lone
  // leftover character yields nothing.
  for (int k = 0; k < pending - 1; ++k) out += static_cast<char>(bits >> (16 - 8 * k));
  return out;
}

std::string GetImageType(const void* data, size_t len) {
  if (data == nullptr || len == 0) return "";
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // Ten bytes reach the end of the farthest signature, "JFIF" at 6 + 4; one ending later would
  // need a larger head.
  const size_t head = len < 10 ? len : 10;
  struct Signature {
    size_t offset;
    const char* bytes;
    size_t length;
    const char* type;
  };
  // Lengths are spelled out because the last signature contains a zero byte, where strlen would
  // stop.
  static const Signature kSignatures[] = {
      {0, "GIF", 3, "GIF"},       {1, "PNG", 3, "PNG"}, {0, "BM", 2, "BMP"},
      {6, "JFIF", 4, "JPG"},      {0, "PK", 2, "ofd"},  {0, "II*", 3, "TIFF"},
      {0, "MM\0\x2A", 4, "TIFF"},
  };
  for (const Signature& signature : kSignatures) {
    if (HasBytesAt(bytes, head, signature.offset, signature.bytes, signature.length)) {
      return signature.type;
    }
  }
  return "";
}

std::string MapToJson(const std::map<std::string, std::string>& entries) {
  Json::Value object;  // null until the first member makes it an object
  for (const auto& entry : entries) object[entry.first] = entry.second;
  return Json::writeString(Json::StreamWriterBuilder(), object);
}
