// A library that exports nothing beyond its provider information: every
// operation answers not supported, with its export's line.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

// Calls each operation on a plugin whose library lacks the export it needs, and expects
// kOesNotSupported together with a log of exactly one line. Cases() gives a lambda, a log level
// and the line for each operation, and a single parameterized test on the minimal fixture runs
// them. The level is part of the row because CancelSeal warns where the others log an error. The
// arguments hardly matter: the absent export must be noticed before they are used, and the outputs
// are not examined.
struct MissingCase {
  const char* name;
  std::function<int32_t(CRF_OESGJBPlugin&)> run;
  int level;
  // Written out in full, since it does not follow from the operation's name: GetCert reports
  // OES_GetSignCert.
  const char* line;
};

std::vector<MissingCase> Cases() {
  using P = CRF_OESGJBPlugin;
  using S = std::string;
  return {
      {"GetSealList",
       [](P& p) {
         SealList seals;
         return p.GetSealList(kSession, &seals);
       },
       kLogError, "OES_GetSealList is NULL"},
      {"GetSeal",
       [](P& p) {
         S out;
         return p.GetSeal(kSession, "S1", &out);
       },
       kLogError, "OES_GetSeal is NULL"},
      {"GetSealImage",
       [](P& p) {
         S data, type;
         int32_t w = 0, h = 0;
         return p.GetSealImage(kSession, "seal", 0, &data, &type, &w, &h);
       },
       kLogError, "OES_GetSealImage is NULL"},
      {"GetSignImage",
       [](P& p) {
         S data, type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, &data, &type, &w, &h);
       },
       kLogError, "OES_GetSignImage is NULL"},
      // Without either export the plain one is named.
      {"GetSealInfo",
       [](P& p) {
         SealInfo info;
         return p.GetSealInfo(kSession, "sig", &info);
       },
       kLogError, "OES_GetSealInfo is NULL"},
      {"GetSealInfoFromData",
       [](P& p) {
         SealInfo info;
         // Same line as GetSealInfo, as both operations rest on the same exports.
         return p.GetSealInfoFromData(kSession, "sd", &info);
       },
       kLogError, "OES_GetSealInfo is NULL"},
      {"Sign",
       [](P& p) {
         S out;
         // The line names OES_Sign and not OES_GetSeal: Sign checks its own export before it
         // fetches the seal, or a second line would appear.
         return p.Sign(kSession, SignRequest(), &out);
       },
       kLogError, "OES_Sign is NULL"},
      {"RawSign",
       [](P& p) {
         S out;
         return p.RawSign(kSession, SignRequest(), &out);
       },
       kLogError, "OES_RawSignData is NULL"},
      {"Verify",
       [](P& p) {
         VerifyRequest request;
         // Named by the plain export here, while a call that works is logged as OES_VerifyEx.
         return p.Verify(kSession, &request);
       },
       kLogError, "OES_Verify is NULL"},
      {"GetSignInfo",
       [](P& p) {
         SignInfo info;
         return p.GetSignInfo(kSession, "sig", &info);
       },
       kLogError, "OES_GetSignInfo is NULL"},
      {"GetSignDateTime",
       [](P& p) {
         S out;
         return p.GetSignDateTime(kSession, &out);
       },
       kLogError, "OES_GetSignDateTime is NULL"},
      {"GetSignMethod",
       [](P& p) {
         S out;
         return p.GetSignMethod(kSession, &out);
       },
       kLogError, "OES_GetSignMethod is NULL"},
      {"GetDigestMethod",
       [](P& p) {
         S out;
         return p.GetDigestMethod(kSession, &out);
       },
       kLogError, "OES_GetDigestMethod is NULL"},
      {"GetCert",
       [](P& p) {
         S out;
         return p.GetCert(kSession, "C1", &out);
       },
       kLogError, "OES_GetSignCert is NULL"},
      {"Digest",
       [](P& p) {
         S out;
         return p.Digest(kSession, "data", "SM3", &out);
       },
       kLogError, "OES_Digest is NULL"},
      {"DigestInit",
       [](P& p) {
         int32_t handle = 0;
         return p.DigestInit(kSession, &handle, "SM3");
       },
       kLogError, "OES_Digest_Init is NULL"},
      // The step exports are named with the library's old spelling, and
      // their absence is reported before the handle is looked at.
      {"DigestUpdate", [](P& p) { return p.DigestUpdate(kSession, 1, "data"); }, kLogError,
       "OES_Degist_Update is NULL"},
      {"DigestFinal",
       [](P& p) {
         S out;
         // No digest was started, so looking up handle 1 first would give kOesUnknownHandle
         // instead of the expected code.
         return p.DigestFinal(kSession, 1, &out);
       },
       kLogError, "OES_Degist_Final is NULL"},
      {"Login", [](P& p) { return p.Login(kSession, "pw", "user"); }, kLogError,
       "OES_Login is NULL"},
      {"Logout", [](P& p) { return p.Logout(kSession); }, kLogError, "OES_Logout is NULL"},
      {"CancelSeal",
       [](P& p) {
         const unsigned char sig[] = {'s'};
         // The one row with a warning, and its text has no "is".
         return p.CancelSeal(kSession, sig, 1);
       },
       kLogWarn, "OES_CancelSeal NULL"},
      {"PrintCheck", [](P& p) { return p.PrintCheck(kSession, "data", 1); }, kLogError,
       "OES_PrintCheck is NULL"},
      {"RegisterDoc", [](P& p) { return p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); },
       kLogError, "OES_RegisterDoc is NULL"},
  };
}

// Has to stay in the namespace of MissingCase for GoogleTest to pick it up.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class GjbMissingExportTest : public GjbMinimalTest,
                             public testing::WithParamInterface<MissingCase> {};

TEST_P(GjbMissingExportTest, AnswersNotSupportedWithItsLine) {
  EXPECT_EQ(GetParam().run(*plugin_), kOesNotSupported);
  // Compares every level at once, so a begin line or an attempt to fetch an error message would
  // fail the case as well.
  EXPECT_EQ(LogCapture::lines(),
            (std::vector<std::pair<int, std::string>>{{GetParam().level, GetParam().line}}));
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, GjbMissingExportTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                           // The name must be unique in the table and hold only letters, digits
                           // and underscores.
                           return std::string(info.param.name);
                         });

// Lets a caller ask for OES_GetSeal without calling it; the load test sees the same answer after
// an unload.
TEST_F(GjbMinimalTest, HasNoGetSeal) { EXPECT_FALSE(plugin_->HasGetSeal()); }

}  // namespace
