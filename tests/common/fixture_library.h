// Tests' side of the fixture seal libraries (tests/fixtures/): the control
// exports of fixture_control.h, the captured log lines, and builders for
// the argument records the fixtures keep.

#ifndef KXOES_TESTS_COMMON_FIXTURE_LIBRARY_H_
#define KXOES_TESTS_COMMON_FIXTURE_LIBRARY_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/fixtures/common/fixture_control.h"

// The fixture library opened by the test itself, so that its state (shared
// with the adapter's load of the same path) can be scripted and read.
class FixtureLibrary {
 public:
  explicit FixtureLibrary(const char* path);
  ~FixtureLibrary();
  FixtureLibrary(const FixtureLibrary&) = delete;
  FixtureLibrary& operator=(const FixtureLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // The loader's text when the library could not be opened.
  const std::string& error() const { return error_; }
  // An export beyond the shared controls (a generation's own); null when
  // absent.
  void* Export(const char* name) const;
  void Reset() { reset_(); }
  void Script(const char* export_name, int32_t which_call, int32_t code) {
    script_(export_name, which_call, code);
  }
  void SetOutput(const char* export_name, int32_t index, const std::string& bytes);
  void ScriptLength(const char* export_name, int32_t which_call, int32_t index, int32_t len) {
    script_length_(export_name, which_call, index, len);
  }
  // The argument record of the export's latest call; "<never called>" if none.
  std::string LastCall(const char* export_name);
  int32_t CallCount(const char* export_name) { return call_count_(export_name); }
  // Export names of every call since the reset, in order.
  std::vector<std::string> CallLog();

 private:
  void* handle_ = nullptr;
  std::string error_;
  PFN_Fixture_Reset reset_ = nullptr;
  PFN_Fixture_Script script_ = nullptr;
  PFN_Fixture_SetOutput set_output_ = nullptr;
  PFN_Fixture_ScriptLength script_length_ = nullptr;
  PFN_Fixture_LastCall last_call_ = nullptr;
  PFN_Fixture_CallCount call_count_ = nullptr;
  PFN_Fixture_CallLog call_log_ = nullptr;
};

// Captured lines (tests/common/log_capture.h) of one level, in order.
std::vector<std::string> CapturedLines(int level);
bool AnyCapturedLineContains(const std::string& text);

// Argument-record pieces (fixture_control.h): an integer, a byte string,
// and a null pointer with length 0.
std::string I(int64_t value);
std::string Q(const std::string& bytes);
extern const char* const kNull;
// Pieces joined with blanks.
std::string Record(std::initializer_list<std::string> pieces);

#endif  // KXOES_TESTS_COMMON_FIXTURE_LIBRARY_H_
