// The progress lines every operation writes around its library calls on
// success: their prefixes, their order and their levels.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

using P = CRF_OESV2Plugin;

// One row of the table: run performs an operation against the fixture library, and lines is the
// complete log it must leave. The operation's return code and outputs are dropped, since only the
// log is compared here.
struct LinesCase {
  const char* name;
  std::function<void(P&)> run;
  // Each entry pairs a level with a text, so the right text at the wrong level also fails.
  LogLines lines;  // everything logged, in order
};

// Gives every text the info level. The vector is taken by value so that its strings can be moved
// into the result.
LogLines Info(std::vector<std::string> texts) {
  LogLines lines;
  for (std::string& text : texts) lines.emplace_back(kLogInfo, std::move(text));
  return lines;
}

// The lines of an operation that calls its export twice. For example, "OES_Digest" gives
// "OES_Digest first begin", "OES_Digest first end", "OES_Digest second begin" and "OES_Digest
// second end".
std::vector<std::string> TwoCallLines(const std::string& prefix) {
  return {prefix + " first begin", prefix + " first end", prefix + " second begin",
          prefix + " second end"};
}

// Appends b to a copy of a, for operations that log more lines after their calls.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The texts are written as the adapter logs them, including uneven prefixes and spellings; making
// them uniform here would fail the test. SetSignState has an empty list because it logs nothing.
std::vector<LinesCase> Cases() {
  return {
      {"OpenSession", [](P& p) { int32_t s = 0; p.OpenSession(&s); },
       Info({"OES_Session_Open begin", "OES_Session_Open end"})},
      {"CloseSession", [](P& p) { p.CloseSession(kSession); },
       Info({"OES_Session_Close begin", "OES_Session_Close end"})},
      {"Login", [](P& p) { p.Login(kSession, "secret", "alice"); },
       Info({"OES_Login begin", "OES_Login end"})},
      {"Logout", [](P& p) { p.Logout(kSession); }, Info({"OES_Logout begin", "OES_Logout end"})},
      {"CancelSeal",
       [](P& p) {
         const unsigned char sig[] = {'s'};
         p.CancelSeal(kSession, sig, 1);
       },
       Info({"OES_CancelSeal begin", "OES_CancelSeal end"})},
      {"GetSealList",
       [](P& p) {
         // The list is logged after both calls, one line per entry between the bracket lines,
         // which gives 4 + 4 = 8 lines here.
         SealList seals;
         p.GetSealList(kSession, &seals);
       },
       Info(Join(TwoCallLines("OES_GetSealList"), {"sealList: [", "SEALA", "SEALB", "]"}))},
      {"GetUserSealList",
       [](P& p) {
         SealList seals;
         // The user name "u" shows up again in the entries "u:A" and "u:B".
         p.GetUserSealList(kSession, "u", &seals);
       },
       Info(Join(TwoCallLines("OES_GetUserSealList"), {"sealList: [", "u:A", "u:B", "]"}))},
      {"GetSeal",
       [](P& p) {
         // The seal ID is logged inside the first call's pair, between begin and end, so
         // TwoCallLines does not fit and the five lines are written out.
         std::string seal;
         p.GetSeal(kSession, "S7", &seal);
       },
       Info({"OES_GetSeal first begin", "sealID: S7", "OES_GetSeal first end",
             "OES_GetSeal second begin", "OES_GetSeal second end"})},
      {"GetSealImage",
       [](P& p) {
         // The prefix starts with "Core " for this export only; the signature image below does
         // without it, but adds a line of its own.
         std::string data, type;
         int32_t w = 0, h = 0;
         p.GetSealImage(kSession, "seal", 0, &data, &type, &w, &h);
       },
       Info(TwoCallLines("Core OES_GetSealImage"))},
      {"GetSignImage",
       [](P& p) {
         // After the second call the image type is logged as well. The escaped bytes before the
         // space are part of the text and must match exactly; the space also ends the last hex
         // escape.
         std::string data, type;
         int32_t w = 0, h = 0;
         p.GetSignImage(kSession, "sig", 0, &data, &type, &w, &h);
       },
       Info(Join(TwoCallLines("OES_GetSignImage"),
                 {"OES_GetSignImage GetImageInfo\xEF\xBC\x9A GIF"}))},
      {"GetSealInfo",
       [](P& p) {
         SealInfo info;
         p.GetSealInfo(kSession, "sig", &info);
       },
       Info(TwoCallLines("OES_GetSealInfo"))},
      {"Sign",
       [](P& p) {
         SignRequest request;
         // The ID appears in the line after "first begin", worded "sealID Is" and not "sealID:" as
         // in GetSeal.
         request.SealID = "S1";
         std::string out;
         p.Sign(kSession, request, &out);
       },
       Info({"OES_Sign first begin", "sealID Is S1", "OES_Sign first end", "OES_Sign second begin",
             "OES_Sign second end"})},
      {"SignBM",
       [](P& p) {
         SignRequest request;
         // An ID other than the one in the Sign row keeps the two expected lines apart.
         request.SealID = "S2";
         std::string out;
         p.SignBM(kSession, request, &out);
       },
       Info({"OES_Sign_BM first begin", "sealID Is S2", "OES_Sign_BM first end",
             "OES_Sign_BM second begin", "OES_Sign_BM second end"})},
      {"RawSign",
       [](P& p) {
         std::string out;
         // An empty request is enough, as no seal ID is logged here, unlike in the two signing
         // rows above.
         p.RawSign(kSession, SignRequest(), &out);
       },
       Info(TwoCallLines("OES_RawSign"))},
      {"SetSignState", [](P& p) { p.SetSignState(kSession, "s"); }, {}},
      {"Verify",
       [](P& p) {
         // Verification logs one pair without "first" or "second", even for a request with nothing
         // filled in.
         VerifyRequest request;
         p.Verify(kSession, &request);
       },
       Info({"OES_Verify begin", "OES_Verify end"})},
      {"VerifyBM", [](P& p) { p.VerifyBM(kSession, VerifyRequest()); },
       Info({"OES_Verify_BM begin", "OES_Verify_BM end"})},
      {"VerifySignatureInFile", [](P& p) { p.VerifySignatureInFile(kSession, 1, 2, 3); },
       Info({"OES_VerifySignatureInFile begin", "OES_VerifySignatureInFile end"})},
      {"GetSignDateTime",
       [](P& p) {
         std::string out;
         p.GetSignDateTime(kSession, &out);
       },
       Info(TwoCallLines("OES_GetSignDateTime"))},
      {"GetSignMethod",
       [](P& p) {
         std::string out;
         p.GetSignMethod(kSession, &out);
       },
       Info(TwoCallLines("OES_GetSignMethod"))},
      {"GetDigestMethodHasNoFirstEndLine",
       [](P& p) {
         // This operation writes no "first end" line, so three lines are expected instead of the
         // usual four.
         std::string out;
         p.GetDigestMethod(kSession, &out);
       },
       Info({"OES_GetDigestMethod first begin", "OES_GetDigestMethod second begin",
             "OES_GetDigestMethod second end"})},
      {"GetSignInfoThenItsSeal",
       [](P& p) {
         // Reading a signature's information goes on to query the seal, so two sets of four lines
         // follow each other, the signature's first.
         SignInfo info;
         p.GetSignInfo(kSession, "sig", &info);
       },
       Info(Join(TwoCallLines("OES_GetSignInfo"), TwoCallLines("OES_GetSealInfo")))},
      {"GetRawSignInfoNamesItsSecondCallDifferently",
       [](P& p) {
         // The prefix changes to "OESV4_" for the second call only, which is why the lines are
         // spelled out.
         RawSignInfo info;
         p.GetRawSignInfo(kSession, "sig", &info);
       },
       Info({"OES_GetRawSignInfo first begin", "OES_GetRawSignInfo first end",
             "OESV4_GetRawSignInfo second begin", "OESV4_GetRawSignInfo second end"})},
      {"Digest",
       [](P& p) {
         std::string out;
         p.Digest(kSession, "d", "SM3", &out);
       },
       Info(TwoCallLines("OES_Digest"))},
      {"DigestSteps",
       [](P& p) {
         // Three operations share one log. DigestInit must come first, since it sets the handle
         // the others use. DigestUpdate adds no line, so only the two lines of the init and the
         // four of the final are expected.
         int32_t handle = 0;
         p.DigestInit(kSession, &handle, "SM3");
         p.DigestUpdate(kSession, handle, "data");
         std::string out;
         p.DigestFinal(kSession, handle, &out);
       },
       Info(Join({"OESDegist_Init begin", "OESDegist_Init end"}, TwoCallLines("OESDegist_Final")))},
      {"ProtectSignAtDebugLevel",
       [](P& p) {
         // The only row at debug level. The pairs are written by hand because Info would give them
         // the wrong level.
         std::string out;
         p.ProtectSign(kSession, "a", "b", 0, &out);
       },
       {{kLogDebug, "OES_ProtectSign first begin"},
        {kLogDebug, "OES_ProtectSign first end"},
        {kLogDebug, "OES_ProtectSign second begin"},
        {kLogDebug, "OES_ProtectSign second end"}}},
      {"PrintCheck", [](P& p) { p.PrintCheck(kSession, "d", 1); },
       Info({"OES_PrintCheck begin", "OES_PrintCheck end"})},
      {"RegisterDoc", [](P& p) { p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); },
       Info({"OES_RegisterDoc begin", "OES_RegisterDoc end"})},
  };
}

// Makes GoogleTest print the row's name in messages instead of the bytes of the struct.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

// Joins the V2 fixture, which supplies plugin_, with one row of the table.
class V2CallLinesTest : public V2Test, public testing::WithParamInterface<LinesCase> {};

TEST_P(V2CallLinesTest, BracketsTheCallsWithTheirNames) {
  GetParam().run(*plugin_);
  // The whole log is compared, so a missing, extra or reordered line fails. The log must therefore
  // be empty when the operation starts.
  EXPECT_EQ(LogCapture::lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Operations, V2CallLinesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           // Row names become test names, so they must be unique and free of
                           // spaces and punctuation.
                           return std::string(info.param.name);
                         });

}  // namespace
