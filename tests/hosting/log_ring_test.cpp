// The log ring between a plug-in host and the server: lines in order
// across the wrap, a full ring refusing, and whatever a broken host leaves
// in the shared memory refused rather than read past.

#include "hosting/log_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<int32_t, std::string>>;

Lines TakeAll(LogRing* ring, bool* sound = nullptr) {
  Lines lines;
  const bool ok = ring->Take(
      [&](int32_t level, std::string line) { lines.emplace_back(level, std::move(line)); });
  if (sound != nullptr) *sound = ok;
  return lines;
}

// The memory the server and the host share, zero-filled like a new block;
// each side makes its own view of it.
struct SharedRegion {
  std::vector<uint64_t> words = std::vector<uint64_t>(LogRing::kRegionBytes / 8);
  void* data() { return words.data(); }
};

TEST(LogRingTest, LinesComeOutInOrderAcrossTheWrap) {
  SharedRegion region;
  LogRing server(region.data());
  LogRing host(region.data());
  // Lines of awkward sizes, many times round the ring.
  for (int round = 0; round < 200; ++round) {
    Lines expected;
    for (int i = 0; i < 7; ++i) {
      std::string line(static_cast<size_t>(round * 37 % 5000 + i), static_cast<char>('a' + i));
      line += '\0';  // the ring keeps text as bytes
      ASSERT_TRUE(host.Put(i % 4, line));
      expected.emplace_back(i % 4, line);
    }
    ASSERT_EQ(TakeAll(&server), expected) << "round " << round;
  }
  EXPECT_TRUE(TakeAll(&server).empty());
}

TEST(LogRingTest, AFullRingRefusesUntilTaken) {
  SharedRegion region;
  LogRing server(region.data());
  LogRing host(region.data());
  const std::string line(1000, 'x');
  int put = 0;
  while (host.Put(2, line)) ++put;
  EXPECT_EQ(put, static_cast<int>(LogRing::kCapacity / (line.size() + 8)));
  EXPECT_FALSE(host.Put(2, std::string(LogRing::kCapacity, 'y')));  // never fits
  EXPECT_EQ(TakeAll(&server).size(), static_cast<size_t>(put));
  EXPECT_TRUE(host.Put(2, line));
}

TEST(LogRingTest, WhatNoHostWritesIsRefused) {
  struct Case {
    const char* name;
    uint32_t written;  // the header's first field, as a broken host leaves it
    uint32_t length;   // the first record's length field
  };
  const Case cases[] = {
      {"written past the capacity", LogRing::kCapacity + 1, 4},
      {"a record shorter than its level", 8, 3},
      {"a record running past what was written", 16, 100},
      {"fewer bytes than a record's head", 5, 4},
  };
  for (const Case& c : cases) {
    SharedRegion region;
    LogRing server(region.data());
    auto* raw = static_cast<unsigned char*>(region.data());
    std::memcpy(raw, &c.written, 4);
    std::memcpy(raw + 4096, &c.length, 4);
    bool sound = true;
    TakeAll(&server, &sound);
    EXPECT_FALSE(sound) << c.name;
  }
}

}  // namespace
