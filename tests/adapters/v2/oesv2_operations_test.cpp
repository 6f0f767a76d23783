// Every operation of the V2 adapter against the fixture library: the
// arguments the export received, in order, and the outputs byte for byte.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v2/v2_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;

// The length argument keeps all four bytes. Built from the literal alone, the string would stop at
// the zero byte and hold just "sv", and the cases below would no longer show that signatures
// travel by length.
const std::string kSignature("sv\0\xff", 4);  // zero byte and non-UTF-8 inside
const std::string kDigest("dg\0\x80", 4);
// Valid UTF-8 with a zero byte, for the outputs whose texts are checked.
const std::string kTextSeal("sd\0ok", 5);

// One row of the table: the test body calls run on a loaded adapter, then compares the record the
// fixture kept for export_name with arguments. Checks on results and outputs sit inside run,
// because their types differ from operation to operation.
struct OperationCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char* export_name;
  std::string arguments;  // the export's argument record
  // Calls the operation and checks its result and outputs.
  std::function<void(CRF_OESV2Plugin&)> run;
};

// The five values differ from one another, so two arguments passed in the wrong order change the
// record. The BMData members keep their defaults, and the SignBM case relies on them being empty.
SignRequest MakeSignRequest() {
  SignRequest request;
  request.SealID = "S1";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "m";
  request.SignTime = "t";
  return request;
}

// VerifyOnline is true here and shows up in the records as I(1). Cases that need an absent seal,
// an empty text or an offline check clear those members on their own copy.
VerifyRequest MakeVerifyRequest() {
  VerifyRequest request;
  request.SealData = "seal";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "m";
  request.SignTime = "t";
  request.SignatureValue = kSignature;
  request.VerifyOnline = true;
  return request;
}

// Compares eleven members with the value the fixture derives from the member's name and the seal
// data, so a value stored in the wrong member shows up. SealData and SealSignature are left to the
// callers because the operations treat them differently: GetSealInfoFromData leaves both alone,
// while GetSignInfo fills SealData.
void ExpectSealFields(const SealInfo& info, const std::string& seal_data) {
  EXPECT_EQ(info.SealID, Field("SealID", seal_data));
  EXPECT_EQ(info.Version, Field("Version", seal_data));
  EXPECT_EQ(info.VenderID, Field("VenderID", seal_data));
  EXPECT_EQ(info.SealType, Field("SealType", seal_data));
  EXPECT_EQ(info.SealName, Field("SealName", seal_data));
  EXPECT_EQ(info.SealSignCertList, Field("SealSignCertList", seal_data));
  EXPECT_EQ(info.ValidStart, Field("ValidStart", seal_data));
  EXPECT_EQ(info.ValidEnd, Field("ValidEnd", seal_data));
  EXPECT_EQ(info.CreateDate, Field("CreateDate", seal_data));
  EXPECT_EQ(info.SealSignCert, Field("SealSignCert", seal_data));
  EXPECT_EQ(info.SealSignMethod, Field("SealSignMethod", seal_data));
}

// The lambdas capture nothing and receive the adapter as a parameter, so the table can be built
// before any fixture or adapter exists.
std::vector<OperationCase> Cases() {
  using P = CRF_OESV2Plugin;
  return {
      {"OpenSessionPassesTheValue", "OES_Session_Open", Record({I(9)}),
       [](P& p) {
         // The session goes in through a pointer, but the expected record is I(9): the export gets
         // the number itself, and the variable still holds 9 afterwards.
         int32_t session = 9;
         EXPECT_EQ(p.OpenSession(&session), 0);
         EXPECT_EQ(session, 9);
       }},
      {"CloseSession", "OES_Session_Close", Record({I(kSession)}),
       [](P& p) { EXPECT_EQ(p.CloseSession(kSession), 0); }},
      {"LoginPassesOnlyThePassword", "OES_Login", Record({Q("pw")}),
       [](P& p) { EXPECT_EQ(p.Login(kSession, "pw", "alice"), 0); }},
      {"Logout", "OES_Logout", "", [](P& p) { EXPECT_EQ(p.Logout(kSession), 0); }},
      {"CancelSeal", "OES_CancelSeal", Record({Q(kSignature)}),
       [](P& p) {
         // Pointer and length are passed separately here, and the record expects all four bytes,
         // including the zero byte and what follows it.
         EXPECT_EQ(p.CancelSeal(kSession, reinterpret_cast<const unsigned char*>(kSignature.data()),
                                static_cast<int32_t>(kSignature.size())),
                   0);
       }},
      {"GetSealList", "OES_GetSealList", "",
       [](P& p) {
         // The list starts with an entry to show that the operation appends: "kept" must stay in
         // front of the two identifiers from the library.
         SealList seals = {"kept"};
         EXPECT_EQ(p.GetSealList(kSession, &seals), 0);
         EXPECT_EQ(seals, (SealList{"kept", "SEALA", "SEALB"}));
       }},
      {"GetUserSealList", "OES_GetUserSealList", Record({Q("u1")}),
       [](P& p) {
         SealList seals = {"kept"};
         EXPECT_EQ(p.GetUserSealList(kSession, "u1", &seals), 0);
         EXPECT_EQ(seals, (SealList{"kept", "u1:A", "u1:B"}));
       }},
      {"GetSeal", "OES_GetSeal", Record({Q(std::string("S\0" "1", 3))}),
       [](P& p) {
         std::string seal;
         // The literal is split because "\01" would be read as one octal escape, giving two bytes
         // in place of the three wanted: S, zero and the digit 1.
         EXPECT_EQ(p.GetSeal(kSession, std::string("S\0" "1", 3), &seal), 0);
         EXPECT_EQ(seal, Derived("SEAL", {std::string("S\0" "1", 3)}, true));
       }},
      {"GetSealImage", "OES_GetSealImage", Record({Q(kTextSeal), I(3)}),
       [](P& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         // The expected sizes are tied to the input: width 5 equals the byte count of kTextSeal,
         // zero byte included, and height 3 repeats the number passed in.
         EXPECT_EQ(p.GetSealImage(kSession, kTextSeal, 3, &data, &type, &width, &height), 0);
         EXPECT_EQ(data, Derived("BM", {kTextSeal}, true));
         // The type is the adapter's reading of the image data: data tagged "BM" gives "BMP" here,
         // "GIF" gives "GIF" in the next case, and unrecognised data gives an empty type.
         EXPECT_EQ(type, "BMP");
         EXPECT_EQ(width, 5);
         EXPECT_EQ(height, 3);
       }},
      {"GetSignImage", "OES_GetSignImage", Record({Q(kSignature), I(-2)}),
       [](P& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         // A negative number must reach the export unchanged; it comes back as height -2, while
         // width 4 equals the byte count of kSignature.
         EXPECT_EQ(p.GetSignImage(kSession, kSignature, -2, &data, &type, &width, &height), 0);
         EXPECT_EQ(data, Derived("GIF", {kSignature}, true));
         EXPECT_EQ(type, "GIF");
         EXPECT_EQ(width, 4);
         EXPECT_EQ(height, -2);
       }},
      {"GetSealInfoFromData", "OES_GetSealInfo", Record({Q(kTextSeal)}),
       [](P& p) {
         SealInfo info;
         // Both members are filled beforehand because an empty value afterwards could not tell
         // "left alone" from "cleared".
         info.SealData = "untouched";
         info.SealSignature = "untouched";
         EXPECT_EQ(p.GetSealInfoFromData(kSession, kTextSeal, &info), 0);
         ExpectSealFields(info, kTextSeal);
         EXPECT_EQ(info.SealData, "untouched");
         EXPECT_EQ(info.SealSignature, "untouched");
       }},
      {"GetSealInfoAsksForEmptySealData", "OES_GetSealInfo", Record({Q("")}),
       [](P& p) {
         SealInfo info;
         // The signature passed in does not reach the export: the expected record holds one empty
         // text, and the seal fields are those derived from empty seal data.
         EXPECT_EQ(p.GetSealInfo(kSession, kSignature, &info), 0);
         ExpectSealFields(info, "");
       }},
      {"Sign", "OES_Sign", Record({Q("S1"), Q("doc"), Q(kDigest), Q("m"), Q("t")}),
       [](P& p) {
         std::string signature;
         EXPECT_EQ(p.Sign(kSession, MakeSignRequest(), &signature), 0);
         EXPECT_EQ(signature, Derived("SIG", {"S1", "doc", kDigest, "m", "t"}, true));
       }},
      {"SignBMPassesEmptyBMValuesAsBytes", "OES_Sign_BM",
       Record({Q("S1"), Q("doc"), Q(kDigest), Q("m"), Q("t"), Q(""), Q("b2"), Q("")}),
       [](P& p) {
         SignRequest request = MakeSignRequest();
         // Just the middle value is set, so the record must show Q(""), Q("b2"), Q(""). Unset
         // values arrive as empty bytes here, whereas VerifyBM below expects kNull for its unset
         // BMData2.
         request.BMData2 = "b2";
         std::string signature;
         EXPECT_EQ(p.SignBM(kSession, request, &signature), 0);
         EXPECT_EQ(signature,
                   Derived("SIGBM", {"S1", "doc", kDigest, "m", "t", "", "b2", ""}, true));
       }},
      {"RawSign", "OES_RawSign", Record({Q("S1"), Q(kDigest)}),
       [](P& p) {
         std::string signature;
         // The same full request is used as for Sign, but the record holds SealID and DigestData
         // alone.
         EXPECT_EQ(p.RawSign(kSession, MakeSignRequest(), &signature), 0);
         EXPECT_EQ(signature, Derived("RAWSIG", {"S1", kDigest}, true));
       }},
      {"SetSignState", "OES_SetSignState", Record({Q("state")}),
       [](P& p) { EXPECT_EQ(p.SetSignState(kSession, "state"), 0); }},
      {"Verify", "OES_Verify",
       Record({Q("seal"), Q("doc"), Q(kDigest), Q("m"), Q("t"), Q(kSignature), I(1)}),
       [](P& p) {
         VerifyRequest request = MakeVerifyRequest();
         EXPECT_EQ(p.Verify(kSession, &request), 0);
       }},
      {"VerifyWithoutSealPassesNull", "OES_Verify",
       Record({kNull, Q(""), Q(kDigest), Q("m"), Q("t"), Q(kSignature), I(0)}),
       [](P& p) {
         VerifyRequest request = MakeVerifyRequest();
         // Two empty members with different results: the cleared SealData must arrive as a null
         // pointer, the cleared DocProperty as an empty text. VerifyOnline false becomes I(0).
         request.SealData.clear();
         request.DocProperty.clear();
         request.VerifyOnline = false;
         EXPECT_EQ(p.Verify(kSession, &request), 0);
       }},
      {"VerifyBM", "OES_Verify_BM",
       Record({kNull, Q("doc"), Q(kDigest), Q("m"), Q(""), Q("b1"), kNull, Q("b3"),
               Q(kSignature), I(1)}),
       [](P& p) {
         VerifyRequest request = MakeVerifyRequest();
         // SealData and the unset BMData2 are expected as kNull, while the cleared SignTime is
         // expected as an empty text. Setting BMData1 and BMData3 on both sides of the null shows
         // that no value slides into its neighbour's place.
         request.SealData.clear();
         request.SignTime.clear();
         request.BMData1 = "b1";
         request.BMData3 = "b3";
         EXPECT_EQ(p.VerifyBM(kSession, request), 0);
       }},
      {"VerifySignatureInFile", "OES_VerifySignatureInFile",
       Record({I(kSession), I(7), I(-8), I(9)}),
       [](P& p) { EXPECT_EQ(p.VerifySignatureInFile(kSession, 7, -8, 9), 0); }},
      {"GetSignDateTime", "OES_GetSignDateTime", "",
       [](P& p) {
         std::string time;
         EXPECT_EQ(p.GetSignDateTime(kSession, &time), 0);
         EXPECT_EQ(time, "2024/01/02 03:04:05");
       }},
      {"GetSignMethod", "OES_GetSignMethod", "",
       [](P& p) {
         std::string method;
         EXPECT_EQ(p.GetSignMethod(kSession, &method), 0);
         EXPECT_EQ(method, "SIGNMETHOD");
       }},
      {"GetDigestMethod", "OES_GetDigestMethod", "",
       [](P& p) {
         std::string method;
         EXPECT_EQ(p.GetDigestMethod(kSession, &method), 0);
         EXPECT_EQ(method, "DIGESTMETHOD");
       }},
      {"Digest", "OES_Digest", Record({Q(kDigest), Q("SM3")}),
       [](P& p) {
         std::string digest;
         EXPECT_EQ(p.Digest(kSession, kDigest, "SM3", &digest), 0);
         // The list given to Derived follows the fixture's own recipe, method before data; the
         // order of the arguments is what the record above states, data before method.
         EXPECT_EQ(digest, Derived("DIGEST", {"SM3", kDigest}, true));
       }},
      {"DigestInitHandsOverAZeroedBlock", "OES_Digest_Init", Record({I(kSession), Q("SM3"), I(0)}),
       [](P& p) {
         // Starting from 0 lets the last check prove that DigestInit stored a handle.
         int32_t handle = 0;
         EXPECT_EQ(p.DigestInit(kSession, &handle, "SM3"), 0);
         EXPECT_NE(handle, 0);
       }},
      {"GetSignInfoReadsTheSealFromItsSealData", "OES_GetSignInfo", Record({Q(kSignature)}),
       [](P& p) {
         SignInfo info;
         // One operation uses two exports: OES_GetSignInfo gets the signature, and the SealData it
         // returns is then the input for the seal information. That is why the seal fields below
         // are expected from Field("SealData", s) and not from the signature.
         EXPECT_EQ(p.GetSignInfo(kSession, kSignature, &info), 0);
         const std::string& s = kSignature;
         EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
         EXPECT_EQ(info.SealData, Field("SealData", s));
         EXPECT_EQ(info.SignTime, Field("SignTime", s));
         EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
         EXPECT_EQ(info.DocProperty, Field("DocProperty", s));
         EXPECT_EQ(info.SignCert, Field("SignCert", s));
         EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
         EXPECT_EQ(info.SignValue, Field("SignValue", s));
         ExpectSealFields(info, Field("SealData", s));
         // Neither export supplies these two members, so they keep their empty defaults.
         EXPECT_EQ(info.SealSignature, "");
         EXPECT_EQ(info.DigestMethod, "");
       }},
      {"GetRawSignInfo", "OES_GetRawSignInfo", Record({Q(kTextSeal)}),
       [](P& p) {
         RawSignInfo info;
         EXPECT_EQ(p.GetRawSignInfo(kSession, kTextSeal, &info), 0);
         const std::string& s = kTextSeal;
         EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
         EXPECT_EQ(info.SignTime, Field("SignTime", s));
         EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
         EXPECT_EQ(info.SignCert, Field("SignCert", s));
         EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
         EXPECT_EQ(info.SignValue, Field("SignValue", s));
         EXPECT_EQ(info.DigestMethod, "");
       }},
      {"ProtectSign", "OES_ProtectSign", Record({Q("a"), Q(kDigest), I(-7)}),
       [](P& p) {
         std::string result;
         // The number is checked twice: as I(-7) in the argument record and as the text "-7"
         // inside the derived output.
         EXPECT_EQ(p.ProtectSign(kSession, "a", kDigest, -7, &result), 0);
         EXPECT_EQ(result, Derived("PROTECT", {"a", kDigest, "-7"}, true));
       }},
      // The value would crash the server if it were read as an address.
      {"PrintCheckPassesTheValueItself", "OES_PrintCheck", Record({Q("text"), I(0x12345678)}),
       [](P& p) { EXPECT_EQ(p.PrintCheck(kSession, "text", 0x12345678), 0); }},
      {"RegisterDocPassesZeroTerminatedTexts", "OES_RegisterDoc",
       Record({Q("a"), Q(""), Q("c"), Q("d"), Q("e")}),
       [](P& p) {
         // The third text is three bytes long, c, zero and x, yet the record expects Q("c"): these
         // texts travel without a length, so whatever follows a zero byte is lost.
         EXPECT_EQ(p.RegisterDoc(kSession, "a", "", std::string("c\0x", 3), "d", "e"), 0);
       }},
  };
}

// GoogleTest finds this function by argument lookup and prints the name; without it a failing case
// would be shown as a dump of the struct's bytes.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class V2OperationTest : public V2Test, public testing::WithParamInterface<OperationCase> {};

TEST_P(V2OperationTest, PassesItsArgumentsInOrderAndReturnsTheOutputs) {
  // The call has to come first, since LastCall reads what it left in the fixture.
  GetParam().run(*plugin_);
  EXPECT_EQ(fixture_.LastCall(GetParam().export_name), GetParam().arguments);
  // A fetch of the error message would mean that the adapter took some answer for a failure, even
  // if the returned code looked right.
  EXPECT_EQ(fixture_.CallCount("OES_GetErrMessage"), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V2OperationTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(V2Test, SignBMDoesNotFetchTheSealFirst) {
  std::string signature;
  ASSERT_EQ(plugin_->SignBM(kSession, MakeSignRequest(), &signature), 0);
  // The two entries are the two phases of one export, first for the length and then for the bytes.
  // Comparing the whole log rules out any other export before, between or after them.
  EXPECT_EQ(fixture_.CallLog(), (std::vector<std::string>{"OES_Sign_BM", "OES_Sign_BM"}));
}

TEST_F(V2Test, HasGetSealWhenTheLibraryExportsIt) {
  EXPECT_TRUE(plugin_->HasGetSeal());
  EXPECT_EQ(plugin_->GetOESVersion(), 2);
}

TEST_F(V2Test, OperationsTheGenerationLacksAreNotSupported) {
  ImageEntry image;
  SealInfo info;
  CertList certs;
  std::string text;
  EXPECT_EQ(plugin_->GetSealImageById(kSession, "S1", 0, &image), kOesNotSupported);
  EXPECT_EQ(plugin_->GetSealInfoById(kSession, "S1", &info), kOesNotSupported);
  EXPECT_EQ(plugin_->GetCertList(kSession, &certs), kOesNotSupported);
  EXPECT_EQ(plugin_->GetTimeStamp(kSession, "d", &text), kOesNotSupported);
  EXPECT_EQ(plugin_->GetParamNameList(kSession, &text), kOesNotSupported);
  // The adapter answers these by itself. SetUp resets the fixture after loading, so an entry here
  // would come from one of the six calls above.
  EXPECT_TRUE(fixture_.CallLog().empty());
}

}  // namespace
