/*
 * Turns arbitrary bytes into text fit for a terminal line. QuoteText keeps the value readable and
 * escapes single bytes, while ShowBytes switches the whole value to base64 as soon as one byte is
 * unfit. Both share IsControl, so they agree on what a control byte is. FormatTable lays out cells
 * that are already text.
 */
#include "tools/kxoes/text_display.h"

#include <algorithm>

#include "irpc/base64.h"
#include "irpc/xml_text.h"

namespace kxoes {

namespace {

// Takes an unsigned char because a plain char may be signed, and a byte such as 0xc3 would then be
// negative and pass as below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void AppendHexByte(unsigned char c, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  out->push_back(kDigits[c >> 4]);
  out->push_back(kDigits[c & 0x0f]);
}

}  // namespace

std::string QuoteText(const std::string& bytes) {
  // Control bytes are escaped anyway; only the rest decides whether bytes
  // from 0x80 up are UTF-8 to keep.
  std::string probe = bytes;
  std::replace_if(probe.begin(), probe.end(),
                  [](char c) { return IsControl(static_cast<unsigned char>(c)); }, ' ');
  // The verdict covers the whole text: one stray 0xff makes every byte from 0x80 up come out as
  // \xNN, even those of well-formed characters.
  const bool utf8 = irpc::IsXmlText(probe);
  std::string out = "\"";
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(c) || (c >= 0x80 && !utf8)) {
          out += "\\x";
          AppendHexByte(c, &out);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

std::string ShowBytes(const std::string& bytes) {
  // Line breaks and tabs count as controls here, so "a" followed by a newline becomes
  // "base64:YQo=".
  const bool printable =
      irpc::IsXmlText(bytes.data(), bytes.size()) &&
      std::none_of(bytes.begin(), bytes.end(),
                   [](char c) { return IsControl(static_cast<unsigned char>(c)); });
  if (printable) return bytes;
  return "base64:" + irpc::EncodeBase64(bytes.data(), bytes.size());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) AppendHexByte(static_cast<unsigned char>(c), &out);
  return out;
}

std::string FormatTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  // Rows may differ in length; widths grows to the longest and counts bytes.
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // With a widest cell of 5, a cell of 3 gets 5 - 3 + 2 = 4 blanks.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
    }
    // For a line of blanks the search gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

}  // namespace kxoes
