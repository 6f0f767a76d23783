/*
 * Builds the provider list from two server calls: one gives the names and their order, the other
 * the details, and ListProviders joins them by name. The parsing functions take plain JSON text
 * and ChooseProvider plain names, so none of them needs a connection. Text that is not a JSON
 * object ends in a CliError, while a missing member just leaves its field blank. The two
 * formatters take the joined list, the table marking blanks and the JSON keeping them as they are.
 */
#include "tools/kxoes/providers.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/json_text.h"
#include "tools/kxoes/reply_values.h"
#include "tools/kxoes/text_display.h"

namespace kxoes {

namespace {

constexpr char kDefaultProvider[] = "Default";

// The isObject() test matters because an array or a bare string is valid JSON too, but cannot be
// looked up by member name. what only names the text in the message.
Json::Value ParseJsonObject(const std::string& text, const std::string& what) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string error;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &error) || !root.isObject()) {
    throw CliError(kExitFailed, "the server's " + what + " is not a JSON object: " + text);
  }
  return root;
}

// A member that is absent or not a string reads as "", so a number written without quotes counts
// as missing. The const lookup adds nothing to the object.
std::string MemberText(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : "";
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<std::string> ParsePluginNames(const std::string& json) {
  const Json::Value root = ParseJsonObject(json, "plug-in list");
  // The members are positions written in decimal; their text order is not
  // the server's order ("10" sorts before "2").
  std::map<long, std::string> by_position;
  // Sorting by number turns {"10":"C","2":"B","0":"A"} into A, B, C. Gaps between positions do no
  // harm; of two keys with the same number, the one visited last wins.
  for (const std::string& key : root.getMemberNames()) {
    by_position[std::strtol(key.c_str(), nullptr, 10)] = MemberText(root, key.c_str());
  }
  std::vector<std::string> names;
  for (const auto& [position, name] : by_position) names.push_back(name);
  return names;
}

ProviderInfo ParseProviderInfo(const std::string& json) {
  const Json::Value root = ParseJsonObject(json, "plug-in description");
  ProviderInfo info;
  info.name = MemberText(root, "OESName");
  // The version arrives as text: "2" gives 2, and a missing or non-numeric one gives 0, the value
  // for unknown.
  info.version = std::atoi(MemberText(root, "OESVersion").c_str());
  info.company = MemberText(root, "Company");
  info.path = MemberText(root, "OESPath");
  return info;
}

std::vector<std::string> ListProviderNames(Connection* connection) {
  const IRPCParams reply = connection->Call("GetOESPlugins", IRPCParams());
  // The list is taken by position, as the first value of the reply, whatever its key.
  const IRPCValue* list = reply.GetValue(0);
  if (list == nullptr) throw CliError(kExitFailed, "GetOESPlugins: empty reply");
  return ParsePluginNames(list->bytes());
}

// The names decide what is listed and in which order. A name without details still gets an entry
// holding just the name, and details whose name is not listed are dropped.
std::vector<ProviderInfo> ListProviders(Connection* connection) {
  const std::vector<std::string> names = ListProviderNames(connection);
  std::map<std::string, ProviderInfo> details;
  for (const std::string& item : ReplyList(connection->Call("GetOESInfo", IRPCParams()))) {
    ProviderInfo info = ParseProviderInfo(item);
    // The map's pair builds its key before its value, so the name is copied before info is moved
    // from. If a name comes twice, the first description stays.
    details.emplace(info.name, std::move(info));
  }
  std::vector<ProviderInfo> providers;
  for (const std::string& name : names) {
    const auto found = details.find(name);
    if (found != details.end()) {
      providers.push_back(found->second);
    } else {
      providers.emplace_back();
      providers.back().name = name;
    }
  }
  return providers;
}

// With names "Default" and "SoftSeal" and nothing requested, the result is "SoftSeal". Two real
// providers make a usage error that lists them, and none gives kExitNoProvider.
std::string ChooseProvider(const std::vector<std::string>& names, const std::string& requested) {
  std::vector<std::string> real;
  std::copy_if(names.begin(), names.end(), std::back_inserter(real),
               [](const std::string& name) { return name != kDefaultProvider; });
  const std::string available =
      real.empty() ? "the server hosts no provider" : "available: " + JoinNames(real);
  if (requested.empty()) {
    if (real.size() == 1) return real.front();
    if (real.empty()) throw CliError(kExitNoProvider, available);
    throw CliError(kExitUsage, "name a provider with --provider (" + available + ")");
  }
  // Checked against names, not real, so "Default" can be had by asking for it even though it is
  // never picked or suggested.
  if (std::find(names.begin(), names.end(), requested) == names.end()) {
    throw CliError(kExitNoProvider, "no such provider '" + requested + "' (" + available + ")");
  }
  return requested;
}

std::string FormatProviderTable(const std::vector<ProviderInfo>& providers) {
  std::vector<std::vector<std::string>> rows = {{"NAME", "VERSION", "COMPANY", "PATH"}};
  for (const ProviderInfo& p : providers) {
    // Blank fields and version 0 show as "-", so a row has no empty cells.
    rows.push_back({p.name, p.version != 0 ? std::to_string(p.version) : "-",
                    p.company.empty() ? "-" : p.company, p.path.empty() ? "-" : p.path});
  }
  return FormatTable(rows);
}

std::string FormatProviderJson(const std::vector<ProviderInfo>& providers) {
  // Created as an array so that an empty list prints as [] and not as null.
  Json::Value array(Json::arrayValue);
  for (const ProviderInfo& p : providers) {
    Json::Value object;
    object["name"] = p.name;
    object["version"] = p.version;
    object["company"] = p.company;
    object["path"] = p.path;
    array.append(object);
  }
  return JsonText(array);
}

}  // namespace kxoes
