// The JSON image list of OESV4 libraries: key spellings, value kinds, and
// texts that must be refused without harm.

#include "adapters/v4/image_list_json.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs a table of JSON texts through ParseImageList and compares the status, the number of entries
// added and the first added entry. Each row of kCases becomes one test, which starts from a list
// already holding one entry, so results are looked for at index 1. Refused texts have count 0 and
// must leave the list at its original size.
struct ImageListCase {
  const char* name;
  std::string json;
  ImageListStatus status;
  size_t count;        // entries appended on success
  ImageEntry first;    // expected first entry, when count > 0
};

// Takes the image data as decoded bytes, not as the Base64 text that stands in the JSON.
ImageEntry Entry(const std::string& data, const std::string& type, int32_t width,
                 int32_t height) {
  ImageEntry entry;
  entry.ImageData = data;
  entry.ImageType = type;
  entry.width = width;
  entry.height = height;
  return entry;
}

const ImageListCase kCases[] = {
    {"LowerCaseKeysAndTextWidth",
     R"([{"imageData": "QUJD", "imageType": "png", "width": "120", "height": 7}])",
     ImageListStatus::kOk, 1, Entry("ABC", "png", 120, 7)},
    {"UpperCaseKeysWin",
     R"([{"ImageData": "QUJD", "imageData": "WFla", "ImageType": "gif", "imageType": "png"}])",
     ImageListStatus::kOk, 1, Entry("ABC", "gif", 0, 0)},
    {"NonStringUpperKeyFallsBackToLowerCase",
     R"([{"ImageData": 5, "imageData": "WFla", "ImageType": null, "imageType": "png"}])",
     ImageListStatus::kOk, 1, Entry("XYZ", "png", 0, 0)},
    {"ArraysAndObjectsAsMembersCountAsAbsent",
     R"([{"ImageData": [1], "imageData": {"a": 1}, "ImageType": [], "width": [120],
          "height": {"h": 1}}])",
     ImageListStatus::kOk, 1, Entry("", "", 0, 0)},
    {"OutOfRangeNumbersCountAsAbsent",
     R"([{"width": 4294967296, "height": -2147483649}])", ImageListStatus::kOk, 1,
     Entry("", "", 0, 0)},
    {"OutOfRangeTextsCountAsAbsent", R"([{"width": "99999999999", "height": "-7px"}])",
     ImageListStatus::kOk, 1, Entry("", "", 0, -7)},
    {"FractionalWidthIsNotAnInteger", R"([{"width": 12.5, "height": 8.0}])",
     ImageListStatus::kOk, 1, Entry("", "", 0, 8)},
    {"ElementsThatAreNotObjectsGiveEmptyEntries", R"([1, "x", null, [2]])",
     ImageListStatus::kOk, 4, Entry("", "", 0, 0)},
    {"EmptyArray", "[]", ImageListStatus::kOk, 0, ImageEntry()},
    {"ObjectRoot", R"({"a":1})", ImageListStatus::kNotArray, 0, ImageEntry()},
    {"ScalarRoot", "42", ImageListStatus::kNotArray, 0, ImageEntry()},
    {"Unterminated", "[", ImageListStatus::kParseError, 0, ImageEntry()},
    {"EmptyText", "", ImageListStatus::kParseError, 0, ImageEntry()},
    {"NestingBeyondTheReaderLimit", std::string(5000, '[') + std::string(5000, ']'),
     ImageListStatus::kParseError, 0, ImageEntry()},
};

void PrintTo(const ImageListCase& c, std::ostream* os) { *os << c.name; }

class ImageListJsonTest : public testing::TestWithParam<ImageListCase> {};

TEST_P(ImageListJsonTest, ParsesOrRefuses) {
  const ImageListCase& c = GetParam();
  ImageList images(1);  // entries are appended after what the caller holds
  EXPECT_EQ(ParseImageList(c.json, &images), c.status);
  // Has to be ASSERT: with a shorter list, the reads of images[1] below would run past its end.
  ASSERT_EQ(images.size(), 1 + c.count);
  if (c.count == 0) return;
  EXPECT_EQ(images[1].ImageData, c.first.ImageData);
  EXPECT_EQ(images[1].ImageType, c.first.ImageType);
  EXPECT_EQ(images[1].width, c.first.width);
  EXPECT_EQ(images[1].height, c.first.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageListJsonTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImageListCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
