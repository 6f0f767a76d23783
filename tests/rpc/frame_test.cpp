// The frame shared by the data methods: number conversion, typed reading,
// the missing-provider path of every method, and the status rules.

#include <climits>

#include "rpc/handlers/request.h"
#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

using oes_rpc::ParseDecimal;
using oes_rpc::RequestReader;

// Pins the behaviour the handlers share: converting text to 32-bit numbers, reading request values
// by kind, and building the status part of a reply. The first tests call the parser and the reader
// directly. The later ones send a request through HandlerTest::Run and compare the reply, log,
// output and adapter calls it returns. Those tests lean on the fixture's two services: service_
// reaches the fake adapter, no_registry_ finds none. Expected replies are lists of strings in the
// notation Describe produces, compared in order, so a moved, missing or extra entry fails.
TEST(ParseDecimalTest, FollowsAtolAndStaysInRange) {
  // Leading white space is skipped, one sign is taken, and digits are read up to the first other
  // character: "12 34" gives 12 and "0x10" stops at the x with 0. A blank after the sign leaves no
  // digits, so " + 5" is 0. Out-of-range text clamps instead of wrapping: "2147483648" gives
  // INT32_MAX, not INT32_MIN.
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"42", 42},
      {"  -17", -17},
      {"+8", 8},
      {"\t\n\v\f\r 5x", 5},
      {"007", 7},
      {"12 34", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {" + 5", 0},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
  };
  // The text is printed in quotes because the empty case and those with blanks would be hard to
  // tell apart in a failure message.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.number) << '"' << c.text << '"';
}

// Each reader takes exactly its own kind; any other kind counts as absent.
TEST(RequestReaderTest, ReadsOnlyTheNamedKind) {
  // The explicit lengths keep the embedded zero bytes; built from the literal alone, the string
  // would end before them and the zero-byte cases would test nothing.
  const IRPCParams request = Request({{"text", Txt(std::string("ab\0cd", 5))},
                                      {"bytes", Bin(std::string("x\0y", 3))},
                                      {"int", Num(2)},
                                      {"zero", Num(0)},
                                      {"bool", Flag(true)},
                                      {"other", IRPCValue::Other()}});
  const RequestReader in(request);
  const struct {
    const char* key;
    std::string text;
    std::string bytes;
    int32_t number;
    // Bool also accepts an integer: 2 reads as true and 0 as false. The reverse does not hold,
    // since Int returns 0 for a true flag.
    bool flag;
    // Text returns an empty string both for an absent key and for a value of another kind, so
    // FindText is checked as well: it has a value just for the text entry.
    bool has_text;
  } cases[] = {
      {"text", "ab", "", 0, false, true},  // text ends at its first zero byte
      {"bytes", "", std::string("x\0y", 3), 0, false, false},
      {"int", "", "", 2, true, false},
      {"zero", "", "", 0, false, false},
      {"bool", "", "", 0, true, false},
      {"other", "", "", 0, false, false},
      {"absent", "", "", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(in.Text(c.key), c.text);
    EXPECT_EQ(in.Bytes(c.key), c.bytes);
    EXPECT_EQ(in.Int(c.key), c.number);
    EXPECT_EQ(in.Bool(c.key), c.flag);
    EXPECT_EQ(in.FindText(c.key).has_value(), c.has_text);
  }
}

// TextAt counts entries in the order they were added, keyed or not, so "Fake" is found at 1
// although it has a key. Index 2 holds an integer and index 9 is past the end; both give an empty
// string rather than an error.
TEST(RequestReaderTest, ReadsPositionalTextWhateverItsKey) {
  IRPCParams request;
  request.AddValue(Txt("OES_Sign"));
  request.AddKeyValue("OESName", Txt("Fake"));
  request.AddValue(Num(3));
  const RequestReader in(request);
  EXPECT_EQ(in.TextAt(0), "OES_Sign");
  EXPECT_EQ(in.TextAt(1), "Fake");
  EXPECT_EQ(in.TextAt(2), "");
  EXPECT_EQ(in.TextAt(9), "");
}

// With no adapter found, every data method answers -1 with the message,
// keeps its reply shape with empty outputs, and logs the message at ERROR
// (except the two seal lists).  The trace lines are those of every call.
TEST_F(HandlerTest, MissingProviderKeepsEachReplyShape) {
  const std::vector<std::string> missing = StatusEntries(-1, "No Find OESName: Nobody");
  const std::vector<std::string> picture = {
      BytesEntry("SealPictureData", ""), TextEntry("SealPictureType", ""),
      IntEntry("SealPictureHeight", 0), IntEntry("SealPictureWidth", 0)};
  const std::string session_line = "ERROR Session: 7";
  const std::string missing_line = "ERROR No Find OESName: Nobody";
  // The order matters, as the logs are compared as lists: the session is logged while the request
  // is read, before the adapter lookup fails.
  const std::vector<std::string> both = {session_line, missing_line};
  const struct {
    const char* method;
    Handler handler;
    std::vector<std::string> reply;
    std::vector<std::string> log;
    // Written without the leading "OES_XmlRpcEngine::", which the check in the loop adds once.
    // Text with a second trace line, as for GetSignDateTime, must therefore spell out the prefix
    // of that second line itself. Empty means that nothing is printed.
    std::string out;
  } cases[] = {
      {"CloseSession", HandleCloseSession, missing, both, "CloseSession\n"},
      {"Login", HandleLogin, missing, {missing_line}, "Login\n"},
      {"Logout", HandleLogout, missing, both, "Logout\n"},
      {"GetUserSealList", HandleGetUserSealList, Join({missing, {ListEntry({})}}), {session_line},
       "GetUserSealList\n"},
      {"GetSealList", HandleGetSealList, Join({missing, {ListEntry({})}}), {session_line},
       "GetSealList\n"},
      {"GetSeal", HandleGetSeal, Join({missing, {BytesEntry("SealData", "")}}), both, "GetSeal\n"},
      {"GetSealImage", HandleGetSealImage, Join({missing, picture}), {missing_line},
       "GetSealImage\n"},
      {"GetSealInfo", HandleGetSealInfo, missing, both, "GetSealInfo\n"},
      {"Sign", HandleSign, Join({missing, {BytesEntry("SignatureValue", "")}}), both, "Sign\n"},
      {"Verify", HandleVerify, missing, both, ""},
      {"GetSignDateTime", HandleGetSignDateTime, Join({missing, {TextEntry("SignTime", "")}}),
       both, "GetSignDateTimeBegin\nOES_XmlRpcEngine::GetSignDateTimeEnd\n"},
      {"GetSignMethod", HandleGetSignMethod, Join({missing, {TextEntry("SignMethod", "")}}), both,
       "GetSignMethod\n"},
      {"GetDigestMethod", HandleGetDigestMethod,
       Join({missing, {TextEntry("DigestMethod", "")}}), both, "GetDigestMethod\n"},
      {"Digest", HandleDigest, Join({missing, {BytesEntry("DigestValue", "")}}), both,
       "Digest\n"},
      {"Degist_Init", HandleDegist_Init, Join({missing, {TextEntry("DigestHandle", "0")}}), both,
       "Degist_Init\n"},
      // No adapter: "DigestHandle" is not read, so no "pHandle" line.
      {"Degist_Update", HandleDegist_Update, missing, both, "Degist_Update\n"},
      {"Degist_Final", HandleDegist_Final, missing, both, "Degist_Final\n"},
      {"GetImageListByID", HandleGetImageListByID, Join({missing, {ListEntry({})}}), both, ""},
      {"GetSignImage", HandleGetSignImage, Join({missing, picture}), both, "GetSignImage\n"},
      {"CancelSeal", HandleCancelSeal, missing, both, "CancelSeal\n"},
      {"GetSignInfo", HandleGetSignInfo, missing, both, "GetSignInfo\n"},
      {"GetCertList", HandleGetCertList, Join({missing, {ListEntry({})}}), both,
       "GetCertList\n"},
      {"GetCert", HandleGetCert, Join({missing, {BytesEntry("SignCert", "")}}), both,
       "GetCert\n"},
      {"GetRawSignInfo", HandleGetRawSignInfo, missing, both, "GetRawSignInfo\n"},
      {"RawSign", HandleRawSign, Join({missing, {BytesEntry("SignatureValue", "")}}), both,
       "RawSign\n"},
      {"GetParamNameList", HandleGetParamNameList,
       Join({missing, {BytesEntry("ExtendParam", "")}}), both, "GetParamNameList\n"},
      {"SetExtendParam", HandleSetExtendParam, missing, both, "SetExtendParamBegin\n"},
      {"GetTimeStamp", HandleGetTimeStamp, Join({missing, {BytesEntry("TimeStampValue", "")}}),
       both, "GetTimeStampBegin\n"},
      {"GetTimeStampInfo", HandleGetTimeStampInfo,
       Join({missing,
             {BytesEntry("DigestData", ""), BytesEntry("SignTime", ""), BytesEntry("SignCert", ""),
              BytesEntry("TS_Policy", ""), BytesEntry("TS_DigestAlg", ""),
              BytesEntry("TS_SignValue", "")}}),
       both, "GetTimeStampInfo\n"},
      {"VerifyTimeStamp", HandleVerifyTimeStamp, missing, both, "VerifyTimeStamp\n"},
      {"VerifyCertChains", HandleVerifyCertChains, Join({missing, {BytesEntry("AuthCert", "")}}),
       both, "VerifyCertChains\n"},
      {"VerifyCertCRL", HandleVerifyCertCRL,
       Join({missing,
             {BytesEntry("AuthCert", ""), TextEntry("LastUpdate", ""),
              TextEntry("NextUpdate", "")}}),
       both, "VerifyCertCRL\n"},
  };
  // One request serves all the rows. It carries a text session, so a row without the session line,
  // such as Login or GetSealImage, shows that the method does not log it.
  const IRPCParams request =
      Request({{"OESName", Txt("Nobody")}, {"Session", Txt("7")}, {"DigestHandle", Txt("3")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // The service is passed explicitly because Run falls back to the fixture's service_, where the
    // fake is registered and other provider names still reach a default plug-in.
    const Outcome outcome = Run(c.handler, request, &no_registry_);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.log, c.log);
    // Verify and GetImageListByID print nothing, so the prefix must not be added to their empty
    // text.
    EXPECT_EQ(outcome.out, c.out.empty() ? "" : "OES_XmlRpcEngine::" + c.out);
  }
}

// 0, 1 and 512 are success codes: sent unchanged, no message fetched,
// outputs as the operation left them.  Any other code brings the
// adapter's message for the session, the code and an empty function name.
TEST_F(HandlerTest, SuccessCodesAndFailureMessages) {
  const struct {
    int32_t code;
    std::string message;
    // The fake answers with the operation's name and its input, here "GetSeal(id)". On a failing
    // code it leaves the output empty unless fill_outputs_on_failure is set.
    std::string seal_data;
  } cases[] = {
      {0, "", "GetSeal(id)"},
      {1, "", "GetSeal(id)"},
      {512, "", "GetSeal(id)"},
      {2, "message of 2", ""},
      {-1, "message of -1", ""},
      {513, "message of 513", ""},
      {kOesNotSupported, "message of 250539758", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The code has to be set before Run, which clears the recorded calls but does not touch what
    // was scripted.
    fake_->Script("GetSeal", c.code);
    const Outcome outcome = Run(
        HandleGetSeal, Request({{"OESName", Txt("Fake")}, {"Session", Txt("-9")}, {"SealID", Bin("id")}}));
    EXPECT_EQ(outcome.reply,
              Join({StatusEntries(c.code, c.message), {BytesEntry("SealData", c.seal_data)}}));
    // A success code expects the single GetSeal call, so a needless message fetch would fail the
    // comparison. Code 2 expects a second call with the arguments "-9", "2" and an empty string,
    // after the first.
    std::vector<FakeCall> calls = {{"GetSeal", {"-9", "id"}}};
    if (!c.message.empty()) calls.push_back({"GetErrMessage", {"-9", std::to_string(c.code), ""}});
    EXPECT_EQ(outcome.calls, calls);
    // The adapter's message is only replied, not logged, by GetSeal.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"ERROR Session: -9"});
  }
}

// A status-first reply carries the outputs as the failed operation left them.
TEST_F(HandlerTest, FailedStatusFirstReplyKeepsWhatTheOperationLeft) {
  // Without this the fake would leave the seal data empty, and a handler that wiped its outputs on
  // failure would pass unnoticed. With it, code 3 must arrive together with "GetSeal(id)".
  fake_->fill_outputs_on_failure = true;
  fake_->Script("GetSeal", 3);
  const Outcome outcome =
      Run(HandleGetSeal, Request({{"OESName", Txt("Fake")}, {"SealID", Bin("id")}}));
  EXPECT_EQ(outcome.reply,
            Join({StatusEntries(3, "message of 3"), {BytesEntry("SealData", "GetSeal(id)")}}));
}

// The session is used only when it is text; absent, bytes or integer values become 0 and log
// nothing. Text is logged as the number it converts to, even when that is 0: "abc" logs "Session:
// 0". "4294967296" is clamped to 2147483647, where plain truncation to 32 bits would give 0.
TEST_F(HandlerTest, SessionConversionAndItsLogLine) {
  const struct {
    const char* name;
    IRPCParams request;
    std::string session;
    std::vector<std::string> log;
  } cases[] = {
      {"absent", Request({{"OESName", Txt("Fake")}}), "0", {}},
      {"bytes", Request({{"OESName", Txt("Fake")}, {"Session", Bin("5")}}), "0", {}},
      {"integer", Request({{"OESName", Txt("Fake")}, {"Session", Num(5)}}), "0", {}},
      {"no digits", Request({{"OESName", Txt("Fake")}, {"Session", Txt("abc")}}), "0",
       {"ERROR Session: 0"}},
      {"negative", Request({{"OESName", Txt("Fake")}, {"Session", Txt(" -42x")}}), "-42",
       {"ERROR Session: -42"}},
      {"too large", Request({{"OESName", Txt("Fake")}, {"Session", Txt("4294967296")}}),
       "2147483647", {"ERROR Session: 2147483647"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleLogout, c.request);
    // Logout hands the adapter the session and nothing else, so its one argument shows the
    // converted number directly.
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"Logout", {c.session}}}));
    EXPECT_EQ(outcome.log, c.log);
  }
}

// "OESName" missing or not text is the empty provider name, which no
// plug-in registers: the default plug-in answers.
TEST_F(HandlerTest, MissingProviderNameReachesTheDefaultPlugin) {
  // The second request holds the right name as bytes. It must behave like the empty request,
  // although "Fake" is registered.
  for (const IRPCParams& request : {Request({}), Request({{"OESName", Bin("Fake")}})}) {
    const Outcome outcome = Run(HandleGetSignMethod, request);
    EXPECT_EQ(outcome.reply,
              Join({StatusEntries(kOesNotSupported, ""), {TextEntry("SignMethod", "")}}));
    // The status alone would not prove which plug-in answered; the empty call list shows that the
    // fake was not asked, not even for an error message.
    EXPECT_TRUE(outcome.calls.empty());
  }
}

}  // namespace
}  // namespace rpc_test
