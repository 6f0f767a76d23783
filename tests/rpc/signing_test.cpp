// Sign, RawSign, the time and algorithm queries, and the digests.

#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

// Both operations get the same request and must fill the same fields, so the rows differ only in
// handler and operation name. The digest "d\0g" is built with its length of 3, because a handler
// that treated it as a C string would pass on just "d".
TEST_F(HandlerTest, SignAndRawSignFillTheRequestFromBytesOnly) {
  const struct {
    const char* name;
    Handler handler;
    std::string operation;
    IRPCParams request;
    // The fields are listed in the order of SignRequest, not of the request: seal, document
    // property, digest, time, method. The last three stay empty in each row, since neither handler
    // fills them from these requests.
    SignRequest expected;
  } cases[] = {
      {"Sign", HandleSign, "Sign",
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("3")}, {"SignTime", Bin("t")},
                {"DigestData", Bin(std::string("d\0g", 3))}, {"SealID", Bin("s")},
                {"DocProperty", Bin("p")}, {"SignMethod", Bin("m")}}),
       {"s", "p", std::string("d\0g", 3), "t", "m", "", "", ""}},
      {"RawSign", HandleRawSign, "RawSign",
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("3")}, {"SignTime", Bin("t")},
                {"DigestData", Bin(std::string("d\0g", 3))}, {"SealID", Bin("s")},
                {"DocProperty", Bin("p")}, {"SignMethod", Bin("m")}}),
       {"s", "p", std::string("d\0g", 3), "t", "m", "", "", ""}},
      // Values of another kind and absent values leave their fields empty.
      {"Sign with texts", HandleSign, "Sign",
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("3")}, {"SignTime", Txt("t")},
                {"DigestData", Bin("d")}, {"SignMethod", Num(1)}}),
       {"", "", "d", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& operation = c.operation;
    // The same description serves twice, as the argument the fake records and inside the signature
    // it returns. A field that lands in the wrong place therefore shows up in both the calls and
    // the reply.
    const std::string described = FakePlugin::Describe(c.expected);
    const Outcome outcome = Run(c.handler, c.request);
    EXPECT_EQ(outcome.reply,
              Join({StatusEntries(0, ""),
                    {BytesEntry("SignatureValue", operation + "(" + described + ")")}}));
    // The exact list also shows that a successful signature needs a single plug-in call.
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{operation, {"3", described}}}));
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::" + operation + "\n");
  }
}

// The three queries share one shape: a session goes in, and a status followed by one text comes
// out. The text is sent on failure too, but empty, so a client finds the key either way.
TEST_F(HandlerTest, QueriesReplyOneText) {
  const struct {
    const char* name;
    Handler handler;
    std::string reply_key;
    std::string operation;
    // GetSignDateTime traces its begin and its end, the other two a single line. The loop expects
    // the same trace for code 14 as for code 0, so a failure must not skip the end line.
    std::string out;
  } cases[] = {
      {"GetSignDateTime", HandleGetSignDateTime, "SignTime", "GetSignDateTime",
       "OES_XmlRpcEngine::GetSignDateTimeBegin\nOES_XmlRpcEngine::GetSignDateTimeEnd\n"},
      {"GetSignMethod", HandleGetSignMethod, "SignMethod", "GetSignMethod",
       "OES_XmlRpcEngine::GetSignMethod\n"},
      {"GetDigestMethod", HandleGetDigestMethod, "DigestMethod", "GetDigestMethod",
       "OES_XmlRpcEngine::GetDigestMethod\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t code : {0, 14}) {
      fake_->Script(c.operation, code);
      const Outcome outcome =
          Run(c.handler, Request({{"OESName", Txt("Fake")}, {"Session", Txt("12")}}));
      // The fake answers with the operation and the session, here for example "GetSignMethod(12)",
      // which shows that the right query was asked with the right session.
      const std::string value = code == 0 ? c.operation + "(12)" : "";
      EXPECT_EQ(outcome.reply,
                Join({StatusEntries(code, code == 0 ? "" : "message of 14"),
                      {TextEntry(c.reply_key, value)}}));
      // Only the first call is compared, because code 14 also makes the handler fetch a message.
      EXPECT_EQ(outcome.calls.front(), (FakeCall{c.operation, {"12"}}));
      EXPECT_EQ(outcome.out, c.out);
    }
  }
}

TEST_F(HandlerTest, DigestPassesDataThenMethod) {
  // The request names the method before the data, but the plug-in call takes the data first. The
  // values differ, so the call list would expose a swap.
  const Outcome outcome =
      Run(HandleDigest, Request({{"OESName", Txt("Fake")}, {"Session", Txt("2")},
                                 {"DigestMethod", Bin("sm3")}, {"DigestData", Bin("data")}}));
  EXPECT_EQ(outcome.reply,
            Join({StatusEntries(0, ""), {BytesEntry("DigestValue", "Digest(sm3)")}}));
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"Digest", {"2", "data", "sm3"}}}));
}

// Session 1 (no plug-in session) reaches DigestInit as 0, also in the
// message request; the handle comes back as decimal text.
TEST_F(HandlerTest, DigestInitSessionAndHandle) {
  const struct {
    const char* session;
    int32_t code;
    // The handle is any int32_t the plug-in chooses, so a negative one and the largest one must
    // both survive as text. In the failing row the plug-in's 6 is not passed on and the reply says
    // "0".
    int32_t handle;
    std::vector<std::string> reply;
    std::vector<FakeCall> calls;
  } cases[] = {
      {"1", 0, -5, Join({StatusEntries(0, ""), {TextEntry("DigestHandle", "-5")}}),
       {{"DigestInit", {"0", "0", "sm3"}}}},
      {"7", 0, 2147483647, Join({StatusEntries(0, ""), {TextEntry("DigestHandle", "2147483647")}}),
       {{"DigestInit", {"7", "0", "sm3"}}}},
      {"1", 9, 6, Join({StatusEntries(9, "message of 9"), {TextEntry("DigestHandle", "0")}}),
       {{"DigestInit", {"0", "0", "sm3"}}, {"GetErrMessage", {"0", "9", ""}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    fake_->Script("DigestInit", c.code);
    fake_->handle_to_issue = c.handle;
    const Outcome outcome =
        Run(HandleDegist_Init, Request({{"OESName", Txt("Fake")}, {"Session", Txt(c.session)},
                                        {"DigestMethod", Bin("sm3")}}));
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls, c.calls);
    // The log shows the session as the request gave it. For session "1" the line says 1 while the
    // call receives 0, so the logging must use the value from before the replacement.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"ERROR Session: " + std::string(c.session)});
  }
}

TEST_F(HandlerTest, DigestUpdateReadsTheHandleWithItsLogLine) {
  const struct {
    const char* name;
    IRPCParams request;
    std::vector<std::string> args;
    // A handle line is written only when a text was converted. "xyz" gives 0 and a line, while an
    // integer or an absent handle gives 0 without one, so the log tells the cases apart although
    // the plug-in sees the same 0.
    std::vector<std::string> log;
  } cases[] = {
      // Session 1 stays 1 here.
      {"negative", Request({{"OESName", Txt("Fake")}, {"Session", Txt("1")},
                            {"DigestHandle", Txt("-5")}, {"DigestData", Bin("part")}}),
       {"1", "-5", "part"}, {"ERROR Session: 1", "ERROR pHandle: -5"}},
      {"no digits", Request({{"OESName", Txt("Fake")}, {"DigestHandle", Txt("xyz")}}),
       {"0", "0", ""}, {"ERROR pHandle: 0"}},
      {"integer", Request({{"OESName", Txt("Fake")}, {"DigestHandle", Num(4)}}), {"0", "0", ""},
       {}},
      {"absent", Request({{"OESName", Txt("Fake")}, {"DigestData", Txt("part")}}),
       {"0", "0", ""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleDegist_Update, c.request);
    EXPECT_EQ(outcome.reply, StatusEntries(0, ""));
    // Update is called even with a handle of 0 and no data; the handler leaves it to the plug-in
    // to refuse them.
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"DigestUpdate", c.args}}));
    EXPECT_EQ(outcome.log, c.log);
  }
}

TEST_F(HandlerTest, DigestFinalSendsTheValueFirstOnSuccessOnly) {
  // The plug-in now leaves a digest behind even when it fails. The row with code 3 thus shows that
  // the handler goes by the code and not by whether there is data.
  fake_->fill_outputs_on_failure = true;
  const struct {
    int32_t code;
    // The value stands before the status here, the reverse of Digest. Code 512 counts as a
    // success: its row keeps the value and has no message.
    std::vector<std::string> reply;
  } cases[] = {
      {0, Join({{BytesEntry("DigestValue", "DigestFinal(-8)")}, StatusEntries(0, "")})},
      {512, Join({{BytesEntry("DigestValue", "DigestFinal(-8)")}, StatusEntries(512, "")})},
      {3, StatusEntries(3, "message of 3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fake_->Script("DigestFinal", c.code);
    const Outcome outcome =
        Run(HandleDegist_Final, Request({{"OESName", Txt("Fake")}, {"Session", Txt("1")},
                                         {"DigestHandle", Txt("-8")}}));
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls.front(), (FakeCall{"DigestFinal", {"1", "-8"}}));
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"ERROR Session: 1", "ERROR pHandle: -8"}));
  }
}

// The handle text of Degist_Init's reply names the same handle again.
TEST_F(HandlerTest, DigestHandleRoundTrip) {
  // This is the smallest int32_t. It is written as a subtraction because the literal 2147483648
  // does not fit a 32-bit int before the minus sign is applied.
  fake_->handle_to_issue = -2147483647 - 1;
  IRPCParams init_reply;
  // The handler is called directly instead of through Run, as the test needs the reply's own value
  // object to put it unchanged into the next request.
  HandleDegist_Init(service_, Request({{"OESName", Txt("Fake")}}), &init_reply);
  const IRPCValue* handle = init_reply.GetMap("DigestHandle");
  // The pointer is dereferenced below, so the test has to stop here if the reply has no handle.
  ASSERT_NE(handle, nullptr);
  const Outcome outcome = Run(HandleDegist_Update, Request({{"OESName", Txt("Fake")},
                                                            {"DigestHandle", *handle}}));
  EXPECT_EQ(outcome.calls,
            (std::vector<FakeCall>{{"DigestUpdate", {"0", "-2147483648", ""}}}));
}

}  // namespace
}  // namespace rpc_test
