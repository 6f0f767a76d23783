// Every operation of the GJB adapter against the fixture library: the
// arguments the export received, in order (never a session), and the
// outputs byte for byte.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/gjb/gjb_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;

// The length 4 is given because the constructor that takes only a C string would stop at the zero
// byte and keep just "sv".
const std::string kSignature("sv\0\xff", 4);  // zero byte and non-UTF-8 inside
// 0x80 cannot stand alone in UTF-8, so a digest treated as text or cut at its zero byte would not
// match the expected record.
const std::string kDigest("dg\0\x80", 4);

// One row of the table. The test body first lets run call the plug-in and check the return code
// and outputs, then compares the last recorded call of export_name with arguments. An operation
// that calls its export twice is therefore checked on the second call's arguments.
struct OperationCase {
  // Also used as the suffix of the generated test name, so it must be unique in the table and hold
  // letters, digits or underscores only.
  const char* name;
  const char* export_name;
  std::string arguments;  // the export's argument record
  // Calls the operation and checks its result and outputs.
  std::function<void(CRF_OESGJBPlugin&)> run;
};

// Each field has a different value, so two swapped arguments change the record. The Sign case
// expects all five of them in the library call, the RawSign case only the digest.
SignRequest MakeSignRequest() {
  SignRequest request;
  request.SealID = "S1";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "m";
  request.SignTime = "t";
  return request;
}

// Only the seal data and the online flag vary, because they decide the first and the last argument
// the library gets; the other arguments are the same in both verify cases.
VerifyRequest MakeVerifyRequest(std::string seal_data, bool online) {
  VerifyRequest request;
  request.SealData = std::move(seal_data);
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "m";
  request.SignTime = "t";
  request.SignatureValue = kSignature;
  request.VerifyOnline = online;
  return request;
}

// The fourteen fields of "OES_GetSealInfoEx", derived from seal_data.
void ExpectSealInfoEx(const SealInfo& info, const std::string& seal_data) {
  // Each member is paired with the name that goes into its expected value, so a text copied into
  // the wrong member fails, and the name in the message tells which one. Pointers avoid copying
  // the members.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const std::string*>>{
           {"SealID", &info.SealID},
           {"Version", &info.Version},
           {"VenderID", &info.VenderID},
           {"SealType", &info.SealType},
           {"SealName", &info.SealName},
           {"SealSignCertList", &info.SealSignCertList},
           {"ValidStart", &info.ValidStart},
           {"ValidEnd", &info.ValidEnd},
           {"CreateDate", &info.CreateDate},
           {"SealSignCert", &info.SealSignCert},
           {"SealSignMethod", &info.SealSignMethod},
           {"AuthDate", &info.AuthDate},
           {"AuthCert", &info.AuthCert},
           {"AuthSignMethod", &info.AuthSignMethod}}) {
    EXPECT_EQ(*value, Field(name, seal_data)) << name;
  }
}

// The lambdas capture nothing and create their own output variables, so the rows do not depend on
// each other or on their order.
std::vector<OperationCase> Cases() {
  using P = CRF_OESGJBPlugin;
  return {
      {"GetSealList", "OES_GetSealList", "",
       [](P& p) {
         // The list starts with one entry to show that GetSealList appends to what the caller
         // passed in and does not clear it.
         SealList seals = {"kept"};
         EXPECT_EQ(p.GetSealList(kSession, &seals), 0);
         EXPECT_EQ(seals, (SealList{"kept", "GJBSEAL1", "GJBSEAL2"}));
       }},
      {"GetSeal", "OES_GetSeal", Record({Q(std::string("S\0\xff", 3))}),
       [](P& p) {
         // The identifier is three bytes long with a zero byte in the middle. Cut there, it would
         // reach the library as "S" and fail the record check.
         std::string data;
         EXPECT_EQ(p.GetSeal(kSession, std::string("S\0\xff", 3), &data), 0);
         EXPECT_EQ(data, Derived("SEALDATA", {std::string("S\0\xff", 3)}, true));
       }},
      {"GetSealImage", "OES_GetSealImage", Record({Q(std::string("seal\0x", 6)), I(3)}),
       [](P& p) {
         // The literal is "seal", a zero byte and the letter x, which makes 4 + 1 + 1 = 6 bytes;
         // the octal escape ends before the x.
         std::string data, type;
         int32_t width = 0, height = 0;
         EXPECT_EQ(
             p.GetSealImage(kSession, std::string("seal\0x", 6), 3, &data, &type, &width, &height),
             0);
         // The integer argument 3 enters the derived bytes as the text "3".
         EXPECT_EQ(data, Derived("GIFSEAL", {std::string("seal\0x", 6), "3"}, true));
         EXPECT_EQ(type, "GIF");  // from the image bytes
         // In both image cases the expected width is the byte length of the input and the height
         // is the integer argument: 6 and 3 here, 4 and -7 for the signature image.
         EXPECT_EQ(width, 6);
         EXPECT_EQ(height, 3);
       }},
      {"GetSignImage", "OES_GetSignImage", Record({Q(kSignature), I(-7)}),
       [](P& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         // A negative value shows that the sign survives both ways, into the library and back out
         // as the height.
         EXPECT_EQ(p.GetSignImage(kSession, kSignature, -7, &data, &type, &width, &height), 0);
         EXPECT_EQ(data, Derived("BMSIGN", {kSignature, "-7"}, true));
         EXPECT_EQ(type, "BMP");
         EXPECT_EQ(width, 4);
         EXPECT_EQ(height, -7);
       }},
      // The signature value is not used: the library is asked with empty
      // seal data.
      {"GetSealInfo", "OES_GetSealInfoEx", Record({Q("")}),
       [](P& p) {
         SealInfo info;
         // If the signature were passed on, the record and all the derived fields would differ
         // from those for empty seal data.
         EXPECT_EQ(p.GetSealInfo(kSession, kSignature, &info), 0);
         ExpectSealInfoEx(info, "");
       }},
      {"GetSealInfoFromData", "OES_GetSealInfoEx", Record({Q(std::string("sd\0", 3))}),
       [](P& p) {
         SealInfo info;
         // Preset because the export has no output for this member. The adapter must fill the
         // struct field by field and not reset it, or this text would be lost.
         info.SealSignature = "untouched";
         EXPECT_EQ(p.GetSealInfoFromData(kSession, std::string("sd\0", 3), &info), 0);
         ExpectSealInfoEx(info, std::string("sd\0", 3));
         EXPECT_EQ(info.SealSignature, "untouched");
         // These two were never set by the test, so they show that the call does not fill them
         // with its input or with other outputs.
         EXPECT_EQ(info.SealData, "");
         EXPECT_EQ(info.AuthValue, "");
       }},
      {"Sign", "OES_Sign", Record({Q("S1"), Q("doc"), Q(kDigest), Q("m"), Q("t")}),
       [](P& p) {
         std::string signature;
         // Sign also calls "OES_GetSeal" before this export, so the arguments are looked up by
         // export name and not as the latest call overall.
         EXPECT_EQ(p.Sign(kSession, MakeSignRequest(), &signature), 0);
         EXPECT_EQ(signature, Derived("SIG", {"S1", "doc", kDigest, "m", "t"}, true));
       }},
      {"RawSign", "OES_RawSignData", Record({Q(kDigest)}),
       [](P& p) {
         std::string signature;
         // The full request goes in, but the seal ID, document property, method and time must not
         // show up in the record.
         EXPECT_EQ(p.RawSign(kSession, MakeSignRequest(), &signature), 0);
         EXPECT_EQ(signature, Derived("RAWSIG", {kDigest}, true));
       }},
      {"VerifyOnline", "OES_VerifyEx",
       Record({Q("seal"), Q("doc"), Q(kDigest), Q("m"), Q("t"), Q(kSignature), I(1)}),
       [](P& p) {
         // The request is both input and output: Verify takes it by pointer and writes the
         // library's answer into VerifyOutput. The flag true travels as the integer 1.
         VerifyRequest request = MakeVerifyRequest("seal", true);
         EXPECT_EQ(p.Verify(kSession, &request), 0);
         EXPECT_EQ(request.VerifyOutput, Derived("VERIFIED", {kSignature, "1"}, true));
       }},
      {"VerifyWithoutSealData", "OES_VerifyEx",
       Record({kNull, Q("doc"), Q(kDigest), Q("m"), Q("t"), Q(kSignature), I(0)}),
       [](P& p) {
         // Empty seal data goes to the library as kNull, not as the empty string Q("") that the
         // GetSealInfo case expects. The two must not be unified.
         VerifyRequest request = MakeVerifyRequest("", false);
         EXPECT_EQ(p.Verify(kSession, &request), 0);
         EXPECT_EQ(request.VerifyOutput, Derived("VERIFIED", {kSignature, "0"}, true));
       }},
      {"GetSignInfo", "OES_GetSignInfo", Record({Q(kSignature)}),
       [](P& p) {
         SignInfo info;
         EXPECT_EQ(p.GetSignInfo(kSession, kSignature, &info), 0);
         const std::string& s = kSignature;
         // Unlike the seal query, this export also reports SealSignature and AuthValue, along with
         // the fields of the signature itself.
         for (const auto& [name, value] : std::vector<std::pair<const char*, std::string*>>{
                  {"SignVersion", &info.SignVersion},
                  {"SealID", &info.SealID},
                  {"Version", &info.Version},
                  {"VenderID", &info.VenderID},
                  {"SealType", &info.SealType},
                  {"SealName", &info.SealName},
                  {"SealSignCertList", &info.SealSignCertList},
                  {"ValidStart", &info.ValidStart},
                  {"ValidEnd", &info.ValidEnd},
                  {"CreateDate", &info.CreateDate},
                  {"SealSignCert", &info.SealSignCert},
                  {"SealSignMethod", &info.SealSignMethod},
                  {"SealSignature", &info.SealSignature},
                  {"AuthDate", &info.AuthDate},
                  {"AuthCert", &info.AuthCert},
                  {"AuthSignMethod", &info.AuthSignMethod},
                  {"AuthValue", &info.AuthValue},
                  {"SignTime", &info.SignTime},
                  {"DigestValue", &info.DigestValue},
                  {"DocProperty", &info.DocProperty},
                  {"SignCert", &info.SignCert},
                  {"SignMethod", &info.SignMethod},
                  {"SignValue", &info.SignValue}}) {
           EXPECT_EQ(*value, Field(name, s)) << name;
         }
         // The generation reports no digest method and no timestamp.
         EXPECT_EQ(info.DigestMethod, "");
         EXPECT_EQ(info.TS_TimeInfo, "");
         EXPECT_EQ(info.TS_SignValue, "");
         // The signature information carries fields of the seal but not the seal's own bytes, so
         // this member stays empty.
         EXPECT_EQ(info.SealData, "");
       }},
      {"GetSignDateTime", "OES_GetSignDateTime", "",
       [](P& p) {
         std::string time;
         EXPECT_EQ(p.GetSignDateTime(kSession, &time), 0);
         EXPECT_EQ(time, "2024-05-06 07:08:09");
       }},
      {"GetSignMethod", "OES_GetSignMethod", "",
       [](P& p) {
         std::string method;
         EXPECT_EQ(p.GetSignMethod(kSession, &method), 0);
         EXPECT_EQ(method, "GJBSIGNMETHOD");
       }},
      {"GetDigestMethod", "OES_GetDigestMethod", "",
       [](P& p) {
         std::string method;
         EXPECT_EQ(p.GetDigestMethod(kSession, &method), 0);
         EXPECT_EQ(method, "GJBDIGESTMETHOD");
       }},
      // The certificate identifier is not passed.
      {"GetCert", "OES_GetSignCert", "",
       [](P& p) {
         std::string cert;
         EXPECT_EQ(p.GetCert(kSession, "C1", &cert), 0);
         EXPECT_EQ(cert, Derived("SIGNCERT", {}, true));
       }},
      {"Digest", "OES_Digest", Record({Q(std::string("da\0ta", 5)), Q("SM3")}),
       [](P& p) {
         std::string digest;
         EXPECT_EQ(p.Digest(kSession, std::string("da\0ta", 5), "SM3", &digest), 0);
         // The derived value lists the method before the data, while the export receives the data
         // first, as the record above shows. The difference is intended.
         EXPECT_EQ(digest, Derived("DIGEST", {"SM3", std::string("da\0ta", 5)}, true));
       }},
      // The user name is not passed.
      {"Login", "OES_Login", Record({Q(std::string("pw\0x", 4))}),
       [](P& p) { EXPECT_EQ(p.Login(kSession, std::string("pw\0x", 4), "alice"), 0); }},
      {"Logout", "OES_Logout", "", [](P& p) { EXPECT_EQ(p.Logout(kSession), 0); }},
      {"CancelSeal", "OES_CancelSeal", Record({Q(kSignature)}),
       [](P& p) {
         // This operation takes a pointer and a length instead of a string, so the zero byte in
         // the signature does not shorten it.
         EXPECT_EQ(p.CancelSeal(kSession, reinterpret_cast<const unsigned char*>(kSignature.data()),
                                static_cast<int32_t>(kSignature.size())),
                   0);
       }},
      // Texts travel NUL-terminated: a zero byte ends them.
      {"PrintCheck", "OES_PrintCheck", Record({Q("text"), I(-77)}),
       [](P& p) { EXPECT_EQ(p.PrintCheck(kSession, std::string("text\0tail", 9), -77), 0); }},
      {"RegisterDoc", "OES_RegisterDoc", Record({Q("a"), Q("b"), Q(""), Q("d"), Q("e")}),
       [](P& p) {
         // The second text, "b", a zero byte and "c", must arrive as "b". The empty third text
         // must arrive as an empty string and not as kNull.
         EXPECT_EQ(p.RegisterDoc(kSession, "a", std::string("b\0c", 3), "", "d", "e"), 0);
       }},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OperationCase. Without it, a parameter would be printed as raw bytes.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

// Joins the GJB fixture, which supplies plugin_ and fixture_, with the table row that GetParam
// returns.
class GjbOperationTest : public GjbTest, public testing::WithParamInterface<OperationCase> {};

// Checks shared by all rows. The operation has to run first, because the record, the call count
// and the log are read afterwards.
TEST_P(GjbOperationTest, PassesArgumentsInOrderAndCopiesOutputsExactly) {
  GetParam().run(*plugin_);
  EXPECT_EQ(fixture_.LastCall(GetParam().export_name), GetParam().arguments);
  // A library that answered 0 is never asked for a message.
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
  // The message is built only when the expectation fails, and then the list has at least one
  // entry, so index 0 exists.
  EXPECT_TRUE(Lines(kLogError).empty()) << Lines(kLogError)[0];
}

INSTANTIATE_TEST_SUITE_P(AllOperations, GjbOperationTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                           // Names each test after its row instead of its index, so inserting a
                           // row does not rename the others.
                           return std::string(info.param.name);
                         });

TEST_F(GjbTest, SignFetchesTheSealFirstAndIgnoresTheAnswer) {
  // Makes the first "OES_GetSeal" call answer 66. The adapter asks for the error message and skips
  // the second fetch call, which is why the export appears once in the log below.
  fixture_.Script("OES_GetSeal", 1, 66);
  std::string signature;
  EXPECT_EQ(plugin_->Sign(kSession, MakeSignRequest(), &signature), 0);
  // The whole sequence is compared: the failed fetch, two calls for its message, then both
  // "OES_Sign" calls. Sign still returns 0, so the 66 does not reach the caller.
  EXPECT_EQ(fixture_.CallLog(),
            (std::vector<std::string>{"OES_GetSeal", "OES_GetErrMessage", "OES_GetErrMessage",
                                      "OES_Sign", "OES_Sign"}));
  EXPECT_EQ(fixture_.LastCall("OES_GetSeal"), Record({Q("S1")}));
  EXPECT_EQ(signature, Derived("SIG", {"S1", "doc", kDigest, "m", "t"}, true));
}

TEST_F(GjbTest, HasGetSealAndVersion) {
  EXPECT_TRUE(plugin_->HasGetSeal());
  EXPECT_EQ(plugin_->GetOESVersion(), 5);
}

// Slots the generation does not offer answer as the default plug-in does,
// without calling the library.
TEST_F(GjbTest, OperationsOfOtherGenerationsAreNotSupported) {
  // These outputs only give the calls valid pointers; their contents are not checked.
  int32_t session = 0;
  SealList seals;
  ImageEntry image;
  SealInfo seal_info;
  RawSignInfo raw_info;
  TimeStampInfo ts_info;
  CertList certs;
  ImageList images;
  std::string out;
  // The braced list makes all the calls, left to right, before the loop body runs. A failure shows
  // the wrong code but not the operation it came from.
  for (int32_t result :
       {plugin_->OpenSession(&session), plugin_->CloseSession(kSession),
        plugin_->GetUserSealList(kSession, "u", &seals),
        plugin_->GetSealImageById(kSession, "S1", 0, &image),
        plugin_->GetSealInfoById(kSession, "S1", &seal_info),
        plugin_->SignBM(kSession, MakeSignRequest(), &out), plugin_->SetSignState(kSession, "s"),
        plugin_->GetCertList(kSession, &certs), plugin_->GetImageListById(kSession, "I", &images),
        plugin_->GetRawSignInfo(kSession, "sig", &raw_info),
        plugin_->GetTimeStamp(kSession, "d", &out), plugin_->VerifyTimeStamp(kSession, "d", "t"),
        plugin_->GetTimeStampInfo(kSession, "t", &ts_info),
        plugin_->GetParamNameList(kSession, &out), plugin_->SetExtendParam(kSession, "n", "v"),
        plugin_->VerifyCertChains(kSession, "c", "t", true, &out)}) {
    EXPECT_EQ(result, kOesNotSupported);
  }
  // Checked once after all the calls, so a single library call by one of them is enough to fail.
  EXPECT_TRUE(fixture_.CallLog().empty());
}

}  // namespace
