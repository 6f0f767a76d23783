// Texts the library returns: which ones are checked for UTF-8 (logged and
// kept when they fail), how seal lists are cut, and how images are typed.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

using fixture_values::Derived;
using P = CRF_OESV2Plugin;

// The byte 0xFF cannot occur in valid UTF-8, so a check of this text must fail.
const std::string kBad("x\xff", 2);
// Must stay below kBad: objects at this level are initialised in the order of their definition.
// The bad bytes themselves are part of the logged line.
const std::string kBadLine = kBad + " Is Not Valid UTF-8 String";

// The test scripts one output of export_name with kBad, calls run, and compares both the value
// returned and the error log. The export may differ from the operation's own, as in
// SignInfoSealID.
struct TextCase {
  const char* name;
  const char* export_name;
  // Counted from 0 in the export's own order; OES_GetSignInfo, for example, gives its sign method
  // as output 6.
  int output;    // the output of the export that gets the bad text
  bool checked;  // whether the adapter checks it
  // Runs the operation; returns the value that received the text.
  std::function<std::string(P&)> run;
};

// The pointer to member lets one runner serve all the seal information rows; the caller picks
// which member comes back.
std::string SealInfoField(P& p, std::string SealInfo::*field) {
  SealInfo info;
  EXPECT_EQ(p.GetSealInfoFromData(kSession, "seal", &info), 0);
  return info.*field;
}

std::vector<TextCase> Cases() {
  std::vector<TextCase> cases = {
      {"SealListIdentifier", "OES_GetSealList", 0, true,
       [](P& p) {
         SealList seals;
         EXPECT_EQ(p.GetSealList(kSession, &seals), 0);
         // With an empty list the comparison fails cleanly on an empty string, where seals[0]
         // would read past the end.
         return seals.empty() ? std::string() : seals[0];
       }},
      {"UserSealListIdentifier", "OES_GetUserSealList", 0, true,
       [](P& p) {
         SealList seals;
         EXPECT_EQ(p.GetUserSealList(kSession, "u", &seals), 0);
         return seals.empty() ? std::string() : seals[0];
       }},
      {"SignMethod", "OES_GetSignMethod", 0, true,
       [](P& p) {
         std::string text;
         EXPECT_EQ(p.GetSignMethod(kSession, &text), 0);
         return text;
       }},
      {"DigestMethod", "OES_GetDigestMethod", 0, true,
       [](P& p) {
         std::string text;
         EXPECT_EQ(p.GetDigestMethod(kSession, &text), 0);
         return text;
       }},
      {"SignDateTime", "OES_GetSignDateTime", 0, false,
       [](P& p) {
         std::string text;
         EXPECT_EQ(p.GetSignDateTime(kSession, &text), 0);
         return text;
       }},
      {"SignInfoSignMethod", "OES_GetSignInfo", 6, false,
       [](P& p) {
         SignInfo info;
         EXPECT_EQ(p.GetSignInfo(kSession, "sig", &info), 0);
         // No check is expected for this member, although the text from OES_GetSignMethod is
         // checked: the rule belongs to the operation, not to the kind of text.
         return info.SignMethod;
       }},
      {"SignInfoSealID", "OES_GetSealInfo", 0, true,
       [](P& p) {
         // The bad text is scripted into OES_GetSealInfo because GetSignInfo calls that export for
         // the seal's members after its own.
         SignInfo info;
         EXPECT_EQ(p.GetSignInfo(kSession, "sig", &info), 0);
         return info.SealID;
       }},
  };
  // The seal information: texts are checked, the name and certificates not.
  struct Field {
    const char* name;
    std::string SealInfo::*member;
    bool checked;
  };
  // Static because the lambdas below refer to these rows and run long after Cases has returned. A
  // row's position is also the output number in OES_GetSealInfo, so the rows must stay in the
  // export's order.
  static const Field kFields[] = {
      {"SealID", &SealInfo::SealID, true},
      {"Version", &SealInfo::Version, true},
      {"VenderID", &SealInfo::VenderID, true},
      {"SealType", &SealInfo::SealType, true},
      {"SealName", &SealInfo::SealName, false},
      {"SealSignCertList", &SealInfo::SealSignCertList, false},
      {"ValidStart", &SealInfo::ValidStart, true},
      {"ValidEnd", &SealInfo::ValidEnd, true},
      {"CreateDate", &SealInfo::CreateDate, true},
      {"SealSignCert", &SealInfo::SealSignCert, false},
      {"SealSignMethod", &SealInfo::SealSignMethod, true},
  };
  // The bound must equal the number of rows. The index serves as the output number too: i = 4
  // scripts the fifth output, SealName, and expects no check.
  for (int i = 0; i < 11; ++i) {
    const Field& field = kFields[i];
    cases.push_back({field.name, "OES_GetSealInfo", i, field.checked,
                     [&field](P& p) { return SealInfoField(p, field.member); }});
  }
  return cases;
}

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class V2TextTest : public V2Test, public testing::WithParamInterface<TextCase> {};

TEST_P(V2TextTest, IsCheckedForUTF8WhereTheOperationSaysAndAlwaysKept) {
  // Scripting has to come before the call. The value must come back as kBad in both kinds of case;
  // checking adds a log line but does not alter or reject the text.
  fixture_.SetOutput(GetParam().export_name, GetParam().output, kBad);
  EXPECT_EQ(GetParam().run(*plugin_), kBad);
  const std::vector<std::string> expected =
      GetParam().checked ? std::vector<std::string>{kBadLine} : std::vector<std::string>{};
  // The whole list of error lines is compared, so a checked text must be reported exactly once and
  // an unchecked one not at all.
  EXPECT_EQ(Lines(kLogError), expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, V2TextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(V2Test, SealListDropsEmptyEntries) {
  // The five bytes are A, zero, B, zero, zero. The last zero ends an empty entry, which must not
  // become a third identifier.
  fixture_.SetOutput("OES_GetSealList", 0, std::string("A\0B\0\0", 5));
  SealList seals;
  ASSERT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_EQ(seals, (SealList{"A", "B"}));
  EXPECT_EQ(Lines(kLogInfo).back(), "]");
}

TEST_F(V2Test, UnrecognisedImagesHaveNoType) {
  fixture_.SetOutput("OES_GetSealImage", 0, "plain");
  fixture_.SetOutput("OES_GetSignImage", 0, "plain");
  // The type is filled beforehand, here and again before the second call, so the empty result
  // proves that the operation cleared it.
  std::string data, type = "untouched";
  int32_t width = 0, height = 0;
  ASSERT_EQ(plugin_->GetSealImage(kSession, "seal", 0, &data, &type, &width, &height), 0);
  EXPECT_EQ(data, "plain");
  EXPECT_EQ(type, "");
  type = "untouched";
  ASSERT_EQ(plugin_->GetSignImage(kSession, "sig", 0, &data, &type, &width, &height), 0);
  EXPECT_EQ(type, "");
  EXPECT_TRUE(Logged(kLogInfo, "OES_GetSignImage GetImageInfo\xEF\xBC\x9A "));
}

TEST_F(V2Test, ImageSizeIsWhatTheLibraryWroteEvenWhenItFails) {
  // Makes the second call answer -3. Width 4, the length of "seal", and height 7, the number
  // passed in, still reach the caller, while data and type keep their old values.
  fixture_.Script("OES_GetSealImage", 2, -3);
  std::string data = "untouched", type = "untouched";
  int32_t width = 0, height = 0;
  EXPECT_EQ(plugin_->GetSealImage(kSession, "seal", 7, &data, &type, &width, &height), -3);
  EXPECT_EQ(data, "untouched");
  EXPECT_EQ(type, "untouched");
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 7);
}

// ProtectSign takes its result from the second call's buffer before it
// looks at that call's code.
TEST_F(V2Test, ProtectSignKeepsTheSecondCallsBytesWhenItFails) {
  // ScriptLate is needed here because it lets the call write its output before answering the code;
  // the bytes expected below come from that failed call.
  ScriptLate("OES_ProtectSign", 2, -5);
  std::string result;
  EXPECT_EQ(plugin_->ProtectSign(kSession, "a", "b", 3, &result), -5);
  EXPECT_EQ(result, Derived("PROTECT", {"a", "b", "3"}, true));
  EXPECT_TRUE(Logged(kLogError, ErrorLine("OES_ProtectSign", -5)));
}

TEST_F(V2Test, ProtectSignWithoutASecondCallLeavesTheResult) {
  // The failure comes in the first call, so there is no buffer to take a result from and the
  // caller's string stays as it was.
  fixture_.Script("OES_ProtectSign", 1, -6);
  std::string result = "untouched";
  EXPECT_EQ(plugin_->ProtectSign(kSession, "a", "b", 3, &result), -6);
  EXPECT_EQ(result, "untouched");
}

}  // namespace
