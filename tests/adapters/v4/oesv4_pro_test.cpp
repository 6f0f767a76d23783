// Libraries with the Pro/Ex exports: those are preferred, and the plain
// Verify export must still be there for Verify to work.

#include <functional>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

using fixture_values::Field;

// Runs the adapter against two other fixture libraries; each class only hands a different path to
// V4Test, whose SetUp does the loading. The tests pass a signature or time stamp to an operation,
// compare the result with values derived from those same bytes, then use call counts and argument
// records to show which export was used. Log lines are compared as well, because their names do
// not always match the export.
class V4ProTest : public V4Test {
 protected:
  V4ProTest() : V4Test(FIXTURE_OESV4_PRO_PATH) {}
};

// Picks the library in which Verify is refused for lack of its plain export.
class V4ProOnlyTest : public V4Test {
 protected:
  V4ProOnlyTest() : V4Test(FIXTURE_OESV4_PRO_ONLY_PATH) {}
};

// The expected values are derived from s, so s must be exactly the bytes given to the adapter; a
// field filled from the wrong output shows up as a mismatch on its own line.
void ExpectFullSignInfo(const SignInfo& info, const std::string& s) {
  EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
  EXPECT_EQ(info.SealID, Field("SealID", s));
  EXPECT_EQ(info.Version, Field("Version", s));
  EXPECT_EQ(info.VenderID, Field("VenderID", s));
  EXPECT_EQ(info.SealType, Field("SealType", s));
  EXPECT_EQ(info.SealName, Field("SealName", s));
  EXPECT_EQ(info.SealSignCertList, Field("SealSignCertList", s));
  EXPECT_EQ(info.ValidStart, Field("ValidStart", s));
  EXPECT_EQ(info.ValidEnd, Field("ValidEnd", s));
  EXPECT_EQ(info.CreateDate, Field("CreateDate", s));
  EXPECT_EQ(info.SealSignCert, Field("SealSignCert", s));
  EXPECT_EQ(info.SealSignMethod, Field("SealSignMethod", s));
  EXPECT_EQ(info.SealSignature, Field("SealSignature", s));
  EXPECT_EQ(info.SignTime, Field("SignTime", s));
  EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
  EXPECT_EQ(info.DocProperty, Field("DocProperty", s));
  EXPECT_EQ(info.SignCert, Field("SignCert", s));
  EXPECT_EQ(info.DigestMethod, Field("DigestMethod", s));
  EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
  EXPECT_EQ(info.SignValue, Field("SignValue", s));
  EXPECT_EQ(info.TS_Policy, Field("TS_Policy", s));
  EXPECT_EQ(info.TS_SignCert, Field("TS_SignCert", s));
  EXPECT_EQ(info.TS_DigestAlg, Field("TS_DigestAlg", s));
  EXPECT_EQ(info.TS_TimeInfo, Field("TS_TimeInfo", s));
  EXPECT_EQ(info.TS_Content, Field("TS_Content", s));
  EXPECT_EQ(info.TS_SignValue, Field("TS_SignValue", s));
}

// Covers the signature's own fields and the TS_ fields; RawSignInfo is not checked for any seal
// data.
void ExpectFullRawSignInfo(const RawSignInfo& info, const std::string& s) {
  EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
  EXPECT_EQ(info.SignTime, Field("SignTime", s));
  EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
  EXPECT_EQ(info.SignCert, Field("SignCert", s));
  EXPECT_EQ(info.DigestMethod, Field("DigestMethod", s));
  EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
  EXPECT_EQ(info.SignValue, Field("SignValue", s));
  EXPECT_EQ(info.TS_Policy, Field("TS_Policy", s));
  EXPECT_EQ(info.TS_SignCert, Field("TS_SignCert", s));
  EXPECT_EQ(info.TS_DigestAlg, Field("TS_DigestAlg", s));
  EXPECT_EQ(info.TS_TimeInfo, Field("TS_TimeInfo", s));
  EXPECT_EQ(info.TS_Content, Field("TS_Content", s));
  EXPECT_EQ(info.TS_SignValue, Field("TS_SignValue", s));
}

// Here s is the time stamp passed to GetTimeStampInfo, not a signature.
void ExpectFullTimeStampInfo(const TimeStampInfo& info, const std::string& s) {
  EXPECT_EQ(info.TS_Policy, Field("TS_Policy", s));
  EXPECT_EQ(info.TS_SignCert, Field("TS_SignCert", s));
  EXPECT_EQ(info.TS_DigestAlg, Field("TS_DigestAlg", s));
  EXPECT_EQ(info.TS_TimeInfo, Field("TS_TimeInfo", s));
  EXPECT_EQ(info.TS_Content, Field("TS_Content", s));
  EXPECT_EQ(info.TS_SignValue, Field("TS_SignValue", s));
}

// The explicit length 6 keeps the zero byte in the middle; without it the string would end after
// "sig", and the tests would not show that binary signatures pass through whole.
const std::string kSignature("sig\0ok", 6);

TEST_F(V4ProTest, SignInfoUsesOnlyTheProExport) {
  SignInfo info;
  ASSERT_EQ(plugin_->GetSignInfo(kSession, kSignature, &info), 0);
  ExpectFullSignInfo(info, kSignature);
  EXPECT_EQ(fixture_.CallCount("OESV4_GetSignInfo"), 0);
  // Q escapes the zero byte, so the expected record reads 5 "sig\x00ok".
  EXPECT_EQ(fixture_.LastCall("OESV4_GetSignInfoPro"), Record({I(kSession), Q(kSignature)}));
  // The log says Ex although the export called is Pro. The whole list is compared, so an extra,
  // missing or reordered info line fails the test.
  EXPECT_EQ(Lines(kLogInfo),
            (std::vector<std::string>{"OESV4_GetSignInfoEx first begin",
                                      "OESV4_GetSignInfoEx first end",
                                      "OESV4_GetSignInfoEx second begin",
                                      "OESV4_GetSignInfoEx second end"}));
}

TEST_F(V4ProTest, SealInfoComesFromTheProExportToo) {
  SealInfo info;
  // GetSealInfo is given a signature here, and the seal's name is read out of it without touching
  // the plain sign info export.
  ASSERT_EQ(plugin_->GetSealInfo(kSession, kSignature, &info), 0);
  EXPECT_EQ(info.SealName, Field("SealName", kSignature));
  EXPECT_EQ(fixture_.CallCount("OESV4_GetSignInfo"), 0);
}

TEST_F(V4ProTest, RawSignInfoUsesOnlyTheProExport) {
  RawSignInfo info;
  ASSERT_EQ(plugin_->GetRawSignInfo(kSession, kSignature, &info), 0);
  ExpectFullRawSignInfo(info, kSignature);
  EXPECT_EQ(fixture_.CallCount("OESV4_GetRawSignInfo"), 0);
  EXPECT_EQ(fixture_.LastCall("OESV4_GetRawSignInfoPro"), Record({I(kSession), Q(kSignature)}));
  // Unlike GetSignInfo, this operation logs no "first end" line, and the exact comparison pins
  // that down.
  EXPECT_EQ(Lines(kLogInfo),
            (std::vector<std::string>{"OESV4_GetRawSignInfoEx first begin",
                                      "OESV4_GetRawSignInfoEx second begin",
                                      "OESV4_GetRawSignInfoEx second end"}));
}

TEST_F(V4ProTest, TimeStampInfoUsesOnlyTheExExport) {
  TimeStampInfo info;
  ASSERT_EQ(plugin_->GetTimeStampInfo(kSession, "ts", &info), 0);
  ExpectFullTimeStampInfo(info, "ts");
  EXPECT_EQ(fixture_.CallCount("OESV4_GetTimeStampInfo"), 0);
  EXPECT_EQ(fixture_.LastCall("OESV4_GetTimeStampInfoEx"), Record({I(kSession), Q("ts")}));
}

TEST_F(V4ProTest, VerifyUsesTheProExport) {
  VerifyRequest request;
  request.SignTime = "t";
  request.DigestData = "dg";
  request.SignatureValue = kSignature;
  request.VerifyOnline = true;
  ASSERT_EQ(plugin_->Verify(kSession, &request), 0);
  EXPECT_EQ(fixture_.CallCount("OESV4_Verify"), 0);
  // VerifyOnline reaches the library as the integer 1, after the time, digest and signature.
  EXPECT_EQ(fixture_.LastCall("OESV4_VerifyPro"),
            Record({I(kSession), Q("t"), Q("dg"), Q(kSignature), I(1)}));
  EXPECT_EQ(Lines(kLogInfo),
            (std::vector<std::string>{"OESV4_VerifyPro begin", "OESV4_VerifyPro end"}));
}

// One operation with the export to make fail and the name its error line must carry; the two names
// differ for GetSignInfo and GetRawSignInfo.
struct ProFailureCase {
  const char* name;
  const char* export_name;
  // How many calls to the export one run makes, and so how many failure points the test tries.
  int calls;
  const char* error_name;
  // Takes the adapter as an argument because plugin_ is a protected member that a free function
  // cannot reach.
  std::function<int32_t(CRF_OESV4Plugin&)> run;
};

// The information operations make two library calls each and Verify makes one, so the table gives
// 2 + 2 + 2 + 1 = 7 failure rounds.
std::vector<ProFailureCase> ProFailures() {
  using P = CRF_OESV4Plugin;
  return {
      {"GetSignInfo", "OESV4_GetSignInfoPro", 2, "OESV4_GetSignInfoEx",
       [](P& p) {
         SignInfo info;
         return p.GetSignInfo(kSession, "sig", &info);
       }},
      {"GetRawSignInfo", "OESV4_GetRawSignInfoPro", 2, "OESV4_GetRawSignInfoEx",
       [](P& p) {
         RawSignInfo info;
         return p.GetRawSignInfo(kSession, "sig", &info);
       }},
      {"GetTimeStampInfo", "OESV4_GetTimeStampInfoEx", 2, "OESV4_GetTimeStampInfoEx",
       [](P& p) {
         TimeStampInfo info;
         return p.GetTimeStampInfo(kSession, "ts", &info);
       }},
      {"Verify", "OESV4_VerifyPro", 1, "OESV4_VerifyPro",
       [](P& p) {
         VerifyRequest request;
         return p.Verify(kSession, &request);
       }},
  };
}

TEST_F(V4ProTest, FailuresAreReportedUnderTheExNames) {
  for (const ProFailureCase& c : ProFailures()) {
    for (int call = 1; call <= c.calls; ++call) {
      SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(call));
      // Without this, an error line left by the round before could satisfy the check below.
      LogCapture::Clear();
      // Code 61 is scripted for one call only, so each round shows that a failure at that step is
      // returned unchanged.
      fixture_.Script(c.export_name, call, 61);
      EXPECT_EQ(c.run(*plugin_), 61);
      EXPECT_TRUE(Logged(kLogError, ErrorLine(c.error_name, 61, kSession)));
    }
  }
}

// Verify stops at the missing plain export before it calls OESV4_VerifyPro. Calling VerifyPro
// directly with the same request succeeds, which shows that the Pro export itself is present and
// working.
TEST_F(V4ProOnlyTest, VerifyNeedsThePlainExportEvenWithPro) {
  VerifyRequest request;
  EXPECT_EQ(plugin_->Verify(kSession, &request), kOesNotSupported);
  EXPECT_TRUE(Logged(kLogError, "OESV4_Verify is NULL"));
  EXPECT_EQ(fixture_.CallCount("OESV4_VerifyPro"), 0);
  EXPECT_EQ(plugin_->VerifyPro(kSession, request), 0);
}

// The three information operations do not share Verify's dependence on a plain export, and they
// still fill every field the helpers check.
TEST_F(V4ProOnlyTest, InformationCallsWorkThroughProAlone) {
  SignInfo sign_info;
  EXPECT_EQ(plugin_->GetSignInfo(kSession, kSignature, &sign_info), 0);
  ExpectFullSignInfo(sign_info, kSignature);
  RawSignInfo raw_info;
  EXPECT_EQ(plugin_->GetRawSignInfo(kSession, kSignature, &raw_info), 0);
  ExpectFullRawSignInfo(raw_info, kSignature);
  TimeStampInfo ts_info;
  EXPECT_EQ(plugin_->GetTimeStampInfo(kSession, "ts", &ts_info), 0);
  ExpectFullTimeStampInfo(ts_info, "ts");
}

}  // namespace
