/*
 * Renders replies as text for people or as JSON. FormatReply shows every value, with AddRows
 * flattening nested lists into rows that FormatTable lays out; the record functions keep only the
 * named fields besides the status. Bytes are shown as Base64 unless a BytesSaver is given, in
 * which case they go to files and the row holds the path. One saver can serve several replies,
 * since it remembers the file names it has handed out.
 */
#include "tools/kxoes/reply_format.h"

#include <filesystem>
#include <vector>

#include "irpc/base64.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/json_text.h"
#include "tools/kxoes/text_display.h"

namespace kxoes {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Makes a file name from a value name: "Seal[0]" becomes "Seal_0" and "#3" becomes "3". Other
// characters outside the plain set, path separators among them, turn into "_". A stem that is
// empty or all dots gets "value" in front, so "#" gives "value".
std::string FileStem(const std::string& value_name) {
  std::string stem;
  for (const char c : value_name) {
    if (c == '#' || c == ']') continue;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    stem.push_back(plain ? c : '_');
  }
  // Never "", "." or "..": the name must stay inside the folder.
  if (stem.find_first_not_of('.') == std::string::npos) stem = "value" + stem;
  return stem;
}

// Calls itself for list items, extending the name by the index, so an item within an item is
// "Name[0][1]". saver may be null and is handed down unchanged, so nested bytes are treated like
// those at the top.
void AddRows(const std::string& name, const IRPCValue& value, BytesSaver* saver, Rows* rows) {
  switch (value.kind()) {
    case IRPCValue::Kind::kInt:
      rows->push_back({name, "int", std::to_string(value.GetInt())});
      break;
    case IRPCValue::Kind::kBool:
      rows->push_back({name, "bool", value.GetBool() ? "true" : "false"});
      break;
    case IRPCValue::Kind::kText:
      rows->push_back({name, "text", QuoteText(value.bytes())});
      break;
    case IRPCValue::Kind::kBytes: {
      const std::string& bytes = value.bytes();
      rows->push_back({name, "bytes(" + std::to_string(bytes.size()) + ")",
                       saver != nullptr ? "-> " + saver->Save(name, bytes)
                                        : irpc::EncodeBase64(bytes.data(), bytes.size())});
      break;
    }
    case IRPCValue::Kind::kList: {
      // The list's own row comes before its items and shows their count, so an empty list is still
      // visible.
      rows->push_back({name, "list(" + std::to_string(value.items().size()) + ")", ""});
      for (size_t j = 0; j < value.items().size(); ++j) {
        AddRows(name + "[" + std::to_string(j) + "]", value.items()[j], saver, rows);
      }
      break;
    }
    case IRPCValue::Kind::kOther:
      rows->push_back({name, "other", ""});
      break;
  }
}

// Values without a key have no name to show, and the two status fields tell of the call rather
// than of the record.
bool IsRecordField(const IRPCParams::Entry& entry) {
  return entry.keyed && entry.key != "StatusCode" && entry.key != "StatusMsg";
}

}  // namespace

BytesSaver::BytesSaver(std::string folder) : folder_(std::move(folder)) {}

std::string BytesSaver::Save(const std::string& value_name, const std::string& bytes) {
  std::error_code error;
  // The error is not examined here: if the folder is missing, WriteWholeFile fails and its message
  // names the path.
  std::filesystem::create_directories(folder_, error);
  const std::string stem = FileStem(value_name);
  std::string file = stem + ".bin";
  // Different value names can give the same stem, so a taken name gets a number: "a.bin",
  // "a-2.bin", "a-3.bin". Only names used by this saver count; a file left in the folder earlier
  // is overwritten.
  for (int n = 2; !used_.insert(file).second; ++n) file = stem + "-" + std::to_string(n) + ".bin";
  const std::string path = (std::filesystem::path(folder_) / file).string();
  WriteWholeFile(path, bytes);
  return path;
}

std::string FormatReply(const IRPCParams& reply, BytesSaver* saver) {
  Rows rows;
  for (size_t i = 0; i < reply.Count(); ++i) {
    const IRPCParams::Entry& entry = reply.entries()[i];
    // The number is the position among all entries, keyed ones included, so an unkeyed value after
    // one keyed entry is "#1".
    AddRows(entry.keyed ? entry.key : "#" + std::to_string(i), entry.value, saver, &rows);
  }
  return FormatTable(rows);
}

std::string FormatRecord(const IRPCParams& reply) {
  Rows rows;
  for (const IRPCParams::Entry& entry : reply.entries()) {
    if (!IsRecordField(entry)) continue;
    rows.push_back({entry.key, entry.value.IsInt() ? std::to_string(entry.value.GetInt())
                                                   : ShowBytes(entry.value.bytes())});
  }
  return FormatTable(rows);
}

std::string FormatRecordJson(const IRPCParams& reply) {
  // Created as an object so that a reply without record fields prints as {} and not as null.
  Json::Value object(Json::objectValue);
  for (const IRPCParams::Entry& entry : reply.entries()) {
    if (!IsRecordField(entry)) continue;
    // A repeated key keeps its last value here, while FormatRecord shows a row for each.
    object[entry.key] = entry.value.IsInt() ? Json::Value(entry.value.GetInt())
                                            : Json::Value(ShowBytes(entry.value.bytes()));
  }
  return JsonText(object);
}

std::string FormatIdList(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += id + "\n";
  return text;
}

std::string FormatIdListJson(const std::vector<std::string>& ids) {
  Json::Value array(Json::arrayValue);
  // The ids pass through ShowBytes here, whereas FormatIdList writes them as they came.
  for (const std::string& id : ids) array.append(ShowBytes(id));
  return JsonText(array);
}

}  // namespace kxoes
