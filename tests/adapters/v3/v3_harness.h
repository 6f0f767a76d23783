// The OESAPI (V3) adapter tests' fixture: a loaded adapter with its log
// captured, over one of the fixture libraries of tests/fixtures/v3.

#ifndef KXOES_TESTS_ADAPTERS_V3_HARNESS_H_
#define KXOES_TESTS_ADAPTERS_V3_HARNESS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/v3/oesapi_plugin.h"
#include "fixture_paths.h"
#include "tests/common/fixture_library.h"
#include "tests/common/log_capture.h"
#include "tests/fixtures/common/fixture_values.h"

// Loads a fixture library into a CRF_OESAPIPlugin (the way the registry
// does) with its log captured; the fixture's record and the log start
// empty.
class V3Test : public testing::Test {
 protected:
  explicit V3Test(const char* path = FIXTURE_OESAPI_OLD_PATH) : path_(path), fixture_(path) {}
  void SetUp() override;

  static std::vector<std::string> Lines(int level) { return CapturedLines(level); }
  static bool Logged(int level, const std::string& line) { return LogCapture::Has(level, line); }
  static const std::vector<std::pair<int, std::string>>& AllLines() { return LogCapture::lines(); }
  // The line GetErrMessage writes for a library failure in the fixture.
  std::string ErrorLine(const std::string& function, int32_t code) const;
  // How often the library's message was fetched.
  int32_t MessageFetches() { return fixture_.CallCount("OES_GetErrMessage"); }

  std::string path_;
  LogCapture log_;
  FixtureLibrary fixture_;
  std::unique_ptr<CRF_OESAPIPlugin> plugin_;
};

// The same against the new-form library (without OES_GetSignDateTime).
class V3NewTest : public V3Test {
 protected:
  V3NewTest() : V3Test(FIXTURE_OESAPI_NEW_PATH) {}
};

// Sessions reach no export but OES_VerifySignatureInFile.
constexpr int32_t kSession = 5;
constexpr int32_t kDone = CRF_OESAPIPlugin::kDoneCode;

#endif  // KXOES_TESTS_ADAPTERS_V3_HARNESS_H_
