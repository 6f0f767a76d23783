// A library that exports only OES_GetProviderInfo: it loads, and every
// operation answers "not supported" with its own line at its own level,
// leaving its outputs alone.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

// Changes only the library that the shared harness works with. The tests here get the plugin in
// the same state as the other operation tests, but with no operation exports behind it.
class V2MinimalTest : public V2Test {
 protected:
  V2MinimalTest() : V2Test(FIXTURE_OESV2_MINIMAL_PATH) {}
};

// run gets a string holding "untouched" and must leave in it whatever shows that the operation's
// output was changed. level and line together are the entire log expected from the call.
struct MissingCase {
  const char* name;
  std::function<int32_t(CRF_OESV2Plugin&, std::string* out)> run;
  int level;
  const char* line;
};

// At namespace scope, so the CancelSeal lambda can use it without a capture.
const unsigned char kBytes[] = {'s', 'v'};

// The lines are compared in full and do not follow one pattern: CancelSeal expects "OES_CancelSeal
// NULL" without "is", and GetRawSignInfo ends in "NULL 2". The level belongs to the operation as
// well, a warning for Login but an error for CloseSession. The digest cases can pass a made-up
// handle of 1, because the missing export is answered before a handle could matter.
std::vector<MissingCase> Cases() {
  using P = CRF_OESV2Plugin;
  using S = std::string;
  return {
      {"OpenSession",
       [](P& p, S*) {
         // A start value other than 0 shows the difference between a session left alone and one
         // reset to 0.
         int32_t s = 9;
         const int32_t r = p.OpenSession(&s);
         EXPECT_EQ(s, 9);
         return r;
       },
       kLogWarn, "OES_Session_Open is NULL"},
      {"CloseSession", [](P& p, S*) { return p.CloseSession(kSession); }, kLogError,
       "OES_Session_Close is NULL"},
      {"Login", [](P& p, S*) { return p.Login(kSession, "pw", "user"); }, kLogWarn,
       "OES_Login is NULL"},
      {"Logout", [](P& p, S*) { return p.Logout(kSession); }, kLogWarn, "OES_Logout is NULL"},
      {"CancelSeal", [](P& p, S*) { return p.CancelSeal(kSession, kBytes, 2); }, kLogWarn,
       "OES_CancelSeal NULL"},
      {"GetSealList",
       [](P& p, S* out) {
         // The list goes in with one entry and must come back with the same one. The size is
         // tested first, so a cleared list gives "changed" and is never indexed; an added entry
         // gives "changed" too.
         SealList seals = {*out};
         const int32_t r = p.GetSealList(kSession, &seals);
         *out = seals.size() == 1 ? seals[0] : "changed";
         return r;
       },
       kLogError, "OES_GetSealList is NULL"},
      {"GetUserSealList",
       [](P& p, S* out) {
         SealList seals = {*out};
         const int32_t r = p.GetUserSealList(kSession, "u", &seals);
         *out = seals.size() == 1 ? seals[0] : "changed";
         return r;
       },
       kLogError, "OES_GetUserSealList is NULL"},
      {"GetSeal", [](P& p, S* out) { return p.GetSeal(kSession, "S1", out); }, kLogError,
       "OES_GetSeal is NULL"},
      {"GetSealImage",
       [](P& p, S* out) {
         // These only complete the argument list; the image output in *out is the one that is
         // compared.
         S type;
         int32_t w = 0, h = 0;
         return p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
       },
       kLogError, "OES_GetSealImage is NULL"},
      {"GetSignImage",
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
       },
       kLogError, "OES_GetSignImage is NULL"},
      {"GetSealInfo",
       [](P& p, S* out) {
         SealInfo info;
         // Seeds the field with "untouched" and reads it back afterwards, so a struct that was
         // reset before the export was checked would be noticed.
         info.SealID = *out;
         const int32_t r = p.GetSealInfo(kSession, "sig", &info);
         *out = info.SealID;
         return r;
       },
       kLogError, "OES_GetSealInfo is NULL"},
      {"GetSealInfoFromData",
       [](P& p, S* out) {
         // GetSealInfo and GetSealInfoFromData depend on the same export, so both rows expect the
         // same line at the same level.
         SealInfo info;
         info.SealID = *out;
         const int32_t r = p.GetSealInfoFromData(kSession, "data", &info);
         *out = info.SealID;
         return r;
       },
       kLogError, "OES_GetSealInfo is NULL"},
      {"Sign", [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); }, kLogError,
       "OES_Sign is NULL"},
      {"SetSignState", [](P& p, S*) { return p.SetSignState(kSession, "state"); }, kLogWarn,
       "OES_SetSignState is NULL"},
      {"SignBM", [](P& p, S* out) { return p.SignBM(kSession, SignRequest(), out); }, kLogError,
       "OES_Sign_BM is NULL"},
      {"GetSignInfo",
       [](P& p, S* out) {
         SignInfo info;
         // Only SignValue is followed here. With OES_GetSignInfo absent the operation must end
         // before the seal part, whose own missing export would add a second line.
         info.SignValue = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignValue;
         return r;
       },
       kLogWarn, "OES_GetSignInfo is NULL"},
      {"RawSign", [](P& p, S* out) { return p.RawSign(kSession, SignRequest(), out); }, kLogWarn,
       "OES_RawSign is NULL"},
      {"GetRawSignInfo",
       [](P& p, S* out) {
         RawSignInfo info;
         info.SignValue = *out;
         const int32_t r = p.GetRawSignInfo(kSession, "sig", &info);
         *out = info.SignValue;
         return r;
       },
       kLogWarn, "OES_GetRawSignInfo is NULL 2"},
      {"Verify",
       [](P& p, S*) {
         VerifyRequest request;
         return p.Verify(kSession, &request);
       },
       kLogError, "OES_Verify is NULL"},
      {"VerifyBM", [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); }, kLogError,
       "OES_Verify_BM is NULL"},
      {"VerifySignatureInFile",
       [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); }, kLogError,
       "OES_VerifySignatureInFile is NULL"},
      {"GetSignDateTime", [](P& p, S* out) { return p.GetSignDateTime(kSession, out); },
       kLogError, "OES_GetSignDateTime is NULL"},
      {"GetSignMethod", [](P& p, S* out) { return p.GetSignMethod(kSession, out); }, kLogError,
       "OES_GetSignMethod is NULL"},
      {"GetDigestMethod", [](P& p, S* out) { return p.GetDigestMethod(kSession, out); },
       kLogError, "OES_GetDigestMethod is NULL"},
      {"Digest", [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }, kLogError,
       "OES_Digest is NULL"},
      {"DigestInit",
       [](P& p, S*) {
         int32_t handle = 0;
         const int32_t r = p.DigestInit(kSession, &handle, "SM3");
         // The handle is not reachable through *out, so it is checked inside the case.
         EXPECT_EQ(handle, 0);
         return r;
       },
       kLogWarn, "OES_Digest_Init is NULL"},
      {"DigestUpdate", [](P& p, S*) { return p.DigestUpdate(kSession, 1, "data"); }, kLogWarn,
       "OES_Degist_Update is NULL"},
      {"DigestFinal", [](P& p, S* out) { return p.DigestFinal(kSession, 1, out); }, kLogWarn,
       "OES_Degist_Final is NULL"},
      {"ProtectSign", [](P& p, S* out) { return p.ProtectSign(kSession, "a", "b", 0, out); },
       kLogError, "OES_ProtectSign is NULL"},
      {"PrintCheck", [](P& p, S*) { return p.PrintCheck(kSession, "data", 0); }, kLogError,
       "OES_PrintCheck is NULL"},
      {"RegisterDoc", [](P& p, S*) { return p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); },
       kLogError, "OES_RegisterDoc is NULL"},
  };
}

// Lets GoogleTest name the operation in its messages and not print the struct's bytes.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

// Combines the minimal library with one operation per test, so each case starts with a fresh
// plugin and its log holds nothing from another operation.
class V2MissingExportTest : public V2MinimalTest,
                            public testing::WithParamInterface<MissingCase> {};

TEST_P(V2MissingExportTest, AnswersNotSupportedWithItsLine) {
  std::string output = "untouched";
  // One fixed code for a missing export, whatever the operation; it does not come from the
  // library, which was never called.
  EXPECT_EQ(GetParam().run(*plugin_, &output), kOesNotSupported);
  EXPECT_EQ(output, "untouched");
  // Equality with a one-line list also rules out begin and end lines and any attempt to fetch an
  // error message, which would log a line of its own here.
  EXPECT_EQ(LogCapture::lines(), (LogLines{{GetParam().level, GetParam().line}}));
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V2MissingExportTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                           // The operation's name is the test name, so two rows with the same name
                           // would be refused by GoogleTest.
                           return std::string(info.param.name);
                         });

// The version and the name are there although no operation is. HasGetSeal lets a caller find out
// about the export without making a call that logs an error.
TEST_F(V2MinimalTest, LoadsAsVersionTwoWithoutGetSeal) {
  EXPECT_EQ(plugin_->GetOESVersion(), 2);
  EXPECT_EQ(plugin_->GetName(), FIXTURE_OESV2_MINIMAL_PROVIDER);
  EXPECT_FALSE(plugin_->HasGetSeal());
}

TEST_F(V2MinimalTest, ErrorMessageWithoutItsExportIsAFixedText) {
  // The returned text and the logged line differ: the first says "FunPtr Is NULL", the second only
  // "Is NULL". Neither contains the code 7 or the function name "Sign", unlike the error line
  // written when the library can supply a message.
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 7, "Sign"), "OES_GetErrMessage FunPtr Is NULL");
  EXPECT_EQ(LogCapture::lines(), (LogLines{{kLogError, "OES_GetErrMessage Is NULL"}}));
}

}  // namespace
