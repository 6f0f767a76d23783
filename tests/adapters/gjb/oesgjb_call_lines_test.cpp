// The information lines that bracket each kind of library call, including
// the names some operations log instead of their export's name and the
// lines some operations add.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

// Runs one adapter operation per case and compares the complete list of information lines it
// logged, in order, with a list written out by hand. Cases() pairs a lambda with its lines, small
// helpers build the patterns that repeat, and the one parameterized test runs the lambda and reads
// the captured log. Because whole lists are compared, an extra, missing or moved line fails the
// case. Return codes and outputs are dropped here, so these cases speak for the log alone.
struct LinesCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<void(CRF_OESGJBPlugin&)> run;
  std::vector<std::string> info_lines;  // every level-2 line, in order
};

std::vector<std::string> TwoCallLines(const std::string& name) {
  return {name + " first begin", name + " first end", name + " second begin", name + " second end"};
}

// Two calls without the "first end" line.
std::vector<std::string> NoFirstEndLines(const std::string& name) {
  return {name + " first begin", name + " second begin", name + " second end"};
}

// Flattens the parts in the order given: four lines from TwoCallLines plus a four-line list give
// eight.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

std::vector<LinesCase> Cases() {
  using P = CRF_OESGJBPlugin;
  using S = std::string;
  return {
      {"GetSealList",
       [](P& p) {
         SealList seals;
         // The list is printed after the second bracket, one line per seal between the opening and
         // the closing line.
         p.GetSealList(kSession, &seals);
       },
       Join({TwoCallLines("OES_GetSealList"), {"sealList: [", "GJBSEAL1", "GJBSEAL2", "]"}})},
      {"GetSeal",
       [](P& p) {
         S out;
         p.GetSeal(kSession, "S1", &out);
       },
       {"OES_GetSeal first begin", "sealID: S1", "OES_GetSeal first end",
        "OES_GetSeal second begin", "OES_GetSeal second end"}},
      {"GetSealImage",
       [](P& p) {
         S data, type;
         int32_t w = 0, h = 0;
         // Logged with a "Core " prefix, which GetSignImage below does not have.
         p.GetSealImage(kSession, "seal", 0, &data, &type, &w, &h);
       },
       TwoCallLines("Core OES_GetSealImage")},
      {"GetSignImage",
       [](P& p) {
         S data, type;
         int32_t w = 0, h = 0;
         // The space after the last hex escape in the extra line is needed: an escape takes in
         // every hex digit that follows, and the B of BMP is one.
         p.GetSignImage(kSession, "sig", 0, &data, &type, &w, &h);
       },
       Join({TwoCallLines("OES_GetSignImage"), {"OES_GetSignImage GetImageInfo\xEF\xBC\x9A BMP"}})},
      {"GetSealInfo",
       [](P& p) {
         SealInfo info;
         p.GetSealInfo(kSession, "sig", &info);
       },
       TwoCallLines("OES_GetSealInfoEx")},
      // Sign fetches the seal inside its own first bracket.
      {"Sign",
       [](P& p) {
         SignRequest request;
         // The id shows up twice, once from Sign and once from the nested GetSeal, which makes ten
         // lines: four, three and three.
         request.SealID = "S2";
         S out;
         p.Sign(kSession, request, &out);
       },
       Join({{"OES_Sign first begin", "sealID Is S2", "OES_GetSeal first begin", "sealID: S2"},
             {"OES_GetSeal first end", "OES_GetSeal second begin", "OES_GetSeal second end"},
             {"OES_Sign first end", "OES_Sign second begin", "OES_Sign second end"}})},
      {"RawSign",
       [](P& p) {
         S out;
         p.RawSign(kSession, SignRequest(), &out);
       },
       TwoCallLines("OES_RawSignData")},
      {"Verify",
       [](P& p) {
         VerifyRequest request;
         p.Verify(kSession, &request);
       },
       TwoCallLines("OES_VerifyEx")},
      {"GetSignInfo",
       [](P& p) {
         SignInfo info;
         p.GetSignInfo(kSession, "sig", &info);
       },
       TwoCallLines("OES_GetSignInfo")},
      {"GetSignDateTime",
       [](P& p) {
         S out;
         p.GetSignDateTime(kSession, &out);
       },
       NoFirstEndLines("OES_GetSignDateTime")},
      {"GetSignMethod",
       [](P& p) {
         S out;
         p.GetSignMethod(kSession, &out);
       },
       NoFirstEndLines("OES_GetSignMethod")},
      {"GetDigestMethod",
       [](P& p) {
         S out;
         p.GetDigestMethod(kSession, &out);
       },
       NoFirstEndLines("OES_GetDigestMethod")},
      {"GetCert",
       [](P& p) {
         S out;
         p.GetCert(kSession, "C1", &out);
       },
       TwoCallLines("OES_GetSignCert")},
      {"Digest",
       [](P& p) {
         S out;
         p.Digest(kSession, "data", "SM3", &out);
       },
       TwoCallLines("OES_Digest")},
      // No lines around the update.
      {"DigestSteps",
       [](P& p) {
         int32_t handle = 0;
         // Writes the handle that the update and the final need, so the three calls must stay in
         // this order. Init has a single bracket and the final two, hence 2 + 4 = 6 lines.
         p.DigestInit(kSession, &handle, "SM3");
         p.DigestUpdate(kSession, handle, "data");
         S out;
         p.DigestFinal(kSession, handle, &out);
       },
       Join({{"OESDegist_Init begin", "OESDegist_Init end"}, TwoCallLines("OESDegist_Final")})},
      {"Login",
       [](P& p) { p.Login(kSession, "pw", "user"); },
       {"OES_Login begin", "OES_Login end"}},
      {"Logout", [](P& p) { p.Logout(kSession); }, {"OES_Logout begin", "OES_Logout end"}},
      {"CancelSeal",
       [](P& p) {
         const unsigned char sig[] = {'s'};
         p.CancelSeal(kSession, sig, 1);
       },
       {"OES_CancelSeal begin", "OES_CancelSeal end"}},
      {"PrintCheck",
       [](P& p) { p.PrintCheck(kSession, "data", 1); },
       {"OES_PrintCheck begin", "OES_PrintCheck end"}},
      {"RegisterDoc",
       [](P& p) { p.RegisterDoc(kSession, "a", "b", "c", "d", "e"); },
       {"OES_RegisterDoc begin", "OES_RegisterDoc end"}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinesCase; without it a failing case is shown as raw bytes.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class GjbCallLinesTest : public GjbTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(GjbCallLinesTest, BracketsTheCallsWithTheirNames) {
  GetParam().run(*plugin_);
  // Only the information level is compared, and the log must hold no such lines from before the
  // run.
  EXPECT_EQ(Lines(kLogInfo), GetParam().info_lines);
}

INSTANTIATE_TEST_SUITE_P(Operations, GjbCallLinesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
