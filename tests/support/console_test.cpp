// Console lines: whole lines from concurrent threads, an open line ended
// before the next, and the order kept with stdio's and std::cout's output.

#include "support/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_dir.h"

namespace {

// Sends standard output to a file for the test's life.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    PrepareConsole();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
  }
  void TearDown() override { Restore(); }

  // What was written, standard output back where it was.
  std::string Captured() {
    Restore();
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

  TempDir dir_;
  const std::string path_ = dir_.path() + "stdout.txt";
  int saved_ = -1;
};

TEST_F(ConsoleTest, LinesOfConcurrentThreadsNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        WriteConsoleLine("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                         std::string(i % 50, 'x'));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<int, int> next_line;  // per thread: each thread's lines in its order
  std::istringstream lines(Captured());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                        std::string(i % 50, 'x'));
    EXPECT_EQ(i, next_line[t]++);
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(ConsoleTest, KeepsItsPlaceAmongOtherOutput) {
  std::printf("from stdio\n");
  WriteConsoleLine("first line");
  std::cout << "from std::cout" << std::endl;
  WriteOpenLine("KXIRPC server init success: port 9000");
  WriteConsoleLine("ends the open line");
  WriteConsoleLine("and takes a line of its own");
  WriteOpenLine("open again");
  std::cout << "std::cout ends it too" << std::endl;
  EXPECT_EQ(Captured(),
            "from stdio\n"
            "first line\n"
            "from std::cout\n"
            "KXIRPC server init success: port 9000\n"
            "ends the open line\n"
            "and takes a line of its own\n"
            "open again\n"
            "std::cout ends it too\n");
}

}  // namespace
