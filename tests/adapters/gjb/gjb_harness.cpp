/*
 * Loads the fixture library into a new adapter before each test and builds the error line a test
 * expects.
 */
#include "tests/adapters/gjb/gjb_harness.h"


void GjbTest::SetUp() {
  ASSERT_TRUE(fixture_.ok()) << fixture_.error();
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::string file_name = path_.substr(path_.rfind('/') + 1);
  auto library = std::make_unique<CLibrary>(path_.c_str(), file_name.c_str());
  ASSERT_TRUE(library->Load()) << library->GetError();
  plugin_ = std::make_unique<CRF_OESGJBPlugin>();
  plugin_->SetLogFunc(LogCapture::Callback);
  plugin_->SetPath(path_);
  ASSERT_TRUE(plugin_->Load(std::move(library)));
  fixture_.Reset();
  LogCapture::Clear();
}

std::string GjbTest::ErrorLine(const std::string& function, int32_t code) const {
  return "Call OES plugin (" + plugin_->GetName() + ") fun (" + function + ") error, ErrorCode(" +
         std::to_string(code) +
         "),ErrorMsg: " + fixture_values::Derived("ERR", {std::to_string(code)}, false);
}
