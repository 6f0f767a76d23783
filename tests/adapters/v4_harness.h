// Shared pieces of the V4 adapter tests: the fixture library's controls,
// a loaded adapter with its log captured, and argument-record builders.

#ifndef KXOES_TESTS_ADAPTERS_V4_HARNESS_H_
#define KXOES_TESTS_ADAPTERS_V4_HARNESS_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/v4/oesv4_plugin.h"
#include "fixture_paths.h"
#include "tests/fixtures/fixture_control.h"
#include "tests/fixtures/fixture_values.h"
#include "tests/plugins/log_capture.h"

// The fixture library opened by the test itself, so that its state (shared
// with the adapter's load of the same path) can be scripted and read.
class FixtureLibrary {
 public:
  explicit FixtureLibrary(const char* path);
  ~FixtureLibrary();
  FixtureLibrary(const FixtureLibrary&) = delete;
  FixtureLibrary& operator=(const FixtureLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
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
  PFN_Fixture_Reset reset_ = nullptr;
  PFN_Fixture_Script script_ = nullptr;
  PFN_Fixture_SetOutput set_output_ = nullptr;
  PFN_Fixture_ScriptLength script_length_ = nullptr;
  PFN_Fixture_LastCall last_call_ = nullptr;
  PFN_Fixture_CallCount call_count_ = nullptr;
  PFN_Fixture_CallLog call_log_ = nullptr;
};

// Loads a fixture library into a CRF_OESV4Plugin (the way the registry
// does) with its log captured.
class V4Test : public testing::Test {
 protected:
  explicit V4Test(const char* path = FIXTURE_OESV4_PATH) : path_(path), fixture_(path) {}
  void SetUp() override;

  // Captured lines of one level, in order.
  static std::vector<std::string> Lines(int level);
  static bool Logged(int level, const std::string& line) { return LogCapture::Has(level, line); }
  static bool AnyLineContains(const std::string& text);
  // The line GetErrMessage writes for a library failure in the fixture.
  std::string ErrorLine(const char* function, int32_t code, int32_t session) const;

  std::string path_;
  LogCapture log_;
  FixtureLibrary fixture_;
  std::unique_ptr<CRF_OESV4Plugin> plugin_;
};

// Argument-record pieces (fixture_control.h): an integer, a byte string,
// and a null pointer with length 0.
std::string I(int64_t value);
std::string Q(const std::string& bytes);
extern const char* const kNull;
// Pieces joined with blanks.
std::string Record(std::initializer_list<std::string> pieces);

constexpr int32_t kSession = 5;

#endif  // KXOES_TESTS_ADAPTERS_V4_HARNESS_H_
