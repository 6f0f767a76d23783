/*
 * Runs one handler against a fake adapter and turns what it did into plain strings that tests can
 * compare. Replies and expected entries go through the same quoting, so both sides share one
 * notation. The log is a single file for the whole process, read piecewise through a stored offset
 * that TakeLogLines moves forward. Run therefore empties the log and the fake's call list before
 * the handler starts, and collects output, reply, log and calls after it.
 */
#include "tests/rpc/handler_harness.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/console.h"
#include "support/log.h"
#include "tests/common/temp_dir.h"

namespace rpc_test {
namespace {

// The backslash is escaped too, as \x5C, so that a real zero byte and the four characters \x00
// look different. Bytes are taken as unsigned; a negative char would print as more than two hex
// digits.
std::string Quote(const std::string& bytes) {
  std::string out = "'";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "'";
}

std::string DescribeValue(const IRPCValue& value) {
  switch (value.kind()) {
    case IRPCValue::Kind::kText:
      return "text:" + Quote(value.bytes());
    case IRPCValue::Kind::kBytes:
      return "bytes:" + Quote(value.bytes());
    case IRPCValue::Kind::kInt:
      return "int:" + std::to_string(value.GetInt());
    case IRPCValue::Kind::kBool:
      return value.GetBool() ? "bool:true" : "bool:false";
    case IRPCValue::Kind::kList: {
      std::string out = "list:[";
      for (size_t i = 0; i < value.items().size(); ++i) {
        out += (i ? "," : "") + DescribeValue(value.items()[i]);
      }
      return out + "]";
    }
    case IRPCValue::Kind::kOther:
      break;
  }
  return "other";
}

struct LogFile {
  LogFile() : path(InitLog(folder.path(), folder.path())) { SetLogLevel("DEBUG"); }

  // Must stay declared before path, whose initialiser already uses the folder.
  TempDir folder;
  std::string path;
  std::streamoff read = 0;
};

LogFile& Log() {
  static LogFile log;
  return log;
}

bool StartsWithLevel(const std::string& line) {
  for (const char* level : {"ERROR\t", "WARN\t", "INFO\t", "DEBUG\t"}) {
    if (line.compare(0, std::string(level).size(), level) == 0) return true;
  }
  return false;
}

}  // namespace

IRPCParams Request(std::initializer_list<std::pair<std::string, IRPCValue>> members) {
  IRPCParams request;
  for (const auto& member : members) request.AddKeyValue(member.first, member.second);
  return request;
}

std::vector<std::string> Describe(const IRPCParams& reply) {
  std::vector<std::string> out;
  for (const IRPCParams::Entry& entry : reply.entries()) {
    out.push_back(entry.key + "=" + DescribeValue(entry.value));
  }
  return out;
}

std::string TextEntry(const std::string& key, const std::string& text) {
  return key + "=text:" + Quote(text);
}
std::string BytesEntry(const std::string& key, const std::string& bytes) {
  return key + "=bytes:" + Quote(bytes);
}
std::string IntEntry(const std::string& key, int32_t value) {
  return key + "=int:" + std::to_string(value);
}
std::vector<std::string> StatusEntries(int32_t code, const std::string& message) {
  return {IntEntry("StatusCode", code), TextEntry("StatusMsg", message)};
}
std::string ListEntry(const std::vector<std::string>& items) {
  std::string out = "=list:[";
  // The inner parentheses make a std::string first; without them two character pointers would be
  // added, which does not compile.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + ("text:" + Quote(items[i]));
  return out + "]";
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::string> TakeLogLines() {
  LogFile& log = Log();
  // Lines the handler has just logged may not be in the file until this returns.
  WaitForLogWritten();
  std::ifstream in(log.path, std::ios::binary);
  in.seekg(log.read);
  std::stringstream fresh;
  // With nothing new to read this sets the fail bit of fresh, but its text is still empty, so the
  // result is no lines.
  fresh << in.rdbuf();
  const std::string text = fresh.str();
  log.read += static_cast<std::streamoff>(text.size());

  std::vector<std::string> lines;
  std::istringstream split(text);
  std::string line;
  while (std::getline(split, line)) {
    if (!StartsWithLevel(line)) {
      // A line without a level continues a message that contains line breaks, so it is joined to
      // the entry before it.
      if (!lines.empty()) lines.back() += "\n" + line;
      continue;
    }
    // "LEVEL\tYYYY-mm-dd HH:MM:SS,mmm message"
    const size_t tab = line.find('\t');
    // The first space after the tab ends the date and the next ends the time; the message starts
    // behind that.
    const size_t date_end = line.find(' ', line.find(' ', tab) + 1);
    lines.push_back(line.substr(0, tab) + " " +
                    (date_end == std::string::npos ? "" : line.substr(date_end + 1)));
  }
  return lines;
}

std::string WholeLog() {
  WaitForLogWritten();
  std::ifstream in(Log().path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

HandlerTest::HandlerTest() {
  Log();
  registry_ = std::make_unique<SignWrapper>("/nonexistent-kxoes-test/");
  registry_->SetScanEnabled(false);
  auto fake = std::make_unique<FakePlugin>("Fake");
  // Taken before the move, which leaves the unique_ptr empty. It stays valid as long as registry_
  // lives.
  fake_ = fake.get();
  registry_->Register(std::move(fake));
  service_.registry = registry_.get();
}

Outcome HandlerTest::Run(Handler handler, const IRPCParams& request, OesService* service) {
  TakeLogLines();
  if (fake_ != nullptr) fake_->calls.clear();
  testing::internal::CaptureStdout();
  IRPCParams reply;
  handler(service != nullptr ? *service : service_, request, &reply);
  Outcome outcome;
  // Must come before the capture ends, or text still buffered by the console would be missing from
  // out.
  FlushConsole();
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.reply = Describe(reply);
  outcome.log = TakeLogLines();
  if (fake_ != nullptr) outcome.calls = fake_->calls;
  return outcome;
}

}  // namespace rpc_test
