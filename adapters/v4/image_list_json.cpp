#include "adapters/v4/image_list_json.h"

#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "support/text.h"

namespace {

// The member named key, or null when absent or null.  Only objects have
// members; jsoncpp refuses the lookup on anything else.
const Json::Value* Member(const Json::Value& element, const char* key) {
  if (!element.isObject()) return nullptr;
  const Json::Value* value = element.find(key, key + std::strlen(key));
  return value != nullptr && !value->isNull() ? value : nullptr;
}

// The string under preferred, else the string under fallback, else "".
std::string StringMember(const Json::Value& element, const char* preferred,
                         const char* fallback) {
  for (const char* key : {preferred, fallback}) {
    const Json::Value* value = Member(element, key);
    if (value != nullptr && value->isString()) return value->asString();
  }
  return "";
}

// A decimal text read as atoi reads it; a value beyond 32 bits counts as 0,
// like an out-of-range number.
int32_t TextToInt(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

int32_t IntMember(const Json::Value& element, const char* key) {
  const Json::Value* value = Member(element, key);
  if (value == nullptr) return 0;
  if (value->isInt()) return value->asInt();
  if (value->isString()) return TextToInt(value->asString());
  return 0;
}

}  // namespace

ImageListStatus ParseImageList(const std::string& text, ImageList* images) {
  Json::Value root;
  bool parsed = false;
  try {
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception&) {
    // jsoncpp throws on nesting deeper than its limit.
    parsed = false;
  }
  if (!parsed) return ImageListStatus::kParseError;
  if (!root.isArray()) return ImageListStatus::kNotArray;

  ImageList entries;
  for (const Json::Value& element : root) {
    ImageEntry entry;
    entry.ImageData = Base64Decode(StringMember(element, "ImageData", "imageData"));
    entry.ImageType = StringMember(element, "ImageType", "imageType");
    entry.width = IntMember(element, "width");
    entry.height = IntMember(element, "height");
    entries.push_back(std::move(entry));
  }
  images->insert(images->end(), entries.begin(), entries.end());
  return ImageListStatus::kOk;
}
