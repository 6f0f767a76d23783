// Texts from the library: which outputs are checked for UTF-8 (a failed
// check logs the value and keeps it), and list entries logged one by one.

#include <functional>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

// The byte 0xff never occurs in valid UTF-8, so this value fails the check wherever it is made.
const std::string kNotUtf8("ab\xff", 3);
// The log line holds the value with its bad byte unchanged, followed by the fixed text.
const std::string kNotUtf8Line = std::string(kNotUtf8) + " Is Not Valid UTF-8 String";

TEST_F(GjbTest, SealListEntriesAreCheckedAndLogged) {
  // Zero bytes separate the entries. The output is "ok" and two zero bytes, the three bad bytes,
  // one zero byte, then one valid three-byte character without a terminator: 4 + 3 + 1 + 3 = 11
  // bytes.
  fixture_.SetOutput("OES_GetSealList", 0,
                     std::string("ok\0\0", 4) + kNotUtf8 + '\0' + "\xe5\x8d\xb0");
  SealList seals;
  ASSERT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  // The double zero byte gives no empty entry.
  EXPECT_EQ(seals, (SealList{"ok", kNotUtf8, "\xe5\x8d\xb0"}));
  // A single error line shows that the valid multi-byte entry passes the check.
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{kNotUtf8Line});
  const std::vector<std::string> info = Lines(kLogInfo);
  // Only the last five lines are compared, because the progress lines of the library calls come
  // before them. The entry that failed the check is still listed.
  EXPECT_EQ(std::vector<std::string>(info.end() - 5, info.end()),
            (std::vector<std::string>{"sealList: [", "ok", kNotUtf8, "\xe5\x8d\xb0", "]"}));
}

// An output without bytes must give an empty list, not one empty entry.
TEST_F(GjbTest, EmptySealListSucceedsWithNoEntries) {
  fixture_.SetOutput("OES_GetSealList", 0, "");
  SealList seals;
  EXPECT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_TRUE(seals.empty());
}

// Output i of "OES_GetSealInfoEx" and whether it is checked as text: the
// name and the certificates are free bytes.
TEST_F(GjbTest, SealInfoTextsAreCheckedExceptNamesAndCertificates) {
  // The position in this array is the output number passed to SetOutput, so the order must follow
  // the export's outputs.
  const char* const kFields[] = {"SealID",     "Version",          "VenderID",       "SealType",
                                 "SealName",   "SealSignCertList", "ValidStart",     "ValidEnd",
                                 "CreateDate", "SealSignCert",     "SealSignMethod", "AuthDate",
                                 "AuthCert",   "AuthSignMethod"};
  // These are compared by text with kFields, so a spelling mistake here would turn a field into a
  // checked one.
  const std::vector<std::string> kUnchecked = {"SealName", "SealSignCertList", "SealSignCert",
                                               "AuthCert"};
  for (int32_t i = 0; i < 14; ++i) {
    // Without the reset the bad value from the previous round would remain, and without clearing
    // the log its error line would be counted again.
    fixture_.Reset();
    LogCapture::Clear();
    fixture_.SetOutput("OES_GetSealInfoEx", i, kNotUtf8);
    SealInfo info;
    ASSERT_EQ(plugin_->GetSealInfoFromData(kSession, "sd", &info), 0);
    // For example, i = 0 is SealID, which is not in the list, so one error line is expected; i = 4
    // is SealName, which is, so none is.
    const bool checked =
        std::find(kUnchecked.begin(), kUnchecked.end(), kFields[i]) == kUnchecked.end();
    EXPECT_EQ(Lines(kLogError),
              checked ? std::vector<std::string>{kNotUtf8Line} : std::vector<std::string>{})
        << kFields[i];
  }
}

TEST_F(GjbTest, MethodTextsAreCheckedButNotTheTimeOrTheSignatureInformation) {
  // Each row brings its export into one form, a function that writes a single text, so that the
  // loop below can treat them alike.
  struct {
    const char* export_name;
    std::function<int32_t(CRF_OESGJBPlugin&, std::string*)> run;
    bool checked;
  } const cases[] = {
      {"OES_GetSignMethod",
       [](CRF_OESGJBPlugin& p, std::string* out) { return p.GetSignMethod(kSession, out); }, true},
      {"OES_GetDigestMethod",
       [](CRF_OESGJBPlugin& p, std::string* out) { return p.GetDigestMethod(kSession, out); },
       true},
      {"OES_GetSignDateTime",
       [](CRF_OESGJBPlugin& p, std::string* out) { return p.GetSignDateTime(kSession, out); },
       false},
      {"OES_GetSignInfo",
       [](CRF_OESGJBPlugin& p, std::string* out) {
         // The operation fills a struct, and output 0 lands in SignVersion, so that member is
         // handed out for comparison.
         SignInfo info;
         const int32_t r = p.GetSignInfo(kSession, "sig", &info);
         *out = info.SignVersion;
         return r;
       },
       false},
  };
  for (const auto& c : cases) {
    fixture_.Reset();
    LogCapture::Clear();
    fixture_.SetOutput(c.export_name, 0, kNotUtf8);
    std::string out;
    ASSERT_EQ(c.run(*plugin_, &out), 0);
    // The value comes back unchanged in every row; the check affects only the log.
    EXPECT_EQ(out, kNotUtf8);
    EXPECT_EQ(Lines(kLogError),
              c.checked ? std::vector<std::string>{kNotUtf8Line} : std::vector<std::string>{})
        << c.export_name;
  }
}

TEST_F(GjbTest, ZeroBytesKeepTheirPlaceInOutputs) {
  // Zero bytes at the start, middle and end: reading it as a C string would give nothing, and
  // trimming would lose the last byte.
  const std::string cert("\0c\0e\0", 5);
  fixture_.SetOutput("OES_GetSignCert", 0, cert);
  std::string out;
  ASSERT_EQ(plugin_->GetCert(kSession, "", &out), 0);
  EXPECT_EQ(out, cert);
}

}  // namespace
