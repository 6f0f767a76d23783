// The channel between the server and a plug-in host, over its socket alone
// and through shared lanes: whole messages in order (some longer than a
// lane or a socket buffer), time-outs, the peer's end, and whatever a
// broken peer leaves refused rather than read.

#include "hosting/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "hosting/host_memory.h"
#include "support/platform.h"
#include "tests/common/test_system.h"

namespace {

enum class Transport { kSocket, kLanes };

class ChannelTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_system::MakeChannelPair(&pair_[0], &pair_[1]));
    if (GetParam() == Transport::kSocket) {
      near_ = std::make_unique<MessageChannel>(pair_[0]);
      far_ = std::make_unique<MessageChannel>(pair_[1]);
      return;
    }
    memory_ = HostMemory::Create();
    ASSERT_TRUE(memory_);
    near_ = std::make_unique<MessageChannel>(pair_[0], &memory_->to_host(), &memory_->to_server());
    far_ = std::make_unique<MessageChannel>(pair_[1], &memory_->to_server(), &memory_->to_host());
  }

  // Writes bytes as the far side's transport carries them, bypassing its
  // channel, then ends the far side.
  void WriteRawAndEnd(const std::string& bytes) {
    if (GetParam() == Transport::kSocket) {
      ASSERT_TRUE(platform::SendAll(pair_[1], bytes.data(), bytes.size()));
    } else {
      ASSERT_EQ(memory_->to_server().Write(bytes.data(), bytes.size()), bytes.size());
    }
    far_.reset();
  }

  intptr_t pair_[2] = {-1, -1};
  std::unique_ptr<HostMemory> memory_;  // outlives the channels
  std::unique_ptr<MessageChannel> near_;
  std::unique_ptr<MessageChannel> far_;
};

TEST_P(ChannelTest, MessagesArriveWholeAndInOrder) {
  const std::string large(3 << 20, '\xab');   // longer than a lane or a socket buffer
  const std::string larger(9 << 20, '\xcd');  // outgrows the first room given
  const std::string messages[] = {"",     std::string("a\0b", 3),      large, "between",
                                  larger, std::string(64 * 1024, 'x'), "last"};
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

TEST_P(ChannelTest, ASleepingReceiverIsWoken) {
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well past any spin
    ASSERT_TRUE(far_->Send("late"));
  });
  const auto start = std::chrono::steady_clock::now();
  std::string got;
  ASSERT_EQ(near_->Receive(&got, 5000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, "late");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  sender.join();
}

TEST_P(ChannelTest, ReceiveTimesOutThenSeesTheClose) {
  std::string got;
  EXPECT_EQ(near_->Receive(&got, 50), MessageChannel::Received::kTimedOut);
  far_.reset();
  EXPECT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kClosed);
  EXPECT_FALSE(near_->Send("to nobody"));
}

TEST_P(ChannelTest, AMessageSentJustBeforeTheEndStillArrives) {
  ASSERT_TRUE(far_->Send("last words"));
  far_.reset();
  std::string got;
  ASSERT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, "last words");
  EXPECT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kClosed);
}

TEST_P(ChannelTest, WhatABrokenPeerLeavesIsNoMessage) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"half a message", std::string("\x0a\x00\x00\x00"
                                     "ab",
                                     6)},  // announces 10, sends 2
      {"an oversized announcement", std::string("\xff\xff\xff\x7f", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteRawAndEnd(c.bytes);
    std::string got;
    EXPECT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kClosed);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, ChannelTest,
                         ::testing::Values(Transport::kSocket, Transport::kLanes),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::kSocket ? "Socket" : "Lanes";
                         });

// Over the socket, a large message cut by a time-out keeps what came and
// arrives whole with the rest.
TEST(SocketChannelTest, ALargeMessageCutByATimeoutArrivesWholeLater) {
  intptr_t pair[2];
  ASSERT_TRUE(test_system::MakeChannelPair(&pair[0], &pair[1]));
  MessageChannel reader(pair[0]);
  std::string message(100 * 1024, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  const char length[] = {0, static_cast<char>(0x90), 1, 0};  // 100 KiB
  const std::string rest = message.substr(70000) + std::string("\2\0\0\0ok", 6);
  // Written from a thread of its own: a pipe holds less than the first
  // part until the reader takes it.
  std::promise<void> timed_out;
  std::thread writer([&] {
    EXPECT_TRUE(platform::SendAll(pair[1], length, 4));
    EXPECT_TRUE(platform::SendAll(pair[1], message.data(), 70000));
    timed_out.get_future().wait();
    EXPECT_TRUE(platform::SendAll(pair[1], rest.data(), rest.size()));
  });
  std::string got;
  EXPECT_EQ(reader.Receive(&got, 50), MessageChannel::Received::kTimedOut);
  timed_out.set_value();
  EXPECT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, message);
  EXPECT_EQ(reader.Receive(&got, 1000), MessageChannel::Received::kMessage);
  EXPECT_EQ(got, "ok");
  writer.join();
  platform::CloseSocket(pair[1]);
}

// Through lanes only: a peer that takes nothing makes a long send give up
// at its deadline, and positions no writer leaves close the channel.
class LaneChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_system::MakeChannelPair(&pair_[0], &pair_[1]));
    memory_ = HostMemory::Create();
    ASSERT_TRUE(memory_);
    near_ = std::make_unique<MessageChannel>(pair_[0], &memory_->to_host(), &memory_->to_server());
  }
  void TearDown() override { platform::CloseSocket(pair_[1]); }

  intptr_t pair_[2] = {-1, -1};
  std::unique_ptr<HostMemory> memory_;
  std::unique_ptr<MessageChannel> near_;
};

TEST_F(LaneChannelTest, ASendThePeerNeverTakesEndsAtItsDeadline) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(near_->Send(std::string(SharedLane::kCapacity * 2, 'x'), 100));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(99));  // deadlines count whole milliseconds
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(LaneChannelTest, PositionsNoWriterLeavesCloseTheChannel) {
  // The lane to the server starts with its written position past the
  // capacity, as a broken host could leave it.
  const uint32_t written = SharedLane::kCapacity + 1;
  size_t bytes = 0;
  void* block = platform::MapSharedMemory(memory_->handle(), &bytes);
  ASSERT_NE(block, nullptr);
  std::memcpy(static_cast<unsigned char*>(block) + LogRing::kRegionBytes + SharedLane::kRegionBytes,
              &written, 4);
  std::string got;
  EXPECT_EQ(near_->Receive(&got, 1000), MessageChannel::Received::kClosed);
  platform::UnmapSharedMemory(block, bytes);
}

TEST(HostMemoryTest, OnlyABlockOfTheRightSizeAttaches) {
  EXPECT_EQ(HostMemory::Attach(-1), nullptr);
  const intptr_t wrong_size = platform::CreateSharedMemory(4096);
  EXPECT_EQ(HostMemory::Attach(wrong_size), nullptr);
  platform::CloseSharedMemory(wrong_size);
}

}  // namespace
