// What each operation makes of a library's non-zero code, in each of its
// calls: an ordinary failure code is answered as it is, with the library's
// message logged under the operation's function name; the second "done"
// code 0x01111111 is answered as 1, counted as success, answered as it is
// or treated as a failure, operation by operation.  Outputs stay as they
// were after every non-zero code.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

// Stands for an ordinary failure; it must differ from 0 and from kDone to keep its meaning.
constexpr int32_t kCode = 4321;

// What kDone turns into: kOne answers 1, kSuccess answers 0 and goes on, kAsIs answers the code
// without fetching a message, and kFailure answers the code and logs the library's message. kAsIs
// and kFailure thus return the same number and differ in the log.
enum class DoneMeaning { kOne, kSuccess, kAsIs, kFailure };

// One operation with its rule. Points multiplies it by the calls and the two codes, and the test
// body works out the expected answer from done.
struct CodeCase {
  const char* name;
  const char* path;         // the fixture library
  const char* export_name;  // the export whose call is scripted
  int calls;                // 1: one-call export; 2: two-call export
  // Two names are needed because SignBM reports its calls differently: with the old library "Sign"
  // then "SignBM", with the new one the other way round. One-call exports leave the second name
  // empty.
  const char* error_first;  // the function name in the error line, by call
  const char* error_second;
  // Applies to kDone alone; kCode is treated as a failure for all operations.
  DoneMeaning done;
  // Runs the operation with *out as its (first) output; returns its code.
  std::function<int32_t(CRF_OESAPIPlugin&, std::string* out)> run;
};

// Gives the update and final rows a live handle. Their scripts are set on other exports, so
// DigestInit itself must succeed here.
int32_t StartDigest(CRF_OESAPIPlugin& p) {
  int32_t handle = 0;
  EXPECT_EQ(p.DigestInit(kSession, &handle, "SM3"), 0);
  return handle;
}

std::vector<CodeCase> Cases() {
  using P = CRF_OESAPIPlugin;
  using S = std::string;
  // Sign, SignBM, Verify and VerifyBM run against both libraries and share the lambdas below; the
  // remaining operations run against the old one.
  const char* kOld = FIXTURE_OESAPI_OLD_PATH;
  const char* kNew = FIXTURE_OESAPI_NEW_PATH;
  const DoneMeaning kOne = DoneMeaning::kOne;
  auto sign = [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); };
  auto sign_bm = [](P& p, S* out) { return p.SignBM(kSession, SignRequest(), out); };
  auto verify = [](P& p, S*) {
    VerifyRequest request;
    return p.Verify(kSession, &request);
  };
  auto verify_bm = [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); };
  return {
      {"GetSealList", kOld, "OES_GetSealList", 2, "GetSealList", "GetSealList", kOne,
       [](P& p, S* out) {
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         // Copies an entry only if there is one, so the caller's "untouched" survives exactly when
         // the list stayed empty.
         if (!seals.empty()) *out = seals[0];
         return r;
       }},
      {"GetSealImageById", kOld, "OES_GetSealImage", 2, "GetSealImage", "GetSealImage", kOne,
       [](P& p, S* out) {
         ImageEntry image;
         // The caller's text is placed in the output member before the call and read back after
         // it, which turns the test's "untouched" check into a check of this member.
         image.ImageData = *out;
         const int32_t r = p.GetSealImageById(kSession, "S1", 0, &image);
         *out = image.ImageData;
         // The library wrote the adapter's own variables, not these.
         EXPECT_EQ(image.ImageType + std::to_string(image.width) + std::to_string(image.height),
                   "00");
         return r;
       }},
      {"GetSealInfo", kOld, "OES_GetSealInfo", 2, "GetSealInfo", "GetSealInfo", kOne,
       [](P& p, S* out) {
         SealInfo info;
         // Presets one member and later appends another, SealSignCert, which starts empty. A write
         // to either one changes the joined text, so it no longer equals "untouched".
         info.SealID = *out;
         const int32_t r = p.GetSealInfo(kSession, "sig", &info);
         *out = info.SealID + info.SealSignCert;
         return r;
       }},
      {"GetSignInfo", kOld, "OES_GetSignInfo", 2, "OES_GetSignInfo", "OES_GetSignInfo", kOne,
       [](P& p, S* out) {
         SignInfo info;
         // The same scheme across both halves of the operation: SignVersion comes from the
         // signature and SealID from its seal, so neither may be filled after a failure.
         info.SignVersion = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignVersion + info.SealID;
         return r;
       }},
      {"SignOld", kOld, "OES_Sign", 2, "Sign", "Sign", kOne, sign},
      {"SignNew", kNew, "OES_Sign", 2, "Sign", "Sign", kOne, sign},
      {"SignBMOld", kOld, "OES_Sign_BM", 2, "Sign", "SignBM", kOne, sign_bm},
      {"SignBMNew", kNew, "OES_Sign_BM", 2, "SignBM", "Sign", kOne, sign_bm},
      {"VerifyOld", kOld, "OES_Verify", 1, "Verify", "", kOne, verify},
      {"VerifyNew", kNew, "OES_Verify", 1, "Verify", "", kOne, verify},
      {"VerifyBMOld", kOld, "OES_Verify_BM", 1, "Verify", "", kOne, verify_bm},
      {"VerifyBMNew", kNew, "OES_Verify_BM", 1, "Verify", "", kOne, verify_bm},
      {"VerifySignatureInFile", kOld, "OES_VerifySignatureInFile", 1, "VerifySignatureInFile", "",
       kOne, [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); }},
      {"GetSignDateTime", kOld, "OES_GetSignDateTime", 2, "GetSignDateTime", "GetSignDateTime",
       kOne, [](P& p, S* out) { return p.GetSignDateTime(kSession, out); }},
      {"GetDigestMethod", kOld, "OES_GetDigestMethod", 2, "GetDigestMethod", "GetDigestMethod",
       kOne, [](P& p, S* out) { return p.GetDigestMethod(kSession, out); }},
      {"GetSignImage", kOld, "OES_GetSignImage", 2, "OESAPI_GetSignImage", "OESAPI_GetSignImage",
       DoneMeaning::kFailure,
       [](P& p, S* out) {
         // The type has its own marker because out carries the image data alone. Data and type
         // must stay, while width and height do change.
         S type = "untouched";
         int32_t w = 0, h = 0;
         const int32_t r = p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
         EXPECT_EQ(type, "untouched");
         // The library wrote these itself, before it failed.
         EXPECT_EQ(w, 3);
         EXPECT_EQ(h, 9);
         return r;
       }},
      {"Digest", kOld, "OES_Digest", 2, "Digest", "Digest", kOne,
       [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }},
      {"DigestInit", kOld, "OES_Digest_Init", 1, "OESAPIDegist_Init", "", DoneMeaning::kSuccess,
       [](P& p, S*) {
         int32_t handle = 0;
         const int32_t r = p.DigestInit(kSession, &handle, "SM3");
         // The handle must be set exactly when the answer is 0: kDone counts as success and gives
         // a handle, 4321 leaves it at 0.
         EXPECT_EQ(handle != 0, r == 0);
         return r;
       }},
      {"DigestUpdate", kOld, "OES_Digest_Update", 1, "OESAPIDegist_Update", "",
       DoneMeaning::kSuccess,
       [](P& p, S*) { return p.DigestUpdate(kSession, StartDigest(p), "data"); }},
      {"DigestFinal", kOld, "OES_Digest_Final", 2, "OESAPIDegist_Final", "OESAPIDegist_Final",
       DoneMeaning::kFailure,
       [](P& p, S* out) { return p.DigestFinal(kSession, StartDigest(p), out); }},
      {"SetOesEnv", kOld, "OES_SetOesEnv", 1, "OESAPI_SetOesEnv", "", DoneMeaning::kAsIs,
       [](P& p, S*) { return p.SetOesEnv(1, 2); }},
      {"Logout", kOld, "OES_Logout", 1, "OESAPI_Logout", "", DoneMeaning::kFailure,
       [](P& p, S*) { return p.Logout(kSession); }},
      {"Login", kOld, "OES_Login", 1, "OESAPI_Login", "", DoneMeaning::kFailure,
       [](P& p, S*) { return p.Login(kSession, "pw", "user"); }},
      {"CancelSeal", kOld, "OES_CancelSeal", 1, "OES_CancelSeal", "", kOne,
       [](P& p, S*) {
         const unsigned char sig[] = {1, 2};
         return p.CancelSeal(kSession, sig, 2);
       }},
      {"ProtectSign", kOld, "OES_ProtectSign", 2, "OES_ProtectSign", "OES_ProtectSign", kOne,
       [](P& p, S* out) { return p.ProtectSign(kSession, "a", "b", 3, out); }},
  };
}

// One case with one code in one of its calls.
struct CodePoint {
  // A copy, not a reference, because the table that Points loops over is a temporary.
  CodeCase operation;
  int which_call;
  int32_t code;
};

// A one-call operation gives two points and a two-call operation gives four: each call answers
// once with kCode and once with kDone.
std::vector<CodePoint> Points() {
  std::vector<CodePoint> points;
  for (const CodeCase& c : Cases()) {
    // Calls are numbered from 1, as Script and the choice of error name expect.
    for (int call = 1; call <= c.calls; ++call) {
      for (int32_t code : {kCode, kDone}) points.push_back({c, call, code});
    }
  }
  return points;
}

void PrintTo(const CodePoint& c, std::ostream* os) { *os << c.operation.name; }

class V3CodeTest : public V3Test, public testing::WithParamInterface<CodePoint> {
 protected:
  // The base class needs the library's path before the test body runs. GetParam is usable this
  // early because GoogleTest sets the parameter before it constructs the fixture.
  V3CodeTest() : V3Test(GetParam().operation.path) {}
};

TEST_P(V3CodeTest, AnswersByTheOperationsRule) {
  const CodeCase& c = GetParam().operation;
  const int32_t code = GetParam().code;
  // Set before the operation runs, so the chosen call answers with the code and the other call, if
  // there is one, is left unscripted.
  fixture_.Script(c.export_name, GetParam().which_call, code);
  std::string output = "untouched";
  const int32_t result = c.run(*plugin_, &output);

  const DoneMeaning meaning = code == kDone ? c.done : DoneMeaning::kFailure;
  // With kDone, Digest is expected to answer 1, DigestInit 0, and Logout 0x01111111 itself. kAsIs
  // and kFailure share the last branch and are told apart by the message checks below.
  const int32_t expected = meaning == DoneMeaning::kOne       ? 1
                           : meaning == DoneMeaning::kSuccess ? 0
                                                              : code;
  EXPECT_EQ(result, expected);
  // Success is left out because an operation that goes on may write its output.
  if (meaning != DoneMeaning::kSuccess) {
    EXPECT_EQ(output, "untouched");
  }
  // For SignBMOld a failure in the first call must be logged under "Sign", one in the second under
  // "SignBM".
  const char* error_name = GetParam().which_call == 1 ? c.error_first : c.error_second;
  if (meaning == DoneMeaning::kFailure) {
    EXPECT_EQ(MessageFetches(), 2) << "the two calls of the message fetch";
    EXPECT_TRUE(Logged(kLogError, ErrorLine(error_name, code))) << ErrorLine(error_name, code);
  } else {
    // Covers kAsIs too: SetOesEnv returns a non-zero code here, yet no message may be fetched or
    // logged.
    EXPECT_EQ(MessageFetches(), 0);
    EXPECT_TRUE(Lines(kLogError).empty());
  }
  // Nothing follows a call that did not answer 0.
  if (c.calls == 2 && GetParam().which_call == 1 && meaning != DoneMeaning::kSuccess) {
    // A count of 1 shows that the data call was not made after the length call had answered a
    // non-zero code.
    EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V3CodeTest, testing::ValuesIn(Points()),
                         [](const testing::TestParamInfo<CodePoint>& info) {
                           // Joins operation, call and code, as in SignOldFirstCallDone; all three
                           // parts are needed to keep the names unique.
                           return std::string(info.param.operation.name) +
                                  (info.param.which_call == 1 ? "FirstCall" : "SecondCall") +
                                  (info.param.code == kDone ? "Done" : "Failure");
                         });

TEST_F(V3Test, LoginAndLogoutFailuresAlsoWarnAfterTheirEndLines) {
  // Login gets kDone and Logout an ordinary failure, so both kinds of code are seen to lead to the
  // warning.
  fixture_.Script("OES_Login", 1, kDone);
  fixture_.Script("OES_Logout", 1, kCode);
  EXPECT_EQ(plugin_->Login(kSession, "pw", ""), kDone);
  EXPECT_EQ(plugin_->Logout(kSession), kCode);
  using LogLines = std::vector<std::pair<int, std::string>>;
  ASSERT_GE(AllLines().size(), 3u);
  const LogLines start(AllLines().begin(), AllLines().begin() + 3);
  // The warning is the third line, directly after the end line, so the library's error message can
  // only come later.
  EXPECT_EQ(start, (LogLines{{kLogInfo, "OESAPI_Login begin"},
                             {kLogInfo, "OESAPI_Login end"},
                             {kLogWarn, "OESAPI_Login failed"}}));
  EXPECT_EQ(Lines(kLogWarn),
            (std::vector<std::string>{"OESAPI_Login failed", "OESAPI_Logout failed"}));
  EXPECT_TRUE(Logged(kLogInfo, "OESAPI_Logout end"));
}

TEST_F(V3Test, EndLinesOfTimeAndDigestMethodFollowOnlyASuccessfulCall) {
  std::string out;
  fixture_.Script("OES_GetSignDateTime", 1, kCode);
  EXPECT_EQ(plugin_->GetSignDateTime(kSession, &out), kCode);
  // The second call is scripted here, so the first pair of lines and the second begin still appear
  // and just the second end is missing. kDone is answered as 1, which shows that this answer
  // suppresses the end line as well.
  fixture_.Script("OES_GetDigestMethod", 2, kDone);
  EXPECT_EQ(plugin_->GetDigestMethod(kSession, &out), 1);
  for (const char* line : {"OES_GetSignDateTime first end", "OES_GetDigestMethod second end"}) {
    EXPECT_FALSE(Logged(kLogInfo, line)) << line;
  }
  EXPECT_TRUE(Logged(kLogInfo, "OES_GetDigestMethod first end"));
  EXPECT_TRUE(Logged(kLogInfo, "OES_GetDigestMethod second begin"));
}

TEST_F(V3Test, OtherOperationsLogTheirEndLinesWhateverTheCode) {
  std::string out;
  // The counterpart of the test above: Digest fails in its second call and CancelSeal answers
  // kDone, yet both end lines are logged.
  fixture_.Script("OES_Digest", 2, kCode);
  EXPECT_EQ(plugin_->Digest(kSession, "d", "m", &out), kCode);
  fixture_.Script("OES_CancelSeal", 1, kDone);
  EXPECT_EQ(plugin_->CancelSeal(kSession, nullptr, 0), 1);
  EXPECT_TRUE(Logged(kLogInfo, "OES_Digest second end"));
  EXPECT_TRUE(Logged(kLogInfo, "OES_CancelSeal end"));
}

TEST_F(V3Test, ImpossibleOutputLengthsAreNeverRead) {
  std::string digest = "untouched";
  // The first call reports -5 as its length. The adapter must refuse it at once: the count of 1
  // shows that no second call followed.
  fixture_.ScriptLength("OES_Digest", 1, 0, -5);
  EXPECT_EQ(plugin_->Digest(kSession, "d", "m", &digest), kOesBadOutputLength);
  EXPECT_EQ(fixture_.CallCount("OES_Digest"), 1);
  // Now the first call is sound and the second claims 1048576 bytes, far more than this short
  // digest takes. Reading that many would run past the buffer, so the operation must answer
  // kOesBadOutputLength and leave the caller's string alone.
  fixture_.ScriptLength("OES_Digest", 2, 0, 1 << 20);
  EXPECT_EQ(plugin_->Digest(kSession, "d", "m", &digest), kOesBadOutputLength);
  EXPECT_EQ(digest, "untouched");
}

}  // namespace
