// OpenSession, CloseSession, Login and Logout.

#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

// The plug-in's generation decides whether its OpenSession is called: 2 and 4 reach it, while 3, 5
// and an unregistered name do not. Wherever no usable session results, the reply carries "1"
// instead, and the status is 0 in each row. A caller therefore learns of a failed open only from
// the session value.
TEST_F(HandlerTest, OpenSessionByGeneration) {
  const struct {
    const char* name;
    const char* provider;
    int32_t generation;
    int32_t open_code;
    int32_t open_output;
    std::string session;
    bool calls_open;
    // The last line repeats the session sent in the reply at ERROR level, on success too. The
    // lists are compared whole, so an extra line fails the row.
    std::vector<std::string> log;
  } cases[] = {
      {"v4 session", "Fake", 4, 0, -123, "-123", true, {"ERROR [Fake] OpenSession: -123"}},
      {"v2 session", "Fake", 2, 0, 88, "88", true, {"ERROR [Fake] OpenSession: 88"}},
      // A failed plug-in session is not reported.
      {"v2 failure", "Fake", 2, 9, 88, "1", true, {"ERROR [Fake] OpenSession: 1"}},
      {"v4 empty session", "Fake", 4, 0, 0, "1", true,
       {"WARN OpenSession return 0 but session is NULL", "ERROR [Fake] OpenSession: 1"}},
      {"v3", "Fake", 3, 0, 88, "1", false, {"ERROR [Fake] OpenSession: 1"}},
      {"v5", "Fake", 5, 0, 88, "1", false, {"ERROR [Fake] OpenSession: 1"}},
      // The default plug-in (generation 0) answers names nobody registered.
      {"default plug-in", "Unknown", 4, 0, 88, "1", false, {"ERROR [Unknown] OpenSession: 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->SetGeneration(c.generation);
    fake_->Script("OpenSession", c.open_code);
    // This is set even in rows that never reach the plug-in. In "v3" the reply must be "1"
    // although 88 is waiting here, and in "v2 failure" code 9 makes the handler drop the 88.
    fake_->session_to_open = c.open_output;
    // The request brings a session of its own, 55, which shows up in neither the reply nor the
    // log: the handler does not read it as a result.
    const Outcome outcome = Run(
        HandleOpenSession, Request({{"OESName", Txt(c.provider)}, {"Session", Txt("55")}}));
    EXPECT_EQ(outcome.reply, Join({StatusEntries(0, ""), {TextEntry("Session", c.session)}}));
    // The whole call list is compared, so code 9 in "v2 failure" must not lead to a GetErrMessage
    // call either.
    const std::vector<FakeCall> open = {{"OpenSession", {}}};
    EXPECT_EQ(outcome.calls, c.calls_open ? open : std::vector<FakeCall>());
    EXPECT_EQ(outcome.log, c.log);
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::OpenSession\n");
  }
}

TEST_F(HandlerTest, OpenSessionWithoutAdapter) {
  // With no_registry_ there is not even a default plug-in to fall back on. "Nobody" then gets
  // status -1, where an unknown name in the test above got status 0.
  const Outcome outcome =
      Run(HandleOpenSession, Request({{"OESName", Txt("Nobody")}}), &no_registry_);
  // The session is "0" here, not the "1" that stands for a missing plug-in session, and it is sent
  // along with the error status.
  EXPECT_EQ(outcome.reply, Join({StatusEntries(-1, "No Find OESName: Nobody"),
                                 {TextEntry("Session", "0")}}));
  EXPECT_EQ(outcome.log, (std::vector<std::string>{"ERROR No Find OESName: Nobody",
                                                   "ERROR [Nobody] OpenSession: 0"}));
}

// Sessions 0 and 1 (1 being the session handed out without a plug-in
// session) are not closed at the plug-in.
TEST_F(HandlerTest, CloseSessionIgnoresSessionsWithoutPluginSession) {
  const struct {
    const char* name;
    IRPCParams request;
    // A Session text without digits converts to 0 and is logged as such. When the key is absent
    // there is no conversion and so no "Session:" line, but the close is ignored all the same.
    std::vector<std::string> log;
  } cases[] = {
      {"one", Request({{"OESName", Txt("Fake")}, {"Session", Txt("1")}}),
       {"ERROR Session: 1", "ERROR Ignore CloseSession"}},
      {"zero", Request({{"OESName", Txt("Fake")}, {"Session", Txt("0")}}),
       {"ERROR Session: 0", "ERROR Ignore CloseSession"}},
      {"no digits", Request({{"OESName", Txt("Fake")}, {"Session", Txt("none")}}),
       {"ERROR Session: 0", "ERROR Ignore CloseSession"}},
      {"absent", Request({{"OESName", Txt("Fake")}}), {"ERROR Ignore CloseSession"}},
  };
  // Code 5 would turn up in the reply if the plug-in were called, so the status of 0 below
  // confirms that it was not.
  fake_->Script("CloseSession", 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleCloseSession, c.request);
    EXPECT_EQ(outcome.reply, StatusEntries(0, ""));
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_EQ(outcome.log, c.log);
  }
}

// The values 2 and -3 lie on either side of the ignored 0 and 1, so a check such as "greater than
// 1" in the handler would fail the second row. A failing close asks the plug-in for its message:
// code 7 adds GetErrMessage with the session and the code, and its text goes into the reply.
TEST_F(HandlerTest, CloseSessionClosesPluginSessions) {
  const struct {
    const char* session;
    int32_t code;
    std::vector<std::string> reply;
    std::vector<FakeCall> calls;
  } cases[] = {
      {"2", 0, StatusEntries(0, ""), {{"CloseSession", {"2"}}}},
      {"-3", 0, StatusEntries(0, ""), {{"CloseSession", {"-3"}}}},
      {"9", 7, StatusEntries(7, "message of 7"),
       {{"CloseSession", {"9"}}, {"GetErrMessage", {"9", "7", ""}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    fake_->Script("CloseSession", c.code);
    const Outcome outcome =
        Run(HandleCloseSession, Request({{"OESName", Txt("Fake")}, {"Session", Txt(c.session)}}));
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls, c.calls);
  }
}

TEST_F(HandlerTest, LoginPassesPasswordFirstAndTakesOnlyTexts) {
  const struct {
    const char* name;
    IRPCParams request;
    // These are in the order of the plug-in call: session, password, user name. Both names are
    // plain strings, so a swap would compile and only this comparison would catch it.
    std::vector<std::string> args;
  } cases[] = {
      {"both", Request({{"OESName", Txt("Fake")}, {"Session", Txt("6")},
                        {"usr.UserName", Txt("alice")}, {"PassWord", Txt("pw")}}),
       {"6", "pw", "alice"}},
      {"none", Request({{"OESName", Txt("Fake")}, {"Session", Txt("6")}}), {"6", "", ""}},
      {"bytes count as absent",
       Request({{"OESName", Txt("Fake")}, {"usr.UserName", Bin("alice")}, {"PassWord", Bin("pw")}}),
       {"0", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleLogin, c.request);
    EXPECT_EQ(outcome.reply, StatusEntries(0, ""));
    // Missing or wrongly typed credentials do not stop the call. The plug-in gets empty strings
    // and decides for itself.
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"Login", c.args}}));
    // The session is converted without a log line.
    EXPECT_TRUE(outcome.log.empty());
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::Login\n");
  }
}

TEST_F(HandlerTest, LoginNeverWritesTheSecrets) {
  // The two values are unusual enough that the searches below cannot hit them by chance inside
  // other output.
  const std::string user = "user-Q7x9Kd";
  const std::string password = "pass-Zr41Tm";
  // Code 0 takes the success path and code 4 the failure path, as an error report is a likely
  // place for request values to leak into.
  for (int32_t code : {0, 4}) {
    fake_->Script("Login", code);
    const Outcome found = Run(HandleLogin, Request({{"OESName", Txt("Fake")}, {"Session", Txt("3")},
                                                   {"usr.UserName", Txt(user)},
                                                   {"PassWord", Txt(password)}}));
    // This shows that both secrets did reach the plug-in, without which their absence from the
    // output would prove nothing. Only the first call is compared, because code 4 can add a
    // request for the message.
    EXPECT_EQ(found.calls.front(), (FakeCall{"Login", {"3", password, user}}));
    const Outcome missing = Run(HandleLogin, Request({{"OESName", Txt("Nobody")},
                                                      {"usr.UserName", Txt(user)},
                                                      {"PassWord", Txt(password)}}),
                                &no_registry_);
    for (const Outcome* outcome : {&found, &missing}) {
      EXPECT_EQ(outcome->out.find(password), std::string::npos);
      EXPECT_EQ(outcome->out.find(user), std::string::npos);
    }
  }
  const std::string log = WholeLog();
  // An empty log would let the two searches below pass without testing anything, so one line that
  // must be there is looked for first.
  EXPECT_NE(log.find("No Find OESName: Nobody"), std::string::npos);
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(user), std::string::npos);
}

TEST_F(HandlerTest, LogoutPassesTheSession) {
  // Code 512 is passed on with an empty message and without a GetErrMessage call, unlike code 7 in
  // the CloseSession test.
  fake_->Script("Logout", 512);
  const Outcome outcome =
      Run(HandleLogout, Request({{"OESName", Txt("Fake")}, {"Session", Txt("1")}}));
  EXPECT_EQ(outcome.reply, StatusEntries(512, ""));
  // Session 1 goes to the plug-in as it is, whereas CloseSession ignores it.
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"Logout", {"1"}}}));
  EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::Logout\n");
}

}  // namespace
}  // namespace rpc_test
