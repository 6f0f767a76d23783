// Seal lists, seal data, seal pictures and information, certificate
// pictures and seal cancellation.

#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

// Tests the handlers for seals, their pictures and image lists by running requests through the
// fixture and comparing replies and adapter calls. The fake builds most answers from the
// operation's name and its input, so a reply shows which operation ran and what it was given. That
// matters for the handlers that choose between operations by which request values are present. A
// value of the wrong kind counts as absent, and the adapter is then still called, with an empty
// argument. Replies are compared in order, including whether the status comes before or after the
// outputs.
const std::vector<std::string> kSealsLogged = {"ERROR Session: 4"};

TEST_F(HandlerTest, SealListsEchoEachItemOnSuccessOnly) {
  // The fake is told to fill its outputs even when it fails, so in the failure row the empty list
  // and the missing echo must be the handler's doing.
  fake_->fill_outputs_on_failure = true;
  const struct {
    const char* name;
    Handler handler;
    IRPCParams request;
    int32_t code;
    std::vector<std::string> reply;
    std::vector<FakeCall> calls;
    // What follows the common prefix: the trace line, then one line for each item sent. The
    // failure row has the trace line alone.
    std::string out;
  } cases[] = {
      {"all seals", HandleGetSealList, Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")}}),
       0, Join({StatusEntries(0, ""), {ListEntry({"seal-1", "seal-2"})}}),
       {{"GetSealList", {"4"}}}, "GetSealList\nseal-1\nseal-2\n"},
      {"failure", HandleGetSealList, Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")}}),
       6, Join({StatusEntries(6, "message of 6"), {ListEntry({})}}),
       {{"GetSealList", {"4"}}, {"GetErrMessage", {"4", "6", ""}}}, "GetSealList\n"},
      {"user seals", HandleGetUserSealList,
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")}, {"UserID", Txt("bob")}}), 1,
       Join({StatusEntries(1, ""), {ListEntry({"seal-1", "seal-2"})}}),
       {{"GetUserSealList", {"4", "bob"}}}, "GetUserSealList\nseal-1\nseal-2\n"},
      {"user as bytes", HandleGetUserSealList,
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")}, {"UserID", Bin("bob")}}), 0,
       Join({StatusEntries(0, ""), {ListEntry({"seal-1", "seal-2"})}}),
       {{"GetUserSealList", {"4", ""}}}, "GetUserSealList\nseal-1\nseal-2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both operations get the row's code, whichever the handler calls, so no code is left over
    // from the row before.
    fake_->Script("GetSealList", c.code);
    fake_->Script("GetUserSealList", c.code);
    const Outcome outcome = Run(c.handler, c.request);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls, c.calls);
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::" + c.out);
    // Neither the adapter's message nor a missing provider is logged.
    EXPECT_EQ(outcome.log, kSealsLogged);
  }
}

TEST_F(HandlerTest, SealListsCheckUtf8OnlyWhenSwitchedOn) {
  // The byte 0xFF cannot occur in valid UTF-8. The hyphen also ends the hex escape, which would
  // otherwise take in any hex digits that followed.
  const std::string bad = "\xFF-seal";
  // The third item holds a zero byte, which is valid UTF-8: it is not reported, and it must reach
  // both the reply and the output at its full three bytes.
  fake_->list_items = {"seal-1", bad, std::string("z\0y", 3)};
  const std::vector<std::string> reply =
      Join({StatusEntries(0, ""), {ListEntry({"seal-1", bad, std::string("z\0y", 3)})}});
  for (int check : {0, 1}) {
    SCOPED_TRACE(check);
    // The switch affects the log alone. Both passes expect the same reply and output, with the
    // invalid item sent unchanged; the pass with 1 adds one error line, for that item.
    service_.check_utf8 = check;
    const Outcome outcome =
        Run(HandleGetSealList, Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")}}));
    EXPECT_EQ(outcome.reply, reply);
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::GetSealList\nseal-1\n" + bad + "\n" +
                               std::string("z\0y", 3) + "\n");
    std::vector<std::string> log = kSealsLogged;
    if (check) log.push_back("ERROR " + bad + " Is Not Valid UTF-8 String");
    EXPECT_EQ(outcome.log, log);
  }
}

// Plug-ins are loaded only by a listing, so before one every provider name
// reaches the default plug-in.
TEST_F(HandlerTest, ListsBeforeAnyPluginListingReachTheDefaultPlugin) {
  // A registry of its own, without the fake, so the name "Fake" is unknown here. The outcome
  // differs from having no registry: the default plug-in's code with an empty message, not -1 with
  // the missing-provider text.
  SignWrapper fresh("/nonexistent-kxoes-test/");
  fresh.SetScanEnabled(false);
  OesService service;
  service.registry = &fresh;
  for (Handler handler : {HandleGetSealList, HandleGetUserSealList, HandleGetCertList}) {
    const Outcome outcome = Run(handler, Request({{"OESName", Txt("Fake")}}), &service);
    EXPECT_EQ(outcome.reply, Join({StatusEntries(kOesNotSupported, ""), {ListEntry({})}}));
  }
}

TEST_F(HandlerTest, GetSealTakesTheIdentifierOnlyAsBytes) {
  const struct {
    IRPCValue seal_id;
    // What the adapter must receive. The bytes identifier arrives with its zero byte, four bytes
    // long. The text "id" is ignored, and the call still succeeds with an empty identifier, giving
    // "GetSeal()" as seal data.
    std::string received;
  } cases[] = {{Bin(std::string("id\0x", 4)), std::string("id\0x", 4)}, {Txt("id"), ""}};
  for (const auto& c : cases) {
    const Outcome outcome =
        Run(HandleGetSeal, Request({{"OESName", Txt("Fake")}, {"SealID", c.seal_id}}));
    EXPECT_EQ(outcome.reply, Join({StatusEntries(0, ""),
                                   {BytesEntry("SealData", "GetSeal(" + c.received + ")")}}));
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"GetSeal", {"0", c.received}}}));
  }
}

// The identifier wins; the seal data is used only without one.  The
// picture values come as bytes, type, height, width.
TEST_F(HandlerTest, GetSealImageChoosesByIdentifierThenData) {
  const struct {
    const char* name;
    IRPCParams request;
    int32_t code;
    // Height 40 and width 30 differ on purpose of the check: swapping the two in the reply would
    // fail.
    std::vector<std::string> reply;
    // The arguments are the session, the identifier or data, and the flag as decimal text. The
    // operation's name shows which way was taken: with both values present, GetSealImageById gets
    // "sid" and the data is not passed on. A negative flag such as -2 goes through unchanged.
    std::vector<FakeCall> calls;
  } cases[] = {
      {"identifier",
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("8")}, {"RegFlag", Num(3)},
                {"SealID", Bin("sid")}}),
       0,
       Join({StatusEntries(0, ""),
             {BytesEntry("SealPictureData", "GetSealImageById(sid)"),
              TextEntry("SealPictureType", "PNG"), IntEntry("SealPictureHeight", 40),
              IntEntry("SealPictureWidth", 30)}}),
       {{"GetSealImageById", {"8", "sid", "3"}}}},
      {"identifier and data",
       Request({{"OESName", Txt("Fake")}, {"RegFlag", Num(3)}, {"SealID", Bin("sid")},
                {"SealData", Bin("sdata")}}),
       0,
       Join({StatusEntries(0, ""),
             {BytesEntry("SealPictureData", "GetSealImageById(sid)"),
              TextEntry("SealPictureType", "PNG"), IntEntry("SealPictureHeight", 40),
              IntEntry("SealPictureWidth", 30)}}),
       {{"GetSealImageById", {"0", "sid", "3"}}}},
      {"data only",
       Request({{"OESName", Txt("Fake")}, {"RegFlag", Num(-2)}, {"SealData", Bin("sdata")}}), 0,
       Join({StatusEntries(0, ""),
             {BytesEntry("SealPictureData", "GetSealImage(sdata)"),
              TextEntry("SealPictureType", "PNG"), IntEntry("SealPictureHeight", 40),
              IntEntry("SealPictureWidth", 30)}}),
       {{"GetSealImage", {"0", "sdata", "-2"}}}},
      {"data only failing",
       Request({{"OESName", Txt("Fake")}, {"Session", Txt("8")}, {"SealData", Bin("sdata")}}), 5,
       Join({StatusEntries(5, "message of 5"),
             {BytesEntry("SealPictureData", ""), TextEntry("SealPictureType", ""),
              IntEntry("SealPictureHeight", 0), IntEntry("SealPictureWidth", 0)}}),
       {{"GetSealImage", {"8", "sdata", "0"}}, {"GetErrMessage", {"8", "5", ""}}}},
      // Neither: the (empty) identifier is asked for; a missing or
      // non-integer "RegFlag" is 0.
      {"neither",
       Request({{"OESName", Txt("Fake")}, {"RegFlag", Txt("3")}, {"SealID", Txt("sid")}}), 0,
       Join({StatusEntries(0, ""),
             {BytesEntry("SealPictureData", "GetSealImageById()"),
              TextEntry("SealPictureType", "PNG"), IntEntry("SealPictureHeight", 40),
              IntEntry("SealPictureWidth", 30)}}),
       {{"GetSealImageById", {"0", "", "0"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set under the name of the operation that works from data; the one row with a failing code,
    // 5, takes that way.
    fake_->Script("GetSealImage", c.code);
    const Outcome outcome = Run(HandleGetSealImage, c.request);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls, c.calls);
    EXPECT_TRUE(outcome.log.empty());  // the session is not logged here
  }
}

// Builds the expected outputs in reply order. Each value repeats its own key around the input, so
// "sid" gives "VenderID(sid)" under VenderID; a value sent under the wrong key, or taken from
// another input, does not match. Dates and names are expected as bytes as well.
std::vector<std::string> SealValues(const std::string& input) {
  std::vector<std::string> values;
  for (const char* key : {"SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName",
                          "SealType", "SealSignCertList", "CreateDate", "SealSignCert",
                          "SealSignMethod", "SealSignature", "AuthCert", "AuthDate",
                          "AuthSignMethod", "SealData"}) {
    values.push_back(BytesEntry(key, std::string(key) + "(" + input + ")"));
  }
  return values;
}

// The choice runs from a text SealID, to a bytes SealData, to the signature, which is used even
// when it is empty. SealID is read as text here, while GetSeal and GetSealImage want it as bytes.
// In the signature row SealData is text and so does not count.
TEST_F(HandlerTest, GetSealInfoChoosesItsOperation) {
  const struct {
    const char* name;
    IRPCParams request;
    FakeCall call;
    std::string input;
  } cases[] = {
      {"identifier",
       Request({{"OESName", Txt("Fake")}, {"SealID", Txt("sid")}, {"SealData", Bin("sd")},
                {"SignatureValue", Bin("sv")}}),
       {"GetSealInfoById", {"0", "sid"}}, "sid"},
      {"identifier as bytes counts as absent",
       Request({{"OESName", Txt("Fake")}, {"SealID", Bin("sid")}, {"SealData", Bin("sd")},
                {"SignatureValue", Bin("sv")}}),
       {"GetSealInfoFromData", {"0", "sd"}}, "sd"},
      {"signature",
       Request({{"OESName", Txt("Fake")}, {"SealData", Txt("sd")}, {"SignatureValue", Bin("sv")}}),
       {"GetSealInfo", {"0", "sv"}}, "sv"},
      {"nothing", Request({{"OESName", Txt("Fake")}}), {"GetSealInfo", {"0", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleGetSealInfo, c.request);
    // Sixteen values first, then the status: eighteen in all.
    EXPECT_EQ(outcome.reply, Join({SealValues(c.input), StatusEntries(0, "")}));
    EXPECT_EQ(outcome.calls, std::vector<FakeCall>{c.call});
  }
}

TEST_F(HandlerTest, FailedGetSealInfoSendsOnlyTheStatus) {
  // Makes the fake leave values behind despite code 77. The reply must still hold just the two
  // status entries, unlike GetSeal, which sends its output along with a failing status.
  fake_->fill_outputs_on_failure = true;
  fake_->Script("GetSealInfoById", 77);
  const Outcome outcome =
      Run(HandleGetSealInfo, Request({{"OESName", Txt("Fake")}, {"SealID", Txt("sid")}}));
  EXPECT_EQ(outcome.reply, StatusEntries(77, "message of 77"));
}

TEST_F(HandlerTest, GetImageListByIdSendsJsonTexts) {
  ImageEntry first;
  first.ImageType = "PNG";
  // The length 4 keeps one zero byte in the image. In Base64 "img" becomes "aW1n" and the single
  // byte left over becomes "AA==", so the test covers both binary data and padding.
  first.ImageData = std::string("img\0", 4);
  first.width = 11;
  first.height = 12;
  // The second entry keeps its default values. It must be sent with empty texts and zeros rather
  // than skipped.
  fake_->images = {first, ImageEntry()};
  const Outcome outcome = Run(HandleGetImageListByID,
                              Request({{"OESName", Txt("Fake")}, {"Session", Txt("2")},
                                       {"CertID", Txt("cert-9")}}));
  // The JSON text is compared to the byte: members in alphabetical order, so height 12 stands
  // before width 11, tabs for indentation, and a line break at the end of each item.
  EXPECT_EQ(outcome.reply,
            Join({StatusEntries(0, ""),
                  {ListEntry({"{\n\t\"ImageData\" : \"aW1nAA==\",\n\t\"ImageType\" : \"PNG\",\n"
                              "\t\"height\" : 12,\n\t\"width\" : 11\n}\n",
                              "{\n\t\"ImageData\" : \"\",\n\t\"ImageType\" : \"\",\n"
                              "\t\"height\" : 0,\n\t\"width\" : 0\n}\n"})}}));
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"GetImageListById", {"2", "cert-9"}}}));
  EXPECT_EQ(outcome.out, "");  // no trace line and no echo
  EXPECT_EQ(outcome.log, std::vector<std::string>{"ERROR Session: 2"});
}

TEST_F(HandlerTest, GetImageListByIdTakesTheCertificateOnlyAsText) {
  const Outcome outcome =
      Run(HandleGetImageListByID, Request({{"OESName", Txt("Fake")}, {"CertID", Bin("cert-9")}}));
  // An identifier of the wrong kind does not stop the request: the adapter is asked with an empty
  // one.
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"GetImageListById", {"0", ""}}}));
}

TEST_F(HandlerTest, CancelSealPassesBytesAndLength) {
  const struct {
    IRPCParams request;
    // The last argument is the signature's length in bytes. It counts the embedded zero, giving 3
    // where a C string length would give 1. Without a signature the adapter is still called, with
    // empty bytes and length 0.
    std::vector<std::string> args;
  } cases[] = {
      {Request({{"OESName", Txt("Fake")}, {"SignatureValue", Bin(std::string("s\0g", 3))}}),
       {"0", std::string("s\0g", 3), "3"}},
      {Request({{"OESName", Txt("Fake")}}), {"0", "", "0"}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(HandleCancelSeal, c.request);
    EXPECT_EQ(outcome.reply, StatusEntries(0, ""));
    EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"CancelSeal", c.args}}));
  }
}

}  // namespace
}  // namespace rpc_test
