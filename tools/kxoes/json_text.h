// The JSON that --json prints: indented, UTF-8 as it stands, one value and
// a final newline.

#ifndef KXOES_TOOLS_KXOES_JSON_TEXT_H_
#define KXOES_TOOLS_KXOES_JSON_TEXT_H_

#include <json/json.h>

#include <string>

namespace kxoes {

std::string JsonText(const Json::Value& value);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_JSON_TEXT_H_
