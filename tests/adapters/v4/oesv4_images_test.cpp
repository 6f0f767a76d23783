// Seal and signature images: the render-flag extension, the image type, and
// the JSON image list.

#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

// Scripts the image outputs of a fixture library and checks what the V4 plugin sends to it and
// hands back. A test sets outputs by index (0 is the image bytes, 1 the type), calls the plugin
// through a small helper or directly, then compares the recorded call, the returned values and the
// captured log. The image list cases feed JSON text through output 0 instead, first for acceptance
// and error lines, then for decoded values. Scripting has to come before the call that it should
// affect.
std::string RenderFlagJson(int flag) {
  return "{\n\t\"RenderFlag\" : " + std::to_string(flag) + "\n}";
}

// The length 16 is explicit because the text holds zero bytes: 8 signature bytes, 4 length bytes
// and "IHDR". Built from the pointer alone, the string would stop after the first 8.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

struct ImageCall {
  std::string data, type;
  int32_t width = -1, height = -1;
};

class V4ImageTest : public V4Test {
 protected:
  int32_t SealImage(int32_t flag, ImageCall* out) {
    return plugin_->GetSealImage(kSession, "seal", flag, &out->data, &out->type, &out->width,
                                 &out->height);
  }
  int32_t SignImage(int32_t flag, ImageCall* out) {
    return plugin_->GetSignImage(kSession, "sig", flag, &out->data, &out->type, &out->width,
                                 &out->height);
  }
};

// Flag 0 must arrive as JSON, while 1, -1 and 7 must arrive as a null pointer, so negative values
// count as non-zero here. GetSignImage follows a different rule, tested next.
TEST_F(V4ImageTest, SealImageSendsTheRenderFlagOnlyWhenItIsZero) {
  ImageCall out;
  ASSERT_EQ(SealImage(0, &out), 0);
  EXPECT_EQ(fixture_.LastCall("OESV4_GetSealImage"),
            Record({I(kSession), Q("seal"), Q(RenderFlagJson(0))}));
  for (int32_t flag : {1, -1, 7}) {
    ASSERT_EQ(SealImage(flag, &out), 0);
    EXPECT_EQ(fixture_.LastCall("OESV4_GetSealImage"), Record({I(kSession), Q("seal"), kNull}))
        << flag;
  }
}

TEST_F(V4ImageTest, SignImageAlwaysSendsTheRenderFlag) {
  for (int32_t flag : {0, 1, -3}) {
    ImageCall out;
    ASSERT_EQ(SignImage(flag, &out), 0);
    EXPECT_EQ(fixture_.LastCall("OESV4_GetSignImage"),
              Record({I(kSession), Q("sig"), Q(RenderFlagJson(flag))}));
  }
}

// With output 1 empty, the plugin falls back to the leading image bytes and reports "PNG" in upper
// case. It warns about the empty type first and then logs the type it settled on.
TEST_F(V4ImageTest, EmptySignImageTypeIsTakenFromTheBytes) {
  fixture_.SetOutput("OESV4_GetSignImage", 0, kPng);
  fixture_.SetOutput("OESV4_GetSignImage", 1, "");
  ImageCall out;
  ASSERT_EQ(SignImage(1, &out), 0);
  EXPECT_EQ(out.data, kPng);
  EXPECT_EQ(out.type, "PNG");
  EXPECT_TRUE(Logged(kLogWarn, "OESV4_GetSignImage SignImageType Is Empty"));
  EXPECT_TRUE(Logged(kLogInfo, "OESV4_GetSignImage SignImageType Is: PNG"));
}

// "plain" matches no known image signature, so the call still answers 0 and the type stays empty;
// the log line then ends right after the colon and space.
TEST_F(V4ImageTest, UnrecognisedBytesLeaveTheTypeEmpty) {
  fixture_.SetOutput("OESV4_GetSignImage", 0, "plain");
  fixture_.SetOutput("OESV4_GetSignImage", 1, "");
  ImageCall out;
  ASSERT_EQ(SignImage(1, &out), 0);
  EXPECT_EQ(out.type, "");
  EXPECT_TRUE(Logged(kLogInfo, "OESV4_GetSignImage SignImageType Is: "));
}

TEST_F(V4ImageTest, ImageTypesEndAtTheirFirstZeroByte) {
  // Eight bytes are scripted, "jpg", a zero byte and "junk", so a type copied by its reported
  // length would come back with the tail attached.
  fixture_.SetOutput("OESV4_GetSealImage", 1, std::string("jpg\0junk", 8));
  fixture_.SetOutput("OESV4_GetSignImage", 1, std::string("tif\0junk", 8));
  fixture_.SetOutput("OESV4_GetSealImageById", 1, std::string("gif\0junk", 8));
  ImageCall seal, sign;
  ASSERT_EQ(SealImage(0, &seal), 0);
  ASSERT_EQ(SignImage(0, &sign), 0);
  ImageEntry by_id;
  ASSERT_EQ(plugin_->GetSealImageById(kSession, "S1", 0, &by_id), 0);
  EXPECT_EQ(seal.type, "jpg");
  EXPECT_EQ(sign.type, "tif");
  EXPECT_EQ(by_id.ImageType, "gif");
}

struct ImageListCase {
  const char* name;
  std::string json;
  int32_t result;
  const char* error_line;  // null on success
  // Number of entries the call adds, not the final size of the list.
  size_t entries;
};

// The 100000 open brackets must end in a parse error, not in exhausted stack from recursion. A
// valid text whose root is no array gets a different error line from an unparsable one. In
// OddMembers, 9999999999 exceeds the int32_t maximum of 2147483647 and the second element is a
// bare 3, yet both elements still count as entries.
const ImageListCase kImageLists[] = {
    {"ObjectRoot", R"({"a":1})", -1, "OESV4_GetImageListByID Json Format Array Error", 0},
    {"Unterminated", "[", -1, "OESV4_GetImageListByID Json Parse Error", 0},
    {"DeepNesting", std::string(100000, '['), -1, "OESV4_GetImageListByID Json Parse Error", 0},
    {"EmptyArray", "[]", 0, nullptr, 0},
    {"LowerCaseKeys",
     R"([{"imageData": "QUJD", "imageType": "png", "width": "120", "height": 7}])", 0, nullptr,
     1},
    {"OddMembers", R"([{"ImageData": [], "width": 9999999999, "height": {}}, 3])", 0, nullptr,
     2},
};

void PrintTo(const ImageListCase& c, std::ostream* os) { *os << c.name; }

class V4ImageListTest : public V4Test, public testing::WithParamInterface<ImageListCase> {};

TEST_P(V4ImageListTest, ParsesTheLibraryJson) {
  const ImageListCase& c = GetParam();
  fixture_.SetOutput("OESV4_GetImageListById", 0, c.json);
  // The list starts with one entry, so a size of 1 + entries shows that results are appended and
  // that a failed parse adds nothing.
  ImageList images(1);
  EXPECT_EQ(plugin_->GetImageListById(kSession, "ID", &images), c.result);
  EXPECT_EQ(images.size(), 1 + c.entries);
  EXPECT_EQ(Lines(kLogError),
            c.error_line ? std::vector<std::string>{c.error_line} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Texts, V4ImageListTest, testing::ValuesIn(kImageLists),
                         [](const testing::TestParamInfo<ImageListCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(V4Test, ImageListEntriesHoldDecodedBytesAndBothKeySpellings) {
  fixture_.SetOutput("OESV4_GetImageListById", 0,
                     R"([{"imageData": "QUJD", "imageType": "png", "width": "120", "height": 7},
                         {"ImageData": "AP8=", "ImageType": "ofd", "width": 3}])");
  ImageList images;
  ASSERT_EQ(plugin_->GetImageListById(kSession, "ID", &images), 0);
  ASSERT_EQ(images.size(), 2u);
  // "QUJD" is base64 for "ABC", and "AP8=" below decodes to the two bytes 0x00 and 0xFF, which is
  // why that comparison needs an explicit length.
  EXPECT_EQ(images[0].ImageData, "ABC");
  EXPECT_EQ(images[0].ImageType, "png");
  // The width came as the string "120" and the height as the number 7; both forms are accepted.
  // The second entry has no height and reads 0.
  EXPECT_EQ(images[0].width, 120);
  EXPECT_EQ(images[0].height, 7);
  EXPECT_EQ(images[1].ImageData, std::string("\0\xff", 2));
  EXPECT_EQ(images[1].ImageType, "ofd");
  EXPECT_EQ(images[1].width, 3);
  EXPECT_EQ(images[1].height, 0);
}

}  // namespace
