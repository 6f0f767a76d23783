/*
 * Prepares a freshly loaded V2 adapter for a test and builds the error line that tests expect.
 * SetUp works in a fixed order: it finds and resets the fixture's controls, then loads the library
 * and hands it to the adapter. Clearing the fixture and the log comes last, so traces of loading
 * stay out of the tests.
 */
#include "tests/adapters/v2/v2_harness.h"


void V2Test::SetUp() {
  ASSERT_TRUE(fixture_.ok()) << fixture_.error();
  script_late_ =
      reinterpret_cast<PFN_FixtureV2_ScriptLate>(fixture_.Export("FixtureV2_ScriptLate"));
  auto reset = reinterpret_cast<PFN_FixtureV2_Reset>(fixture_.Export("FixtureV2_Reset"));
  ASSERT_NE(script_late_, nullptr);
  ASSERT_NE(reset, nullptr);
  reset();

  const std::string file_name = path_.substr(path_.rfind('/') + 1);
  auto library = std::make_unique<CLibrary>(path_.c_str(), file_name.c_str());
  ASSERT_TRUE(library->Load()) << library->GetError();
  plugin_ = std::make_unique<CRF_OESV2Plugin>();
  plugin_->SetLogFunc(LogCapture::Callback);
  plugin_->SetPath(path_);
  ASSERT_TRUE(plugin_->Load(std::move(library)));
  fixture_.Reset();
  LogCapture::Clear();
}

std::string V2Test::ErrorLine(const std::string& function, int32_t code) {
  return "Call OES plugin (" FIXTURE_OESV2_PROVIDER ") fun (" + function + ") error, ErrorCode(" +
         std::to_string(code) + "),ErrorMsg: " +
         fixture_values::Derived("ERR", {std::to_string(code)}, false);
}
