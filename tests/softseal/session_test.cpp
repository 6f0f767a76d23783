// Sessions, login and the per-session unlocking of seal keys.

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

// Thirty-two bytes, the length of an SM3 or SHA-256 digest, so one value serves sm2seal and
// p256seal alike. The tests here look at return codes and never verify what was signed.
const std::string kDigest(32, '\x5a');

// Drops the signature and returns the code alone. Sign goes through CallTwice, so kOk means that
// both the length query and the filling call succeeded.
int32_t SignOnce(const Session& s, const std::string& seal_id) {
  std::string signature;
  return Sign(s.id(), seal_id, "", kDigest, &signature);
}

TEST(SoftSealSession, SessionsAreDistinctAndNeverZeroOrOne) {
  Session a, b;
  EXPECT_NE(a.id(), b.id());
  // 0 is what the fixture's Verify, Digest and ErrorMessage pass when no session is named, so a
  // real id must not collide with it.
  for (int32_t id : {a.id(), b.id()}) {
    EXPECT_NE(id, 0);
    EXPECT_NE(id, 1);  // callers read 1 as "no library session"
  }
}

TEST(SoftSealSession, ClosedSessionIsUnknown) {
  int32_t id = 0;
  // Opened by hand rather than through Session, because the test goes on using the id after the
  // close and needs the code of a second close.
  ASSERT_EQ(Lib().OESV4_OpenSession(&id), kOk);
  ASSERT_EQ(Lib().OESV4_CloseSession(id), kOk);
  const std::string pin = kPin;
  EXPECT_EQ(Lib().OESV4_Login(id, Bytes(pin), Len(pin)), kUnknownSession);
  EXPECT_EQ(Lib().OESV4_CloseSession(id), kUnknownSession);
  EXPECT_EQ(Lib().OESV4_Login(1, Bytes(pin), Len(pin)), kUnknownSession);
}

TEST(SoftSealSession, WrongPinFailsWithClearMessage) {
  // A store of its own: the shared seals would lock at the fifth wrong PIN.
  const std::string store = ScratchDir() + "/store";
  ASSERT_EQ(MakeSeal(store, "sm2seal", "sm2", kPin), 0);
  // Declared before the session, so the session is closed first and the shared store is restored
  // after it.
  ScopedStoreVariable scoped(store);
  Session s;
  // The near misses catch a comparison that stops early: no bytes at all, one byte too many, the
  // first 6 of 13 bytes, and the right PIN followed by a zero byte and "x", which a C-string
  // comparison would accept. The fifth one must still answer kWrongPin, not kSealLocked.
  const std::vector<std::string> pins = {"wrong-pin", "", std::string(kPin) + "x", std::string(kPin, 6),
                                        std::string(kPin) + std::string(1, '\0') + "x"};
  for (const std::string& pin : pins) {
    EXPECT_EQ(s.Login(pin), kWrongPin) << "PIN of " << pin.size() << " bytes";
  }
  EXPECT_NE(ErrorMessage(kWrongPin).find("wrong PIN"), std::string::npos);
  EXPECT_EQ(SignOnce(s, "sm2seal"), kNotLoggedIn);
}

TEST(SoftSealSession, SignNeedsLoginInThatSession) {
  Session a, b;
  EXPECT_EQ(SignOnce(a, "sm2seal"), kNotLoggedIn);
  EXPECT_NE(ErrorMessage(kNotLoggedIn).find("log in"), std::string::npos);
  ASSERT_EQ(a.Login(kPin), kOk);
  EXPECT_EQ(SignOnce(a, "sm2seal"), kOk);
  EXPECT_EQ(SignOnce(b, "sm2seal"), kNotLoggedIn) << "a login in one session unlocked another";
  // Logging out locks the seals but keeps the session open, hence kNotLoggedIn below and not
  // kUnknownSession.
  ASSERT_EQ(Lib().OESV4_Logout(a.id()), kOk);
  EXPECT_EQ(SignOnce(a, "sm2seal"), kNotLoggedIn);
}

TEST(SoftSealSession, PinUnlocksOnlyTheSealsItEncrypts) {
  Session s;
  // The login succeeds although this PIN does not fit zother; that seal just stays locked.
  ASSERT_EQ(s.Login(kPin), kOk);
  EXPECT_EQ(SignOnce(s, "p256seal"), kOk);
  EXPECT_EQ(SignOnce(s, "zother"), kNotLoggedIn);
  ASSERT_EQ(s.Login(kOtherPin), kOk);
  EXPECT_EQ(SignOnce(s, "zother"), kOk);
  EXPECT_EQ(SignOnce(s, "sm2seal"), kNotLoggedIn) << "a new login replaces the old one";
  EXPECT_EQ(s.Login("wrong-pin"), kWrongPin);
  EXPECT_EQ(SignOnce(s, "zother"), kNotLoggedIn) << "a failed login leaves the session locked";
}

TEST(SoftSealSession, UnknownSealIsReportedAsSuch) {
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  EXPECT_EQ(SignOnce(s, "nosuchseal"), kSealNotFound);
  // As a path this would lead back to the real sm2seal folder, which this session has unlocked.
  // Only refusing it as an identifier gives kSealNotFound.
  EXPECT_EQ(SignOnce(s, "../store/sm2seal"), kSealNotFound);
}

// The server, given a user name, asks for the parameter names, sets
// "usr.UserName" as a JSON object under them, and logs in a second time.
TEST(SoftSealSession, LoginWithUserNameAsTheServerDoesIt) {
  Session s;
  ASSERT_EQ(s.Login(kPin), kOk);
  std::string names;
  ASSERT_EQ(CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_GetParamNameList(s.id(), b, n); },
                      &names),
            kOk);
  EXPECT_EQ(names, "usr.UserName");
  const std::string json = "{\n\t\"usr.UserName\" : \"alice\"\n}";
  EXPECT_EQ(Lib().OESV4_SetExtendParam(s.id(), Bytes(names), Len(names), Bytes(json), Len(json)), kOk);
  EXPECT_EQ(s.Login(kPin), kOk);
  EXPECT_EQ(SignOnce(s, "sm2seal"), kOk);
}

TEST(SoftSealSession, SetExtendParamChecksNames) {
  Session s;
  struct Case {
    std::string name;
    std::string value;
    int32_t expected;
  };
  // With a name given, plain text is a valid value; with an empty name list the names come from
  // the JSON object, so text that is not JSON is refused. The explicit 13 keeps the zero byte
  // after the 12 characters of the name. The last row shows that a JSON value has to be a string.
  const Case cases[] = {
      {"usr.UserName", "bob", kOk},
      {"", "{\"usr.UserName\":\"bob\"}", kOk},               // name list was empty
      {std::string("usr.UserName\0", 13), "{}", kOk},         // zero-terminated list
      {"usr.Password", "x", kUnknownParameter},
      {"", "{\"other\":\"x\"}", kUnknownParameter},
      {"", "not json", kUnknownParameter},
      {"usr.UserName", "{\"usr.UserName\":42}", kUnknownParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lib().OESV4_SetExtendParam(s.id(), Bytes(c.name), Len(c.name), Bytes(c.value), Len(c.value)),
              c.expected)
        << c.name << " = " << c.value;
  }
  // The unknown session is reported even though the other arguments are null and empty.
  EXPECT_EQ(Lib().OESV4_SetExtendParam(0, nullptr, 0, nullptr, 0), kUnknownSession);
}

TEST(SoftSealSession, EveryCodeHasAMessage) {
  // The range also takes in codes that the fixture's enum does not name, such as 10006.
  for (int32_t code = 10001; code <= 10022; ++code) {
    const std::string message = ErrorMessage(code);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(message.rfind("SoftSeal: ", 0), 0u) << code;
    EXPECT_EQ(message.find("unknown error code"), std::string::npos) << code;
  }
  EXPECT_NE(ErrorMessage(0x0EEEEEEE).find("not supported"), std::string::npos);  // the host's code
  EXPECT_NE(ErrorMessage(12345).find("unknown error code 12345"), std::string::npos);
}

}  // namespace
}  // namespace softseal_test
