// The GJB adapter tests' fixture: a loaded adapter with its log captured.

#ifndef KXOES_TESTS_ADAPTERS_GJB_GJB_HARNESS_H_
#define KXOES_TESTS_ADAPTERS_GJB_GJB_HARNESS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/gjb/oesgjb_plugin.h"
#include "fixture_paths.h"
#include "tests/common/fixture_library.h"
#include "tests/common/log_capture.h"
#include "tests/fixtures/common/fixture_values.h"

// Loads a fixture library into a CRF_OESGJBPlugin (the way the registry
// does) with its log captured.  The plain fixture lacks two of the exports
// that detection looks for, so tests of it load it here directly.
class GjbTest : public testing::Test {
 protected:
  explicit GjbTest(const char* path = FIXTURE_OESGJB_PATH) : path_(path), fixture_(path) {}
  void SetUp() override;

  // Captured lines of one level, in order.
  static std::vector<std::string> Lines(int level) { return CapturedLines(level); }
  static bool Logged(int level, const std::string& line) { return LogCapture::Has(level, line); }
  // The line GetErrMessage writes for a library failure in the fixture.
  std::string ErrorLine(const std::string& function, int32_t code) const;

  std::string path_;
  LogCapture log_;
  FixtureLibrary fixture_;
  std::unique_ptr<CRF_OESGJBPlugin> plugin_;
};

class GjbPlainTest : public GjbTest {
 protected:
  GjbPlainTest() : GjbTest(FIXTURE_OESGJB_PLAIN_PATH) {}
};

class GjbMinimalTest : public GjbTest {
 protected:
  GjbMinimalTest() : GjbTest(FIXTURE_OESGJB_MINIMAL_PATH) {}
};

// Handed to every operation; the library never sees it.
constexpr int32_t kSession = 5;

#endif  // KXOES_TESTS_ADAPTERS_GJB_GJB_HARNESS_H_
