// Base64 as XML-RPC carries it: the standard alphabet with "=" padding.

#ifndef KXOES_IRPC_BASE64_H_
#define KXOES_IRPC_BASE64_H_

#include <cstddef>
#include <string>

namespace irpc {

// Padded, on one line.
std::string EncodeBase64(const char* data, size_t size);
void AppendBase64(const char* data, size_t size, std::string* out);

// Strict: only alphabet characters in groups of four, "=" only to pad the
// last group.  White space (space, tab, CR, LF) may stand anywhere, since
// many encoders break lines.  False on anything else; *bytes is then
// unspecified.
bool DecodeBase64(const char* text, size_t size, std::string* bytes);

}  // namespace irpc

#endif  // KXOES_IRPC_BASE64_H_
