// The log's writer thread: nothing lost, order kept, rolling as before.

#include "support/log_writer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>

#include "support/platform.h"
#include "tests/common/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A category of its own writing "<message>\n" through a LogWriter.
class WriterTest : public testing::Test {
 protected:
  void Attach(size_t max_size) {
    path_ = dir_.path() + "test.log";
    writer_ = new LogWriter("writer_test", path_, max_size, 1, 0640);
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%m\n");
    writer_->setLayout(layout);
    category_ = &log4cpp::Category::getInstance("writer_test");
    category_->setAdditivity(false);
    category_->removeAllAppenders();
    category_->addAppender(writer_);  // the category owns it
    category_->setPriority(log4cpp::Priority::DEBUG);
  }
  void TearDown() override {
    if (category_ != nullptr) category_->removeAllAppenders();
  }

  TempDir dir_;
  std::string path_;
  LogWriter* writer_ = nullptr;
  log4cpp::Category* category_ = nullptr;
};

TEST_F(WriterTest, EveryLineOfEveryThreadIsWrittenInItsOrder) {
  Attach(1u << 30);
  constexpr int kThreads = 8;
  constexpr int kLines = 5000;  // well past the queue's bound when the writer lags
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) {
        category_->info("t" + std::to_string(t) + " " + std::to_string(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  writer_->close();

  std::vector<int> next(kThreads, 0);
  const std::vector<std::string> lines = SplitLines(ReadAll(path_));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const std::string& line : lines) {
    const int t = std::stoi(line.substr(1));
    ASSERT_EQ(line, "t" + std::to_string(t) + " " + std::to_string(next[t]));
    ++next[t];
  }
}

TEST_F(WriterTest, WaitUntilWrittenSeesThisThreadsLines) {
  Attach(1u << 30);
  for (int i = 0; i < 100; ++i) category_->error("line " + std::to_string(i));
  LogWriter::WaitUntilWritten();
  const std::vector<std::string> lines = SplitLines(ReadAll(path_));
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.back(), "line 99");
  EXPECT_EQ(LogWriter::Unwritten().load(), 0);
}

// Threads that log and then wait take turns writing each other's lines:
// whichever thread's turn it was, a waiter's line is in the file once its
// wait returns.
TEST_F(WriterTest, EveryWaiterFindsItsLineInTheFileWhileOthersWrite) {
  Attach(1u << 30);
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  std::vector<std::string> missing(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &missing] {
      for (int i = 0; i < kLines && missing[t].empty(); ++i) {
        const std::string line = "t" + std::to_string(t) + " " + std::to_string(i);
        category_->info(line);
        LogWriter::WaitUntilWritten();
        if (ReadAll(path_).find(line + "\n") == std::string::npos) missing[t] = line;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(missing, std::vector<std::string>(kThreads));
}

// Lines nobody waits for still reach the file, also once the writer has
// gone to sleep for want of lines.
TEST_F(WriterTest, LinesNobodyWaitsForAreWrittenAfterAnIdleSpell) {
  Attach(1 << 20);
  category_->info("before");
  const auto written = [this](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (ReadAll(path_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  EXPECT_TRUE(written("before\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the idle spell
  category_->info("after");
  EXPECT_TRUE(written("after\n"));
}

TEST_F(WriterTest, RollsAfterTheLineThatReachesTheLimit) {
  Attach(100);
  const std::string line(29, 'x');  // 30 bytes with its line end
  for (int i = 0; i < 4; ++i) category_->info(line);  // the 4th reaches 120 >= 100
  category_->info("after");
  writer_->close();
  EXPECT_EQ(ReadAll(path_ + ".1").size(), 120u);
  EXPECT_EQ(ReadAll(path_), "after\n");
}

TEST_F(WriterTest, AppendsToAnExistingFileAndCountsItsSize) {
  {
    std::ofstream old(dir_.path() + "test.log", std::ios::binary);
    old << std::string(90, 'o') << "\n";
  }
  Attach(100);
  category_->info("new line");  // 91 + 9 = 100: rolls
  writer_->close();
  EXPECT_EQ(ReadAll(path_ + ".1"), std::string(90, 'o') + "\nnew line\n");
}

TEST_F(WriterTest, NewFileIsNotReadableByOthers) {
  Attach(1u << 30);
  const int mode = platform::FileMode(path_);
  ASSERT_GE(mode, 0);
  EXPECT_EQ(mode & 0777 & ~0640, 0);
  EXPECT_EQ(mode & 0007, 0);
}

}  // namespace
