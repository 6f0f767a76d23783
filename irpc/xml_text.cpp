#include "irpc/xml_text.h"

namespace irpc {

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// Length of the XML character encoded at p, or 0 when the bytes there are
// not a well-formed UTF-8 sequence of a character XML allows.
size_t XmlCharLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
  const size_t avail = static_cast<size_t>(end - p);
  if (InRange(c, 0xC2, 0xDF)) return (avail >= 2 && InRange(p[1], 0x80, 0xBF)) ? 2 : 0;
  if (InRange(c, 0xE0, 0xEF)) {
    if (avail < 3) return 0;
    // E0 excludes overlong forms, ED the surrogates.
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    if (!InRange(p[1], low, high) || !InRange(p[2], 0x80, 0xBF)) return 0;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
    return 3;
  }
  if (InRange(c, 0xF0, 0xF4)) {
    if (avail < 4) return 0;
    // F0 excludes overlong forms, F4 anything above U+10FFFF.
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    if (!InRange(p[1], low, high) || !InRange(p[2], 0x80, 0xBF) || !InRange(p[3], 0x80, 0xBF)) {
      return 0;
    }
    return 4;
  }
  return 0;
}

}  // namespace

bool IsXmlText(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + size;
  while (p < end) {
    if (*p >= 0x20 && *p < 0x80) {
      ++p;
      continue;
    }
    const size_t len = XmlCharLength(p, end);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

void AppendXmlEscaped(const std::string& text, std::string* out) {
  size_t plain_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '\r': entity = "&#13;"; break;
      default: continue;
    }
    out->append(text, plain_start, i - plain_start);
    out->append(entity);
    plain_start = i + 1;
  }
  out->append(text, plain_start, std::string::npos);
}

std::string ToXmlLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const size_t len = *p < 0x20 ? 0 : XmlCharLength(p, end);
    if (len == 0) {
      line.push_back(*p < 0x20 ? ' ' : '?');
      ++p;
    } else {
      line.append(reinterpret_cast<const char*>(p), len);
      p += len;
    }
  }
  return line;
}

}  // namespace irpc
