/*
 * Sorts a loaded library into one of four interface generations, trying the export lookups before
 * anything that runs the library's own code. Lookups alone settle V4 and GJB; when neither fits,
 * OES_GetProviderInfo is called for a version text. A text that is not recognised leaves the
 * choice to one last export, so every library gets a generation and there is no "unknown" result.
 */
#include "plugins/detection.h"

#include "adapters/common/provider_info.h"
#include "support/console.h"

namespace {

constexpr const char* kGjbExports[] = {"OES_GetSealInfoEx", "OES_VerifyEx",
                                       "OES_RawSignData",   "OES_GetSignCert",
                                       "OES_PrintCheck",    "OES_RegisterDoc"};

void Emit(OESLogFunc log, int level, const std::string& message) {
  if (log != nullptr) log(level, message);
}

// The third output of "OES_GetProviderInfo"; empty when the export is
// missing or its first call fails.  The second call's code is not
// examined.  The first end line also goes to the console.
std::string ReadVersionText(CLibrary* library, OESLogFunc log) {
  const CallFrame frame(
      [log](int level, const std::string& line) {
        Emit(log, level, line);
        if (line == "OES_GetProviderInfo first end") WriteConsoleLine(line);
      },
      nullptr);
  ProviderInfo info;
  ReadProviderInfo(frame, TwoCall("OES_GetProviderInfo"),
                   reinterpret_cast<PFN_OES_GetProviderInfo>(library->Resolve("OES_GetProviderInfo")),
                   &info);
  return info.version;
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> choices) {
  for (const char* choice : choices) {
    if (text == choice) return true;
  }
  return false;
}

}  // namespace

OesGeneration DetectGeneration(CLibrary* library, const std::string& path, OESLogFunc log) {
  if (library->Resolve("OESV4_GetProtocolVersion") != nullptr) {
    Emit(log, kLogInfo, "The OESPlugin is OESV4: " + path);
    return OesGeneration::kV4;
  }

  // One missing name is enough to rule GJB out, so a library with five of the six goes on to the
  // version text.
  bool all_gjb = true;
  for (const char* name : kGjbExports) {
    if (library->Resolve(name) == nullptr) all_gjb = false;  // every one is looked up
  }
  if (all_gjb) {
    Emit(log, kLogInfo, "The OESPlugin is OESGJB: " + path);
    return OesGeneration::kGJB;
  }

  const std::string version = ReadVersionText(library, log);
  bool v2;
  // The match is exact: "2.0" gives V2, while "2.1" or an empty text matches neither list and
  // falls to the export check below.
  if (IsOneOf(version, {"2", "2.0", "v2", "V2"})) {
    v2 = true;
  } else if (IsOneOf(version, {"3", "3.0", "v3", "V3"})) {
    v2 = false;
  } else {
    // With the text "2.1", a library that exports OES_GetSeal becomes V2 and one that does not
    // becomes V3.
    v2 = library->Resolve("OES_GetSeal") != nullptr;
  }
  const std::string line = (v2 ? "The OESPlugin is OESV2: " : "The OESPlugin is OESV3 : ") + path;
  Emit(log, kLogInfo, line);
  WriteConsoleLine(line);
  return v2 ? OesGeneration::kV2 : OesGeneration::kV3;
}
