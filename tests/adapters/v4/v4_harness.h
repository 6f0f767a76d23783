// The V4 adapter tests' fixture: a loaded adapter with its log captured.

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
#include "tests/common/fixture_library.h"
#include "tests/common/log_capture.h"
#include "tests/fixtures/common/fixture_values.h"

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

constexpr int32_t kSession = 5;

#endif  // KXOES_TESTS_ADAPTERS_V4_HARNESS_H_
