// SIGINT and SIGTERM reach the server's wait; SIGPIPE never ends it.

#include <gtest/gtest.h>

#ifdef _WIN32

namespace {

// Windows stands console control events in for these signals, and they
// reach only processes of the sender's console: nothing a test can send.
TEST(TerminationTest, NeedsPosixSignals) {
  GTEST_SKIP() << "POSIX signals and fork() do not exist on Windows";
}

}  // namespace

#else

#include <signal.h>
#include <unistd.h>

#include "support/platform.h"
#include "tests/support/child_process.h"

namespace {

// Exit codes of the child, one per failed expectation.
enum ChildResult { kSeen = 0, kEarly = 1, kSigpipeKilled = 2, kNotSeen = 3, kWrongSignal = 4 };

class TerminationTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationTest, WaitSeesTheSignal) {
  const int signal_number = GetParam();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const test_process::Ending ending = RunInChild(
      [&] {
        close(ready[0]);
        platform::InstallTerminationHandler();
        platform::InstallTerminationHandler();  // idempotent
        if (platform::WaitForTermination(0) || platform::TerminationSignal() != 0) return kEarly;
        raise(SIGPIPE);  // a closed client socket must not end the server
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) return kSigpipeKilled;
        if (!platform::WaitForTermination(20000)) return kNotSeen;
        // Sticky from then on.
        if (!platform::WaitForTermination(0)) return kNotSeen;
        return platform::TerminationSignal() == signal_number ? kSeen : kWrongSignal;
      },
      [&](pid_t child) {
        close(ready[1]);
        char byte;
        if (read(ready[0], &byte, 1) == 1) kill(child, signal_number);
        close(ready[0]);
      });
  EXPECT_EQ(ending.exit_code, kSeen) << "signal " << ending.signal;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGINT));

TEST(TerminationWaitTest, TimesOutWithoutSignal) {
  const test_process::Ending ending = RunInChild([] {
    platform::InstallTerminationHandler();
    return platform::WaitForTermination(50) ? 1 : 0;
  });
  EXPECT_EQ(ending.exit_code, 0) << "signal " << ending.signal;
}

}  // namespace

#endif
