#include "irpc/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// The sextet of each character already shifted to its place in a group of
// 24 bits, one table per place; a character outside the alphabet sets
// kNotSextet, which no shifted sextet reaches.  ORing four lookups both
// builds the group and flags a stranger in it.
constexpr uint32_t kNotSextet = 1u << 24;

using PlaceTable = std::array<uint32_t, 256>;

constexpr PlaceTable MakePlaceTable(int shift) {
  PlaceTable table{};
  for (int c = 0; c < 256; ++c) {
    const int8_t code = kDecodeTable[static_cast<size_t>(c)];
    table[static_cast<size_t>(c)] = code < 0 ? kNotSextet : uint32_t(code) << shift;
  }
  return table;
}

constexpr PlaceTable kPlace0 = MakePlaceTable(18);
constexpr PlaceTable kPlace1 = MakePlaceTable(12);
constexpr PlaceTable kPlace2 = MakePlaceTable(6);
constexpr PlaceTable kPlace3 = MakePlaceTable(0);

uint32_t Group(const unsigned char* in) {
  return kPlace0[in[0]] | kPlace1[in[1]] | kPlace2[in[2]] | kPlace3[in[3]];
}

// Decodes whole groups of four alphabet characters from text[*pos] on, the
// common case.  Only locals live in the loop: writing through a pointer to
// the output pointer (or through members) would make the compiler reload
// them after every byte stored.
char* DecodeWholeGroups(const char* text, size_t size, size_t* pos, char* dst) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = *pos;
  // Two groups a turn, six bytes out.
  while (i + 8 <= size) {
    const uint32_t first = Group(in + i);
    const uint32_t second = Group(in + i + 4);
    if ((first | second) & kNotSextet) break;
    // One store of eight bytes: callers leave two bytes of room after the
    // output for the two that are scratch.
    const uint64_t bytes = __builtin_bswap64((uint64_t{first} << 40) | (uint64_t{second} << 16));
    std::memcpy(dst, &bytes, 8);
    dst += 6;
    i += 8;
  }
  while (i + 4 <= size) {
    const uint32_t group = Group(in + i);
    if (group & kNotSextet) break;
    dst[0] = static_cast<char>(group >> 16);
    dst[1] = static_cast<char>(group >> 8);
    dst[2] = static_cast<char>(group);
    dst += 3;
    i += 4;
  }
  *pos = i;
  return dst;
}

// Every pair of alphabet characters, indexed by the 12 bits they encode:
// one lookup writes two characters.
using PairTable = std::array<std::array<char, 2>, 4096>;

constexpr PairTable MakePairTable() {
  PairTable table{};
  for (size_t bits = 0; bits < 4096; ++bits) {
    table[bits] = {kAlphabet[bits >> 6], kAlphabet[bits & 63]};
  }
  return table;
}

constexpr PairTable kPairs = MakePairTable();

// Encodes in[0, size), size a multiple of three, to dst; returns the end.
char* EncodeWholeGroups(const unsigned char* in, size_t size, char* dst) {
  size_t i = 0;
  // Six bytes a turn, read as one load of eight (two unused).
  for (; i + 8 <= size; i += 6) {
    uint64_t loaded;
    std::memcpy(&loaded, in + i, 8);
    const uint64_t bits = __builtin_bswap64(loaded);
    char chars[8];
    std::memcpy(chars, kPairs[bits >> 52].data(), 2);
    std::memcpy(chars + 2, kPairs[(bits >> 40) & 0xFFF].data(), 2);
    std::memcpy(chars + 4, kPairs[(bits >> 28) & 0xFFF].data(), 2);
    std::memcpy(chars + 6, kPairs[(bits >> 16) & 0xFFF].data(), 2);
    std::memcpy(dst, chars, 8);
    dst += 8;
  }
  for (; i < size; i += 3) {
    const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(dst, kPairs[group >> 12].data(), 2);
    std::memcpy(dst + 2, kPairs[group & 0xFFF].data(), 2);
    dst += 4;
  }
  return dst;
}

// Room for size characters in out, growing it by half at least so that
// many small appends stay cheap.
void ReserveFor(size_t size, std::string* out) {
  if (out->capacity() < size) out->reserve(std::max(size, out->capacity() + out->capacity() / 2));
}

}  // namespace

void AppendBase64(const char* data, size_t size, std::string* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  ReserveFor(out->size() + (size + 2) / 3 * 4, out);
  // Encoded a block at a time on the stack, then appended: sizing the
  // string first would fill it with zeros only to overwrite them.
  constexpr size_t kBlock = 3 * 1024;
  char encoded[kBlock / 3 * 4];
  const size_t whole = size - size % 3;
  for (size_t i = 0; i < whole; i += kBlock) {
    const size_t n = std::min(kBlock, whole - i);
    out->append(encoded, static_cast<size_t>(EncodeWholeGroups(in + i, n, encoded) - encoded));
  }
  if (whole < size) {
    const bool two = whole + 1 < size;
    const uint32_t group = (uint32_t{in[whole]} << 16) | (two ? uint32_t{in[whole + 1]} << 8 : 0);
    const char last[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                          two ? kAlphabet[(group >> 6) & 63] : '=', '='};
    out->append(last, sizeof(last));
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
  // 3: a group begun in an earlier piece; DecodeWholeGroups' scratch.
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

size_t Base64Decoder::FeedLeadingGroups(const char* text, size_t size, std::string* out) {
  if (bad_ || ended_ || filled_ != 0) return 0;
  ReserveFor(out->size() + size / 4 * 3, out);
  // Decoded a block at a time on the stack, then appended (see AppendBase64).
  constexpr size_t kBlock = 4 * 1024;
  char decoded[kBlock / 4 * 3 + 2];  // 2: DecodeWholeGroups' scratch
  size_t taken = 0;
  while (taken < size) {
    const size_t n = std::min(kBlock, size - taken);
    size_t used = 0;
    char* const end = DecodeWholeGroups(text + taken, n, &used, decoded);
    out->append(decoded, static_cast<size_t>(end - decoded));
    taken += used;
    if (used < n) break;  // a character outside the alphabet, or a group cut short
  }
  return taken;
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
