// Text rules of the XML the codec writes.

#ifndef KXOES_IRPC_XML_TEXT_H_
#define KXOES_IRPC_XML_TEXT_H_

#include <cstddef>
#include <string>

namespace irpc {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates)
// holding only characters XML 1.0 allows: tab, LF, CR and U+0020 upward
// except U+FFFE and U+FFFF.  Only such text may travel as <string>.
bool IsXmlText(const char* data, size_t size);
inline bool IsXmlText(const std::string& text) { return IsXmlText(text.data(), text.size()); }

// Appends text as element content.  CR becomes "&#13;" so that the
// reader's line-end normalisation cannot turn it into LF.
void AppendXmlEscaped(const std::string& text, std::string* out);

// A fault or diagnostic line: control characters (line ends among them)
// become spaces, bytes that are not XML text "?".
std::string ToXmlLine(const std::string& text);

}  // namespace irpc

#endif  // KXOES_IRPC_XML_TEXT_H_
