// Library failures: for every operation, a failure of its first and of its
// second call returns the library's code, leaves the outputs alone and logs
// the library's message under the operation's error name.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

// Makes the library fail at a chosen call of each operation and checks what the adapter does with
// the failure. Cases describes the operations, Points expands each into one test per library call,
// and the parameterized test scripts the failure, runs the operation and inspects code, output and
// log. Separate tests cover the warnings of Login and Logout, the success codes of CancelSeal and
// the building of the error message. The scripted code must be neither 0 nor 1, because CancelSeal
// treats both as success.
constexpr int32_t kCode = 4321;

struct FailureCase {
  const char* name;
  // Can differ from the operation's name: GetSealInfo is served by OESV4_GetSignInfo, for example.
  const char* export_name;  // the export whose call is scripted to fail
  int calls;                // 1: one-call export; 2: two-call export
  // Kept apart from export_name because the two differ in places, such as OESV4_Digest_Init, which
  // is logged as OESV4_Degist_Init.
  const char* error_name;   // the function name in the error line
  // Runs the operation with *out as its (first) output, returns its code.
  std::function<int32_t(CRF_OESV4Plugin&, std::string* out)> run;
  // Placed last with a default so that rows may omit it; OpenSession alone overrides it, with the
  // 9 its session variable holds.
  int32_t session = kSession;  // session handed to GetErrMessage
};

// Starts a digest whose steps the case then exercises.
int32_t StartDigest(CRF_OESV4Plugin& p) {
  // Must itself succeed, so the rows using it script a failure of the update or final export and
  // never of the initial one.
  int32_t handle = 0;
  EXPECT_EQ(p.DigestInit(kSession, &handle, "SM3"), 0);
  return handle;
}

// The test hands in *out as "untouched" and expects it back. Rows with a plain text output pass it
// straight on; rows with a record preset one field from it and then write back that field joined
// to another, and rows with a list overwrite it only if an entry was added.
std::vector<FailureCase> Cases() {
  using P = CRF_OESV4Plugin;
  using S = std::string;
  return {
      {"OpenSession", "OESV4_OpenSession", 1, "OESV4_OpenSession",
       [](P& p, S*) {
         int32_t session = 9;  // the library leaves it as it was
         return p.OpenSession(&session);
       },
       9},
      {"CloseSession", "OESV4_CloseSession", 1, "OESV4_CloseSession",
       [](P& p, S*) { return p.CloseSession(kSession); }},
      {"Login", "OESV4_Login", 1, "OESV4_Login",
       [](P& p, S*) { return p.Login(kSession, "pw", ""); }},
      {"Logout", "OESV4_Logout", 1, "OESV4_Logout", [](P& p, S*) { return p.Logout(kSession); }},
      {"CancelSeal", "OESV4_CancelSeal", 1, "OESV4_CancelSeal",
       [](P& p, S*) {
         const unsigned char sig[] = {1, 2};
         return p.CancelSeal(kSession, sig, 2);
       }},
      {"GetSealList", "OESV4_GetSealList", 2, "OESV4_GetSealList",
       [](P& p, S* out) {
         // The list starts empty, so an entry left behind by a failed call replaces "untouched"
         // and the test notices.
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         if (!seals.empty()) *out = seals[0];
         return r;
       }},
      {"GetSealInfoById", "OESV4_GetSealInfoById", 2, "OESV4_GetSealInfoById",
       [](P& p, S* out) {
         // Version starts as "untouched" and SealID empty. Only if both stay so does the joined
         // text equal "untouched" again.
         SealInfo info;
         info.Version = *out;
         const int32_t r = p.GetSealInfoById(kSession, "S1", &info);
         *out = info.Version + info.SealID;
         return r;
       }},
      {"GetSealInfo", "OESV4_GetSignInfo", 2, "OESV4_GetSignInfo",
       [](P& p, S* out) {
         // SealID starts empty, so any text in it after the failure was written by the operation
         // and is copied out.
         SealInfo info;
         const int32_t r = p.GetSealInfo(kSession, "sig", &info);
         if (!info.SealID.empty()) *out = info.SealID;
         return r;
       }},
      {"GetSealImageById", "OESV4_GetSealImageById", 2, "OESV4_GetSealImageById",
       [](P& p, S* out) {
         ImageEntry image;
         image.ImageData = *out;
         const int32_t r = p.GetSealImageById(kSession, "S1", 0, &image);
         *out = image.ImageData + image.ImageType;
         return r;
       }},
      {"GetSealImage", "OESV4_GetSealImage", 2, "OESV4_GetSealImage",
       [](P& p, S* out) {
         // Only the image data is examined after the failure; type, width and height merely
         // satisfy the signature.
         S type;
         int32_t w = 0, h = 0;
         return p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
       }},
      {"GetSignImage", "OESV4_GetSignImage", 2, "OESV4_GetSignImage",
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
       }},
      {"GetImageListById", "OESV4_GetImageListById", 2, "OESV4_GetImageListByID",
       [](P& p, S* out) {
         ImageList images;
         const int32_t r = p.GetImageListById(kSession, "ID", &images);
         if (!images.empty()) *out = images[0].ImageData;
         return r;
       }},
      {"Sign", "OESV4_Sign", 2, "OESV4_Sign",
       [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); }},
      {"SignBM", "OESV4_Sign_BM", 2, "OESV4_Sign_BM",
       [](P& p, S* out) { return p.SignBM(kSession, SignRequest(), out); }},
      {"RawSign", "OESV4_RawSign", 2, "OESV4_RawSign",
       [](P& p, S* out) { return p.RawSign(kSession, SignRequest(), out); }},
      {"SetSignState", "OESV4_SetSignState", 1, "OESV4_SetSignState",
       [](P& p, S*) { return p.SetSignState(kSession, "state"); }},
      {"Verify", "OESV4_Verify", 1, "OESV4_Verify",
       [](P& p, S*) {
         VerifyRequest request;
         return p.Verify(kSession, &request);
       }},
      {"VerifyBM", "OESV4_Verify_BM", 1, "OESV4_Verify_BM",
       [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); }},
      {"VerifySignatureInFile", "OES_VerifySignatureInFile", 1, "VerifySignatureInFile",
       [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); }},
      {"GetSignDateTime", "OESV4_GetDateTime", 2, "OESV4_GetDateTime",
       [](P& p, S* out) { return p.GetSignDateTime(kSession, out); }},
      {"GetSignMethod", "OESV4_GetSignMethod", 2, "OESV4_GetSignMethod",
       [](P& p, S* out) { return p.GetSignMethod(kSession, out); }},
      {"GetDigestMethod", "OESV4_GetDigestMethod", 2, "OESV4_GetDigestMethod",
       [](P& p, S* out) { return p.GetDigestMethod(kSession, out); }},
      {"Digest", "OESV4_Digest", 2, "OESV4_Digest",
       [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }},
      {"DigestInit", "OESV4_Digest_Init", 1, "OESV4_Degist_Init",
       [](P& p, S*) {
         // The handle is no text and cannot travel through *out, so the row itself checks that a
         // failed start leaves it at 0.
         int32_t handle = 0;
         const int32_t r = p.DigestInit(kSession, &handle, "SM3");
         EXPECT_EQ(handle, 0);
         return r;
       }},
      {"DigestUpdate", "OESV4_Digest_Update", 1, "OESV4_Digest_Update",
       [](P& p, S*) { return p.DigestUpdate(kSession, StartDigest(p), "data"); }},
      {"DigestFinal", "OESV4_Digest_Final", 2, "OESV4_Degist_Final",
       [](P& p, S* out) { return p.DigestFinal(kSession, StartDigest(p), out); }},
      {"GetSignInfo", "OESV4_GetSignInfo", 2, "OESV4_GetSignInfo",
       [](P& p, S* out) {
         SignInfo info;
         info.SignValue = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignValue + info.SealID;
         return r;
       }},
      {"GetRawSignInfo", "OESV4_GetRawSignInfo", 2, "OESV4_GetRawSignInfo",
       [](P& p, S* out) {
         RawSignInfo info;
         info.SignValue = *out;
         const int32_t r = p.GetRawSignInfo(kSession, "sig", &info);
         *out = info.SignValue + info.SignVersion;
         return r;
       }},
      {"GetCertList", "OESV4_GetCertList", 2, "OESV4_GetCertList",
       [](P& p, S* out) {
         // Same scheme as for the seal list: a certificate added despite the failure would show up
         // in *out.
         CertList certs;
         const int32_t r = p.GetCertList(kSession, &certs);
         if (!certs.empty()) *out = certs[0];
         return r;
       }},
      {"GetCert", "OESV4_GetCertById", 2, "OESV4_GetCertById",
       [](P& p, S* out) { return p.GetCert(kSession, "C1", out); }},
      {"VerifyCertChains", "OESV4_VerifyCertChains", 2, "OESV4_VerifyCertChains",
       [](P& p, S* out) { return p.VerifyCertChains(kSession, "cert", "time", true, out); }},
      {"VerifyCertCRL", "OESV4_VerifyCertCRL", 2, "OESV4_VerifyCertCRL",
       [](P& p, S* out) {
         // Only the first output goes through *out; the two others are checked here, joined so
         // that a change in either one shows.
         S last = "untouched", next = "untouched";
         const int32_t r = p.VerifyCertCRL(kSession, "cert", "time", out, &last, &next);
         EXPECT_EQ(last + next, "untoucheduntouched");
         return r;
       }},
      {"VerifyPKCS1", "OESV4_Verify_PKCS1", 1, "OESV4_VerifyPKCS1",
       [](P& p, S*) { return p.VerifyPKCS1(kSession, VerifyRequest()); }},
      {"GetTimeStamp", "OESV4_GetTimeStamp", 2, "OESV4_GetTimeStamp",
       [](P& p, S* out) { return p.GetTimeStamp(kSession, "digest", out); }},
      {"VerifyTimeStamp", "OESV4_VerifyTimeStamp", 1, "OESV4_VerifyTimeStamp",
       [](P& p, S*) { return p.VerifyTimeStamp(kSession, "digest", "ts"); }},
      {"GetTimeStampInfo", "OESV4_GetTimeStampInfo", 2, "OESV4_GetTimeStampInfo",
       [](P& p, S* out) {
         // One field is preset and a second left empty, so a write to either alters the joined
         // text.
         TimeStampInfo info;
         info.TS_Content = *out;
         const int32_t r = p.GetTimeStampInfo(kSession, "ts", &info);
         *out = info.TS_Content + info.TS_SignCert;
         return r;
       }},
      {"GetParamNameList", "OESV4_GetParamNameList", 2, "OESV4_GetParamNameList",
       [](P& p, S* out) { return p.GetParamNameList(kSession, out); }},
      {"SetExtendParam", "OESV4_SetExtendParam", 1, "OESV4_SetExtendParam",
       [](P& p, S*) { return p.SetExtendParam(kSession, "name", "value"); }},
  };
}

// One case failing in one of its calls.
struct FailurePoint {
  // Holds a copy of the case, because the vector that Cases returns is gone once Points has
  // finished its loop.
  FailureCase operation;
  // Counted from 1, as Script expects; it also selects the suffix of the test's name.
  int which_call;
};

// A two-call operation such as Sign yields the points (Sign, 1) and (Sign, 2), a one-call
// operation such as Login only (Login, 1).
std::vector<FailurePoint> Points() {
  std::vector<FailurePoint> points;
  for (const FailureCase& c : Cases()) {
    for (int call = 1; call <= c.calls; ++call) points.push_back({c, call});
  }
  return points;
}

void PrintTo(const FailurePoint& c, std::ostream* os) { *os << c.operation.name; }

class V4FailureTest : public V4Test, public testing::WithParamInterface<FailurePoint> {};

TEST_P(V4FailureTest, ReturnsTheLibraryCodeAndLogsItsMessage) {
  const FailureCase& c = GetParam().operation;
  // Has to come before the run, since it sets which of the following calls to the export will
  // fail.
  fixture_.Script(c.export_name, GetParam().which_call, kCode);
  std::string output = "untouched";
  EXPECT_EQ(c.run(*plugin_, &output), kCode);
  // Holds for a failing second call too, by which time the adapter already has the length from the
  // first.
  EXPECT_EQ(output, "untouched");
  // The error line carries the operation's error name and session, so a message fetched for
  // another session would not match.
  EXPECT_TRUE(Logged(kLogError, ErrorLine(c.error_name, kCode, c.session)))
      << ErrorLine(c.error_name, kCode, c.session);
  // A failed first call is not followed by a second one.
  if (c.calls == 2 && GetParam().which_call == 1) {
    EXPECT_EQ(fixture_.CallCount(c.export_name), 1);
  }
}

// The suffix keeps the names unique, which GoogleTest requires: Sign appears as SignFirstCall and
// SignSecondCall.
INSTANTIATE_TEST_SUITE_P(EveryOperation, V4FailureTest, testing::ValuesIn(Points()),
                         [](const testing::TestParamInfo<FailurePoint>& info) {
                           return std::string(info.param.operation.name) +
                                  (info.param.which_call == 1 ? "FirstCall" : "SecondCall");
                         });

// Both failures can be scripted up front because calls are counted per export. Besides the
// warning, a failure also suppresses the "end" information line that a success writes.
TEST_F(V4Test, LoginAndLogoutFailuresAlsoWarn) {
  fixture_.Script("OESV4_Login", 1, kCode);
  fixture_.Script("OESV4_Logout", 1, kCode);
  EXPECT_EQ(plugin_->Login(kSession, "pw", ""), kCode);
  EXPECT_EQ(plugin_->Logout(kSession), kCode);
  EXPECT_EQ(Lines(kLogWarn), (std::vector<std::string>{"OESV4_Login failed", "OESV4_Logout failed"}));
  EXPECT_FALSE(Logged(kLogInfo, "OESV4_Login end"));
  EXPECT_FALSE(Logged(kLogInfo, "OESV4_Logout end"));
}

// The first call returns the scripted 1 and the second, no longer scripted, returns 0; neither
// fetches a message. A code of 2 is a failure.
TEST_F(V4Test, CancelSealCountsZeroAndOneAsSuccess) {
  const unsigned char sig[] = {'s'};
  fixture_.Script("OESV4_CancelSeal", 1, 1);
  EXPECT_EQ(plugin_->CancelSeal(kSession, sig, 1), 1);
  EXPECT_EQ(plugin_->CancelSeal(kSession, sig, 1), 0);
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 0);
  // Counting restarts with each Script, so call 1 is the next CancelSeal although two have been
  // made.
  fixture_.Script("OESV4_CancelSeal", 1, 2);
  EXPECT_EQ(plugin_->CancelSeal(kSession, sig, 1), 2);
  // One failure accounts for both calls: the first obtains the message's length, the second its
  // text.
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 2);
}

// Here the export receives the session along with the code. The returned text keeps its five
// bytes, zero included, while the logged lines end at the zero byte after "bad".
TEST_F(V4Test, ErrorMessageIsTheLibraryTextWithItsReportedLength) {
  fixture_.SetOutput("OESV4_GetErrMessage", 0, std::string("bad\0\xff", 5));
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), std::string("bad\0\xff", 5));
  EXPECT_EQ(fixture_.LastCall("OESV4_GetErrMessage"), Record({I(kSession), I(3)}));
  // Not UTF-8: logged, and kept.
  EXPECT_TRUE(Logged(kLogError, "bad Is Not Valid UTF-8 String"));
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESV4_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: bad"));
}

// A length of zero makes the second call pointless, hence the single call; the fixed text then
// replaces the message in the result and in the log.
TEST_F(V4Test, EmptyErrorMessageIsAFixedText) {
  fixture_.SetOutput("OESV4_GetErrMessage", 0, "");
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "OESV4_GetErrMessage Return Message Is Empty.");
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 1);
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESV4_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: "
                                "OESV4_GetErrMessage Return Message Is Empty."));
}

// Reaches the fixed text through a failing call rather than an empty output; the 77 must not
// surface in the result.
TEST_F(V4Test, ErrorMessageWhoseFirstCallReportsNothingIsTheFixedText) {
  // The code of the call is not examined; only the length it reported.
  fixture_.Script("OESV4_GetErrMessage", 1, 77);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "OESV4_GetErrMessage Return Message Is Empty.");
}

}  // namespace
