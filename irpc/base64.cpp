#include "irpc/base64.h"

#include <array>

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

int8_t Code(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

void PutGroup(uint32_t group, char** dst) {
  *(*dst)++ = static_cast<char>(group >> 16);
  *(*dst)++ = static_cast<char>(group >> 8);
  *(*dst)++ = static_cast<char>(group);
}

// Decodes whole groups of four alphabet characters from text[*pos] on, the
// common case.  Only locals live in the loop: writing through a pointer to
// the output pointer (or through members) would make the compiler reload
// them after every byte stored.
char* DecodeWholeGroups(const char* text, size_t size, size_t* pos, char* dst) {
  size_t i = *pos;
  while (i + 4 <= size) {
    const int8_t a = Code(text[i]), b = Code(text[i + 1]), c = Code(text[i + 2]),
                 d = Code(text[i + 3]);
    if ((a | b | c | d) < 0) break;
    const uint32_t group =
        (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    dst[0] = static_cast<char>(group >> 16);
    dst[1] = static_cast<char>(group >> 8);
    dst[2] = static_cast<char>(group);
    dst += 3;
    i += 4;
  }
  *pos = i;
  return dst;
}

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

bool Base64Decoder::FeedOne(char c, char** dst) {
  const int8_t code = Code(c);
  if (code == kSpace) return true;
  if (ended_ || code == kInvalid) return false;
  if (code == kPad) {
    // "xx==" or "xxx=": padding completes a group of two or three sextets.
    if (filled_ < 2) return false;
    if (++padding_ + filled_ == 4) {
      group_ <<= 6 * padding_;
      *(*dst)++ = static_cast<char>(group_ >> 16);
      if (padding_ == 1) *(*dst)++ = static_cast<char>(group_ >> 8);
      ended_ = true;
    }
    return true;
  }
  if (padding_ > 0) return false;
  group_ = (group_ << 6) | static_cast<uint32_t>(code);
  if (++filled_ == 4) {
    PutGroup(group_, dst);
    group_ = 0;
    filled_ = 0;
  }
  return true;
}

bool Base64Decoder::Feed(const char* text, size_t size, std::string* out) {
  if (bad_) return false;
  const size_t start = out->size();
  out->resize(start + (size + 3) / 4 * 3 + 3);
  char* const first = &(*out)[0];
  char* dst = first + start;
  size_t i = 0;
  while (i < size) {
    if (filled_ == 0 && !ended_) {
      dst = DecodeWholeGroups(text, size, &i, dst);
      if (i == size) break;
    }
    if (!FeedOne(text[i++], &dst)) {
      bad_ = true;
      break;
    }
  }
  out->resize(static_cast<size_t>(dst - first));
  return !bad_;
}

bool Base64Decoder::Finish() const {
  return !bad_ && (ended_ || (filled_ == 0 && padding_ == 0));
}

bool DecodeBase64(const char* text, size_t size, std::string* bytes) {
  Base64Decoder decoder;
  bytes->clear();
  return decoder.Feed(text, size, bytes) && decoder.Finish();
}

}  // namespace irpc
