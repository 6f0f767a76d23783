#include "hosting/handle_map.h"

#include <gtest/gtest.h>

namespace {

TEST(HandleMapTest, NumbersKeepTheHostsValuesUntilTheHostEnds) {
  HandleMap map;
  EXPECT_EQ(map.Issue(101), 101);
  int32_t host = 0;
  EXPECT_EQ(map.Lookup(101, &host), HandleMap::Found::kCurrent);
  EXPECT_EQ(host, 101);
  EXPECT_EQ(map.Lookup(0, &host), HandleMap::Found::kUnknown);  // passes through
  EXPECT_EQ(host, 0);

  map.EndHost();
  EXPECT_EQ(map.Lookup(101, &host), HandleMap::Found::kEnded);
  // The next host gives out 101 again: its client gets another number, and
  // the old 101 stays refused.
  const int32_t renumbered = map.Issue(101);
  EXPECT_NE(renumbered, 101);
  EXPECT_EQ(map.Lookup(renumbered, &host), HandleMap::Found::kCurrent);
  EXPECT_EQ(host, 101);
  EXPECT_EQ(map.Lookup(101, &host), HandleMap::Found::kEnded);

  map.Forget(101);
  EXPECT_EQ(map.Lookup(101, &host), HandleMap::Found::kUnknown);
}

}  // namespace
