/*
 * Checks the table that issues its own keys for a library's digest handles: Add gives a key, Find
 * turns it back into the handle, and Remove or Clear ends it. Each test builds its own table, so
 * none depends on another's keys.
 */
#include "adapters/common/digest_table.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(DigestTableTest, KeysAreFreshPositiveAndMapToTheLibraryHandle) {
  DigestTable table;
  const int32_t a = table.Add(7);
  const int32_t b = table.Add(7);  // the library may reuse its handles
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  int32_t library = 0;
  ASSERT_TRUE(table.Find(b, &library));
  EXPECT_EQ(library, 7);
}

TEST(DigestTableTest, RemovedAndNeverIssuedKeysAreNotFound) {
  DigestTable table;
  const int32_t key = table.Add(1);
  int32_t library = -1;
  EXPECT_FALSE(table.Find(key + 1, &library));
  EXPECT_FALSE(table.Find(0, &library));
  table.Remove(key);
  EXPECT_FALSE(table.Find(key, &library));
  // The -1 set at the start has survived three failed lookups: a miss must not write the output.
  EXPECT_EQ(library, -1);
  // A finished key is not handed out again while counting goes on.
  EXPECT_NE(table.Add(1), key);
}

TEST(DigestTableTest, ClearForgetsEveryDigest) {
  DigestTable table;
  const int32_t a = table.Add(1);
  table.Add(2);
  table.Clear();
  int32_t library = 0;
  EXPECT_FALSE(table.Find(a, &library));
  EXPECT_EQ(table.size(), 0u);
}

TEST(DigestTableTest, ManyLiveKeysStayDistinct) {
  DigestTable table;
  std::set<int32_t> keys;
  for (int i = 0; i < 1000; ++i) keys.insert(table.Add(i));
  EXPECT_EQ(keys.size(), 1000u);
}

}  // namespace
