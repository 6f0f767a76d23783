/*
 * Checks the text helpers one by one, mostly with tables of input and expected result whose
 * failing row is printed. The tests share nothing and can run in any order. Several rows pin
 * lenient or unusual results that callers can observe, so a stricter helper would fail here.
 */
#include "support/text.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

TEST(FormatStringTest, FormatsAnyLength) {
  EXPECT_EQ(FormatString("%s=%d", "Port", 9000), "Port=9000");
  const std::string long_text(5000, 'z');
  EXPECT_EQ(FormatString("[%s]", long_text.c_str()), "[" + long_text + "]");
  EXPECT_EQ(FormatString("%s", ""), "");
}

// Surrogates are refused from ED A0 80 (U+D800) on, while ED 9F BF (U+D7FF) just below passes. F7
// BF BF BF passes although it encodes 0x1FFFFF, above the Unicode limit of 0x10FFFF.
TEST(IsValidUTF8Test, ServerRules) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xE4\xB8\xAD", true},
      {"\xE4\xB8", false},
      {"\xED\xA0\x80", false},
      {"\xED\x9F\xBF", true},
      {"\xC0\x80", true},  // overlong, accepted
      {"\xF7\xBF\xBF\xBF", true},
      {"\xFF", false},
      {"\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"a\xC3", false},
      {"\xC3(", false},
      {"\xF0\x9F\x98\x80 ok", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUTF8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Base64Test, EncodeAndDecode) {
  const struct {
    std::string bytes;
    std::string text;
  } round_trips[] = {
      {"", ""}, {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"\xFF\xFE", "//4="},
  };
  for (const auto& c : round_trips) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
  // Decoding ends at the first character outside the alphabet, be it a star, padding or a line
  // end, and keeps the whole bytes gathered so far: "YW" holds 12 bits and gives one byte, "Y"
  // holds 6 and gives none.
  const struct {
    const char* text;
    std::string bytes;
  } lenient[] = {
      {"YW", "a"}, {"Y", ""}, {"YW*Jj", "a"}, {"YWI=YWJj", "ab"}, {"YWJj\nYWJj", "abc"},
  };
  for (const auto& c : lenient) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Trailing zeros would be lost if a length were taken from a terminator. The total of 259 bytes
  // is 86 groups of three plus one, so padding is covered too.
  bytes += std::string(3, '\0');
  EXPECT_EQ(Base64Decode(Base64Encode(bytes.data(), bytes.size())), bytes);
}

// Rows with an explicit length keep their embedded zeros. "II*\0" has none, so it arrives as three
// bytes and still counts as TIFF, whereas "MM\0" needs its fourth byte.
TEST(GetImageTypeTest, Signatures) {
  const struct {
    std::string bytes;
    const char* type;
  } cases[] = {
      {"GIF89", "GIF"},
      {"\x89PNG\r\n\x1A\n", "PNG"},
      {"BM", "BMP"},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), "JPG"},
      {std::string("\xFF\xD8\xFF\xE1\0\x10"
                   "Exif\0",
                   11),
       ""},
      {"PK\x03\x04", "ofd"},
      {"II*\0", "TIFF"},
      {std::string("MM\0\x2A", 4), "TIFF"},
      {std::string("MM\0", 3), ""},
      {"GI", ""},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFI", 9), ""},
      {std::string(16, '\0'), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetImageType(c.bytes.data(), c.bytes.size()), c.type)
        << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(GetImageType(nullptr, 4), "");
  EXPECT_EQ(GetImageType("GIF", 0), "");
}

TEST(MapToJsonTest, MembersInKeyOrder) {
  const std::string json = MapToJson({{"b", "2"}, {"a", "1"}});
  // Order is checked in the raw text, since the parsed value can no longer show it.
  EXPECT_LT(json.find("\"a\""), json.find("\"b\""));
  Json::Value parsed;
  std::istringstream in(json);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, nullptr));
  EXPECT_EQ(parsed["a"].asString(), "1");
  EXPECT_EQ(parsed["b"].asString(), "2");
  EXPECT_EQ(MapToJson({}), "null");
}

}  // namespace
