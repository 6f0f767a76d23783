// Console lines: whole lines from concurrent threads, an open line ended
// before the next, queued lines written in time, and the order kept with
// stdio's and std::cout's output.

#include "support/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

// Sends standard output to a file for the test's life.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    PrepareConsole();
    // Text that stdio already holds must go to the real output; flushed after the switch, it would
    // land in the file and spoil the comparison.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    // Descriptor 1 keeps the file open from here on, so the extra descriptor can go.
    close(file);
  }
  // Does nothing more when Captured() has already restored the output.
  void TearDown() override { Restore(); }

  // What was written, standard output back where it was.
  std::string Captured() {
    // Restoring first flushes stdio's buffer into the file, so the read below includes it.
    Restore();
    return WrittenSoFar();
  }
  // Flushes nothing, so it shows only what has really reached the file. Tests of when lines are
  // written depend on that.
  std::string WrittenSoFar() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    // A negative saved_ means nothing is left to restore, which makes a second call harmless.
    if (saved_ < 0) return;
    // Must come before dup2, or buffered text would go to the real output instead of the file.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

  // Declared before path_, whose initialiser uses it; members are initialised in this order.
  TempDir dir_;
  const std::string path_ = dir_.path() + "stdout.txt";
  int saved_ = -1;
};

// Written directly, queued, or both in turn.
class ConcurrentLinesTest : public ConsoleTest, public testing::WithParamInterface<const char*> {};

TEST_P(ConcurrentLinesTest, NeverMixAndKeepEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string way = GetParam();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, way] {
      std::vector<std::string> batch;
      for (int i = 0; i < kLines; ++i) {
        // The tail of 0 to 49 x's follows from the line number, so the reader can rebuild the
        // whole line and notice a cut or spliced one.
        const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                 " " + std::string(i % 50, 'x');
        if (way == "batched") {
          batch.push_back(line);
          if (batch.size() == static_cast<size_t>(1 + i % 13)) {
            WriteConsoleLines(batch);
            batch.clear();
          }
        } else if (way == "direct" || (way == "both" && i % 3 == 0)) {
          WriteConsoleLine(line);
        } else {
          QueueConsoleLine(line);
          if (i % 7 == 0) WriteOwnConsoleLines();
        }
      }
      // Writes what the batch still holds; for the other ways it is empty.
      WriteConsoleLines(batch);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Comes after the joins, when no thread can queue more, and before Captured() moves standard
  // output away from the file.
  FlushConsole();
  std::map<int, int> next_line;  // per thread: each thread's lines in its order
  std::istringstream lines(Captured());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                        std::string(i % 50, 'x'));
    // Counters start at 0, so a lost, repeated or reordered line breaks the sequence.
    EXPECT_EQ(i, next_line[t]++);
    ++count;
  }
  // Catches lines lost at the end of a thread, which the sequence check cannot see: 8 * 300 = 2400
  // are due.
  EXPECT_EQ(count, kThreads * kLines);
}

INSTANTIATE_TEST_SUITE_P(Ways, ConcurrentLinesTest,
                         testing::Values("direct", "queued", "both", "batched"));

TEST_F(ConsoleTest, LoneThreadsQueuedLinesAreOutOnceItAsks) {
  QueueConsoleLine("OES_XmlRpcEngine::GetSealList");
  QueueConsoleLine("seal-1");
  // Only this thread has lines waiting, so they must be written before the call returns.
  WriteOwnConsoleLines();
  // Read with nothing else flushing: they must be in the file already.
  EXPECT_EQ(WrittenSoFar(), "OES_XmlRpcEngine::GetSealList\nseal-1\n");
}

TEST_F(ConsoleTest, LinesOfSeveralThreadsAreWrittenWithoutAnyoneAsking) {
  QueueConsoleLine("first thread");
  std::thread([] {
    QueueConsoleLine("second thread");
    WriteOwnConsoleLines();  // not only its own lines wait: left to the writer
  }).join();
  // Bounds the wait when nothing is ever written; otherwise the loop ends as soon as the file has
  // text.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (WrittenSoFar().empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Captured(), "first thread\nsecond thread\n");
}

TEST_F(ConsoleTest, LinesNobodyWroteAreWrittenAtExit) {
  if (!kForkAvailable) GTEST_SKIP() << "needs fork() to exit a copy of this process";
  const test_process::Ending ending = RunInChild([] {
    QueueConsoleLine("queued, then the process exits");
    // Ends the child through std::exit so that exit handlers run. Returning would lead to
    // RunInChild's _exit, which skips them. The child inherits the redirected descriptor, so its
    // line lands in this test's file.
    std::exit(0);
    return 1;
  });
  ASSERT_EQ(ending.exit_code, 0) << "signal " << ending.signal;
  EXPECT_EQ(Captured(), "queued, then the process exits\n");
}

TEST_F(ConsoleTest, QueuedLinesComeBeforeLaterOutputOfAnyKind) {
  QueueConsoleLine("queued 1");
  // The join fixes the order, and the direct line must first bring out the one queued by this
  // thread.
  std::thread([] { WriteConsoleLine("direct, on another thread"); }).join();
  QueueConsoleLine("queued 2");
  std::cout << "std::cout" << std::endl;
  QueueConsoleLine("queued 3");
  WriteOpenLine("open");
  QueueConsoleLine("queued after the open line");
  // The last line is only queued, so it may still be waiting here.
  FlushConsole();
  EXPECT_EQ(Captured(),
            "queued 1\n"
            "direct, on another thread\n"
            "queued 2\n"
            "std::cout\n"
            "queued 3\n"
            "open\n"
            "queued after the open line\n");
}

TEST_F(ConsoleTest, KeepsItsPlaceAmongOtherOutput) {
  std::printf("from stdio\n");
  WriteConsoleLine("first line");
  std::cout << "from std::cout" << std::endl;
  WriteOpenLine("KXIRPC server init success: port 9000");
  WriteConsoleLine("ends the open line");
  WriteConsoleLine("and takes a line of its own");
  WriteOpenLine("open again");
  // The open line is ended once, before the first line of the batch.
  WriteConsoleLines({"several lines", "end it as well"});
  // An empty batch must add nothing, not even a blank line.
  WriteConsoleLines({});
  WriteOpenLine("and again");
  // No console function is called here, yet the open line must still be ended before this text.
  std::cout << "std::cout ends it too" << std::endl;
  EXPECT_EQ(Captured(),
            "from stdio\n"
            "first line\n"
            "from std::cout\n"
            "KXIRPC server init success: port 9000\n"
            "ends the open line\n"
            "and takes a line of its own\n"
            "open again\n"
            "several lines\n"
            "end it as well\n"
            "and again\n"
            "std::cout ends it too\n");
}

}  // namespace
