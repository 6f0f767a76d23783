// Printing whole replies: every value of "kxoes call", and the record
// fields of the information commands.

#ifndef KXOES_TOOLS_KXOES_REPLY_FORMAT_H_
#define KXOES_TOOLS_KXOES_REPLY_FORMAT_H_

#include <set>
#include <string>
#include <vector>

#include "irpc/value.h"

namespace kxoes {

// Writes byte values to files of a folder (created when missing), one file
// per value, named after the value: "SealData.bin", "3.bin" for the unkeyed
// value at position 3, "3_0.bin" for item 0 of a list there.  A name used
// twice gets "-2", "-3", ... before ".bin".
class BytesSaver {
 public:
  explicit BytesSaver(std::string folder);
  // The path written.  Throws CliError when the file cannot be written.
  std::string Save(const std::string& value_name, const std::string& bytes);

 private:
  std::string folder_;
  std::set<std::string> used_;
};

// One line per value, in reply order, as aligned columns: name, kind,
// value.  The name is the key, "#i" for the unkeyed value at position i,
// and "#i[j]" for item j of a list there.  Kinds and values:
//   int 5 / bool true / text "quoted" / bytes(N) base64 / list(N) / other
// With a saver, byte values go to files and show as "-> path".
std::string FormatReply(const IRPCParams& reply, BytesSaver* saver);

// "Key  value" lines for every keyed value but the status: text and bytes
// through ShowBytes, integers in decimal.  As JSON: an object of the same
// members, integers as numbers.
std::string FormatRecord(const IRPCParams& reply);
std::string FormatRecordJson(const IRPCParams& reply);

// Identifiers one a line as they stand; as JSON an array of texts through
// ShowBytes.
std::string FormatIdList(const std::vector<std::string>& ids);
std::string FormatIdListJson(const std::vector<std::string>& ids);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_REPLY_FORMAT_H_
