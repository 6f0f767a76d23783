// Library failures and the library's code 1, operation by operation: the
// code each answers, the function name its error text is fetched under,
// and which code-1 answers are failures, returned as they are, or success.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;
using P = CRF_OESV2Plugin;
using S = std::string;

// Negative: PrintCheck counts only negative codes as failures.
constexpr int32_t kCode = -4321;

// What the library's code 1 does to an operation.
enum class One { kFails, kReturned, kSucceeds };

// One row feeds both suites below: the failure suite takes the function names for the expected
// error line, and the code-1 suite also takes the meaning in one. error_second is null for
// one-call exports; it is read only for call 2, which Points() creates only when calls is 2. A row
// with calls set to 2 therefore needs both names.
struct ErrorCase {
  const char* name;
  const char* export_name;  // the export whose call is scripted
  int calls;                // 1: one-call export; 2: two-call export
  const char* error_first;  // function name of the error text after call 1
  const char* error_second;
  One one;
  // Runs the operation with *out as its (first) output; returns its code.
  std::function<int32_t(P&, S* out)> run;
  // What *out holds when a code 1 counts as success.
  S success_output = "";
};

// DigestUpdate and DigestFinal act on a handle, so their cases first start a digest here. The
// scripted code sits on their own export, not on OES_Digest_Init, so this start is expected to
// answer 0. The argument is evaluated before the outer call, which puts the start ahead of the
// scripted export.
int32_t StartDigest(P& p) {
  int32_t handle = 0;
  EXPECT_EQ(p.DigestInit(kSession, &handle, "SM3"), 0);
  return handle;
}

// The function names are compared letter by letter with the logged error line, so they are spelled
// as the adapter passes them. They can differ between the two calls of one operation: GetSealList
// expects "GetSealList" after call 1 and "OES_GetSealList" after call 2. The name field becomes
// part of a test name and must stay unique, made of letters and digits.
std::vector<ErrorCase> Cases() {
  // The signing lambdas capture this request by value. They run long after Cases() has returned,
  // so a reference to this local would dangle.
  SignRequest request;
  request.SealID = "S1";
  request.DigestData = "dg";
  return {
      {"OpenSession", "OES_Session_Open", 1, "Session_Open", nullptr, One::kFails,
       [](P& p, S*) {
         int32_t session = 0;
         return p.OpenSession(&session);
       }},
      {"CloseSession", "OES_Session_Close", 1, "Session_Close", nullptr, One::kFails,
       [](P& p, S*) { return p.CloseSession(kSession); }},
      {"Login", "OES_Login", 1, "OES_Login", nullptr, One::kFails,
       [](P& p, S*) { return p.Login(kSession, "pw", "user"); }},
      {"Logout", "OES_Logout", 1, "OES_Logout", nullptr, One::kFails,
       [](P& p, S*) { return p.Logout(kSession); }},
      {"CancelSeal", "OES_CancelSeal", 1, "OES_CancelSeal", nullptr, One::kReturned,
       [](P& p, S*) {
         const unsigned char sig[] = {1, 2};
         return p.CancelSeal(kSession, sig, 2);
       }},
      {"GetSealList", "OES_GetSealList", 2, "GetSealList", "OES_GetSealList", One::kReturned,
       [](P& p, S* out) {
         // The list starts empty and *out is written only when a seal arrived. The text
         // "untouched" therefore survives a failure only if the adapter added nothing to the list.
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         if (!seals.empty()) *out = seals[0];
         return r;
       }},
      {"GetUserSealList", "OES_GetUserSealList", 2, "GetUserSealList", "GetUserSealList",
       One::kReturned,
       [](P& p, S* out) {
         SealList seals;
         const int32_t r = p.GetUserSealList(kSession, "u", &seals);
         if (!seals.empty()) *out = seals[0];
         return r;
       }},
      {"GetSeal", "OES_GetSeal", 2, "GetSeal", "GetSeal", One::kReturned,
       [](P& p, S* out) { return p.GetSeal(kSession, "S1", out); }},
      {"GetSealImage", "OES_GetSealImage", 2, "GetSealImage", "GetSealImage", One::kFails,
       [](P& p, S* out) {
         // The type and the two sizes are needed to make the call, but only the image data in *out
         // is compared.
         S type;
         int32_t w = 0, h = 0;
         return p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
       }},
      {"GetSignImage", "OES_GetSignImage", 2, "GetSignImage", "GetSignImage", One::kFails,
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
       }},
      {"GetSealInfoFromData", "OES_GetSealInfo", 2, "GetSealInfo", "GetSealInfo", One::kReturned,
       [](P& p, S* out) {
         SealInfo info;
         // The caller's text goes into the struct before the call and is read back after it. An
         // adapter that cleared or filled SealID on a failure would turn "untouched" into
         // something else.
         info.SealID = *out;
         const int32_t r = p.GetSealInfoFromData(kSession, "seal", &info);
         *out = info.SealID;
         return r;
       }},
      {"Sign", "OES_Sign", 2, "OES_Sign", "Sign", One::kReturned,
       [request](P& p, S* out) { return p.Sign(kSession, request, out); }},
      {"SignBM", "OES_Sign_BM", 2, "OES_Sign_BM", "SignBM", One::kReturned,
       [request](P& p, S* out) { return p.SignBM(kSession, request, out); }},
      {"RawSign", "OES_RawSign", 2, "OES_RawSign", "OES_RawSign", One::kSucceeds,
       [request](P& p, S* out) { return p.RawSign(kSession, request, out); },
       Derived("RAWSIG", {"S1", "dg"}, true)},
      {"SetSignState", "OES_SetSignState", 1, "OES_SetSignState", nullptr, One::kFails,
       [](P& p, S*) { return p.SetSignState(kSession, "state"); }},
      {"GetSignInfo", "OES_GetSignInfo", 2, "OES_GetSignInfo", "OES_GetSignInfo", One::kFails,
       [](P& p, S* out) {
         SignInfo info;
         // Two fields are watched through one string. SignValue carries "untouched" in and SealID
         // starts empty, so joining them gives "untouched" again only if the failed call changed
         // neither.
         info.SignValue = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignValue + info.SealID;
         return r;
       }},
      // The seal part of a signature decides the result as well.
      {"GetSignInfoSealPart", "OES_GetSealInfo", 2, "GetSealInfo", "GetSealInfo", One::kReturned,
       [](P& p, S* out) {
         // The scripted export is OES_GetSealInfo although the operation is GetSignInfo. The
         // signature's own export succeeds, then the seal lookup answers the code, and GetSignInfo
         // must return that. Only SealID is watched, because SignValue belongs to the part that
         // succeeded.
         SignInfo info;
         info.SealID = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SealID;
         return r;
       }},
      {"GetRawSignInfo", "OES_GetRawSignInfo", 2, "OES_GetRawSignInfo", "OESV4_GetRawSignInfo",
       One::kSucceeds,
       [](P& p, S* out) {
         RawSignInfo info;
         // This seed matters for the failure suite, where it must come back unchanged. When code 1
         // counts as success it must be replaced by the expected SignValue of the row.
         info.SignValue = *out;
         const int32_t r = p.GetRawSignInfo(kSession, "sig", &info);
         *out = info.SignValue;
         return r;
       },
       Field("SignValue", "sig")},
      {"Verify", "OES_Verify", 1, "Verify", nullptr, One::kReturned,
       [](P& p, S*) {
         VerifyRequest request;
         return p.Verify(kSession, &request);
       }},
      {"VerifyBM", "OES_Verify_BM", 1, "VerifyBM", nullptr, One::kReturned,
       [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); }},
      {"VerifySignatureInFile", "OES_VerifySignatureInFile", 1, "VerifySignatureInFile", nullptr,
       One::kReturned, [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); }},
      {"GetSignDateTime", "OES_GetSignDateTime", 2, "GetSignDateTime", "GetSignDateTime",
       One::kReturned, [](P& p, S* out) { return p.GetSignDateTime(kSession, out); }},
      {"GetSignMethod", "OES_GetSignMethod", 2, "GetSignMethod", "GetSignMethod", One::kReturned,
       [](P& p, S* out) { return p.GetSignMethod(kSession, out); }},
      {"GetDigestMethod", "OES_GetDigestMethod", 2, "GetDigestMethod", "GetDigestMethod",
       One::kReturned, [](P& p, S* out) { return p.GetDigestMethod(kSession, out); }},
      {"Digest", "OES_Digest", 2, "OES_Digest", "OES_Digest", One::kFails,
       [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }},
      {"DigestInit", "OES_Digest_Init", 1, "OESDegist_Init", nullptr, One::kFails,
       [](P& p, S*) {
         // The generic check sees only *out, so the handle is checked here. It must still be 0
         // after a failure, whether the code was -4321 or 1.
         int32_t handle = 0;
         const int32_t r = p.DigestInit(kSession, &handle, "SM3");
         EXPECT_EQ(handle, 0);
         return r;
       }},
      {"DigestUpdate", "OES_Digest_Update", 1, "OESDegist_Update", nullptr, One::kFails,
       [](P& p, S*) { return p.DigestUpdate(kSession, StartDigest(p), "data"); }},
      {"DigestFinal", "OES_Digest_Final", 2, "OESDegist_Final", "OESDegist_Final", One::kFails,
       [](P& p, S* out) { return p.DigestFinal(kSession, StartDigest(p), out); }},
      {"ProtectSign", "OES_ProtectSign", 2, "OES_ProtectSign", "OES_ProtectSign", One::kFails,
       [](P& p, S*) {
         // The text goes into a local and *out is left alone, so the shared "untouched" check
         // holds for this row without saying anything about its real output.
         S result;  // filled even on failure; see the ProtectSign tests
         return p.ProtectSign(kSession, "a", "b", 0, &result);
       }},
      {"RegisterDoc", "OES_RegisterDoc", 1, "OES_RegisterDoc", nullptr, One::kFails,
       [](P& p, S*) { return p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); }},
      {"PrintCheck", "OES_PrintCheck", 1, "OES_PrintCheck", nullptr, One::kReturned,
       [](P& p, S*) { return p.PrintCheck(kSession, "data", 3); }},
  };
}

// One case with its code in one of its calls.
struct Point {
  // A copy, since the vector that Cases() returns is gone once Points() has finished.
  ErrorCase operation;
  // Counted from 1, as Script() and ScriptLate() are given it.
  int which_call;
};

// Expands each row into one point per library call. Login has calls 1 and gives (Login, 1); Sign
// has calls 2 and gives (Sign, 1) and (Sign, 2). Both suites run over this same list, so a new row
// in Cases() is tested for failures and for code 1 with no further change.
std::vector<Point> Points() {
  std::vector<Point> points;
  for (const ErrorCase& c : Cases()) {
    for (int call = 1; call <= c.calls; ++call) points.push_back({c, call});
  }
  return points;
}

// GoogleTest finds this by argument type and uses it in its messages. Without it a point would be
// printed as raw bytes.
void PrintTo(const Point& p, std::ostream* os) {
  *os << p.operation.name << " call " << p.which_call;
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique in
// the suite. The call suffix keeps the two points of one operation apart: (Sign, 2) becomes
// "SignSecondCall".
std::string PointName(const testing::TestParamInfo<Point>& info) {
  return std::string(info.param.operation.name) +
         (info.param.which_call == 1 ? "FirstCall" : "SecondCall");
}

// A parameterized test body runs for the points instantiated under its fixture class, so the two
// suites have a class each although they share V2Test and the parameter type.
class V2FailureTest : public V2Test, public testing::WithParamInterface<Point> {};

TEST_P(V2FailureTest, AnswersTheLibraryCodeAfterLoggingItsMessage) {
  const ErrorCase& c = GetParam().operation;
  const int call = GetParam().which_call;
  // The code must be in place before the operation runs. For call 2 the first call is left to
  // succeed, because otherwise the adapter would never reach the second.
  fixture_.Script(c.export_name, call, kCode);
  std::string output = "untouched";
  EXPECT_EQ(c.run(*plugin_, &output), kCode);
  // Holds for a failed second call too: by then the adapter knows the length, but it must not have
  // passed anything on to the caller.
  EXPECT_EQ(output, "untouched");
  const char* function = call == 1 ? c.error_first : c.error_second;
  // Comparing the whole list asks for exactly one error line, so a second or a missing line fails
  // as well. GetRawSignInfo, for example, must name "OES_GetRawSignInfo" after call 1 and
  // "OESV4_GetRawSignInfo" after call 2.
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{ErrorLine(function, kCode)});
  // The session never reaches the message export.
  EXPECT_EQ(fixture_.LastCall("OES_GetErrMessage"), Record({I(kCode)}));
  // A failed first call is not followed by a second one.
  if (c.calls == 2 && call == 1) {
    EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V2FailureTest, testing::ValuesIn(Points()), PointName);

// Runs the same points with code 1 in place of -4321. The failure suite expects one behaviour from
// every operation; here the row's one field selects among three.
class V2CodeOneTest : public V2Test, public testing::WithParamInterface<Point> {};

TEST_P(V2CodeOneTest, MeansWhatTheOperationMakesOfIt) {
  const ErrorCase& c = GetParam().operation;
  const int call = GetParam().which_call;
  // Operations that take a 1 as success go on to use what the library wrote: the length from call
  // 1, the data from call 2. The 1 must therefore come with real outputs, which the other two
  // groups don't need.
  if (c.one == One::kSucceeds) {
    ScriptLate(c.export_name, call, 1);  // the library wrote its outputs first
  } else {
    fixture_.Script(c.export_name, call, 1);
  }
  std::string output = "untouched";
  const int32_t result = c.run(*plugin_, &output);
  switch (c.one) {
    case One::kFails:
      // Here 1 is treated like a negative code: returned, logged with the library's message,
      // outputs left alone.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(output, "untouched");
      EXPECT_EQ(Lines(kLogError),
                std::vector<std::string>{ErrorLine(call == 1 ? c.error_first : c.error_second, 1)});
      break;
    case One::kReturned:
      EXPECT_EQ(result, 1);
      EXPECT_EQ(output, "untouched");
      // The 1 reaches the caller as an answer of its own and not as an error, so no message is
      // fetched and no error line is written. The outputs still stay as they were.
      EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
      EXPECT_TRUE(Lines(kLogError).empty());
      // Though not logged as an error, a 1 from the first call still ends the operation before the
      // second.
      if (c.calls == 2 && call == 1) {
        EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
      }
      break;
    case One::kSucceeds:
      // The library's 1 is turned into 0 for the caller. The count is 2 whichever call was
      // scripted, since a 1 from the first call must not stop the second. The rows in this group
      // are all two-call exports, so the fixed count fits them.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(output, c.success_output);
      EXPECT_EQ(fixture_.CallCount(c.export_name), 2);
      EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V2CodeOneTest, testing::ValuesIn(Points()), PointName);

// The full list fixes the order: the warning stands where "OES_Logout end" would be, then the
// message is fetched in two calls, and the error line comes last because it contains that message.
TEST_F(V2Test, LogoutFailureWarnsInsteadOfItsEndLine) {
  fixture_.Script("OES_Logout", 1, kCode);
  EXPECT_EQ(plugin_->Logout(kSession), kCode);
  EXPECT_EQ(LogCapture::lines(), (LogLines{{kLogInfo, "OES_Logout begin"},
                                           {kLogWarn, "OES_Logout failed"},
                                           {kLogInfo, "OES_GetErrMessage first begin"},
                                           {kLogInfo, "OES_GetErrMessage first end"},
                                           {kLogInfo, "OES_GetErrMessage second begin"},
                                           {kLogInfo, "OES_GetErrMessage second end"},
                                           {kLogError, ErrorLine("OES_Logout", kCode)}}));
}

// The counterpart to Logout above: Login writes its end line even when the library answered a
// failure code.
TEST_F(V2Test, OneCallEndLinesFollowAFailureToo) {
  fixture_.Script("OES_Login", 1, kCode);
  EXPECT_EQ(plugin_->Login(kSession, "pw", ""), kCode);
  EXPECT_TRUE(Logged(kLogInfo, "OES_Login end"));
}

// Positive codes other than 1 are answers as well. 77 comes back unchanged and no message is
// fetched, while the negative -4321 in the failure suite is logged as an error.
TEST_F(V2Test, PrintCheckAnswersPositiveCodesAsTheyAre) {
  fixture_.Script("OES_PrintCheck", 1, 77);
  EXPECT_EQ(plugin_->PrintCheck(kSession, "data", 0), 77);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

TEST_F(V2Test, ErrorMessageIsTheLibraryTextWithItsReportedLength) {
  // The explicit length 5 covers b, a, d, a zero byte and 0xff. Without it std::string would stop
  // at the zero and the test would lose the bytes it is about.
  fixture_.SetOutput("OES_GetErrMessage", 0, std::string("bad\0\xff", 5));
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), std::string("bad\0\xff", 5));
  EXPECT_EQ(fixture_.LastCall("OES_GetErrMessage"), Record({I(3)}));
  // Not UTF-8: logged, and kept.
  EXPECT_TRUE(Logged(kLogError, "bad Is Not Valid UTF-8 String"));
  // The returned string keeps all 5 bytes, but the logged text ends at the zero byte, so both
  // lines show just "bad".
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESV2_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: bad"));
}

TEST_F(V2Test, EmptyErrorMessageIsAFixedText) {
  fixture_.SetOutput("OES_GetErrMessage", 0, "");
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "OES_GetErrMessage Return Message Is Empty.");
  // One call is enough: with an empty text there is nothing for a second call to fetch. The fixed
  // sentence then takes the place of the message in the return value and in the log line.
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 1);
  EXPECT_EQ(Lines(kLogError),
            std::vector<std::string>{"Call OES plugin (" FIXTURE_OESV2_PROVIDER
                                     ") fun (Fn) error, ErrorCode(3),ErrorMsg: "
                                     "OES_GetErrMessage Return Message Is Empty."});
}

}  // namespace
