/*
 * Serialises a value with jsoncpp and adds the newline its writer leaves out.
 */
#include "tools/kxoes/json_text.h"

namespace kxoes {

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

}  // namespace kxoes
