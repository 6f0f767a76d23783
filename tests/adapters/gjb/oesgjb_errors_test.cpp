// Library failures: for every operation, a failure of its first and of its
// second call returns the library's code, leaves the outputs alone and logs
// the library's message under the operation's error-text name.  A library
// answer of 1 ends most operations with 1 and no message, counts as success
// for RawSign, and is a failure like any other for the rest.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

// Makes one chosen call of a library export answer with a chosen code, runs the adapter operation
// that uses it, and checks the returned code, the output and the log. Cases() holds one row per
// operation, Points() turns each row into one point per library call, and two parameterized tests
// run over the points, one with kCode and one with 1. The single tests after them cover special
// answers and the error text itself. A failure must be scripted before the operation runs. kCode
// is neither 0 nor 1, so it cannot pass for success or for the special answer.
constexpr int32_t kCode = 4321;

// What a library answer of 1 does to the operation.
enum class One { kAnswersOne, kSucceeds, kFails };

struct FailureCase {
  const char* name;
  const char* export_name;  // the export whose call is scripted to fail
  int calls;                // 1: one-call export; 2: two-call export
  const char* error_first;  // error-text name after the (first) call
  // Differs from error_first where the adapter uses another name after its second call: Sign
  // reports "OES_Sign", then "Sign". It stays empty for one-call exports, where Points() creates
  // no second point that would read it.
  const char* error_second;
  One one;
  // Runs the operation with *out as its (first) output, returns its code.
  std::function<int32_t(CRF_OESGJBPlugin&, std::string* out)> run;
};

// Starts a digest whose steps the case then exercises.
int32_t StartDigest(CRF_OESGJBPlugin& p) {
  int32_t handle = 0;
  // EXPECT is used because ASSERT macros need a function returning void. The scripted failure
  // names a step export, not OES_Digest_Init, so this init succeeds even though the script is
  // already in place.
  EXPECT_EQ(p.DigestInit(kSession, &handle, "SM3"), 0);
  return handle;
}

std::vector<FailureCase> Cases() {
  using P = CRF_OESGJBPlugin;
  using S = std::string;
  // On entry *out holds "untouched", and a failing run must leave it so. Lambdas whose output is a
  // structure put the marker into it and read it back afterwards.
  return {
      {"GetSealList", "OES_GetSealList", 2, "GetSealList", "OES_GetSealList", One::kAnswersOne,
       [](P& p, S* out) {
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         // A failed call should leave the list empty, and *out then keeps its marker. The check
         // also keeps an empty list from being indexed.
         if (!seals.empty()) *out = seals[0];
         return r;
       }},
      {"GetSeal", "OES_GetSeal", 2, "GetSeal", "GetSeal", One::kAnswersOne,
       [](P& p, S* out) { return p.GetSeal(kSession, "S1", out); }},
      {"GetSealImage", "OES_GetSealImage", 2, "GetSealImage", "GetSealImage", One::kFails,
       [](P& p, S* out) {
         S type = "untouched";
         int32_t w = 0, h = 0;
         const int32_t r = p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
         // The test sees only *out, so the second output is checked here. This works because both
         // scripted answers, 4321 and 1, fail the image operations.
         EXPECT_EQ(type, "untouched");
         return r;
       }},
      {"GetSignImage", "OES_GetSignImage", 2, "GetSignImage", "GetSignImage", One::kFails,
       [](P& p, S* out) {
         S type = "untouched";
         int32_t w = 0, h = 0;
         const int32_t r = p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
         EXPECT_EQ(type, "untouched");
         return r;
       }},
      {"GetSealInfo", "OES_GetSealInfoEx", 2, "OES_GetSealInfoEx", "OES_GetSealInfoEx",
       One::kAnswersOne,
       [](P& p, S* out) {
         SealInfo info;
         // Only AuthCert carries the marker, so the joined text below equals "untouched" only if
         // SealID is still empty; a SealID of "S1" would give "untouchedS1".
         info.AuthCert = *out;
         const int32_t r = p.GetSealInfo(kSession, "sig", &info);
         *out = info.AuthCert + info.SealID;
         return r;
       }},
      {"GetSealInfoFromData", "OES_GetSealInfoEx", 2, "OES_GetSealInfoEx", "OES_GetSealInfoEx",
       One::kAnswersOne,
       [](P& p, S* out) {
         SealInfo info;
         info.SealID = *out;
         const int32_t r = p.GetSealInfoFromData(kSession, "sd", &info);
         *out = info.SealID + info.AuthDate;
         return r;
       }},
      {"Sign", "OES_Sign", 2, "OES_Sign", "Sign", One::kAnswersOne,
       [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); }},
      {"RawSign", "OES_RawSignData", 2, "OES_RawSignData", "OES_RawSignData", One::kSucceeds,
       [](P& p, S* out) { return p.RawSign(kSession, SignRequest(), out); }},
      {"Verify", "OES_VerifyEx", 2, "Verify", "OES_VerifyEx", One::kAnswersOne,
       [](P& p, S* out) {
         VerifyRequest request;
         request.VerifyOutput = *out;
         // The request is both input and output: the marker goes in through VerifyOutput and is
         // read back from it.
         const int32_t r = p.Verify(kSession, &request);
         *out = request.VerifyOutput;
         return r;
       }},
      {"GetSignInfo", "OES_GetSignInfo", 2, "OES_GetSignInfo", "OES_GetSignInfo", One::kFails,
       [](P& p, S* out) {
         SignInfo info;
         info.SignValue = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignValue + info.SealID + info.AuthValue;
         return r;
       }},
      {"GetSignDateTime", "OES_GetSignDateTime", 2, "GetSignDateTime", "GetSignDateTime",
       One::kAnswersOne, [](P& p, S* out) { return p.GetSignDateTime(kSession, out); }},
      {"GetSignMethod", "OES_GetSignMethod", 2, "GetSignMethod", "GetSignMethod", One::kAnswersOne,
       [](P& p, S* out) { return p.GetSignMethod(kSession, out); }},
      {"GetDigestMethod", "OES_GetDigestMethod", 2, "GetDigestMethod", "GetDigestMethod",
       One::kAnswersOne, [](P& p, S* out) { return p.GetDigestMethod(kSession, out); }},
      {"GetCert", "OES_GetSignCert", 2, "OES_GetSignCert", "OES_GetSignCert", One::kFails,
       [](P& p, S* out) { return p.GetCert(kSession, "C1", out); }},
      {"Digest", "OES_Digest", 2, "OES_Digest", "OES_Digest", One::kFails,
       [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }},
      {"DigestInit", "OES_Digest_Init", 1, "OESDegist_Init", "", One::kFails,
       [](P& p, S*) {
         int32_t handle = 0;
         const int32_t r = p.DigestInit(kSession, &handle, "SM3");
         // The handle is this operation's output, so it is checked here instead of through *out.
         EXPECT_EQ(handle, 0);
         return r;
       }},
      {"DigestUpdate", "OES_Digest_Update", 1, "OESDegist_Update", "", One::kFails,
       [](P& p, S*) { return p.DigestUpdate(kSession, StartDigest(p), "data"); }},
      {"DigestFinal", "OES_Digest_Final", 2, "OESDegist_Final", "OESDegist_Final", One::kFails,
       [](P& p, S* out) { return p.DigestFinal(kSession, StartDigest(p), out); }},
      {"Login", "OES_Login", 1, "OES_Login", "", One::kFails,
       [](P& p, S*) { return p.Login(kSession, "pw", "user"); }},
      {"Logout", "OES_Logout", 1, "OES_Logout", "", One::kFails,
       [](P& p, S*) { return p.Logout(kSession); }},
      {"CancelSeal", "OES_CancelSeal", 1, "OES_CancelSeal", "", One::kAnswersOne,
       [](P& p, S*) {
         const unsigned char sig[] = {1, 2};
         return p.CancelSeal(kSession, sig, 2);
       }},
      {"RegisterDoc", "OES_RegisterDoc", 1, "OES_RegisterDoc", "", One::kFails,
       [](P& p, S*) { return p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); }},
  };
}

// One case failing in one of its calls.
struct FailurePoint {
  // A copy, because the vector from Cases() is gone once Points() returns.
  FailureCase operation;
  int which_call;
  const char* error_name() const {
    return which_call == 1 ? operation.error_first : operation.error_second;
  }
};

// The 16 two-call rows give two points each and the 6 one-call rows one, 38 in all; GetSeal gets
// two, Login one.
std::vector<FailurePoint> Points() {
  std::vector<FailurePoint> points;
  for (const FailureCase& c : Cases()) {
    for (int call = 1; call <= c.calls; ++call) points.push_back({c, call});
  }
  return points;
}

void PrintTo(const FailurePoint& c, std::ostream* os) { *os << c.operation.name; }

class GjbFailureTest : public GjbTest, public testing::WithParamInterface<FailurePoint> {};

TEST_P(GjbFailureTest, ReturnsTheLibraryCodeAndLogsItsMessage) {
  const FailureCase& c = GetParam().operation;
  // Only the chosen call answers kCode; for a second-call point the first call runs as usual, so
  // the adapter gets as far as the second.
  fixture_.Script(c.export_name, GetParam().which_call, kCode);
  std::string output = "untouched";
  EXPECT_EQ(c.run(*plugin_, &output), kCode);
  EXPECT_EQ(output, "untouched");
  EXPECT_TRUE(Logged(kLogError, ErrorLine(GetParam().error_name(), kCode)))
      << ErrorLine(GetParam().error_name(), kCode);
  // The message is asked for with the code only.
  EXPECT_EQ(fixture_.LastCall("OES_GetErrMessage"), Record({I(kCode)}));
  // A failed first call is not followed by a second one.
  if (c.calls == 2 && GetParam().which_call == 1) {
    EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
  }
}

TEST_P(GjbFailureTest, AnswerOneFollowsTheOperationsRule) {
  const FailureCase& c = GetParam().operation;
  fixture_.Script(c.export_name, GetParam().which_call, 1);
  std::string output = "untouched";
  const int32_t result = c.run(*plugin_, &output);
  // No default label, so a compiler can warn when a value is added to One without a branch here.
  switch (c.one) {
    case One::kAnswersOne:
      EXPECT_EQ(result, 1);
      EXPECT_EQ(output, "untouched");
      EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
      // GoogleTest evaluates the streamed part only when the check fails, and then the list has an
      // element 0.
      EXPECT_TRUE(Lines(kLogError).empty()) << Lines(kLogError)[0];
      if (c.calls == 2 && GetParam().which_call == 1) {
        EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
      }
      break;
    // The operation goes on as after 0 (what the fixture's second call
    // then makes of a scripted first answer is its own affair; see
    // RawSignWhoseCallsAnswerOneGivesTheBytes for the outputs).
    case One::kSucceeds:
      EXPECT_NE(result, 1);
      // Two calls show that a first answer of 1 did not stop the operation.
      EXPECT_EQ(fixture_.CallCount(c.export_name), 2);
      EXPECT_FALSE(Logged(kLogError, ErrorLine(GetParam().error_name(), 1)));
      break;
    case One::kFails:
      // The code alone looks the same as under kAnswersOne; the logged message tells the two
      // apart.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(output, "untouched");
      EXPECT_TRUE(Logged(kLogError, ErrorLine(GetParam().error_name(), 1)));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, GjbFailureTest, testing::ValuesIn(Points()),
                         [](const testing::TestParamInfo<FailurePoint>& info) {
                           // The ending keeps names unique, as a two-call operation appears twice:
                           // GetSealFirstCall and GetSealSecondCall.
                           return std::string(info.param.operation.name) +
                                  (info.param.which_call == 1 ? "FirstCall" : "SecondCall");
                         });

// The fixture answers 1 with its outputs written for this digest.
TEST_F(GjbTest, RawSignWhoseCallsAnswerOneGivesTheBytes) {
  SignRequest request;
  request.DigestData = "answer 1";
  std::string signature;
  EXPECT_EQ(plugin_->RawSign(kSession, request, &signature), 0);
  EXPECT_EQ(signature, fixture_values::Derived("RAWSIG", {"answer 1"}, true));
  EXPECT_EQ(fixture_.CallCount("OES_RawSignData"), 2);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

TEST_F(GjbTest, LogoutFailureWarnsInsteadOfItsEndLine) {
  fixture_.Script("OES_Logout", 1, kCode);
  EXPECT_EQ(plugin_->Logout(kSession), kCode);
  EXPECT_EQ(Lines(kLogWarn), std::vector<std::string>{"OES_Logout failed"});
  EXPECT_FALSE(Logged(kLogInfo, "OES_Logout end"));
}

// PrintCheck passes every answer on; only a negative one is a failure.
TEST_F(GjbTest, PrintCheckAnswersAsTheLibraryDoes) {
  struct {
    int32_t code;
    bool message;
  } const cases[] = {{1, false}, {kCode, false}, {-kCode, true}, {-1, true}};
  for (const auto& c : cases) {
    // The counts and lines checked below are per case, so both records start afresh; otherwise the
    // two message calls for -4321 would be counted again for -1.
    fixture_.Reset();
    LogCapture::Clear();
    fixture_.Script("OES_PrintCheck", 1, c.code);
    EXPECT_EQ(plugin_->PrintCheck(kSession, "data", 3), c.code);
    // Fetching a message takes two calls of OES_GetErrMessage, so a count of 2 means one message.
    EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), c.message ? 2 : 0) << c.code;
    EXPECT_EQ(Logged(kLogError, ErrorLine("OES_PrintCheck", c.code)), c.message) << c.code;
    const std::vector<std::string> info = Lines(kLogInfo);
    // ASSERT stops the test here when fewer lines exist, as begin() + 2 would run past the end.
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 2),
              (std::vector<std::string>{"OES_PrintCheck begin", "OES_PrintCheck end"}));
  }
}

TEST_F(GjbTest, ErrorMessageIsTheLibraryTextWithItsReportedLength) {
  // The explicit length 5 keeps the zero byte and the byte after it; from the bare literal the
  // string would end at "bad".
  fixture_.SetOutput("OES_GetErrMessage", 0, std::string("bad\0\xff", 5));
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), std::string("bad\0\xff", 5));
  EXPECT_EQ(fixture_.LastCall("OES_GetErrMessage"), Record({I(3)}));
  // Not UTF-8: logged, and kept.
  EXPECT_TRUE(Logged(kLogError, "bad Is Not Valid UTF-8 String"));
  // The logged text ends at the zero byte, while the returned string keeps all five bytes.
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESGJB_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: bad"));
}

TEST_F(GjbTest, EmptyErrorMessageIsAFixedText) {
  fixture_.SetOutput("OES_GetErrMessage", 0, "");
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "OES_GetErrMessage Return Message Is Empty.");
  // An empty text is settled by the first call; a non-empty one takes two, as in the PrintCheck
  // test.
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 1);
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESGJB_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: "
                                "OES_GetErrMessage Return Message Is Empty."));
}

TEST_F(GjbMinimalTest, ErrorMessageWithoutItsExportIsAFixedText) {
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), "OES_GetErrMessage FunPtr Is NULL");
  // This is the whole log: without the export the "Call OES plugin" line is not written either.
  EXPECT_EQ(LogCapture::lines(),
            (std::vector<std::pair<int, std::string>>{{kLogError, "OES_GetErrMessage is NULL"}}));
}

}  // namespace
