// Every operation of the V4 adapter against the fixture library: the
// arguments the export received, in order, and the outputs byte for byte.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

using fixture_values::Derived;
using fixture_values::Field;

// Runs a table of plugin operations against the fixture library, which records the arguments it
// receives and builds its outputs from them. Each row names the export, the argument record it
// should have got, and a function that calls the plugin and checks the result and outputs. The
// parameterised test at the end runs that function first and then compares the record and the log.
// Inputs with zero bytes and invalid UTF-8 show that data travels by length and not as C strings.
const std::string kSignature("sv\0\xff", 4);  // zero byte and non-UTF-8 inside
// The explicit length keeps what follows the zero byte, and a lone 0x80 is not valid UTF-8, so a
// digest treated as text would be cut or altered.
const std::string kDigest("dg\0\x80", 4);
// Valid UTF-8 with a zero byte, for the exports whose texts are checked.
const std::string kTextSignature("sv\0ok", 5);
// 21 bytes long; the sign image case expects that number back as the height.
const std::string kRenderFlag3 = "{\n\t\"RenderFlag\" : 3\n}";

// One call and its expected trace. The name must be unique, since it becomes the test name, while
// several rows may share an export, as the two Verify rows do.
struct OperationCase {
  const char* name;
  const char* export_name;
  std::string arguments;  // the export's argument record
  // Calls the operation and checks its result and outputs.
  std::function<void(CRF_OESV4Plugin&)> run;
};

// SignTime and SignMethod carry marker texts. The signing exports have no place for them, so the
// markers would show up in the argument record if the adapter passed them on.
SignRequest MakeSignRequest() {
  SignRequest request;
  request.SealID = "S1";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignTime = "never passed";
  request.SignMethod = "never passed";
  return request;
}

// Fills more fields than any one export takes. Verify, for example, forwards just the digest, the
// signature and the online flag, so a field sent by mistake changes the record.
VerifyRequest MakeVerifyRequest(bool online) {
  VerifyRequest request;
  request.SealData = "seal";
  request.DocProperty = "doc";
  request.DigestData = kDigest;
  request.SignMethod = "m";
  request.SignTime = "t";
  request.SignatureValue = kSignature;
  request.VerifyOnline = online;
  return request;
}

std::vector<OperationCase> Cases() {
  return {
      {"OpenSession", "OESV4_OpenSession", "",
       [](CRF_OESV4Plugin& p) {
         int32_t session = 0;
         EXPECT_EQ(p.OpenSession(&session), 0);
         EXPECT_EQ(session, fixture_values::kFirstSession);
       }},
      {"CloseSession", "OESV4_CloseSession", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) { EXPECT_EQ(p.CloseSession(kSession), 0); }},
      {"Logout", "OESV4_Logout", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) { EXPECT_EQ(p.Logout(kSession), 0); }},
      {"CancelSeal", "OESV4_CancelSeal", Record({I(kSession), Q(kSignature)}),
       [](CRF_OESV4Plugin& p) {
         // The export receives 4 bytes, zero byte included, because the size is passed along with
         // the pointer.
         EXPECT_EQ(p.CancelSeal(kSession, reinterpret_cast<const unsigned char*>(kSignature.data()),
                                static_cast<int32_t>(kSignature.size())),
                   0);
       }},
      {"GetSealList", "OESV4_GetSealList", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         // The existing entry must survive in front: results are appended, and the caller clears
         // the list if it wants a fresh one.
         SealList seals = {"kept"};
         EXPECT_EQ(p.GetSealList(kSession, &seals), 0);
         EXPECT_EQ(seals, (SealList{"kept", "SEAL5A", "SEAL5B"}));
       }},
      {"GetSealInfoById", "OESV4_GetSealInfoById", Record({I(kSession), Q("S1")}),
       [](CRF_OESV4Plugin& p) {
         SealInfo info;
         // This export supplies no such value, so the mark shows that the adapter fills members
         // one by one and does not reset the structure.
         info.AuthCert = "untouched";
         EXPECT_EQ(p.GetSealInfoById(kSession, "S1", &info), 0);
         // The id is the one asked for, whereas GetSealInfo below takes it from what the library
         // returns.
         EXPECT_EQ(info.SealID, "S1");
         // The expected text contains the member's own name, so two swapped members would not
         // compare equal.
         EXPECT_EQ(info.Version, Field("Version", "S1"));
         EXPECT_EQ(info.VenderID, Field("VenderID", "S1"));
         EXPECT_EQ(info.SealType, Field("SealType", "S1"));
         EXPECT_EQ(info.SealName, Field("SealName", "S1"));
         EXPECT_EQ(info.SealSignCertList, Field("SealSignCertList", "S1"));
         EXPECT_EQ(info.CreateDate, Field("CreateDate", "S1"));
         EXPECT_EQ(info.ValidStart, Field("ValidStart", "S1"));
         EXPECT_EQ(info.ValidEnd, Field("ValidEnd", "S1"));
         EXPECT_EQ(info.SealSignCert, Field("SealSignCert", "S1"));
         EXPECT_EQ(info.SealSignMethod, Field("SealSignMethod", "S1"));
         EXPECT_EQ(info.SealSignature, Field("SealSignature", "S1"));
         EXPECT_EQ(info.SealData, "");
         EXPECT_EQ(info.AuthCert, "untouched");
       }},
      {"GetSealInfo", "OESV4_GetSignInfo", Record({I(kSession), Q(kSignature)}),
       [](CRF_OESV4Plugin& p) {
         SealInfo info;
         // Seal details are read out of a signature, so the call goes to the sign information
         // export and the id comes back from there.
         EXPECT_EQ(p.GetSealInfo(kSession, kSignature, &info), 0);
         EXPECT_EQ(info.SealID, Field("SealID", kSignature));
         EXPECT_EQ(info.Version, Field("Version", kSignature));
         EXPECT_EQ(info.SealSignature, Field("SealSignature", kSignature));
         EXPECT_EQ(info.CreateDate, Field("CreateDate", kSignature));
       }},
      {"GetSealImageById", "OESV4_GetSealImageById", Record({I(kSession), Q("S1")}),
       [](CRF_OESV4Plugin& p) {
         ImageEntry image;
         EXPECT_EQ(p.GetSealImageById(kSession, "S1", 0, &image), 0);
         EXPECT_EQ(image.ImageData, Derived("SEALIMGID", {"S1"}, true));
         EXPECT_EQ(image.ImageType, "png");
         EXPECT_EQ(image.width, 20);
         // The fixture hands the session number back as the height. The render flag, 0 here, does
         // not appear in the argument record at all.
         EXPECT_EQ(image.height, kSession);
       }},
      {"GetSealImage", "OESV4_GetSealImage", Record({I(kSession), Q(std::string("seal\0x", 6)), kNull}),
       [](CRF_OESV4Plugin& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         // Render flag 1 must reach the library as null, as the record shows. The 6-byte seal has
         // a zero byte at index 4.
         EXPECT_EQ(p.GetSealImage(kSession, std::string("seal\0x", 6), 1, &data, &type, &width,
                                  &height),
                   0);
         EXPECT_EQ(data, Derived("SEALIMG", {std::string("seal\0x", 6)}, true));
         EXPECT_EQ(type, "gif");
         // The width echoes the 6 bytes of seal data and the height the length of the render flag
         // text, 0 because none was sent.
         EXPECT_EQ(width, 6);
         EXPECT_EQ(height, 0);
       }},
      {"GetSignImage", "OESV4_GetSignImage", Record({I(kSession), Q(kSignature), Q(kRenderFlag3)}),
       [](CRF_OESV4Plugin& p) {
         std::string data, type;
         int32_t width = 0, height = 0;
         EXPECT_EQ(p.GetSignImage(kSession, kSignature, 3, &data, &type, &width, &height), 0);
         EXPECT_EQ(data, Derived("SIGNIMG", {kSignature}, true));
         EXPECT_EQ(type, "bmp");
         // Again the sizes received: 4 signature bytes, and for the height the 21 bytes of the
         // JSON text.
         EXPECT_EQ(width, 4);
         EXPECT_EQ(height, static_cast<int32_t>(kRenderFlag3.size()));
       }},
      {"GetImageListById", "OESV4_GetImageListById", Record({I(kSession), Q("ID1")}),
       [](CRF_OESV4Plugin& p) {
         // One entry is present beforehand, so the two new ones sit at indexes 1 and 2.
         ImageList images(1);
         EXPECT_EQ(p.GetImageListById(kSession, "ID1", &images), 0);
         // ASSERT leaves this function before an index past the end is read; the comparisons in
         // the calling test still run. It compiles here because the function returns void.
         ASSERT_EQ(images.size(), 3u);
         EXPECT_EQ(images[1].ImageData, "IMG1:ID1");
         EXPECT_EQ(images[1].ImageType, "png");
         EXPECT_EQ(images[1].width, 3);
         EXPECT_EQ(images[1].height, kSession);
         EXPECT_EQ(images[2].ImageData, "IMG2:ID1");
         EXPECT_EQ(images[2].ImageType, "gif");
         EXPECT_EQ(images[2].width, 30);
         EXPECT_EQ(images[2].height, 40);
       }},
      {"Sign", "OESV4_Sign", Record({I(kSession), Q("S1"), Q("doc"), Q(kDigest)}),
       [](CRF_OESV4Plugin& p) {
         std::string signature;
         EXPECT_EQ(p.Sign(kSession, MakeSignRequest(), &signature), 0);
         // Written out by hand, not built with the Derived helper, so one signature is checked
         // independently of it.
         const char kExpected[] = "SIG(S1|doc|dg\0\x80\0\xff)";
         // sizeof less one drops the terminator and keeps the inner zero bytes, giving 18 bytes.
         // Built from the pointer alone, the string would end after "SIG(S1|doc|dg", 13 bytes.
         EXPECT_EQ(signature, std::string(kExpected, sizeof(kExpected) - 1));
       }},
      {"SignBM", "OESV4_Sign_BM",
       Record({I(kSession), Q("S1"), Q("doc"), Q(kDigest), Q("b1"), kNull, Q("b3")}),
       [](CRF_OESV4Plugin& p) {
         SignRequest request = MakeSignRequest();
         // BMData2 stays empty and must arrive as null in its own position; were it skipped, "b3"
         // would move into the second place.
         request.BMData1 = "b1";
         request.BMData3 = "b3";
         std::string signature;
         EXPECT_EQ(p.SignBM(kSession, request, &signature), 0);
         EXPECT_EQ(signature, Derived("SIGBM", {"S1", "doc", kDigest, "b1", "", "b3"}, true));
       }},
      {"RawSign", "OESV4_RawSign", Record({I(kSession), Q("S1"), Q("doc"), Q(kDigest)}),
       [](CRF_OESV4Plugin& p) {
         std::string signature;
         EXPECT_EQ(p.RawSign(kSession, MakeSignRequest(), &signature), 0);
         EXPECT_EQ(signature, Derived("RAWSIG", {"S1", "doc", kDigest}, true));
       }},
      {"SetSignState", "OESV4_SetSignState", Record({I(kSession), Q("state")}),
       [](CRF_OESV4Plugin& p) { EXPECT_EQ(p.SetSignState(kSession, "state"), 0); }},
      {"VerifyOnline", "OESV4_Verify", Record({I(kSession), Q(kDigest), Q(kSignature), I(1)}),
       [](CRF_OESV4Plugin& p) {
         VerifyRequest request = MakeVerifyRequest(true);
         // The boolean reaches the export as 1, and as 0 in the offline row.
         EXPECT_EQ(p.Verify(kSession, &request), 0);
       }},
      {"VerifyOffline", "OESV4_Verify", Record({I(kSession), Q(kDigest), Q(kSignature), I(0)}),
       [](CRF_OESV4Plugin& p) {
         VerifyRequest request = MakeVerifyRequest(false);
         EXPECT_EQ(p.Verify(kSession, &request), 0);
       }},
      {"VerifyBM", "OESV4_Verify_BM",
       Record({I(kSession), Q(kDigest), kNull, Q("x"), kNull, Q(kSignature), I(1)}),
       [](CRF_OESV4Plugin& p) {
         VerifyRequest request = MakeVerifyRequest(true);
         // The mirror of the SignBM row: the middle value is set and its neighbours are null,
         // which together with that row pins all three positions.
         request.BMData2 = "x";
         EXPECT_EQ(p.VerifyBM(kSession, request), 0);
       }},
      {"VerifySignatureInFile", "OES_VerifySignatureInFile",
       Record({I(kSession), I(7), I(-8), I(9)}),
       [](CRF_OESV4Plugin& p) { EXPECT_EQ(p.VerifySignatureInFile(kSession, 7, -8, 9), 0); }},
      {"GetSignDateTime", "OESV4_GetDateTime", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         std::string time;
         EXPECT_EQ(p.GetSignDateTime(kSession, &time), 0);
         EXPECT_EQ(time, "TIME(5)");
       }},
      {"GetSignMethod", "OESV4_GetSignMethod", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         std::string method;
         EXPECT_EQ(p.GetSignMethod(kSession, &method), 0);
         EXPECT_EQ(method, "SIGNMETHOD(5)");
       }},
      {"GetDigestMethod", "OESV4_GetDigestMethod", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         std::string method;
         EXPECT_EQ(p.GetDigestMethod(kSession, &method), 0);
         EXPECT_EQ(method, "DIGESTMETHOD(5)");
       }},
      {"Digest", "OESV4_Digest", Record({I(kSession), Q("data"), Q("SM3")}),
       [](CRF_OESV4Plugin& p) {
         std::string digest;
         EXPECT_EQ(p.Digest(kSession, "data", "SM3", &digest), 0);
         EXPECT_EQ(digest, Derived("DIGEST", {"SM3", "data"}, true));
       }},
      {"GetSignInfo", "OESV4_GetSignInfo", Record({I(kSession), Q(kSignature)}),
       [](CRF_OESV4Plugin& p) {
         SignInfo info;
         EXPECT_EQ(p.GetSignInfo(kSession, kSignature, &info), 0);
         const std::string& s = kSignature;
         // As with the seal information, the expected texts carry the member names, so a mix-up
         // between similar members such as SignMethod and SealSignMethod is caught.
         EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
         EXPECT_EQ(info.SealID, Field("SealID", s));
         EXPECT_EQ(info.Version, Field("Version", s));
         EXPECT_EQ(info.VenderID, Field("VenderID", s));
         EXPECT_EQ(info.SealType, Field("SealType", s));
         EXPECT_EQ(info.SealName, Field("SealName", s));
         EXPECT_EQ(info.SealSignCertList, Field("SealSignCertList", s));
         EXPECT_EQ(info.ValidStart, Field("ValidStart", s));
         EXPECT_EQ(info.ValidEnd, Field("ValidEnd", s));
         EXPECT_EQ(info.CreateDate, Field("CreateDate", s));
         EXPECT_EQ(info.SealSignCert, Field("SealSignCert", s));
         EXPECT_EQ(info.SealSignMethod, Field("SealSignMethod", s));
         EXPECT_EQ(info.SealSignature, Field("SealSignature", s));
         EXPECT_EQ(info.SignTime, Field("SignTime", s));
         EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
         EXPECT_EQ(info.DocProperty, Field("DocProperty", s));
         EXPECT_EQ(info.SignCert, Field("SignCert", s));
         EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
         EXPECT_EQ(info.SignValue, Field("SignValue", s));
         // The plain export has no digest method and no timestamp.
         EXPECT_EQ(info.DigestMethod, "");
         EXPECT_EQ(info.TS_Policy, "");
         EXPECT_EQ(info.TS_SignValue, "");
       }},
      {"GetRawSignInfo", "OESV4_GetRawSignInfo", Record({I(kSession), Q(kTextSignature)}),
       [](CRF_OESV4Plugin& p) {
         RawSignInfo info;
         EXPECT_EQ(p.GetRawSignInfo(kSession, kTextSignature, &info), 0);
         const std::string& s = kTextSignature;
         EXPECT_EQ(info.SignVersion, Field("SignVersion", s));
         EXPECT_EQ(info.SignTime, Field("SignTime", s));
         EXPECT_EQ(info.DigestValue, Field("DigestValue", s));
         EXPECT_EQ(info.SignCert, Field("SignCert", s));
         EXPECT_EQ(info.SignMethod, Field("SignMethod", s));
         EXPECT_EQ(info.SignValue, Field("SignValue", s));
         // The plain export yields neither a digest method nor timestamp content, so these must
         // stay empty.
         EXPECT_EQ(info.DigestMethod, "");
         EXPECT_EQ(info.TS_Content, "");
       }},
      {"GetCertList", "OESV4_GetCertList", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         // Certificates are appended behind what the list already holds, as with seals.
         CertList certs = {"kept"};
         EXPECT_EQ(p.GetCertList(kSession, &certs), 0);
         EXPECT_EQ(certs, (CertList{"kept", "CERT5A", "CERT5B"}));
       }},
      {"GetCert", "OESV4_GetCertById", Record({I(kSession), Q("C1")}),
       [](CRF_OESV4Plugin& p) {
         std::string cert;
         EXPECT_EQ(p.GetCert(kSession, "C1", &cert), 0);
         EXPECT_EQ(cert, Derived("CERT", {"C1"}, true));
       }},
      {"VerifyCertChains", "OESV4_VerifyCertChains",
       Record({I(kSession), Q("cert"), kNull, I(1)}),
       [](CRF_OESV4Plugin& p) {
         std::string auth;
         // An empty time is sent as null, and true becomes 1. The next row turns this round with
         // an empty certificate and false.
         EXPECT_EQ(p.VerifyCertChains(kSession, "cert", "", true, &auth), 0);
         EXPECT_EQ(auth, Derived("CHAIN", {"cert", "", "1"}, true));
       }},
      {"VerifyCertChainsEmptyCert", "OESV4_VerifyCertChains",
       Record({I(kSession), kNull, Q("time"), I(0)}),
       [](CRF_OESV4Plugin& p) {
         std::string auth;
         EXPECT_EQ(p.VerifyCertChains(kSession, "", "time", false, &auth), 0);
         EXPECT_EQ(auth, Derived("CHAIN", {"", "time", "0"}, true));
       }},
      {"VerifyCertCRL", "OESV4_VerifyCertCRL", Record({I(kSession), Q("cert"), Q("time")}),
       [](CRF_OESV4Plugin& p) {
         std::string auth, last, next;
         EXPECT_EQ(p.VerifyCertCRL(kSession, "cert", "time", &auth, &last, &next), 0);
         // The three outputs are built from different inputs, the certificate, the time, and both,
         // so exchanged output buffers would be noticed.
         EXPECT_EQ(auth, Derived("AUTH", {"cert"}, true));
         EXPECT_EQ(last, Derived("LAST", {"time"}, false));
         EXPECT_EQ(next, Derived("NEXT", {"cert", "time"}, false));
       }},
      {"VerifyPKCS1", "OESV4_Verify_PKCS1",
       Record({I(kSession), Q(kDigest), kNull, Q("p1"), Q("t"), kNull, I(1)}),
       [](CRF_OESV4Plugin& p) {
         VerifyRequest request = MakeVerifyRequest(true);
         // Clearing the signature and the method turns two arguments into null, while "p1" and "t"
         // must keep their places between them.
         request.SignatureValue.clear();
         request.SignMethod.clear();
         request.PKCS1Param = "p1";
         EXPECT_EQ(p.VerifyPKCS1(kSession, request), 0);
       }},
      {"GetTimeStamp", "OESV4_GetTimeStamp", Record({I(kSession), Q(kDigest)}),
       [](CRF_OESV4Plugin& p) {
         std::string timestamp;
         EXPECT_EQ(p.GetTimeStamp(kSession, kDigest, &timestamp), 0);
         // The digest has a zero byte inside, so a matching result shows that it arrived and was
         // echoed at full length.
         EXPECT_EQ(timestamp, Derived("TS", {kDigest}, true));
       }},
      {"VerifyTimeStamp", "OESV4_VerifyTimeStamp", Record({I(kSession), Q(kDigest), Q("ts")}),
       [](CRF_OESV4Plugin& p) { EXPECT_EQ(p.VerifyTimeStamp(kSession, kDigest, "ts"), 0); }},
      {"GetTimeStampInfo", "OESV4_GetTimeStampInfo", Record({I(kSession), Q("ts")}),
       [](CRF_OESV4Plugin& p) {
         TimeStampInfo info;
         EXPECT_EQ(p.GetTimeStampInfo(kSession, "ts", &info), 0);
         EXPECT_EQ(info.TS_Content, Field("TS_Content", "ts"));
         EXPECT_EQ(info.TS_TimeInfo, Field("TS_TimeInfo", "ts"));
         EXPECT_EQ(info.TS_SignCert, Field("TS_SignCert", "ts"));
         // This export fills just the three members above; the policy, digest algorithm and
         // signature value stay empty.
         EXPECT_EQ(info.TS_Policy, "");
         EXPECT_EQ(info.TS_DigestAlg, "");
         EXPECT_EQ(info.TS_SignValue, "");
       }},
      {"GetParamNameList", "OESV4_GetParamNameList", Record({I(kSession)}),
       [](CRF_OESV4Plugin& p) {
         std::string names;
         EXPECT_EQ(p.GetParamNameList(kSession, &names), 0);
         // The names are separated by a zero byte and returned as one 19-byte string; stopping at
         // the zero byte would lose the second name.
         EXPECT_EQ(names, std::string("usr.UserName\0PARAM5", 19));
       }},
      {"SetExtendParam", "OESV4_SetExtendParam",
       Record({I(kSession), Q(std::string("n\0m", 3)), Q("v")}),
       [](CRF_OESV4Plugin& p) {
         // A 3-byte name with a zero byte in the middle is passed whole, which matters because the
         // login hands a complete name list to this operation.
         EXPECT_EQ(p.SetExtendParam(kSession, std::string("n\0m", 3), "v"), 0);
       }},
  };
}

// Gives GoogleTest a readable parameter in failure messages; it has to stay in the same namespace
// as OperationCase.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class V4OperationTest : public V4Test, public testing::WithParamInterface<OperationCase> {};

TEST_P(V4OperationTest, PassesArgumentsInOrderAndCopiesOutputsExactly) {
  GetParam().run(*plugin_);
  // Looks at the latest call, so an export asked twice, first for lengths and then for data, is
  // judged by its second request. The operation must therefore run first.
  EXPECT_EQ(fixture_.LastCall(GetParam().export_name), GetParam().arguments);
  // A library that answered 0 is never asked for a message.
  EXPECT_EQ(fixture_.CallCount("OESV4_GetErrMessage"), 0);
  // The index is evaluated only when the check fails, and then the list has at least one line, so
  // an empty list is not read.
  EXPECT_TRUE(Lines(kLogError).empty()) << Lines(kLogError)[0];
}

// The table is copied when the suite is set up, so the rows outlive the vector that Cases returns.
INSTANTIATE_TEST_SUITE_P(AllOperations, V4OperationTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
