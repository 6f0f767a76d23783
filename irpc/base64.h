// Base64 as XML-RPC carries it: the standard alphabet with "=" padding.

#ifndef KXOES_IRPC_BASE64_H_
#define KXOES_IRPC_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace irpc {

// Padded, on one line.
std::string EncodeBase64(const char* data, size_t size);
void AppendBase64(const char* data, size_t size, std::string* out);

// Decodes text that arrives in pieces, so that a large value never has to
// be held as text.  Strict: only alphabet characters in groups of four, "="
// only to pad the last group.  White space (space, tab, CR, LF) may stand
// anywhere, since many encoders break lines.
class Base64Decoder {
 public:
  // Appends the bytes of one more piece to out; false once the text so far
  // cannot be base64.
  bool Feed(const char* text, size_t size, std::string* out);
  // Decodes the whole groups of alphabet characters that text starts
  // with, as far as they go, and returns how many characters it took (a
  // multiple of four; the rest is for Feed).  Takes nothing once fed a
  // group in part, a pad or a bad character.
  size_t FeedLeadingGroups(const char* text, size_t size, std::string* out);
  // True when everything fed makes complete base64.
  bool Finish() const;

 private:
  bool FeedOne(char c, char** dst);

  uint32_t group_ = 0;
  int filled_ = 0;      // sextets in group_
  int padding_ = 0;     // "=" seen in the last group
  bool ended_ = false;  // the padded last group is complete
  bool bad_ = false;
};

// The whole text at once; false on anything Base64Decoder refuses, and
// *bytes is then unspecified.
bool DecodeBase64(const char* text, size_t size, std::string* bytes);

}  // namespace irpc

#endif  // KXOES_IRPC_BASE64_H_
