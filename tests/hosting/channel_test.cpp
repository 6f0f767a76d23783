#include "hosting/channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

namespace {

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    near_ = std::make_unique<MessageChannel>(pair[0]);
    far_ = std::make_unique<MessageChannel>(pair[1]);
  }

  std::unique_ptr<MessageChannel> near_;
  std::unique_ptr<MessageChannel> far_;
};

TEST_F(ChannelTest, MessagesArriveWholeAndInOrder) {
  const std::string large(3 << 20, '\xab');  // larger than any socket buffer
  const std::string larger(9 << 20, '\xcd');  // outgrows the first room given
  const std::string messages[] = {"", std::string("a\0b", 3), large, "between", larger,
                                  std::string(64 * 1024, 'x'), "last"};
  std::thread sender([&] {
    for (const std::string& message : messages) ASSERT_TRUE(far_->Send(message));
  });
  for (const std::string& expected : messages) {
    std::string got;
    ASSERT_EQ(near_->Receive(&got, 5000), MessageChannel::Received::kMessage);
    EXPECT_EQ(got, expected);
  }
  sender.join();
}

TEST_F(ChannelTest, ReceiveTimesOutThenSeesTheClose) {
  std::string got;
  EXPECT_EQ(near_->Receive(&got, 50), MessageChannel::Received::kTimedOut);
  far_.reset();
  EXPECT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kClosed);
  EXPECT_FALSE(near_->Send("to nobody"));
}

TEST_F(ChannelTest, ALargeMessageCutByATimeoutArrivesWholeLater) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  MessageChannel reader(pair[0]);
  std::string message(100 * 1024, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  const char length[] = {0, static_cast<char>(0x90), 1, 0};  // 100 KiB
  ASSERT_EQ(write(pair[1], length, 4), 4);
  ASSERT_EQ(write(pair[1], message.data(), 70000), 70000);
  std::string got;
  EXPECT_EQ(reader.Receive(&got, 50), MessageChannel::Received::kTimedOut);
  const std::string rest = message.substr(70000) + std::string("\2\0\0\0ok", 6);
  ASSERT_EQ(write(pair[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ASSERT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, message);
  ASSERT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, "ok");
  close(pair[1]);
}

TEST_F(ChannelTest, AHalfMessageBeforeTheCloseIsNoMessage) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  MessageChannel reader(pair[0]);
  const char partial[] = {10, 0, 0, 0, 'a', 'b'};  // announces 10 bytes, sends 2
  ASSERT_EQ(write(pair[1], partial, sizeof(partial)), static_cast<ssize_t>(sizeof(partial)));
  close(pair[1]);
  std::string got;
  EXPECT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kClosed);
}

TEST_F(ChannelTest, AnOversizedAnnouncementClosesTheChannel) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  MessageChannel reader(pair[0]);
  const unsigned char huge[] = {0xff, 0xff, 0xff, 0x7f};
  ASSERT_EQ(write(pair[1], huge, sizeof(huge)), 4);
  std::string got;
  EXPECT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kClosed);
  close(pair[1]);
}

}  // namespace
