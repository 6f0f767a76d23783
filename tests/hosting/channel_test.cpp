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
  const std::string messages[] = {"", std::string("a\0b", 3), large, "last"};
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
