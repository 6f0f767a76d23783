// The two forms of the signing and verifying exports: a library with
// OES_GetSignDateTime gets the sign time after the digest data, one
// without gets none and each call first logs that it has none.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using fixture_values::Derived;

// The length 4 is given because a plain literal would end at "dg" and lose the two bytes after it.
const std::string kDigest("dg\0\x80", 4);  // zero byte and non-UTF-8 inside
const std::string kSignature("sv\0\xff", 4);

// BMData2 stays unset so the BM cases can show how an empty field travels. SignMethod holds a
// marker that no expected record contains, so passing it on would break the comparison.
SignRequest MakeSignRequest() {
  SignRequest request;
  request.SealID = "S1";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignTime = "t1";
  request.SignMethod = "never passed";
  request.BMData1 = "b1";
  // The literal is split because "\03" would be read as a single octal escape. In two pieces it
  // gives the 3 bytes b, zero and 3.
  request.BMData3 = std::string(
      "b\0"
      "3",
      3);
  return request;
}

// The online flag ends up as the last argument, I(1) or I(0). SealData and SignMethod are markers
// that must not show up in the record.
VerifyRequest MakeVerifyRequest(bool online) {
  VerifyRequest request;
  request.SealData = "never passed";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "never passed";
  request.SignTime = "t1";
  request.SignatureValue = kSignature;
  request.VerifyOnline = online;
  return request;
}

// One operation against one form of the library. The fixture's constructor reads old_form to
// choose the library, and the test compares the remaining fields with what run caused.
struct FormCase {
  const char* name;
  bool old_form;
  const char* export_name;
  std::string arguments;  // the export's argument record
  std::function<int32_t(CRF_OESAPIPlugin&, std::string* out)> run;
  std::string output;                   // empty for the verifying exports
  std::vector<std::string> info_lines;  // every line, all at level 2
};

// Signing calls the export twice but logs the seal ID once, between the first begin and the first
// end, so the list has five lines and not six.
std::vector<std::string> TwoCallLines(const std::string& prefix, const char* seal_id) {
  return {prefix + " first begin", std::string("sealID Is ") + seal_id, prefix + " first end",
          prefix + " second begin", prefix + " second end"};
}

// The list is taken by value, so the line goes in front of a copy. It comes first because the form
// is decided before any export is called.
std::vector<std::string> With(const char* first, std::vector<std::string> lines) {
  lines.insert(lines.begin(), first);
  return lines;
}

// The BM operations log these same texts, with no BM in them, which is why the counting tests
// below expect 2 for each.
constexpr char kSignWithout[] = "OES_Sign without OES_GetSignDateTime";
constexpr char kVerifyWithout[] = "OESAPI_Verify without OESAPI_GetSignDateTime";

// Each operation appears once per form. The pairs differ in "t1", which follows the digest data in
// the old form and is absent in the new, and in the names used in the log lines. Verify runs
// online and VerifyBM offline, so both values of the flag are covered.
std::vector<FormCase> Cases() {
  using P = CRF_OESAPIPlugin;
  using S = std::string;
  auto sign = [](P& p, S* out) { return p.Sign(kSession, MakeSignRequest(), out); };
  auto sign_bm = [](P& p, S* out) { return p.SignBM(kSession, MakeSignRequest(), out); };
  auto verify_online = [](P& p, S*) {
    VerifyRequest request = MakeVerifyRequest(true);
    return p.Verify(kSession, &request);
  };
  auto verify_bm_offline = [](P& p, S*) {
    VerifyRequest request = MakeVerifyRequest(false);
    // Setting just the middle field gives null, "b2", null, which would expose a shifted argument.
    request.BMData2 = "b2";
    return p.VerifyBM(kSession, request);
  };
  const S bm3(
      "b\0"
      "3",
      3);
  // An unset BMData2 reaches the export as a null pointer, kNull in the record, while the derived
  // signature counts it as an empty string.
  return {
      {"SignOld", true, "OES_Sign", Record({Q("S1"), Q("doc"), Q(kDigest), Q("t1")}), sign,
       Derived("SIG", {"S1", "doc", kDigest, "t1"}, true), TwoCallLines("OES_Sign", "S1")},
      {"SignNew", false, "OES_Sign", Record({Q("S1"), Q("doc"), Q(kDigest)}), sign,
       Derived("SIG", {"S1", "doc", kDigest}, true),
       With(kSignWithout, TwoCallLines("OES_SignNew", "S1"))},
      {"SignBMOld", true, "OES_Sign_BM",
       Record({Q("S1"), Q("doc"), Q(kDigest), Q("t1"), Q("b1"), kNull, Q(bm3)}), sign_bm,
       Derived("SIGBM", {"S1", "doc", kDigest, "t1", "b1", "", bm3}, true),
       TwoCallLines("OES_Sign_BM", "S1")},
      {"SignBMNew", false, "OES_Sign_BM",
       Record({Q("S1"), Q("doc"), Q(kDigest), Q("b1"), kNull, Q(bm3)}), sign_bm,
       Derived("SIGBM", {"S1", "doc", kDigest, "b1", "", bm3}, true),
       With(kSignWithout, TwoCallLines("OES_SignNewBM", "S1"))},
      {"VerifyOld",
       true,
       "OES_Verify",
       Record({Q(kSignature), Q("doc"), Q(kDigest), Q("t1"), I(1)}),
       verify_online,
       "",
       {"OES_Verify begin", "OES_Verify end"}},
      {"VerifyNew",
       false,
       "OES_Verify",
       Record({Q(kSignature), Q("doc"), Q(kDigest), I(1)}),
       verify_online,
       "",
       {kVerifyWithout, "OESAPI_VerifyNew begin", "OESAPI_VerifyNew end"}},
      {"VerifyBMOld",
       true,
       "OES_Verify_BM",
       Record({Q(kSignature), Q("doc"), Q(kDigest), Q("t1"), kNull, Q("b2"), kNull, I(0)}),
       verify_bm_offline,
       "",
       {"OES_Verify_BM begin", "OES_Verify_BM end"}},
      {"VerifyBMNew",
       false,
       "OES_Verify_BM",
       Record({Q(kSignature), Q("doc"), Q(kDigest), kNull, Q("b2"), kNull, I(0)}),
       verify_bm_offline,
       "",
       {kVerifyWithout, "OESAPI_VerifyNew_BM begin", "OESAPI_VerifyNew_BM end"}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class V3FormTest : public V3Test, public testing::WithParamInterface<FormCase> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam can already be
  // used here to pick the library.
  V3FormTest() : V3Test(GetParam().old_form ? FIXTURE_OESAPI_OLD_PATH : FIXTURE_OESAPI_NEW_PATH) {}
};

TEST_P(V3FormTest, PassesTheArgumentsOfItsForm) {
  const FormCase& c = GetParam();
  std::string output;
  EXPECT_EQ(c.run(*plugin_, &output), 0);
  // The verifying cases ignore the output pointer, so output stays empty and matches their "".
  EXPECT_EQ(output, c.output);
  EXPECT_EQ(fixture_.LastCall(c.export_name), c.arguments);
  EXPECT_EQ(Lines(kLogInfo), c.info_lines);
  // Equal totals prove that no line was written at another level.
  EXPECT_EQ(AllLines().size(), c.info_lines.size());
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(SignAndVerify, V3FormTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FormCase>& info) {
                           return std::string(info.param.name);
                         });

// The form is looked at on every call, and so is its line written.
TEST_F(V3NewTest, EveryNewFormCallSaysSo) {
  // The results are ignored because these empty requests serve just to trigger the lines.
  std::string signature;
  VerifyRequest request;
  plugin_->Sign(kSession, SignRequest(), &signature);
  plugin_->SignBM(kSession, SignRequest(), &signature);
  plugin_->Verify(kSession, &request);
  plugin_->VerifyBM(kSession, request);
  EXPECT_EQ(LogCapture::Count(kSignWithout), 2);
  EXPECT_EQ(LogCapture::Count(kVerifyWithout), 2);
}

// The counterpart on the default library: the lines must depend on the form and not appear on
// every call.
TEST_F(V3Test, OldFormCallsHaveNoWithoutLine) {
  std::string signature;
  VerifyRequest request;
  plugin_->Sign(kSession, SignRequest(), &signature);
  plugin_->Verify(kSession, &request);
  EXPECT_EQ(LogCapture::Count(kSignWithout), 0);
  EXPECT_EQ(LogCapture::Count(kVerifyWithout), 0);
}

}  // namespace
