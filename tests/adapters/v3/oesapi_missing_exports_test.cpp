// Libraries that lack exports: the provider-only library answers every
// operation "not supported" with the operation's own line (and the new
// form's line first where the form decides), leaving the outputs alone;
// a library without OES_GetSignDateTime gets the server's local time; one
// without OES_GetSealInfo still fills a signature's own fields.

#include <ctime>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/platform.h"
#include "tests/adapters/v3/v3_harness.h"

namespace {

using fixture_values::Field;

// The library loads because it has the provider export, but the operations find no entry point of
// their own. The tests built on this class thus check what a caller gets when nothing can be
// called.
class V3BareTest : public V3Test {
 protected:
  V3BareTest() : V3Test(FIXTURE_OESAPI_BARE_PATH) {}
};

using LogLines = std::vector<std::pair<int, std::string>>;

// One operation and its complete log. The run function must use out so that any write by the
// plugin shows in it, because the test passes in "untouched" and expects it back.
struct MissingCase {
  const char* name;
  std::function<int32_t(CRF_OESAPIPlugin&, std::string* out)> run;
  LogLines lines;
};

// A library without OES_GetSignDateTime counts as the new form, so signing and verifying log these
// lines before they find their export missing. The error lines that follow therefore name the new
// form's functions.
constexpr char kSignWithout[] = "OES_Sign without OES_GetSignDateTime";
constexpr char kVerifyWithout[] = "OESAPI_Verify without OESAPI_GetSignDateTime";
// The content does not matter; CancelSeal just needs a valid pointer that matches the length 2
// passed with it.
const unsigned char kBytes[] = {'s', 'v'};

// Text outputs go straight to out, while fields of a struct are filled from it and copied back.
// The rows for DigestUpdate and DigestFinal pass key 1, which no init issued, and still expect
// kOesNotSupported, so the export is checked before the key. Digest is the one row whose line is a
// warning and not an error.
std::vector<MissingCase> Cases() {
  using P = CRF_OESAPIPlugin;
  using S = std::string;
  // Covers the usual case of a single line at error level.
  auto error = [](const char* line) { return LogLines{{kLogError, line}}; };
  return {
      {"Login", [](P& p, S*) { return p.Login(kSession, "pw", "user"); },
       error("OES_Login is NULL")},
      {"Logout", [](P& p, S*) { return p.Logout(kSession); }, error("OES_Logout is NULL")},
      {"GetSealList",
       [](P& p, S* out) {
         SealList seals;
         const int32_t r = p.GetSealList(kSession, &seals);
         // An empty list leaves out as it was; an entry added by the plugin would replace
         // "untouched" and fail the test.
         if (!seals.empty()) *out = seals[0];
         return r;
       },
       error("OES_GetSealList is NULL")},
      {"GetSealImageById",
       [](P& p, S* out) {
         ImageEntry image;
         // The field starts with the caller's text, so clearing it would be noticed just like
         // overwriting it.
         image.ImageData = *out;
         const int32_t r = p.GetSealImageById(kSession, "S1", 0, &image);
         *out = image.ImageData;
         return r;
       },
       error("OES_GetSealImage is NULL")},
      {"GetSealImage",
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         // This is the one operation that answers without logging, hence the empty list of lines
         // below.
         return p.GetSealImage(kSession, "seal", 0, out, &type, &w, &h);
       },
       {}},
      {"GetSealInfo",
       [](P& p, S* out) {
         SealInfo info;
         info.SealID = *out;
         const int32_t r = p.GetSealInfo(kSession, "sig", &info);
         *out = info.SealID;
         return r;
       },
       error("OES_GetSealInfo is NULL")},
      {"GetSignInfo",
       [](P& p, S* out) {
         SignInfo info;
         // OES_GetSignInfo itself is missing here, so not even the signature's own fields may
         // change.
         info.SignValue = *out;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignValue;
         return r;
       },
       error("OES_GetSignInfo is NULL")},
      {"Sign",
       [](P& p, S* out) { return p.Sign(kSession, SignRequest(), out); },
       {{kLogInfo, kSignWithout}, {kLogError, "OES_SignNew is NULL"}}},
      {"SignBM",
       [](P& p, S* out) { return p.SignBM(kSession, SignRequest(), out); },
       {{kLogInfo, kSignWithout}, {kLogError, "OES_SignNewBM is NULL"}}},
      {"Verify",
       [](P& p, S*) {
         VerifyRequest request;
         return p.Verify(kSession, &request);
       },
       {{kLogInfo, kVerifyWithout}, {kLogError, "OESAPI_VerifyNew is NULL"}}},
      {"VerifyBM",
       [](P& p, S*) { return p.VerifyBM(kSession, VerifyRequest()); },
       {{kLogInfo, kVerifyWithout}, {kLogError, "OESAPI_VerifyNew_BM is NULL"}}},
      {"VerifySignatureInFile", [](P& p, S*) { return p.VerifySignatureInFile(kSession, 1, 2, 3); },
       error("OES_VerifySignatureInFile is NULL")},
      {"GetDigestMethod", [](P& p, S* out) { return p.GetDigestMethod(kSession, out); },
       error("OES_GetDigestMethod is NULL")},
      {"GetSignImage",
       [](P& p, S* out) {
         S type;
         int32_t w = 0, h = 0;
         return p.GetSignImage(kSession, "sig", 0, out, &type, &w, &h);
       },
       error("OESAPI_GetSignImage is NULL")},
      {"Digest",
       [](P& p, S* out) { return p.Digest(kSession, "data", "SM3", out); },
       {{kLogWarn, "OES_Digest is NULL"}}},
      {"DigestInit",
       [](P& p, S*) {
         int32_t handle = 0;
         return p.DigestInit(kSession, &handle, "SM3");
       },
       error("OESAPI_Degist_Init is NULL")},
      {"DigestUpdate", [](P& p, S*) { return p.DigestUpdate(kSession, 1, "data"); },
       error("OESAPI_Degist_Update is NULL")},
      {"DigestFinal", [](P& p, S* out) { return p.DigestFinal(kSession, 1, out); },
       error("OESAPI_Degist_Final is NULL")},
      {"SetOesEnv", [](P& p, S*) { return p.SetOesEnv(1, 2); }, error("OESAPI_SetOesEnv is NULL")},
      {"CancelSeal", [](P& p, S*) { return p.CancelSeal(kSession, kBytes, 2); },
       error("OES_CancelSeal NULL")},
      {"ProtectSign", [](P& p, S* out) { return p.ProtectSign(kSession, "a", "b", 1, out); },
       error("OES_ProtectSign is NULL")},
  };
}

// Gives failing cases a readable name where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class V3MissingExportTest : public V3BareTest, public testing::WithParamInterface<MissingCase> {};

TEST_P(V3MissingExportTest, AnswersNotSupportedWithItsLines) {
  std::string output = "untouched";
  EXPECT_EQ(GetParam().run(*plugin_, &output), kOesNotSupported);
  EXPECT_EQ(output, "untouched");
  // Lines of all levels are compared, so a begin line written before the export is checked would
  // fail the case.
  EXPECT_EQ(AllLines(), GetParam().lines);
}

// The case names become test names, so a new row needs a unique one made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryOperation, V3MissingExportTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(V3BareTest, WithoutALogCallbackNothingIsLogged) {
  // With no callback the results must be the same as with one. The three calls take paths that
  // would otherwise log at info and error level.
  plugin_->SetLogFunc(nullptr);
  std::string out;
  EXPECT_EQ(plugin_->Sign(kSession, SignRequest(), &out), kOesNotSupported);
  // Getting the sign time succeeds even on this library, since the local clock stands in for the
  // missing export.
  EXPECT_EQ(plugin_->GetSignDateTime(kSession, &out), 0);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), "OES_GetErrMessage FunPtr Is NULL");
  EXPECT_TRUE(AllLines().empty());
}

TEST_F(V3BareTest, ErrorMessageWithoutItsExportIsAFixedText) {
  // Neither the code 7 nor the name "Sign" appears in the text or the log line.
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 7, "Sign"), "OES_GetErrMessage FunPtr Is NULL");
  EXPECT_EQ(AllLines(), (LogLines{{kLogError, "OES_GetErrMessage failed"}}));
}

// A plain TEST with its own plugin is used because the V3 fixtures load a library. The text
// differs from the one for a missing export, so the two states can be told apart.
TEST(V3ErrorMessage, WithoutALibraryIsAFixedText) {
  LogCapture log;
  CRF_OESAPIPlugin plugin;
  plugin.SetLogFunc(LogCapture::Callback);
  EXPECT_EQ(plugin.GetErrMessage(kSession, 7, "Sign"), "m_hPlugin is NULL");
  EXPECT_EQ(LogCapture::lines(), (LogLines{{kLogError, "m_hPlugin is NULL"}}));
}

// "%Y/%m/%d %H:%M:%SZ" of a local time, the Z a plain letter.
std::string LocalText(std::time_t t) {
  std::tm local{};
  EXPECT_TRUE(platform::LocalTime(t, &local));
  // The text takes 20 characters: 10 for the date, a space, 8 for the time and the Z. If it did
  // not fit, strftime would return 0 and the result would be empty.
  char text[64] = {0};
  const size_t n = std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%SZ", &local);
  return std::string(text, n);
}

TEST_F(V3NewTest, SignDateTimeIsTheServersLocalTime) {
  std::string time = "untouched";
  // The clock is read on both sides of the call because the second may change in between. The
  // answer must match one of the two readings, which holds as long as at most one tick falls
  // within the call.
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(plugin_->GetSignDateTime(kSession, &time), 0);
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}Z)")))
      << time;
  EXPECT_TRUE(time == LocalText(before) || time == LocalText(after)) << time;
  // The fallback is logged as information, since for the new form a missing export is expected.
  // The three literals join into one line.
  EXPECT_EQ(AllLines(), (LogLines{{kLogInfo,
                                   "OES_GetSignDateTime is NULL,but we suppose the oesapi is new "
                                   "without OES_GetSignDateTime"}}));
  // The time comes from the clock alone, without any call to the library.
  EXPECT_TRUE(fixture_.CallLog().empty());
}

class V3NoSealInfoTest : public V3Test {
 protected:
  V3NoSealInfoTest() : V3Test(FIXTURE_OESAPI_NO_SEAL_INFO_PATH) {}
};

// The signature is read first and its seal afterwards, so the failed seal lookup arrives when the
// signature's fields are already filled. A caller that gets kOesNotSupported here must not assume
// that info is empty.
TEST_F(V3NoSealInfoTest, SignInfoKeepsItsOwnFieldsButAnswersNotSupported) {
  SignInfo info;
  EXPECT_EQ(plugin_->GetSignInfo(kSession, "sig", &info), kOesNotSupported);
  EXPECT_EQ(info.SignVersion, Field("SignVersion", "sig"));
  EXPECT_EQ(info.SignTime, Field("SignTime", "sig"));
  EXPECT_EQ(info.DigestValue, Field("DigestValue", "sig"));
  EXPECT_EQ(info.DocProperty, Field("DocProperty", "sig"));
  EXPECT_EQ(info.SignCert, Field("SignCert", "sig"));
  EXPECT_EQ(info.SignValue, Field("SignValue", "sig"));
  // The seal ID would come from the seal lookup, so it keeps its empty default.
  EXPECT_EQ(info.SealID, "");
  EXPECT_TRUE(Logged(kLogError, "OES_GetSealInfo is NULL"));
}

}  // namespace
