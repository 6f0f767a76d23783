// The real server binary through our own C++ client.

#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "irpc/client.h"
#include "tests/e2e/server_process.h"

namespace {

constexpr int32_t kNotSupported = 250539758;

class ClientE2ETest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServerProcess();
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
  ASSERT_TRUE(client.Call("GetSealList", Named("Nobody"), &reply).ok());
  ASSERT_EQ(reply.Count(), 3u);
  EXPECT_EQ(reply.entries()[0].key, "StatusCode");
  EXPECT_EQ(reply.GetMap("StatusCode")->GetInt(), kNotSupported);
  EXPECT_EQ(reply.entries()[1].key, "StatusMsg");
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
    EXPECT_STREQ(reply.GetMap("Session")->GetString(), "1");
    EXPECT_EQ(reply.GetMap("StatusCode")->GetInt(), 0);
  }
}

TEST(ClientE2E, ServerDownIsATransportError) {
  ServerProcess server;
  IRPCClient client(server.address());  // never started
  IRPCParams reply;
  EXPECT_EQ(client.Call("GetOESPlugins", IRPCParams(), &reply).status,
            IRPCCallResult::Status::kTransportError);
}

TEST(ClientE2E, SigtermEndsTheServerWithExitZero) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Output();
  const int status = server.Stop();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(server.Output().find("Server ShutDown\n"), std::string::npos);
}

}  // namespace
