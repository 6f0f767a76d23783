/*
 * Gives tests a handle on the fixture library through its Fixture_ control exports, plus helpers
 * that read the captured log and build expected argument records. The constructor resolves the
 * controls once, and the other methods forward to them.
 */
#include "tests/common/fixture_library.h"

#include <cstdio>

#include "support/platform.h"
#include "tests/common/log_capture.h"

namespace {

template <typename Function>
Function Resolve(void* handle, const char* name) {
  return reinterpret_cast<Function>(platform::ResolveSymbol(handle, name, nullptr));
}

}  // namespace

FixtureLibrary::FixtureLibrary(const char* path) {
  handle_ = platform::LoadLibrary(path, "", &error_);
  // The controls stay unresolved after a failed load, so callers must check ok() first, as SetUp
  // does.
  if (handle_ == nullptr) return;
  reset_ = Resolve<PFN_Fixture_Reset>(handle_, "Fixture_Reset");
  script_ = Resolve<PFN_Fixture_Script>(handle_, "Fixture_Script");
  set_output_ = Resolve<PFN_Fixture_SetOutput>(handle_, "Fixture_SetOutput");
  script_length_ = Resolve<PFN_Fixture_ScriptLength>(handle_, "Fixture_ScriptLength");
  last_call_ = Resolve<PFN_Fixture_LastCall>(handle_, "Fixture_LastCall");
  call_count_ = Resolve<PFN_Fixture_CallCount>(handle_, "Fixture_CallCount");
  call_log_ = Resolve<PFN_Fixture_CallLog>(handle_, "Fixture_CallLog");
  reset_();
}

FixtureLibrary::~FixtureLibrary() {
  if (handle_ != nullptr) platform::UnloadLibrary(handle_, nullptr);
}

void* FixtureLibrary::Export(const char* name) const {
  return platform::ResolveSymbol(handle_, name, nullptr);
}

// The size travels with the bytes, so zeros inside them are kept.
void FixtureLibrary::SetOutput(const char* export_name, int32_t index, const std::string& bytes) {
  set_output_(export_name, index, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<int32_t>(bytes.size()));
}

// Asks for the length with a null buffer first, then fills a string of that size; a nonzero first
// result means there is no call to report.
std::string FixtureLibrary::LastCall(const char* export_name) {
  int32_t len = 0;
  if (last_call_(export_name, nullptr, &len) != 0) return "<never called>";
  std::string text(static_cast<size_t>(len), '\0');
  last_call_(export_name, &text[0], &len);
  return text;
}

std::vector<std::string> FixtureLibrary::CallLog() {
  int32_t len = 0;
  call_log_(nullptr, &len);
  std::string text(static_cast<size_t>(len), '\0');
  call_log_(&text[0], &len);
  std::vector<std::string> names;
  size_t start = 0;
  // Each name must end in a newline: "A\nB\n" gives A and B, and text after the last newline would
  // be dropped.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    names.push_back(text.substr(start, end - start));
  }
  return names;
}

std::vector<std::string> CapturedLines(int level) {
  std::vector<std::string> lines;
  for (const auto& line : LogCapture::lines()) {
    if (line.first == level) lines.push_back(line.second);
  }
  return lines;
}

bool AnyCapturedLineContains(const std::string& text) {
  for (const auto& line : LogCapture::lines()) {
    if (line.second.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string I(int64_t value) { return std::to_string(value); }

std::string Q(const std::string& bytes) {
  std::string text = "\"";
  // Reading bytes as unsigned keeps values from 0x80 up positive, so 0xff is written as \xff.
  for (unsigned char c : bytes) {
    // Quotes and backslashes are escaped too, so a byte string cannot look like the end of its own
    // quoting.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      text += escaped;
    }
  }
  return text + "\"";
}

const char* const kNull = "null/0";

std::string Record(std::initializer_list<std::string> pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    // The blank goes between pieces only, so "5" and "\"ts\"" join as 5 "ts".
    if (!text.empty()) text += " ";
    text += piece;
  }
  return text;
}
