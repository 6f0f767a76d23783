// The information lines that bracket each kind of library call, including
// the names some operations log instead of their export's name.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

// Runs each operation against the fixture library and compares every information line it logs with
// an expected list. A row of Cases supplies the call and its lines; the parameterized test
// executes the call on the loaded plugin and then reads the captured log. Return codes and outputs
// are ignored here, so the rows describe the wording and order of the lines and nothing else.
struct LinesCase {
  const char* name;
  std::function<void(CRF_OESV4Plugin&)> run;
  std::vector<std::string> info_lines;  // every level-2 line, in order
};

// Gives the four lines of the regular two-call pattern, in which the first call asks for the
// length and the second fetches the data. Operations that add, drop or rename a line spell out
// their list instead.
std::vector<std::string> TwoCallLines(const std::string& name) {
  return {name + " first begin", name + " first end", name + " second begin",
          name + " second end"};
}

// An empty list, as for SetSignState and SetExtendParam, is an expectation too: these operations
// must log no information line.
std::vector<LinesCase> Cases() {
  using P = CRF_OESV4Plugin;
  return {
      {"OpenSession",
       [](P& p) {
         int32_t s = 0;
         p.OpenSession(&s);
       },
       {"OESV4_OpenSession begin", "OESV4_OpenSession end"}},
      {"Login", [](P& p) { p.Login(kSession, "pw", ""); },
       {"OESV4_Login begin", "OESV4_Login end"}},
      {"Logout", [](P& p) { p.Logout(kSession); }, {"OESV4_Logout begin", "OESV4_Logout end"}},
      {"CancelSeal",
       [](P& p) {
         const unsigned char sig[] = {'s'};
         p.CancelSeal(kSession, sig, 1);
       },
       {"OESV4_CancelSeal begin", "OESV4_CancelSeal end"}},
      {"GetSealList",
       [](P& p) {
         // After the bracketed calls the identifiers found are logged as well, one line each
         // between "sealList: [" and "]".
         SealList seals;
         p.GetSealList(kSession, &seals);
       },
       {"OESV4_GetSealList first begin", "OESV4_GetSealList first end",
        "OESV4_GetSealList second begin", "OESV4_GetSealList second end", "sealList: [",
        "SEAL5A", "SEAL5B", "]"}},
      {"GetSealImageById",
       [](P& p) {
         // The identifier is logged inside the first bracket only, and with a lower-case "is",
         // unlike the "Is" of the signing operations.
         ImageEntry image;
         p.GetSealImageById(kSession, "S1", 0, &image);
       },
       {"OESV4_GetSealImageById first begin", "sealID is S1", "OESV4_GetSealImageById first end",
        "OESV4_GetSealImageById second begin", "OESV4_GetSealImageById second end"}},
      {"GetImageListById",
       [](P& p) {
         // The logged name ends in ByID, although the operation's own name ends in ById.
         ImageList images;
         p.GetImageListById(kSession, "ID", &images);
       },
       TwoCallLines("OESV4_GetImageListByID")},
      {"Sign",
       [](P& p) {
         SignRequest request;
         request.SealID = "S1";
         std::string out;
         p.Sign(kSession, request, &out);
       },
       {"OESV4_Sign first begin", "sealID Is S1", "OESV4_Sign first end",
        "OESV4_Sign second begin", "OESV4_Sign second end"}},
      {"SignBM",
       [](P& p) {
         // A different identifier from the Sign row, so the logged value is seen to follow the
         // request.
         SignRequest request;
         request.SealID = "S2";
         std::string out;
         p.SignBM(kSession, request, &out);
       },
       {"OESV4_Sign_BM first begin", "sealID Is S2", "OESV4_Sign_BM first end",
        "OESV4_Sign_BM second begin", "OESV4_Sign_BM second end"}},
      {"RawSign",
       [](P& p) {
         // The second pair begins with OES_ where the first has OESV4_; the comparison is exact,
         // so changing either prefix fails this row. The request has no SealID set and no
         // identifier line is expected.
         std::string out;
         p.RawSign(kSession, SignRequest(), &out);
       },
       {"OESV4_RawSign first begin", "OESV4_RawSign first end", "OES_RawSign second begin",
        "OES_RawSign second end"}},
      {"SetSignState", [](P& p) { p.SetSignState(kSession, "s"); }, {}},
      {"Verify",
       [](P& p) {
         VerifyRequest request;
         p.Verify(kSession, &request);
       },
       {"OESV4_Verify begin", "OESV4_Verify end"}},
      {"VerifySignatureInFile", [](P& p) { p.VerifySignatureInFile(kSession, 1, 2, 3); },
       {"OES_VerifySignatureInFile begin", "OES_VerifySignatureInFile end"}},
      {"GetSignMethod",
       [](P& p) {
         // There is no "first end" line for this operation, which rules out TwoCallLines;
         // GetRawSignInfo has the same three-line shape.
         std::string out;
         p.GetSignMethod(kSession, &out);
       },
       {"OESV4_GetSignMethod first begin", "OESV4_GetSignMethod second begin",
        "OESV4_GetSignMethod second end"}},
      {"GetDigestMethod",
       [](P& p) {
         std::string out;
         p.GetDigestMethod(kSession, &out);
       },
       TwoCallLines("OESV4_GetDigestMethod")},
      {"DigestInit",
       [](P& p) {
         int32_t handle = 0;
         p.DigestInit(kSession, &handle, "SM3");
       },
       {"OESV4DegistInit begin", "OESV4DegistInit end"}},
      {"DigestSteps",
       [](P& p) {
         // The steps depend on each other: DigestInit supplies the handle that the update and the
         // final step use. DigestUpdate adds no line, so the final step's lines follow directly on
         // those of the start.
         int32_t handle = 0;
         p.DigestInit(kSession, &handle, "SM3");
         p.DigestUpdate(kSession, handle, "data");
         std::string out;
         p.DigestFinal(kSession, handle, &out);
       },
       {"OESV4DegistInit begin", "OESV4DegistInit end", "OESV4_Degist_Final first begin",
        "OESV4_Degist_Final first end", "OESV4_Degist_Final second begin",
        "OESV4_Degist_Final second end"}},
      {"GetSignInfo",
       [](P& p) {
         SignInfo info;
         p.GetSignInfo(kSession, "sig", &info);
       },
       TwoCallLines("OESV4_GetSignInfo")},
      {"GetRawSignInfo",
       [](P& p) {
         RawSignInfo info;
         p.GetRawSignInfo(kSession, "sig", &info);
       },
       {"OESV4_GetRawSignInfo first begin", "OESV4_GetRawSignInfo second begin",
        "OESV4_GetRawSignInfo second end"}},
      {"VerifyPKCS1", [](P& p) { p.VerifyPKCS1(kSession, VerifyRequest()); },
       {"OESV4_VerifyPKCS1 first begin", "OESV4_VerifyPKCS1 first end"}},
      {"VerifyTimeStamp", [](P& p) { p.VerifyTimeStamp(kSession, "d", "t"); },
       {"OESV4_VerifyTimeStamp begin", "OESV4_VerifyTimeStamp end"}},
      {"VerifyCertChains",
       [](P& p) {
         std::string out;
         p.VerifyCertChains(kSession, "c", "t", false, &out);
       },
       TwoCallLines("OESV4_VerifyCertChains")},
      {"SetExtendParam", [](P& p) { p.SetExtendParam(kSession, "n", "v"); }, {}},
  };
}

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

// V4Test supplies the plugin and the log, and WithParamInterface adds only the parameter; a
// TestWithParam base would bring in a second testing::Test.
class V4CallLinesTest : public V4Test, public testing::WithParamInterface<LinesCase> {};

TEST_P(V4CallLinesTest, BracketsTheCallsWithTheirNames) {
  GetParam().run(*plugin_);
  // Comparing the whole vector makes an extra, missing or reordered line fail, which single
  // lookups would not notice.
  EXPECT_EQ(Lines(kLogInfo), GetParam().info_lines);
}

INSTANTIATE_TEST_SUITE_P(Operations, V4CallLinesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
