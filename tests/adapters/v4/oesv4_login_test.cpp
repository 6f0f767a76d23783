// Login: the password goes to the library, the user name through the
// "usr.UserName" extension parameter, and neither reaches the log.

#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

// Follows a login through the sequence of library calls it causes, with results scripted per call.
// A plain login is one call; a user name, or the answer 512, leads to fetching the parameter
// names, setting the extension and logging in again. The values here are distinctive so that the
// check after each test can find them anywhere in the captured log.
const char kPassword[] = "pw-7f3a9";
const char kUser[] = "user-c41d";

// The name is inserted as it stands, so this fits names without quotes or backslashes. Tabs,
// spaces and line breaks must match the plugin's JSON byte for byte.
std::string UserNameJson(const std::string& user) {
  return "{\n\t\"usr.UserName\" : \"" + user + "\"\n}";
}

// 12 bytes, a zero byte and 6 more make 19. The plugin passes the whole list as the parameter
// name.
const std::string kParamNames("usr.UserName\0PARAM5", 19);

class V4LoginTest : public V4Test {
 protected:
  void TearDown() override {
    EXPECT_FALSE(AnyLineContains(kPassword)) << "password logged";
    EXPECT_FALSE(AnyLineContains(kUser)) << "user name logged";
  }
};

TEST_F(V4LoginTest, WithoutUserNameLogsInOnce) {
  EXPECT_EQ(plugin_->Login(kSession, kPassword, ""), 0);
  EXPECT_EQ(fixture_.CallLog(), std::vector<std::string>{"OESV4_Login"});
  EXPECT_EQ(fixture_.LastCall("OESV4_Login"), Record({I(kSession), Q(kPassword)}));
  EXPECT_TRUE(Logged(kLogInfo, "OESV4_Login end"));
}

TEST_F(V4LoginTest, UserNameIsSetAsExtensionThenLoginRepeats) {
  EXPECT_EQ(plugin_->Login(kSession, kPassword, kUser), 0);
  // The name list is requested twice, first for its length and then for its text. The login
  // repeats even though the first one succeeded.
  EXPECT_EQ(fixture_.CallLog(),
            (std::vector<std::string>{"OESV4_Login", "OESV4_GetParamNameList",
                                      "OESV4_GetParamNameList", "OESV4_SetExtendParam",
                                      "OESV4_Login"}));
  EXPECT_EQ(fixture_.LastCall("OESV4_SetExtendParam"),
            Record({I(kSession), Q(kParamNames), Q(UserNameJson(kUser))}));
  EXPECT_EQ(fixture_.LastCall("OESV4_Login"), Record({I(kSession), Q(kPassword)}));
}

TEST_F(V4LoginTest, AnswerFiveHundredTwelveSetsAnEmptyUserName) {
  fixture_.Script("OESV4_Login", 1, 512);
  EXPECT_EQ(plugin_->Login(kSession, kPassword, ""), 0);
  EXPECT_EQ(fixture_.CallCount("OESV4_Login"), 2);
  EXPECT_EQ(fixture_.LastCall("OESV4_SetExtendParam"),
            Record({I(kSession), Q(kParamNames), Q(UserNameJson(""))}));
}

TEST_F(V4LoginTest, SecondLoginResultReplacesTheFirst) {
  fixture_.Script("OESV4_Login", 1, 77);  // first call fails, second succeeds
  EXPECT_EQ(plugin_->Login(kSession, kPassword, kUser), 0);
  // The first failure, 77, is dropped without asking the library for a message.
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 0);

  fixture_.Reset();
  fixture_.Script("OESV4_Login", 1, 0);
  // The scripts queue up: the first login answers 0 and the next 88, and 88 is the final result.
  fixture_.Script("OESV4_Login", 1, 88);  // second call fails
  EXPECT_EQ(plugin_->Login(kSession, kPassword, kUser), 88);
  EXPECT_TRUE(Logged(kLogWarn, "OESV4_Login failed"));
  EXPECT_TRUE(Logged(kLogError, ErrorLine("OESV4_Login", 88, kSession)));
}

TEST_F(V4LoginTest, FailedExtensionEndsTheLogin) {
  fixture_.Script("OESV4_SetExtendParam", 1, 66);
  EXPECT_EQ(plugin_->Login(kSession, kPassword, kUser), 66);
  // A failed extension prevents the second login, and its code 66 is returned.
  EXPECT_EQ(fixture_.CallCount("OESV4_Login"), 1);
  EXPECT_TRUE(Logged(kLogError, ErrorLine("OESV4_SetExtendParam", 66, kSession)));
  EXPECT_FALSE(Logged(kLogWarn, "OESV4_Login failed"));
  EXPECT_FALSE(Logged(kLogInfo, "OESV4_Login end"));
}

TEST_F(V4LoginTest, FailedParameterListLeavesTheNameEmpty) {
  fixture_.Script("OESV4_GetParamNameList", 1, 55);
  // Unlike a failed extension, a failed name list does not stop the login; the parameter is set
  // under an empty name.
  EXPECT_EQ(plugin_->Login(kSession, kPassword, kUser), 0);
  EXPECT_EQ(fixture_.LastCall("OESV4_SetExtendParam"),
            Record({I(kSession), Q(""), Q(UserNameJson(kUser))}));
}

}  // namespace
