// A library without "OES_GetSealInfoEx" and "OES_VerifyEx" (the plain
// fixture): seal information and verification go through "OES_GetSealInfo"
// and "OES_Verify".  Detection would not see such a library as GJB, so it
// is loaded into the adapter directly.

#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

using fixture_values::Field;

const std::string kSignature("sv\0\xff", 4);

// Differs from the extended case in one important way: VerifyOutput is preset, because the plain
// export has no output to put there.
VerifyRequest MakeVerifyRequest() {
  VerifyRequest request;
  request.SealData = "seal";
  request.DocProperty = "doc";
  request.DigestData = "dg";
  request.SignMethod = "m";
  request.SignTime = "t";
  request.SignatureValue = kSignature;
  // The flag still reaches the plain export, as the integer 1 at the end of its arguments.
  request.VerifyOnline = true;
  request.VerifyOutput = "untouched";
  return request;
}

TEST_F(GjbPlainTest, SealInfoLeavesTheAuthorisationAlone) {
  SealInfo info;
  // The plain export does not report these three fields. Presetting them tells a field that was
  // left alone from one that was overwritten with an empty text.
  info.AuthDate = "untouched";
  info.AuthCert = "untouched";
  info.AuthSignMethod = "untouched";
  ASSERT_EQ(plugin_->GetSealInfoFromData(kSession, "sd", &info), 0);
  EXPECT_EQ(fixture_.LastCall("OES_GetSealInfo"), Record({Q("sd")}));
  // These are the fields of the extended export without AuthDate, AuthCert and AuthSignMethod.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const std::string*>>{
           {"SealID", &info.SealID},
           {"Version", &info.Version},
           {"VenderID", &info.VenderID},
           {"SealType", &info.SealType},
           {"SealName", &info.SealName},
           {"SealSignCertList", &info.SealSignCertList},
           {"ValidStart", &info.ValidStart},
           {"ValidEnd", &info.ValidEnd},
           {"CreateDate", &info.CreateDate},
           {"SealSignCert", &info.SealSignCert},
           {"SealSignMethod", &info.SealSignMethod}}) {
    EXPECT_EQ(*value, Field(name, "sd")) << name;
  }
  // Joining the three texts checks them at once; a change to one of them breaks the result.
  EXPECT_EQ(info.AuthDate + info.AuthCert + info.AuthSignMethod, "untoucheduntoucheduntouched");
  // The progress lines carry the name of the plain export, and the two pairs show that it is
  // called twice.
  EXPECT_EQ(Lines(kLogInfo), (std::vector<std::string>{
                                 "OES_GetSealInfo first begin", "OES_GetSealInfo first end",
                                 "OES_GetSealInfo second begin", "OES_GetSealInfo second end"}));
}

TEST_F(GjbPlainTest, SealInfoOfASignatureAsksWithEmptySealData) {
  SealInfo info;
  // As with the extended export, the signature is not passed on. One field is enough here, since
  // the copying of the others is covered by the test above.
  ASSERT_EQ(plugin_->GetSealInfo(kSession, kSignature, &info), 0);
  EXPECT_EQ(fixture_.LastCall("OES_GetSealInfo"), Record({Q("")}));
  EXPECT_EQ(info.SealID, Field("SealID", ""));
}

TEST_F(GjbPlainTest, VerifyCallsThePlainExportOnce) {
  VerifyRequest request = MakeVerifyRequest();
  ASSERT_EQ(plugin_->Verify(kSession, &request), 0);
  EXPECT_EQ(fixture_.LastCall("OES_Verify"),
            Record({Q("seal"), Q("doc"), Q("dg"), Q("m"), Q("t"), Q(kSignature), I(1)}));
  // With no output to fetch there is no second call, so the log below holds a single begin and end
  // pair without "first" or "second".
  EXPECT_EQ(fixture_.CallCount("OES_Verify"), 1);
  EXPECT_EQ(request.VerifyOutput, "untouched");
  EXPECT_EQ(Lines(kLogInfo), (std::vector<std::string>{"OES_Verify begin", "OES_Verify end"}));
}

TEST_F(GjbPlainTest, FailuresUseThePlainErrorNames) {
  // The failure is set on the second call, after the first one succeeded, so the adapter must
  // return 77 from there.
  fixture_.Script("OES_GetSealInfo", 2, 77);
  fixture_.Script("OES_Verify", 1, 78);
  SealInfo info;
  EXPECT_EQ(plugin_->GetSealInfoFromData(kSession, "sd", &info), 77);
  // Nothing from the successful first call may have reached the caller's struct.
  EXPECT_EQ(info.SealID, "");
  VerifyRequest request = MakeVerifyRequest();
  EXPECT_EQ(plugin_->Verify(kSession, &request), 78);
  // The two error lines are not named alike: seal information drops the "OES_" prefix and
  // verification keeps it. The expected texts depend on that difference.
  EXPECT_EQ(Lines(kLogError),
            (std::vector<std::string>{ErrorLine("GetSealInfo", 77), ErrorLine("OES_Verify", 78)}));
}

// The answer 1 is returned unchanged like other failures, but the library is not asked for a
// message.
TEST_F(GjbPlainTest, AnswerOneEndsWithoutAMessage) {
  fixture_.Script("OES_GetSealInfo", 1, 1);
  fixture_.Script("OES_Verify", 1, 1);
  SealInfo info;
  EXPECT_EQ(plugin_->GetSealInfoFromData(kSession, "sd", &info), 1);
  VerifyRequest request = MakeVerifyRequest();
  EXPECT_EQ(plugin_->Verify(kSession, &request), 1);
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

// The probe of function 4 prefers the extended export for this generation.
TEST_F(GjbPlainTest, HasFuncFallsBackToThePlainSealInfo) {
  // The result is true although three warnings are logged: the extended name fails to resolve, is
  // reported as null, and then the plain export is checked and found.
  EXPECT_TRUE(plugin_->HasFunc(4));
  EXPECT_EQ(Lines(kLogWarn), (std::vector<std::string>{"OES_GetSealInfoEx Resolve Fail: 0",
                                                       "Check Function[OES_GetSealInfoEx] Is NULL",
                                                       "Check Function[OES_GetSealInfo]"}));
}

}  // namespace
