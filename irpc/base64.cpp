#include "irpc/base64.h"

#include <array>
#include <cstdint>

namespace irpc {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum : int8_t { kInvalid = -1, kSpace = -2, kPad = -3 };

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  table[' '] = table['\t'] = table['\r'] = table['\n'] = kSpace;
  table['='] = kPad;
  return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

void AppendBase64(const char* data, size_t size, std::string* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  const size_t start = out->size();
  out->resize(start + (size + 2) / 3 * 4);
  char* dst = &(*out)[start];
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *dst++ = kAlphabet[(group >> 18) & 63];
    *dst++ = kAlphabet[(group >> 12) & 63];
    *dst++ = kAlphabet[(group >> 6) & 63];
    *dst++ = kAlphabet[group & 63];
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const uint32_t group = (uint32_t{in[i]} << 16) | (two ? uint32_t{in[i + 1]} << 8 : 0);
    *dst++ = kAlphabet[(group >> 18) & 63];
    *dst++ = kAlphabet[(group >> 12) & 63];
    *dst++ = two ? kAlphabet[(group >> 6) & 63] : '=';
    *dst++ = '=';
  }
}

std::string EncodeBase64(const char* data, size_t size) {
  std::string out;
  AppendBase64(data, size, &out);
  return out;
}

bool DecodeBase64(const char* text, size_t size, std::string* bytes) {
  bytes->clear();
  bytes->reserve(size / 4 * 3);
  uint32_t group = 0;
  int filled = 0;   // sextets in the current group
  int padding = 0;  // "=" seen; only more "=" and white space may follow
  for (size_t i = 0; i < size; ++i) {
    const int8_t code = kDecodeTable[static_cast<unsigned char>(text[i])];
    if (code >= 0) {
      if (padding > 0) return false;
      group = (group << 6) | static_cast<uint32_t>(code);
      if (++filled == 4) {
        bytes->push_back(static_cast<char>(group >> 16));
        bytes->push_back(static_cast<char>(group >> 8));
        bytes->push_back(static_cast<char>(group));
        group = 0;
        filled = 0;
      }
    } else if (code == kPad) {
      // "xx==" or "xxx=": padding completes a group of at least two sextets.
      if (filled + padding < 2 || filled + padding >= 4) return false;
      ++padding;
    } else if (code != kSpace) {
      return false;
    }
  }
  if (padding == 0) return filled == 0;
  if (filled + padding != 4) return false;
  group <<= 6 * padding;
  bytes->push_back(static_cast<char>(group >> 16));
  if (padding == 1) bytes->push_back(static_cast<char>(group >> 8));
  return true;
}

}  // namespace irpc
