/*
 * Builds a loaded adapter for each test and the error line a failing call should log.
 */
#include "tests/adapters/v4/v4_harness.h"


void V4Test::SetUp() {
  ASSERT_TRUE(fixture_.ok()) << fixture_.error();
  // Without a slash, rfind gives npos, and npos + 1 is 0, so the whole path is kept.
  const std::string file_name = path_.substr(path_.rfind('/') + 1);
  auto library = std::make_unique<CLibrary>(path_.c_str(), file_name.c_str());
  ASSERT_TRUE(library->Load()) << library->GetError();
  plugin_ = std::make_unique<CRF_OESV4Plugin>();
  plugin_->SetLogFunc(LogCapture::Callback);
  plugin_->SetPath(path_);
  ASSERT_TRUE(plugin_->Load(std::move(library)));
  // Clearing comes after Load, so calls and log lines made while loading do not count in the
  // tests.
  fixture_.Reset();
  LogCapture::Clear();
}

std::vector<std::string> V4Test::Lines(int level) { return CapturedLines(level); }

bool V4Test::AnyLineContains(const std::string& text) { return AnyCapturedLineContains(text); }

std::string V4Test::ErrorLine(const char* function, int32_t code, int32_t session) const {
  return "Call OES plugin (" + plugin_->GetName() + ") fun (" + std::string(function) +
         ") error, ErrorCode(" + std::to_string(code) + "),ErrorMsg: " +
         fixture_values::Derived("ERR", {std::to_string(code), std::to_string(session)}, false);
}
