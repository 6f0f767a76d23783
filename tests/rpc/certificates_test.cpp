// Certificates, timestamps and extended parameters.

#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

// Unlike the seal lists, the certificate list logs the adapter's message.
TEST_F(HandlerTest, GetCertListLogsFailuresAndChecksUtf8) {
  service_.check_utf8 = 1;
  // 0xC3 opens a two-byte UTF-8 sequence, but "(" is not a continuation byte, so the second item
  // is invalid. The check only logs: the item is still replied and printed, and the status stays
  // 0.
  fake_->list_items = {"cert-1", "\xC3("};
  const Outcome listed =
      Run(HandleGetCertList, Request({{"OESName", Txt("Fake")}, {"Session", Txt("2")}}));
  EXPECT_EQ(listed.reply, Join({StatusEntries(0, ""), {ListEntry({"cert-1", "\xC3("})}}));
  EXPECT_EQ(listed.out, "OES_XmlRpcEngine::GetCertList\ncert-1\n\xC3(\n");
  EXPECT_EQ(listed.log, (std::vector<std::string>{"ERROR Session: 2",
                                                  "ERROR \xC3( Is Not Valid UTF-8 String"}));

  // 21 is not among the codes FakePlugin counts as success, so its list_items are not delivered
  // this time. The reply keeps its shape with an empty list, and with no items left the UTF-8
  // error disappears from the log while the adapter's message takes its place.
  fake_->Script("GetCertList", 21);
  const Outcome failed =
      Run(HandleGetCertList, Request({{"OESName", Txt("Fake")}, {"Session", Txt("2")}}));
  EXPECT_EQ(failed.reply, Join({StatusEntries(21, "message of 21"), {ListEntry({})}}));
  EXPECT_EQ(failed.log, (std::vector<std::string>{"ERROR Session: 2", "ERROR message of 21"}));
}

// Each case checks the reply, the recorded call and the printed line together. Because the fake
// builds its output from the last argument, "GetTimeStamp(dg)" in the reply shows that the digest
// went in and that its result came back under the right key.
TEST_F(HandlerTest, SingleValueCertificateMethods) {
  const struct {
    const char* name;
    Handler handler;
    // Inputs count only in the kind the handler expects. Session sent as Num(3) arrives as 0, and
    // ExtendParam sent as text arrives empty, yet the operation is called all the same. The CertID
    // case passes a length of 5 so that the bytes after the zero really are in the request; "ab"
    // alone reaches the plug-in.
    IRPCParams request;
    std::vector<std::string> reply;
    std::vector<FakeCall> calls;
    // Holds only the end of the printed line; the shared prefix is put in front when comparing.
    // Some handlers print a "Begin" line and nothing after it.
    std::string out;
  } cases[] = {
      // The identifier ends at its first zero byte.
      {"GetCert", HandleGetCert,
       Request({{"OESName", Txt("Fake")}, {"CertID", Txt(std::string("ab\0cd", 5))}}),
       Join({StatusEntries(0, ""), {BytesEntry("SignCert", "GetCert(ab)")}}),
       {{"GetCert", {"0", "ab"}}}, "GetCert\n"},
      {"GetCert without identifier", HandleGetCert, Request({{"OESName", Txt("Fake")}}),
       Join({StatusEntries(0, ""), {BytesEntry("SignCert", "GetCert()")}}),
       {{"GetCert", {"0", ""}}}, "GetCert\n"},
      {"GetTimeStamp", HandleGetTimeStamp,
       Request({{"OESName", Txt("Fake")}, {"DigestData", Bin("dg")}}),
       Join({StatusEntries(0, ""), {BytesEntry("TimeStampValue", "GetTimeStamp(dg)")}}),
       {{"GetTimeStamp", {"0", "dg"}}}, "GetTimeStampBegin\n"},
      {"VerifyTimeStamp", HandleVerifyTimeStamp,
       Request({{"OESName", Txt("Fake")}, {"DigestData", Bin("dg")},
                {"TimeStampValue", Bin("ts")}}),
       StatusEntries(0, ""), {{"VerifyTimeStamp", {"0", "dg", "ts"}}}, "VerifyTimeStamp\n"},
      {"GetParamNameList", HandleGetParamNameList,
       Request({{"OESName", Txt("Fake")}, {"Session", Num(3)}}),
       Join({StatusEntries(0, ""), {BytesEntry("ExtendParam", "GetParamNameList(0)")}}),
       {{"GetParamNameList", {"0"}}}, "GetParamNameList\n"},
      {"SetExtendParam", HandleSetExtendParam,
       Request({{"OESName", Txt("Fake")}, {"ExtendParam", Bin("name")},
                {"ExtendParamValue", Bin("value")}}),
       StatusEntries(0, ""), {{"SetExtendParam", {"0", "name", "value"}}},
       "SetExtendParamBegin\n"},
      {"SetExtendParam with a text name", HandleSetExtendParam,
       Request({{"OESName", Txt("Fake")}, {"ExtendParam", Txt("name")},
                {"ExtendParamValue", Bin("value")}}),
       StatusEntries(0, ""), {{"SetExtendParam", {"0", "", "value"}}}, "SetExtendParamBegin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.handler, c.request);
    EXPECT_EQ(outcome.reply, c.reply);
    // The whole list is compared, so a success must also not ask the plug-in for an error message.
    EXPECT_EQ(outcome.calls, c.calls);
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::" + c.out);
  }
}

// Three values travel under other keys than their field names; all six
// are sent whatever the result.
TEST_F(HandlerTest, GetTimeStampInfoRenamesItsKeys) {
  // The expected values name the source field: DigestData carries TS_Content, SignTime carries
  // TS_TimeInfo and SignCert carries TS_SignCert. With code 6 the fake fills nothing, so the same
  // six keys go out with empty values.
  const struct {
    int32_t code;
    std::vector<std::string> reply;
  } cases[] = {
      {0, Join({StatusEntries(0, ""),
                {BytesEntry("DigestData", "TS_Content(ts)"), BytesEntry("SignTime", "TS_TimeInfo(ts)"),
                 BytesEntry("SignCert", "TS_SignCert(ts)"), BytesEntry("TS_Policy", "TS_Policy(ts)"),
                 BytesEntry("TS_DigestAlg", "TS_DigestAlg(ts)"),
                 BytesEntry("TS_SignValue", "TS_SignValue(ts)")}})},
      {6, Join({StatusEntries(6, "message of 6"),
                {BytesEntry("DigestData", ""), BytesEntry("SignTime", ""),
                 BytesEntry("SignCert", ""), BytesEntry("TS_Policy", ""),
                 BytesEntry("TS_DigestAlg", ""), BytesEntry("TS_SignValue", "")}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fake_->Script("GetTimeStampInfo", c.code);
    const Outcome outcome = Run(
        HandleGetTimeStampInfo, Request({{"OESName", Txt("Fake")}, {"TimeStampValue", Bin("ts")}}));
    EXPECT_EQ(outcome.reply, c.reply);
    // Looks at the first call only, because the failing case adds a GetErrMessage call after it.
    EXPECT_EQ(outcome.calls.front(), (FakeCall{"GetTimeStampInfo", {"0", "ts"}}));
  }
}

// VerifyOnline may be a boolean or an integer, and 3 counts as true just like 1 would. The text
// "1" is not accepted and means offline. The certificate must be bytes and the time must be text;
// in the other kind each arrives empty, exactly as if it were absent, and the check still runs.
TEST_F(HandlerTest, VerifyCertChainsReadsItsInputsByKind) {
  const struct {
    const char* name;
    IRPCParams request;
    // What the plug-in should receive, in order: session, certificate, time, mode. The last one is
    // used again for the reply, since the fake derives AuthCert from its final argument.
    std::vector<std::string> args;
  } cases[] = {
      {"boolean", Request({{"OESName", Txt("Fake")}, {"VerifyOnline", Flag(true)},
                           {"SignCert", Bin("cert")}, {"SignTime", Txt("20240101")}}),
       {"0", "cert", "20240101", "online"}},
      {"integer", Request({{"OESName", Txt("Fake")}, {"VerifyOnline", Num(3)},
                           {"SignCert", Bin("cert")}, {"SignTime", Txt("20240101")}}),
       {"0", "cert", "20240101", "online"}},
      {"wrong kinds", Request({{"OESName", Txt("Fake")}, {"VerifyOnline", Txt("1")},
                               {"SignCert", Txt("cert")}, {"SignTime", Bin("20240101")}}),
       {"0", "", "", "offline"}},
      {"absent", Request({{"OESName", Txt("Fake")}}), {"0", "", "", "offline"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleVerifyCertChains, c.request);
    EXPECT_EQ(outcome.reply, Join({StatusEntries(0, ""),
                                   {BytesEntry("AuthCert", "VerifyCertChains(" + c.args[3] + ")")}}));
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"VerifyCertChains", c.args}}));
  }
}

// The two certificate checks name their library function to
// GetErrMessage and log its message.
TEST_F(HandlerTest, CertificateChecksNameTheirFunctionOnFailure) {
  // The operation is the name under which the fake is scripted, while the function is the library
  // name the handler must pass on when it asks for the message. The outputs are listed because
  // they are sent, empty, on failure too.
  const struct {
    const char* name;
    Handler handler;
    const char* operation;
    const char* function;
    std::vector<std::string> outputs;
  } cases[] = {
      {"chains", HandleVerifyCertChains, "VerifyCertChains", "OESV4_VerifyCertChains",
       {BytesEntry("AuthCert", "")}},
      {"crl", HandleVerifyCertCRL, "VerifyCertCRL", "OESV4_VerifyCertCRL",
       {BytesEntry("AuthCert", ""), TextEntry("LastUpdate", ""), TextEntry("NextUpdate", "")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Script(c.operation, 40);
    const Outcome outcome =
        Run(c.handler, Request({{"OESName", Txt("Fake")}, {"Session", Txt("6")},
                                {"SignCert", Bin("cert")}, {"SignTime", Txt("t")}}));
    EXPECT_EQ(outcome.reply, Join({StatusEntries(40, "message of 40"), c.outputs}));
    // The message is fetched after the operation has failed, so it is the last call. It carries
    // the same session, 6, and the scripted code, 40.
    EXPECT_EQ(outcome.calls.back(), (FakeCall{"GetErrMessage", {"6", "40", c.function}}));
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"ERROR Session: 6", "ERROR message of 40"}));
  }
}

TEST_F(HandlerTest, VerifyCertCrlRepliesThreeOutputs) {
  // The fake derives AuthCert from the certificate and both dates from the signing time, so a
  // handler that swapped its arguments or mixed up its outputs would show in the reply.
  const Outcome found = Run(HandleVerifyCertCRL, Request({{"OESName", Txt("Fake")},
                                                          {"SignCert", Bin("cert")},
                                                          {"SignTime", Txt("t")}}));
  EXPECT_EQ(found.reply, Join({StatusEntries(0, ""),
                               {BytesEntry("AuthCert", "AuthCert(cert)"),
                                TextEntry("LastUpdate", "LastUpdate(t)"),
                                TextEntry("NextUpdate", "NextUpdate(t)")}}));
  EXPECT_EQ(found.calls, (std::vector<FakeCall>{{"VerifyCertCRL", {"0", "cert", "t"}}}));

  // A provider without the operation: the default plug-in's code, empty values.
  const Outcome unsupported = Run(HandleVerifyCertCRL, Request({{"OESName", Txt("Other")}}));
  // The status message stays empty here although the code is not a success, unlike the scripted
  // failures above.
  EXPECT_EQ(unsupported.reply,
            Join({StatusEntries(kOesNotSupported, ""),
                  {BytesEntry("AuthCert", ""), TextEntry("LastUpdate", ""),
                   TextEntry("NextUpdate", "")}}));
}

}  // namespace
}  // namespace rpc_test
