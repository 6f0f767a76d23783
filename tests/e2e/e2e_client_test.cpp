// The real server binary through our own C++ client.

#include <string>

#include <gtest/gtest.h>

#include "irpc/client.h"
#include "tests/e2e/server_process.h"

namespace {

// Calls a real server through IRPCClient and checks replies, faults and transport errors. The
// ClientE2ETest cases share one server, started before the first and stopped after the last, so
// none of them may end it; the ClientE2E cases make their own. A reply is a list of entries, read
// by position with GetValue and entries() or by key with GetMap. An operation that is not
// supported still gets a normal reply, with this constant as its StatusCode, while an unknown
// method name gives a fault.
constexpr int32_t kNotSupported = 250539758;

class ClientE2ETest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServerProcess();
    // Start returns once the server has written that it listens, so the tests can call at once.
    ASSERT_TRUE(server_->Start()) << server_->Output();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static ServerProcess* server_;
};
ServerProcess* ClientE2ETest::server_ = nullptr;

IRPCParams Named(const std::string& provider) {
  IRPCParams p;
  p.AddKeyValue("OESName", IRPCValue::Text(provider));
  return p;
}

TEST_F(ClientE2ETest, ShutDownServerAnswersEmptyAndServingGoesOn) {
  IRPCClient client(server_->address());
  IRPCParams reply;
  ASSERT_TRUE(client.Call("ShutDownServer", IRPCParams(), &reply).ok());
  EXPECT_EQ(reply.Count(), 0u);
  // This second call on the same client shows that ShutDownServer only answered and ended nothing.
  ASSERT_TRUE(client.Call("GetOESPlugins", IRPCParams(), &reply).ok());
  ASSERT_EQ(reply.Count(), 1u);
  EXPECT_EQ(reply.GetValue(0)->bytes(), "{\n\t\"0\" : \"Default\"\n}");
}

TEST_F(ClientE2ETest, UnknownMethodIsAFault) {
  IRPCClient client(server_->address());
  IRPCParams reply;
  IRPCCallResult r = client.Call("NoSuchMethod", IRPCParams(), &reply);
  EXPECT_EQ(r.status, IRPCCallResult::Status::kFault);
  EXPECT_EQ(r.fault_code, -32601);
}

TEST_F(ClientE2ETest, ListReplyKeepsStatusThenList) {
  IRPCClient client(server_->address());
  IRPCParams reply;
  // The server lists only Default, yet a call naming Nobody gets an ordinary reply and no fault.
  ASSERT_TRUE(client.Call("GetSealList", Named("Nobody"), &reply).ok());
  ASSERT_EQ(reply.Count(), 3u);
  EXPECT_EQ(reply.entries()[0].key, "StatusCode");
  EXPECT_EQ(reply.GetMap("StatusCode")->GetInt(), kNotSupported);
  EXPECT_EQ(reply.entries()[1].key, "StatusMsg");
  // The list has no key, so it is found by its place after the two status entries; though empty,
  // it still counts as a value.
  EXPECT_FALSE(reply.entries()[2].keyed);
  EXPECT_TRUE(reply.GetValue(2)->IsList());
  EXPECT_TRUE(reply.GetValue(2)->items().empty());
}

TEST_F(ClientE2ETest, OpenSessionOnTheDefaultPluginHandsOutSessionOne) {
  IRPCClient client(server_->address());
  IRPCParams reply;
  for (int i = 0; i < 50; ++i) {  // many calls over one kept-alive connection
    ASSERT_TRUE(client.Call("OpenSession", Named("Nobody"), &reply).ok());
    ASSERT_NE(reply.GetMap("Session"), nullptr);
    // The session is text, and the same in all 50 replies: opening again does not count it up.
    EXPECT_STREQ(reply.GetMap("Session")->GetString(), "1");
    EXPECT_EQ(reply.GetMap("StatusCode")->GetInt(), 0);
  }
}

// Every data method through the default plug-in: the reply's length and
// status, read back through our own client.
struct DataMethodCase {
  const char* method;
  size_t values;  // flattened reply values
  int32_t status;
};

TEST_F(ClientE2ETest, EveryDataMethodAnswersWithItsReplyShape) {
  const DataMethodCase cases[] = {
      {"OpenSession", 3, 0},         {"CloseSession", 2, kNotSupported},
      {"GetUserSealList", 3, kNotSupported}, {"GetSealList", 3, kNotSupported},
      {"GetSeal", 3, 0},             {"GetSealImage", 6, kNotSupported},
      {"GetSealInfo", 18, 0},        {"Sign", 3, kNotSupported},
      {"Verify", 2, kNotSupported},  {"GetSignDateTime", 3, kNotSupported},
      {"GetSignMethod", 3, kNotSupported}, {"GetDigestMethod", 3, kNotSupported},
      {"Digest", 3, kNotSupported},  {"Degist_Init", 3, kNotSupported},
      {"Degist_Update", 2, kNotSupported}, {"Degist_Final", 2, kNotSupported},
      {"GetImageListByID", 3, kNotSupported}, {"GetSignImage", 6, -1},
      {"CancelSeal", 2, kNotSupported}, {"GetSignInfo", 32, 0},
      {"GetCertList", 3, kNotSupported}, {"GetCert", 3, kNotSupported},
      {"GetRawSignInfo", 2, kNotSupported}, {"RawSign", 3, kNotSupported},
      {"Login", 2, kNotSupported},   {"Logout", 2, kNotSupported},
      {"GetParamNameList", 3, kNotSupported}, {"SetExtendParam", 2, kNotSupported},
      {"GetTimeStamp", 3, kNotSupported}, {"GetTimeStampInfo", 8, kNotSupported},
      {"VerifyTimeStamp", 2, kNotSupported}, {"VerifyCertChains", 3, kNotSupported},
      {"VerifyCertCRL", 5, kNotSupported},
  };
  IRPCClient client(server_->address());
  IRPCParams request = Named("Nobody");
  // One request serves every row, so it carries Session and RegFlag whatever the method; 5 is not
  // the session that OpenSession hands out, which is 1.
  request.AddKeyValue("Session", IRPCValue::Text("5"));
  request.AddKeyValue("RegFlag", IRPCValue::Int(0));
  for (const DataMethodCase& c : cases) {
    // Names the method in a failure's message, as the checks below are the same for each row.
    SCOPED_TRACE(c.method);
    IRPCParams reply;
    ASSERT_TRUE(client.Call(c.method, request, &reply).ok());
    // A list counts as one value: GetSealList's 3 are StatusCode, StatusMsg and the list.
    EXPECT_EQ(reply.Count(), c.values);
    ASSERT_NE(reply.GetMap("StatusCode"), nullptr);
    EXPECT_EQ(reply.GetMap("StatusCode")->GetInt(), c.status);
    EXPECT_NE(reply.GetMap("StatusMsg"), nullptr);
  }
}

TEST(ClientE2E, ServerDownIsATransportError) {
  ServerProcess server;
  // The constructor has only picked a free port; with no server listening there, the call cannot
  // connect.
  IRPCClient client(server.address());  // never started
  IRPCParams reply;
  EXPECT_EQ(client.Call("GetOESPlugins", IRPCParams(), &reply).status,
            IRPCCallResult::Status::kTransportError);
}

TEST(ClientE2E, SigtermEndsTheServerWithExitZero) {
  if (!test_process::kStopAsks) GTEST_SKIP() << "Windows has no SIGTERM to send";
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Output();
  // Stop waits for the process to end, so the exit code is final and the output complete when read
  // below.
  const test_process::Ending ending = server.Stop();
  EXPECT_EQ(ending.exit_code, 0) << "signal " << ending.signal;
  EXPECT_NE(server.Output().find("Server ShutDown\n"), std::string::npos);
}

}  // namespace
