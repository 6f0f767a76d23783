// The V2 adapter tests' fixture: a loaded adapter with its log captured.

#ifndef KXOES_TESTS_ADAPTERS_V2_HARNESS_H_
#define KXOES_TESTS_ADAPTERS_V2_HARNESS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/v2/oesv2_plugin.h"
#include "fixture_paths.h"
#include "tests/common/fixture_library.h"
#include "tests/common/log_capture.h"
#include "tests/fixtures/common/fixture_values.h"
#include "tests/fixtures/v2/fixture_oesv2_control.h"

using LogLines = std::vector<std::pair<int, std::string>>;

// Loads a fixture library into a CRF_OESV2Plugin (the way the registry
// does) with its log captured; the fixture's scripts start empty.
class V2Test : public testing::Test {
 protected:
  explicit V2Test(const char* path = FIXTURE_OESV2_PATH) : path_(path), fixture_(path) {}
  void SetUp() override;

  // The next successful phase-which_call call of export_name writes its
  // lengths and outputs, then answers code.
  void ScriptLate(const char* export_name, int32_t which_call, int32_t code) {
    script_late_(export_name, which_call, code);
  }

  static std::vector<std::string> Lines(int level) { return CapturedLines(level); }
  static bool Logged(int level, const std::string& line) { return LogCapture::Has(level, line); }
  // The line GetErrMessage writes for a library failure in the fixture.
  static std::string ErrorLine(const std::string& function, int32_t code);

  std::string path_;
  LogCapture log_;
  FixtureLibrary fixture_;
  PFN_FixtureV2_ScriptLate script_late_ = nullptr;
  std::unique_ptr<CRF_OESV2Plugin> plugin_;
};

// A session the V2 libraries never see, except where an export takes one.
constexpr int32_t kSession = 5;

#endif  // KXOES_TESTS_ADAPTERS_V2_HARNESS_H_
