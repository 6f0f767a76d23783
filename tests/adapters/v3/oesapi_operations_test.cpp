// Every other operation against the fixture libraries: the arguments the
// export received, in order (never a session, except in
// VerifySignatureInFile), and the outputs byte for byte.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v3/v3_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;

// The explicit length 4 carries the bytes s, v, 0 and 0xff; built from the bare literal, the
// string would end at the zero byte and hold only "sv".
const std::string kSignature("sv\0\xff", 4);  // zero byte and non-UTF-8 inside
// Valid UTF-8 with a zero byte, for the outputs whose texts are checked.
const std::string kTextSignature("sv\0ok", 5);
// The literal is split because "\01" would be read as one octal escape. Joined after the escapes
// are resolved, the two parts give three bytes: S, 0 and the digit 1.
const std::string kSealId(
    "S\0"
    "1",
    3);

// One row of the parameter table. The test calls run first and afterwards compares arguments with
// the fixture's record for export_name, so run has to make the call that leaves that record.
struct OperationCase {
  const char* name;
  const char* export_name;
  std::string arguments;  // the export's argument record
  // Calls the operation and checks its result and outputs.
  std::function<void(CRF_OESAPIPlugin&)> run;
};

// Expects each reported field to be the text that Field derives from its name and the signature.
// Callers must run FillKept before the operation, or the "kept" checks at the end fail.
void ExpectSealFields(const SealInfo& info, const std::string& signature) {
  EXPECT_EQ(info.SealID, Field("SealID", signature));
  EXPECT_EQ(info.Version, Field("Version", signature));
  EXPECT_EQ(info.VenderID, Field("VenderID", signature));
  EXPECT_EQ(info.SealType, Field("SealType", signature));
  EXPECT_EQ(info.SealName, Field("SealName", signature));
  EXPECT_EQ(info.ValidStart, Field("ValidStart", signature));
  EXPECT_EQ(info.ValidEnd, Field("ValidEnd", signature));
  EXPECT_EQ(info.CreateDate, Field("CreateDate", signature));
  EXPECT_EQ(info.SealSignCert, Field("SealSignCert", signature));
  // Fields the generation does not report keep their values.
  for (const std::string* kept :
       {&info.SealData, &info.SealSignCertList, &info.SealSignMethod, &info.SealSignature,
        &info.AuthCert, &info.AuthDate, &info.AuthSignMethod, &info.AuthValue}) {
    EXPECT_EQ(*kept, "kept");
  }
}

// A template, so that SealInfo and SignInfo can both be prepared. Its eight fields have to stay
// the same as those ExpectSealFields compares with "kept".
template <typename Record>
void FillKept(Record* info) {
  for (std::string* field :
       {&info->SealData, &info->SealSignCertList, &info->SealSignMethod, &info->SealSignature,
        &info->AuthCert, &info->AuthDate, &info->AuthSignMethod, &info->AuthValue}) {
    *field = "kept";
  }
}

std::vector<OperationCase> Cases() {
  using P = CRF_OESAPIPlugin;
  return {
      {"GetSealList", "OES_GetSealList", "",
       [](P& p) {
         // The entry present beforehand has to survive: the operation appends to the caller's list
         // instead of replacing it.
         SealList seals = {"kept"};
         EXPECT_EQ(p.GetSealList(kSession, &seals), 0);
         EXPECT_EQ(seals, (SealList{"kept", "SEALA", "SEALB"}));
       }},
      {"GetSealImageById", "OES_GetSealImage", Record({Q(kSealId)}),
       [](P& p) {
         ImageEntry image;
         // The 9 does not appear in the expected record; the export is handed the seal identifier
         // alone, with all three bytes including the zero.
         EXPECT_EQ(p.GetSealImageById(kSession, kSealId, 9, &image), 0);
         // Every reported byte of the image; the type up to its zero byte.
         EXPECT_EQ(image.ImageData, Derived("SEALIMG", {kSealId}, true));
         EXPECT_EQ(image.ImageType, "png");
         EXPECT_EQ(image.width, 30);
         EXPECT_EQ(image.height, 4);
       }},
      {"GetSealInfo", "OES_GetSealInfo", Record({Q(kTextSignature)}),
       [](P& p) {
         SealInfo info;
         FillKept(&info);
         EXPECT_EQ(p.GetSealInfo(kSession, kTextSignature, &info), 0);
         ExpectSealFields(info, kTextSignature);
       }},
      {"GetSignInfo", "OES_GetSignInfo", Record({Q(kTextSignature)}),
       [](P& p) {
         SignInfo info;
         FillKept(&info);
         // FillKept covers only fields of the seal part, so this one is preset by hand; it must
         // come back unchanged as well.
         info.SignMethod = "kept";
         EXPECT_EQ(p.GetSignInfo(kSession, kTextSignature, &info), 0);
         for (const auto& field : std::vector<std::pair<const char*, const std::string*>>{
                  {"SignVersion", &info.SignVersion},
                  {"SignTime", &info.SignTime},
                  {"DigestValue", &info.DigestValue},
                  {"DocProperty", &info.DocProperty},
                  {"SignCert", &info.SignCert},
                  {"SignValue", &info.SignValue}}) {
           EXPECT_EQ(*field.second, Field(field.first, kTextSignature)) << field.first;
         }
         EXPECT_EQ(info.SignMethod, "kept");
         // Then the seal's fields, from the same signature.
         ExpectSealFields(info, kTextSignature);
       }},
      {"GetSignImage", "OES_GetSignImage", Record({Q(kSignature)}),
       [](P& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         EXPECT_EQ(p.GetSignImage(kSession, kSignature, 7, &data, &type, &width, &height), 0);
         EXPECT_EQ(data, Derived("SIGNIMG", {kSignature}, true));
         EXPECT_EQ(type, "bmp");
         EXPECT_EQ(width, 4);
         EXPECT_EQ(height, 12);
       }},
      {"CancelSeal", "OES_CancelSeal", Record({Q(kSignature)}),
       [](P& p) {
         // The bytes go in as pointer and length, so the zero byte does not cut them short; the
         // record must equal that of a four-byte string argument.
         EXPECT_EQ(p.CancelSeal(kSession, reinterpret_cast<const unsigned char*>(kSignature.data()),
                                static_cast<int32_t>(kSignature.size())),
                   0);
       }},
      {"VerifySignatureInFile", "OES_VerifySignatureInFile",
       Record({I(kSession), I(-1), I(2), I(3)}),
       [](P& p) { EXPECT_EQ(p.VerifySignatureInFile(kSession, -1, 2, 3), 0); }},
      {"GetSignDateTime", "OES_GetSignDateTime", "",
       [](P& p) {
         std::string time;
         EXPECT_EQ(p.GetSignDateTime(kSession, &time), 0);
         EXPECT_EQ(time, Derived("TIME", {FIXTURE_OESAPI_OLD_PROVIDER}, false));
       }},
      {"GetDigestMethod", "OES_GetDigestMethod", "",
       [](P& p) {
         std::string method;
         EXPECT_EQ(p.GetDigestMethod(kSession, &method), 0);
         EXPECT_EQ(method, Derived("DIGESTMETHOD", {FIXTURE_OESAPI_OLD_PROVIDER}, false));
       }},
      {"Digest", "OES_Digest", Record({Q(kSignature), Q("SM3")}),
       [](P& p) {
         std::string digest;
         EXPECT_EQ(p.Digest(kSession, kSignature, "SM3", &digest), 0);
         // The record lists data before method, while the derived value takes the method first;
         // the two orders are independent and must not be aligned.
         EXPECT_EQ(digest, Derived("DIGEST", {"SM3", kSignature}, true));
       }},
      {"SetOesEnv", "OES_SetOesEnv", Record({I(-7), I(9)}),
       [](P& p) { EXPECT_EQ(p.SetOesEnv(-7, 9), 0); }},
      {"ProtectSign", "OES_ProtectSign", Record({Q(kSignature), Q("b"), I(-3)}),
       [](P& p) {
         std::string result;
         EXPECT_EQ(p.ProtectSign(kSession, kSignature, "b", -3, &result), 0);
         // The number -3 is recorded as an integer but enters the derived value as the text "-3".
         EXPECT_EQ(result, Derived("PROTECT", {kSignature, "b", "-3"}, true));
       }},
      {"Login", "OES_Login", Record({Q(kSignature)}),
       [](P& p) { EXPECT_EQ(p.Login(kSession, kSignature, "alice"), 0); }},
      {"Logout", "OES_Logout", "", [](P& p) { EXPECT_EQ(p.Logout(kSession), 0); }},
  };
}

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class V3OperationTest : public V3Test, public testing::WithParamInterface<OperationCase> {};

TEST_P(V3OperationTest, PassesItsArgumentsAndFillsItsOutputs) {
  GetParam().run(*plugin_);
  // Looks at the last call of this one export. GetSignInfo also reads OES_GetSealInfo, whose
  // arguments are not compared here.
  EXPECT_EQ(fixture_.LastCall(GetParam().export_name), GetParam().arguments);
  // With no message fetched and no error line, neither a library failure nor a UTF-8 complaint
  // occurred; rows whose texts are checked therefore need kTextSignature rather than kSignature.
  EXPECT_EQ(MessageFetches(), 0);
  EXPECT_TRUE(Lines(kLogError).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, V3OperationTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                           return std::string(info.param.name);
                         });

// The counted length is 5 + 1 + 6 = 12, which leaves out the literal's own terminator: the last
// identifier must be taken without a closing zero byte in the count.
TEST_F(V3Test, SealListOfTwoIdentifiersSeparatedByOneZeroByte) {
  fixture_.SetOutput("OES_GetSealList", 0, std::string("first\0second", 12));
  SealList seals;
  EXPECT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_EQ(seals, (SealList{"first", "second"}));
}

// The preset text shows that the operation really clears the output; the two empty logs show that
// it does so without any library call.
TEST_F(V3Test, SignMethodIsEmptyWithoutAskingTheLibrary) {
  std::string method = "untouched";
  EXPECT_EQ(plugin_->GetSignMethod(kSession, &method), 0);
  EXPECT_EQ(method, "");
  EXPECT_TRUE(fixture_.CallLog().empty());
  EXPECT_TRUE(AllLines().empty());
}

TEST_F(V3Test, SealImageFromSealDataIsNotOffered) {
  std::string data = "untouched", type = "untouched";
  int32_t width = 1, height = 2;
  EXPECT_EQ(plugin_->GetSealImage(kSession, "seal", 0, &data, &type, &width, &height),
            kOesNotSupported);
  EXPECT_EQ(data + type, "untoucheduntouched");
  EXPECT_EQ(width + height, 3);
  EXPECT_TRUE(fixture_.CallLog().empty());
  EXPECT_TRUE(AllLines().empty());
}

// Presets such as session 9 and "untouched" reveal any write by a default implementation.
TEST_F(V3Test, OperationsTheGenerationLacksKeepTheirDefaults) {
  int32_t session = 9;
  SealList seals;
  std::string out = "untouched";
  SealInfo info;
  EXPECT_EQ(plugin_->OpenSession(&session), kOesNotSupported);
  EXPECT_EQ(session, 9);
  EXPECT_EQ(plugin_->CloseSession(kSession), kOesNotSupported);
  EXPECT_EQ(plugin_->GetUserSealList(kSession, "u", &seals), kOesNotSupported);
  EXPECT_EQ(plugin_->GetSealInfoFromData(kSession, "data", &info), kOesNotSupported);
  EXPECT_EQ(plugin_->GetSealInfoById(kSession, "S1", &info), kOesNotSupported);
  EXPECT_EQ(plugin_->SetSignState(kSession, "state"), kOesNotSupported);
  EXPECT_EQ(plugin_->RawSign(kSession, SignRequest(), &out), kOesNotSupported);
  // Unlike its neighbours this default returns 0, yet it leaves the output alone, so a zero code
  // here does not mean that a seal was delivered.
  EXPECT_EQ(plugin_->GetSeal(kSession, "S1", &out), 0);
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(fixture_.CallLog().empty());
}

// Covers both paths, since a failure writes an error line that a success does not. Script counts
// calls from the moment it is set, so the second Login is its call 1 and returns 77.
TEST_F(V3Test, PasswordsAndUserNamesNeverReachTheLog) {
  EXPECT_EQ(plugin_->Login(kSession, "s3cret", "alice"), 0);
  fixture_.Script("OES_Login", 1, 77);
  EXPECT_EQ(plugin_->Login(kSession, "s3cret", "alice"), 77);
  EXPECT_FALSE(AnyCapturedLineContains("s3cret"));
  EXPECT_FALSE(AnyCapturedLineContains("alice"));
}

}  // namespace
