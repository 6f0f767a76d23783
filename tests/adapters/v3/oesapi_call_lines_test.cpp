// The progress lines that bracket each operation's library calls, with the
// names some operations log instead of their export's name, and their
// levels.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using LogLines = std::vector<std::pair<int, std::string>>;

// The lines are compared as a whole, so a row fixes text, level and order together.
struct LinesCase {
  const char* name;
  std::function<void(CRF_OESAPIPlugin&)> run;
  LogLines lines;  // every line, in order
};

// The four lines around an export that is called twice, first for lengths and then for data. The
// level is a parameter because ProtectSign logs its lines at debug level.
LogLines TwoCallLines(const std::string& prefix, int level = kLogInfo) {
  return {{level, prefix + " first begin"},
          {level, prefix + " first end"},
          {level, prefix + " second begin"},
          {level, prefix + " second end"}};
}

LogLines OneCallLines(const std::string& prefix) {
  return {{kLogInfo, prefix + " begin"}, {kLogInfo, prefix + " end"}};
}

// Takes the first list by value, so it can append to its own copy and return it.
LogLines Join(LogLines first, const LogLines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Return codes and outputs are ignored here; the rows care about the log alone. The prefixes are
// the texts the adapter writes, which do not all match the export's name, so they must be kept
// letter for letter.
std::vector<LinesCase> Cases() {
  using P = CRF_OESAPIPlugin;
  return {
      {"GetSealList",
       [](P& p) {
         // The entries are logged after the second call has ended, one line for each identifier
         // between the bracket lines: four lines of calls and four of list.
         SealList seals;
         p.GetSealList(kSession, &seals);
       },
       Join(
           TwoCallLines("OES_GetSealList"),
           {{kLogInfo, "sealList: ["}, {kLogInfo, "SEALA"}, {kLogInfo, "SEALB"}, {kLogInfo, "]"}})},
      {"GetSealImageById",
       [](P& p) {
         // Spelled out without TwoCallLines because the line with the seal's identifier falls
         // between the first begin and the first end.
         ImageEntry image;
         p.GetSealImageById(kSession, "S1", 0, &image);
       },
       {{kLogInfo, "OES_GetSealImage first begin"},
        {kLogInfo, "sealID is S1"},
        {kLogInfo, "OES_GetSealImage first end"},
        {kLogInfo, "OES_GetSealImage second begin"},
        {kLogInfo, "OES_GetSealImage second end"}}},
      {"GetSealInfo",
       [](P& p) {
         SealInfo info;
         p.GetSealInfo(kSession, "sig", &info);
       },
       TwoCallLines("OES_GetSealInfo")},
      {"GetSignInfo",
       [](P& p) {
         // Expects eight lines: the four for the signature are complete before the four for its
         // seal begin.
         SignInfo info;
         p.GetSignInfo(kSession, "sig", &info);
       },
       Join(TwoCallLines("OES_GetSignInfo"), TwoCallLines("OES_GetSealInfo"))},
      {"GetSignImage",
       [](P& p) {
         std::string data, type;
         int32_t w = 0, h = 0;
         // Logged under the prefix OESAPI_GetSignImage, although GetSealImageById above uses the
         // OES_ form.
         p.GetSignImage(kSession, "sig", 0, &data, &type, &w, &h);
       },
       TwoCallLines("OESAPI_GetSignImage")},
      {"CancelSeal", [](P& p) { p.CancelSeal(kSession, nullptr, 0); },
       OneCallLines("OES_CancelSeal")},
      {"VerifySignatureInFile", [](P& p) { p.VerifySignatureInFile(kSession, 1, 2, 3); },
       OneCallLines("OES_VerifySignatureInFile")},
      {"GetSignDateTime",
       [](P& p) {
         std::string out;
         p.GetSignDateTime(kSession, &out);
       },
       TwoCallLines("OES_GetSignDateTime")},
      {"GetSignMethod",
       [](P& p) {
         // The empty list is an expectation in itself: this operation must log nothing at any
         // level.
         std::string out;
         p.GetSignMethod(kSession, &out);
       },
       {}},
      {"GetDigestMethod",
       [](P& p) {
         std::string out;
         p.GetDigestMethod(kSession, &out);
       },
       TwoCallLines("OES_GetDigestMethod")},
      {"Digest",
       [](P& p) {
         std::string out;
         p.Digest(kSession, "d", "m", &out);
       },
       TwoCallLines("OES_Digest")},
      {"DigestInitAndUpdate",
       [](P& p) {
         int32_t handle = 0;
         p.DigestInit(kSession, &handle, "SM3");
         // Adds no lines of its own; the two expected lines belong to DigestInit.
         p.DigestUpdate(kSession, handle, "data");
       },
       OneCallLines("OESAPIDegistInit")},
      {"SetOesEnv", [](P& p) { p.SetOesEnv(1, 2); }, OneCallLines("OESAPI_SetOesEnv")},
      {"Login", [](P& p) { p.Login(kSession, "pw", "user"); }, OneCallLines("OESAPI_Login")},
      {"Logout", [](P& p) { p.Logout(kSession); }, OneCallLines("OESAPI_Logout")},
      {"ProtectSign",
       [](P& p) {
         std::string out;
         p.ProtectSign(kSession, "a", "b", 1, &out);
       },
       TwoCallLines("OES_ProtectSign", kLogDebug)},
  };
}

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class V3CallLinesTest : public V3Test, public testing::WithParamInterface<LinesCase> {};

TEST_P(V3CallLinesTest, BracketsTheCallsWithTheirNames) {
  GetParam().run(*plugin_);
  // AllLines keeps the levels mixed in the order of writing, so a stray warning or error between
  // the progress lines fails the test as well.
  EXPECT_EQ(AllLines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Operations, V3CallLinesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LinesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
