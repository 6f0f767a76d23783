// Texts from the library: which outputs are checked for UTF-8 (logged when
// they fail, and kept), and the library's error messages.

#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using LogLines = std::vector<std::pair<int, std::string>>;

// The byte 0xff cannot occur in UTF-8, so any text ending in this constant fails the check.
const std::string kBad("bad\xff", 4);

// Outputs are numbered from zero in the export's order. Both bad texts must come back unchanged,
// but the log is compared as a whole: one line for the name, and thus none for the certificate.
TEST_F(V3Test, SealTextsAreCheckedButNotTheCertificate) {
  fixture_.SetOutput("OES_GetSealInfo", 4, "name" + kBad);  // SealName
  fixture_.SetOutput("OES_GetSealInfo", 8, "cert" + kBad);  // SealSignCert
  SealInfo info;
  EXPECT_EQ(plugin_->GetSealInfo(kSession, "sig", &info), 0);
  EXPECT_EQ(info.SealName, "name" + kBad);
  EXPECT_EQ(info.SealSignCert, "cert" + kBad);
  EXPECT_EQ(Lines(kLogError),
            (std::vector<std::string>{"name" + kBad + " Is Not Valid UTF-8 String"}));
}

// GetSignInfo fills its record from two exports, so a bad text is planted in each. Only the one
// from OES_GetSealInfo may produce an error line.
TEST_F(V3Test, SignInfoChecksOnlyItsSealPart) {
  fixture_.SetOutput("OES_GetSignInfo", 1, "time" + kBad);  // SignTime
  fixture_.SetOutput("OES_GetSealInfo", 0, "id" + kBad);    // SealID
  SignInfo info;
  EXPECT_EQ(plugin_->GetSignInfo(kSession, "sig", &info), 0);
  EXPECT_EQ(info.SignTime, "time" + kBad);
  EXPECT_EQ(info.SealID, "id" + kBad);
  EXPECT_EQ(Lines(kLogError),
            (std::vector<std::string>{"id" + kBad + " Is Not Valid UTF-8 String"}));
}

TEST_F(V3Test, SealIdentifiersAreNotChecked) {
  fixture_.SetOutput("OES_GetSealList", 0, kBad);
  SealList seals;
  EXPECT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_EQ(seals, SealList{kBad});
  EXPECT_TRUE(Lines(kLogError).empty());
}

// The returned string keeps all five bytes, while the log lines stop at the zero byte and show
// "bad". Since "bad" alone is valid, the complaint also proves that the check reads past the zero.
// The first call obtains the length, the second the text, and the export receives neither session
// nor function name.
TEST_F(V3Test, ErrorMessageIsTheLibraryTextForTheCodeAlone) {
  fixture_.SetOutput("OES_GetErrMessage", 0, std::string("bad\0\xff", 5));
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), std::string("bad\0\xff", 5));
  EXPECT_EQ(fixture_.LastCall("OES_GetErrMessage"), Record({I(3)}));
  EXPECT_EQ(AllLines(), (LogLines{{kLogInfo, "OES_GetErrMessage first begin"},
                                  {kLogInfo, "OES_GetErrMessage first end"},
                                  {kLogInfo, "OES_GetErrMessage second begin"},
                                  {kLogInfo, "OES_GetErrMessage second end"},
                                  {kLogError, "bad Is Not Valid UTF-8 String"},
                                  {kLogError, "Call OES plugin (" FIXTURE_OESAPI_OLD_PROVIDER
                                              ") fun (Fn) error, ErrorCode(3),ErrorMsg: bad"}}));
}

// A reported length of zero ends the exchange after one call; the fixed text is then both returned
// and logged.
TEST_F(V3Test, EmptyErrorMessageIsAFixedText) {
  fixture_.SetOutput("OES_GetErrMessage", 0, "");
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "GetErrMessage return ErrorMessage Is Empty.");
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 1);
  EXPECT_TRUE(Logged(kLogError, "Call OES plugin (" FIXTURE_OESAPI_OLD_PROVIDER
                                ") fun (Fn) error, ErrorCode(3),ErrorMsg: "
                                "GetErrMessage return ErrorMessage Is Empty."));
}

// Failing call 2 leaves a buffer of the reported six bytes unfilled, hence six zeros. Failing call
// 1 leaves no length, hence the fixed text.
TEST_F(V3Test, ErrorMessageCodesOfTheLibraryAreNotExamined) {
  // A failed second call still gives the length the first one reported.
  fixture_.Script("OES_GetErrMessage", 2, 99);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"), std::string(6, '\0'));
  fixture_.Script("OES_GetErrMessage", 1, 99);
  EXPECT_EQ(plugin_->GetErrMessage(kSession, 3, "Fn"),
            "GetErrMessage return ErrorMessage Is Empty.");
}

}  // namespace
