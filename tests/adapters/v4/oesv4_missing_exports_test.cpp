// A library that exports only OESV4_GetProviderInfo (and the protocol
// version): it loads, and every operation answers "not supported" with its
// own line, leaving its outputs alone.

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

// Runs the plugin on a library that lacks nearly all exports and checks how it answers. A table
// pairs each operation with the log level and line it must produce, and one parameterised test
// runs them all, handing in a string that has to come back unchanged. The remaining tests cover
// what does not fit that pattern: loading itself, the error text, and the date, which falls back
// to the local clock. They share a fixture that selects the minimal library.
class V4MinimalTest : public V4Test {
 protected:
  V4MinimalTest() : V4Test(FIXTURE_OESV4_MINIMAL_PATH) {}
};

// One operation with its expected log line. The level is ignored when the line is null.
struct MissingCase {
  const char* name;
  // Returns the plugin's answer. An operation with a string output writes to out, or copies its
  // result there, so that the test can see whether it was touched.
  std::function<int32_t(CRF_OESV4Plugin&, std::string* out)> run;
  int level;
  const char* line;  // null: nothing is logged
};

// CancelSeal takes unsigned bytes and a length, so a string literal would not do.
const unsigned char kBytes[] = {'s', 'v'};

// Builds the table. The lines are matched exactly and do not follow one pattern: the session
// operations warn where the others log errors, some omit "is", and several name something other
// than the method, such as "OESV4_GetSignInfo" for GetSealInfo or "m_pDll_SetSignState" for
// SetSignState. GetSeal and GetSealInfoFromData log nothing. Changing any of these texts in the
// plugin means changing its row here.
std::vector<MissingCase> Cases() {
  using P = CRF_OESV4Plugin;
  using S = std::string;
  return {
      {"OpenSession", [](P& p, S*) { int32_t s = 9; return p.OpenSession(&s); }, kLogWarn,
       "OESV4_OpenSession NULL"},
      {"CloseSession", [](P& p, S*) { return p.CloseSession(kSession); }, kLogWarn,
       "OESV4_CloseSession NULL"},
      {"Login", [](P& p, S*) { return p.Login(kSession, "pw", "user"); }, kLogError,
       "OESV4_Login is NULL"},
      {"Logout", [](P& p, S*) { return p.Logout(kSession); }, kLogError, "OESV4_Logout is NULL"},
      {"CancelSeal", [](P& p, S*) { return p.CancelSeal(kSession, kBytes, 2); }, kLogError,
       "OESV4_CancelSeal NULL"},
      {"GetSealList",
       [](P& p, S* out) {
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         // The list starts empty, so an entry can only come from the plugin; copying it to out
         // then makes the comparison with "untouched" fail.
         if (!seals.empty()) *out = seals[0];
         return r;
       },
       kLogError, "OESV4_GetSealList is NULL"},
      {"GetSeal", [](P& p, S* out) { return p.GetSeal(kSession, "S1", out); }, 0, nullptr},
      {"GetSealInfoFromData",
       [](P& p, S* out) {
         SealInfo info;
         // Seeds the field with "untouched" and copies it back after the call. If the plugin
         // cleared or filled the structure before noticing the missing export, the difference
         // would reach the test.
         info.SealID = *out;
         const int32_t r = p.GetSealInfoFromData(kSession, "data", &info);
         *out = info.SealID;
         return r;
       },
       0, nullptr},
      {"GetSealInfoById",
       [](P& p, S* out) {
         SealInfo info;
         // Seeded for the same reason as in the previous case, but this operation does log a line.
         info.SealID = *out;
         const int32_t r = p.GetSealInfoById(kSession, "S1", &info);
         *out = info.SealID;
         return r;
       },
       kLogError, "OESV4_GetSealInfoById is NULL"},
      {"GetSealInfo",
       [](P& p, S*) {
         SealInfo info;
         // Reading seal information out of a signature depends on the sign information export,
         // hence the name in the expected line.
         return p.GetSealInfo(kSession, "sig", &info);
       },
       kLogError, "OESV4_GetSignInfo is NULL"},
      {"GetSealImageById",
       [](P& p, S* out) {
         ImageEntry image;
         // Seeds the image bytes so that a reset of the entry would show up in out.
         image.ImageData = *out;
         const int32_t r = p.GetSealImageById(kSession, "S1", 0, &image);
         *out = image.ImageData;
         return r;
       },
       kLogError, "OESV4_GetSealImageById is NULL"},
      {"GetSealImage",
       [](P& p, S* out) {
         // The type and the size are local and go unchecked; the image bytes are the output being
         // watched.
         S type;
         int32_t w = 0, h = 0;
         return p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
       },
       kLogError, "OESV4_GetSealImage is NULL"},
      {"GetSignImage",
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
       },
       kLogError, "OESV4_GetSignImage is NULL"},
      {"GetImageListById",
       [](P& p, S*) {
         ImageList images;
         // The list is local, so this row checks the answer and the log line alone.
         return p.GetImageListById(kSession, "ID", &images);
       },
       kLogError, "OESV4_GetImageListByID is NULL"},
      {"Sign", [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); }, kLogError,
       "OESV4_Sign is NULL"},
      {"SignBM", [](P& p, S* out) { return p.SignBM(kSession, SignRequest(), out); }, kLogError,
       "OESV4_Sign_BM is NULL"},
      {"RawSign", [](P& p, S* out) { return p.RawSign(kSession, SignRequest(), out); },
       kLogError, "OESV4_RawSign is NULL"},
      {"SetSignState", [](P& p, S*) { return p.SetSignState(kSession, "state"); }, kLogError,
       "m_pDll_SetSignState is NULL"},
      {"Verify",
       [](P& p, S*) {
         VerifyRequest request;
         // Verify takes the request by pointer, unlike the other verify operations, so it needs a
         // named object.
         return p.Verify(kSession, &request);
       },
       kLogError, "OESV4_Verify is NULL"},
      {"VerifyPro", [](P& p, S*) { return p.VerifyPro(kSession, VerifyRequest()); }, kLogError,
       "OESV4_VerifyPro is NULL"},
      {"VerifyBM", [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); }, kLogError,
       "OESV4_Verify_BM is NULL"},
      {"VerifySignatureInFile", [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); },
       kLogError, "OES_VerifySignatureInFile is NULL"},
      {"GetSignMethod", [](P& p, S* out) { return p.GetSignMethod(kSession, out); }, kLogError,
       "OESV4_GetSignMethod is NULL"},
      {"GetDigestMethod", [](P& p, S* out) { return p.GetDigestMethod(kSession, out); },
       kLogError, "OESV4_GetDigestMethod is NULL"},
      {"Digest", [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); }, kLogError,
       "OESV4_Digest is NULL"},
      {"DigestInit",
       [](P& p, S*) {
         int32_t handle = 0;
         // The handle is not compared afterwards; the row covers the answer and the line.
         return p.DigestInit(kSession, &handle, "SM3");
       },
       kLogError, "OESV4_Digest_Init is NULL"},
      {"DigestUpdate", [](P& p, S*) { return p.DigestUpdate(kSession, 1, "data"); }, kLogError,
       "OESV4_Digest_Update is NULL"},
      {"DigestFinal", [](P& p, S* out) { return p.DigestFinal(kSession, 1, out); }, kLogError,
       "OESV4_Digest_Final is NULL"},
      {"GetSignInfo",
       [](P& p, S*) {
         SignInfo info;
         return p.GetSignInfo(kSession, "sig", &info);
       },
       kLogError, "OESV4_GetSignInfo is NULL"},
      {"GetSignInfoEx",
       [](P& p, S*) {
         SignInfo info;
         return p.GetSignInfoEx(kSession, "sig", &info);
       },
       kLogError, "OESV4_GetSignInfoEx is NULL"},
      {"GetRawSignInfo",
       [](P& p, S*) {
         RawSignInfo info;
         return p.GetRawSignInfo(kSession, "sig", &info);
       },
       kLogError, "OESV4_GetRawSignInfo is NULL"},
      {"GetRawSignInfoEx",
       [](P& p, S*) {
         RawSignInfo info;
         return p.GetRawSignInfoEx(kSession, "sig", &info);
       },
       kLogError, "OESV4_GetRawSignInfoEx is NULL"},
      {"GetCertList",
       [](P& p, S*) {
         CertList certs;
         return p.GetCertList(kSession, &certs);
       },
       kLogError, "OESV4_GetCertList is NULL"},
      {"GetCert", [](P& p, S* out) { return p.GetCert(kSession, "C1", out); }, kLogError,
       "OESV4_GetCertById is NULL"},
      {"VerifyCertChains",
       [](P& p, S* out) { return p.VerifyCertChains(kSession, "cert", "time", true, out); },
       kLogError, "OESV4_VerifyCertChains is NULL"},
      {"VerifyCertCRL",
       [](P& p, S* out) {
         S last, next;
         // Of the three outputs, the first is the one tested for being left alone.
         return p.VerifyCertCRL(kSession, "cert", "time", out, &last, &next);
       },
       kLogError, "OESV4_VerifyCertCRL is NULL"},
      {"VerifyPKCS1", [](P& p, S*) { return p.VerifyPKCS1(kSession, VerifyRequest()); },
       kLogError, "OESV4_VerifyPKCS1 is NULL"},
      {"GetTimeStamp", [](P& p, S* out) { return p.GetTimeStamp(kSession, "digest", out); },
       kLogError, "OESV4_GetTimeStamp is NULL"},
      {"VerifyTimeStamp", [](P& p, S*) { return p.VerifyTimeStamp(kSession, "digest", "ts"); },
       kLogError, "OESV4_VerifyTimeStamp is NULL"},
      {"GetTimeStampInfo",
       [](P& p, S*) {
         TimeStampInfo info;
         return p.GetTimeStampInfo(kSession, "ts", &info);
       },
       kLogError, "OESV4_GetTimeStampInfo is NULL"},
      {"GetTimeStampInfoEx",
       [](P& p, S*) {
         TimeStampInfo info;
         return p.GetTimeStampInfoEx(kSession, "ts", &info);
       },
       kLogError, "OESV4_GetTimeStampInfoEx is NULL"},
      {"GetParamNameList", [](P& p, S* out) { return p.GetParamNameList(kSession, out); },
       kLogError, "OESV4_GetParamNameList is NULL"},
      {"SetExtendParam", [](P& p, S*) { return p.SetExtendParam(kSession, "name", "value"); },
       kLogError, "OESV4_SetExtendParam is NULL"},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MissingCase. Without it a failure would print the raw bytes of the structure.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

// The first base supplies the minimal library and the second the table row; TEST_P needs both.
class V4MissingExportTest : public V4MinimalTest,
                            public testing::WithParamInterface<MissingCase> {};

TEST_P(V4MissingExportTest, AnswersNotSupportedWithItsLine) {
  std::string output = "untouched";
  EXPECT_EQ(GetParam().run(*plugin_, &output), kOesNotSupported);
  // Catches an operation that clears its output before it checks for the export.
  EXPECT_EQ(output, "untouched");
  std::vector<std::pair<int, std::string>> expected;
  // Skipping a null line leaves the expected list empty, which demands silence; it also avoids
  // building a std::string from a null pointer.
  if (GetParam().line != nullptr) expected.emplace_back(GetParam().level, GetParam().line);
  // Comparing the whole log also rules out a "begin" line written before the missing export is
  // noticed.
  EXPECT_EQ(LogCapture::lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V4MissingExportTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // contain letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST_F(V4MinimalTest, LoadsAsVersionFourWithoutGetSeal) {
  EXPECT_EQ(plugin_->GetOESVersion(), 4);
  EXPECT_EQ(plugin_->GetName(), FIXTURE_OESV4_MINIMAL_PROVIDER);
  // This is how a caller can learn that GetSeal is absent, since calling it leaves no trace in the
  // log.
  EXPECT_FALSE(plugin_->HasGetSeal());
}

TEST_F(V4MinimalTest, ErrorMessageWithoutItsExportIsAFixedText) {
  // The code 7 does not appear in the answer. The returned text and the logged line are worded
  // differently, so they are checked separately.
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 7, "OESV4_Sign"),
            "OESV4_GetErrMessage FunPtr Is NULL");
  EXPECT_EQ(LogCapture::lines(),
            (std::vector<std::pair<int, std::string>>{{kLogError, "OESV4_GetErrMessage is NULL"}}));
}

// A missing date export is no failure here: the answer is 0 and the output is overwritten, which
// is why this operation is not in the table.
TEST_F(V4MinimalTest, SignDateTimeFallsBackToTheLocalTime) {
  std::string time = "untouched";
  EXPECT_EQ(plugin_->GetSignDateTime(kSession, &time), 0);
  // The clock cannot be predicted, so the shape is checked instead. regex_match has to cover the
  // entire text, 10 characters of date, a space and 8 of time, 19 in all.
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")))
      << time;
  EXPECT_TRUE(Logged(kLogWarn,
                     "OESV4_GetDateTime is NULL,but we suppose the oesapi is new without "
                     "OES_GetDateTime"));
}

}  // namespace
