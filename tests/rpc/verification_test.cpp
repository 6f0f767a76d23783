// Verify, GetSignInfo, GetRawSignInfo and GetSignImage.

#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

// The value must be of integer kind and not zero: 2 gives "online" and 0 gives "offline". A
// boolean true or the text "1" is not converted and counts as offline, so a client that sends the
// wrong kind gets the offline check without an error.
TEST_F(HandlerTest, VerifyTakesOnlineOnlyFromAnInteger) {
  const struct {
    const char* name;
    IRPCValue online;
    const char* expected;
  } cases[] = {
      {"integer 2", Num(2), "online"},   {"integer 0", Num(0), "offline"},
      {"boolean", Flag(true), "offline"}, {"text", Txt("1"), "offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(
        HandleVerify,
        Request({{"OESName", Txt("Fake")}, {"VerifyOnline", c.online}, {"SignTime", Bin("t")},
                 {"DigestData", Bin("d")}, {"SealData", Bin("s")}, {"DocProperty", Bin("p")},
                 {"SignMethod", Txt("m")}, {"SignatureValue", Bin("v")}, {"Session", Txt("5")}}));
    EXPECT_EQ(outcome.reply, StatusEntries(0, ""));
    // SignMethod is sent as text where bytes are expected, so it arrives empty while its
    // neighbours arrive filled. The flag is the last argument.
    EXPECT_EQ(outcome.calls,
              (std::vector<FakeCall>{{"Verify",
                                      {"5", "SealData=s", "DocProperty=p", "DigestData=d",
                                       "SignMethod=", "SignTime=t", "SignatureValue=v",
                                       c.expected}}}));
    EXPECT_EQ(outcome.out, "");  // no trace line
    EXPECT_EQ(outcome.log, std::vector<std::string>{"ERROR Session: 5"});
  }
}

// Builds the reply entries expected for a record, in the order of the keys. The fake fills each
// output with its name and the input, so the key "SignTime" with the input "sig" gives the value
// "SignTime(sig)". A value stored under the wrong key is thereby noticed.
std::vector<std::string> Values(const std::vector<const char*>& keys, const std::string& input) {
  std::vector<std::string> values;
  for (const char* key : keys) values.push_back(BytesEntry(key, std::string(key) + "(" + input + ")"));
  return values;
}

// The order matters, because replies are compared as lists. These 16 keys open the GetSignInfo
// record and do not occur in the raw one.
const std::vector<const char*> kSealKeys = {
    "SealID",       "VenderID",       "Version",       "ValidStart", "ValidEnd", "SealName",
    "SealType",     "SealSignCertList", "CreateDate",  "SealSignCert", "SealSignMethod",
    "SealSignature", "AuthCert",      "AuthDate",      "AuthSignMethod", "SealData"};
// Both records end with these six keys.
const std::vector<const char*> kTimeStampKeys = {"TS_TimeInfo",  "TS_SignCert", "TS_SignValue",
                                                 "TS_DigestAlg", "TS_Content",  "TS_Policy"};

// On success the record comes first: 30 values for GetSignInfo, 13 for
// GetRawSignInfo, then the two status values.  On failure only the status,
// even when the plug-in filled parts of the record.
TEST_F(HandlerTest, SignatureRecordsComeFirstOnSuccessOnly) {
  // Without this the failing rows would have nothing to hold back, and a handler that always sent
  // the record might go unnoticed.
  fake_->fill_outputs_on_failure = true;
  const std::vector<std::string> sign_values =
      Join({Values(kSealKeys, "sig"),
            Values({"SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue",
                    "DocProperty", "SignCert", "DigestMethod"},
                   "sig"),
            Values(kTimeStampKeys, "sig")});
  // Compared with the list above, the seal's keys and DocProperty are missing: 7 values and 6 for
  // the time stamp make 13.
  const std::vector<std::string> raw_values =
      Join({Values({"SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue",
                    "SignCert", "DigestMethod"},
                   "sig"),
            Values(kTimeStampKeys, "sig")});
  const struct {
    const char* name;
    Handler handler;
    const char* operation;
    // The two handlers read the signature from different request keys, so each row names its own.
    const char* signature_key;
    // Codes 0, 1 and 512 all count as success and keep the record, with an empty message. Code 8
    // is a failure.
    int32_t code;
    std::vector<std::string> reply;
  } cases[] = {
      {"sign info", HandleGetSignInfo, "GetSignInfo", "SignatureValue", 0,
       Join({sign_values, StatusEntries(0, "")})},
      {"sign info, code 1", HandleGetSignInfo, "GetSignInfo", "SignatureValue", 1,
       Join({sign_values, StatusEntries(1, "")})},
      {"sign info fails", HandleGetSignInfo, "GetSignInfo", "SignatureValue", 8,
       StatusEntries(8, "message of 8")},
      {"raw sign info", HandleGetRawSignInfo, "GetRawSignInfo", "SignValue", 512,
       Join({raw_values, StatusEntries(512, "")})},
      {"raw sign info fails", HandleGetRawSignInfo, "GetRawSignInfo", "SignValue", 8,
       StatusEntries(8, "message of 8")},
  };
  // The sizes guard the expectations themselves: 16 seal keys, 8 signature keys and 6 time stamp
  // keys make 30. They are checked before the loop so that a slip in the lists is not taken for a
  // handler error.
  ASSERT_EQ(sign_values.size(), 30u);
  ASSERT_EQ(raw_values.size(), 13u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Script(c.operation, c.code);
    const Outcome outcome =
        Run(c.handler, Request({{"OESName", Txt("Fake")}, {c.signature_key, Bin("sig")}}));
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls.front(), (FakeCall{c.operation, {"0", "sig"}}));
  }
}

TEST_F(HandlerTest, GetRawSignInfoReadsSignValueNotSignatureValue) {
  const Outcome outcome =
      Run(HandleGetRawSignInfo, Request({{"OESName", Txt("Fake")}, {"SignatureValue", Bin("sig")}}));
  // The signature sent under the other key is not used as a substitute; the plug-in is called with
  // an empty one.
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"GetRawSignInfo", {"0", ""}}}));
  // The 13 record values and the 2 status values make 15, so the reply is a full one even for an
  // empty signature.
  EXPECT_EQ(outcome.reply.size(), 15u);
}

TEST_F(HandlerTest, GetSignImageSendsHeightBeforeWidth) {
  const Outcome outcome =
      Run(HandleGetSignImage, Request({{"OESName", Txt("Fake")}, {"Session", Txt("4")},
                                       {"RegFlag", Num(7)}, {"SignatureValue", Bin("sig")},
                                       {"ExtendParam", Bin("ignored")}}));
  // Height 40 and width 30 differ on purpose, as equal numbers would hide a swap of the two.
  EXPECT_EQ(outcome.reply,
            Join({StatusEntries(0, ""),
                  {BytesEntry("SealPictureData", "GetSignImage(sig)"),
                   TextEntry("SealPictureType", "PNG"), IntEntry("SealPictureHeight", 40),
                   IntEntry("SealPictureWidth", 30)}}));
  // RegFlag arrives as the last argument, while ExtendParam does not reach the plug-in at all.
  EXPECT_EQ(outcome.calls, (std::vector<FakeCall>{{"GetSignImage", {"4", "sig", "7"}}}));
  EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::GetSignImage\n");
}

}  // namespace
}  // namespace rpc_test
