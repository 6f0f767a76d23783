/*
 * Reads typed values out of a request and converts decimal text to numbers. The text, bytes and
 * integer lookups test the stored kind first, so a mismatch ends in the same result as a missing
 * key. ReadDecimal joins FindText and ParseDecimal for numbers that travel as text.
 */
#include "rpc/handlers/request.h"

#include <algorithm>
#include <limits>

#include "support/log.h"

namespace oes_rpc {

std::string RequestReader::TextOf(const IRPCValue* value) {
  if (value == nullptr || !value->IsString()) return std::string();
  const char* text = value->GetString();
  return text != nullptr ? std::string(text) : std::string();
}

std::optional<std::string> RequestReader::FindText(const std::string& key) const {
  const IRPCValue* value = request_.GetMap(key);
  // Tested here as well as in TextOf, because TextOf gives an empty string both for absent text
  // and for text that is empty.
  if (value == nullptr || !value->IsString()) return std::nullopt;
  return TextOf(value);
}

std::string RequestReader::TextAt(size_t index) const { return TextOf(request_.GetValue(index)); }

const std::string& RequestReader::Bytes(const std::string& key) const {
  // The method returns a reference, so the empty answer must outlive the call; it is allocated
  // once and never destroyed, which keeps it valid even during program exit.
  static const std::string* const kNone = new std::string();
  const IRPCValue* value = request_.GetMap(key);
  return value != nullptr && value->IsStream() ? value->bytes() : *kNone;
}

int32_t RequestReader::Int(const std::string& key) const {
  const IRPCValue* value = request_.GetMap(key);
  return value != nullptr && value->IsInt() ? value->GetInt() : 0;
}

bool RequestReader::Bool(const std::string& key) const {
  const IRPCValue* value = request_.GetMap(key);
  return value != nullptr && value->GetBool();
}

int32_t ParseDecimal(const std::string& text) {
  // One past the largest magnitude, so that the negative limit is reachable.
  constexpr int64_t kMagnitudeLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Capping after each digit keeps the next multiplication far inside 64 bits, however long the
    // text is. "-2147483649" is capped at 2147483648 and gives -2147483648; "3000000000" is capped
    // the same way and then lowered to 2147483647.
    if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return static_cast<int32_t>(std::min<int64_t>(magnitude, kMagnitudeLimit - 1));
}

int32_t ReadDecimal(const RequestReader& in, const std::string& key, const char* log_label) {
  const std::optional<std::string> text = in.FindText(key);
  if (!text) return 0;
  const int32_t number = ParseDecimal(*text);
  if (log_label != nullptr) {
    LogError("%s: %ld", log_label, static_cast<long>(number));
  }
  return number;
}

}  // namespace oes_rpc
