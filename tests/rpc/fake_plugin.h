// FakePlugin: an in-process plug-in for handler tests.  It records every
// operation a handler calls, with its arguments as texts (session first),
// answers each with a scripted result code, and derives its outputs from
// its inputs ("GetSeal(<seal id>)") so a test sees which argument reached
// which place.

#ifndef KXOES_TESTS_RPC_FAKE_PLUGIN_H_
#define KXOES_TESTS_RPC_FAKE_PLUGIN_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "adapters/oes_plugin.h"

// One recorded call. The arguments are kept as texts so that calls with quite different signatures
// fit in one list. Calls that take no session, such as HasExport and OpenSession, have no session
// text in front.
struct FakeCall {
  std::string operation;
  std::vector<std::string> args;

  // Lets tests compare whole call lists with EXPECT_EQ. The order and the number of the arguments
  // count, not just their values.
  bool operator==(const FakeCall& other) const {
    return operation == other.operation && args == other.args;
  }
};

// GoogleTest uses this to print calls when a comparison fails, for example GetCert("0", "ab"). The
// comma is written before every argument but the first, so an empty list prints as a bare pair of
// brackets.
inline std::ostream& operator<<(std::ostream& out, const FakeCall& call) {
  out << call.operation << "(";
  for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << '"' << call.args[i] << '"';
  return out << ")";
}

// Scripted operations end in Answer, which records the call and looks up its code. Fill adds
// outputs that depend on the code, and Derive adds the common case of one text output. A new
// override should use one of the three, or its calls will be missing from the record.
class FakePlugin : public CRF_OESPlugin {
 public:
  // Path and company follow from the name, so tests can predict them: "Zeta" gets
  // "/plugins/Zeta/oes.so" and "Zeta Company". The path is only a text to report; nothing is
  // loaded from it here.
  explicit FakePlugin(const std::string& name, int32_t generation = 4) {
    SetName(name);
    SetPath("/plugins/" + name + "/oes.so");
    m_nOESVersion = generation;
    m_strCompany = name + " Company";
  }

  void SetGeneration(int32_t generation) { m_nOESVersion = generation; }
  // Result code of an operation; 0 unless scripted.
  void Script(const std::string& operation, int32_t code) { codes_[operation] = code; }

  // Grows in call order, and this class never empties it. GetErrMessage and HasExport are recorded
  // here as well.
  std::vector<FakeCall> calls;
  // Outputs that are not derived from inputs.
  int32_t session_to_open = 4711;
  // Negative on purpose for the tests' sake: a handler that treated handles as unsigned or took a
  // negative one for a failure would not pass it through as -5.
  int32_t handle_to_issue = -5;
  // Shared by GetSealList, GetUserSealList and GetCertList, so changing it changes what all three
  // deliver.
  std::vector<std::string> list_items = {"seal-1", "seal-2"};
  ImageList images;
  std::set<std::string> exports;
  // Real adapters may leave partial outputs behind on failure.
  bool fill_outputs_on_failure = false;

  // Answers without recording, so a handler asking this does not show up in calls.
  bool HasGetSeal() override { return false; }
  bool HasExport(const std::string& name) override {
    calls.push_back({"HasExport", {name}});
    return exports.count(name) > 0;
  }

  int32_t OpenSession(int32_t* session) override {
    // Does not go through Fill: the session number is written even when a failure is scripted,
    // whatever fill_outputs_on_failure says.
    const int32_t code = Answer("OpenSession", {});
    *session = session_to_open;
    return code;
  }
  int32_t CloseSession(int32_t session) override { return Answer("CloseSession", {S(session)}); }
  int32_t Login(int32_t session, std::string password, std::string user_name) override {
    return Answer("Login", {S(session), password, user_name});
  }
  int32_t Logout(int32_t session) override { return Answer("Logout", {S(session)}); }

  int32_t GetSealList(int32_t session, SealList* seals) override {
    // Appends to the caller's list instead of replacing it, so entries already in there remain.
    // GetImageListById, in contrast, overwrites its list.
    return Fill("GetSealList", {S(session)}, [&] { seals->insert(seals->end(), list_items.begin(), list_items.end()); });
  }
  int32_t GetUserSealList(int32_t session, std::string user_id, SealList* seals) override {
    return Fill("GetUserSealList", {S(session), user_id},
                [&] { seals->insert(seals->end(), list_items.begin(), list_items.end()); });
  }
  int32_t GetCertList(int32_t session, CertList* certs) override {
    return Fill("GetCertList", {S(session)}, [&] { certs->insert(certs->end(), list_items.begin(), list_items.end()); });
  }
  int32_t GetImageListById(int32_t session, std::string id, ImageList* out) override {
    return Fill("GetImageListById", {S(session), id}, [&] { *out = images; });
  }

  int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data) override {
    return Derive("GetSeal", {S(session), seal_id}, seal_data);
  }
  int32_t GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                           ImageEntry* image) override {
    // The render flag shows only in the recorded arguments. The picture is derived from the seal
    // id alone, so a test of the flag has to look at calls.
    const std::vector<std::string> args = {S(session), seal_id, S(render_flag)};
    return Fill("GetSealImageById", args, [&] { *image = Picture("GetSealImageById", seal_id); });
  }
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override {
    const std::vector<std::string> args = {S(session), seal_data, S(render_flag)};
    // All four output pointers are written together on success, so none of them may be null.
    return Fill("GetSealImage", args,
                [&] { SplitPicture(Picture("GetSealImage", seal_data), image_data, image_type, width, height); });
  }
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override {
    const std::vector<std::string> args = {S(session), signature, S(render_flag)};
    return Fill("GetSignImage", args,
                [&] { SplitPicture(Picture("GetSignImage", signature), image_data, image_type, width, height); });
  }

  // This and the two variants below fill the same fields and differ only in the input used and in
  // the operation recorded.
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override {
    return Fill("GetSealInfo", {S(session), signature}, [&] { FillSealInfo(signature, info); });
  }
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override {
    return Fill("GetSealInfoFromData", {S(session), seal_data}, [&] { FillSealInfo(seal_data, info); });
  }
  int32_t GetSealInfoById(int32_t session, const std::string& seal_id, SealInfo* info) override {
    return Fill("GetSealInfoById", {S(session), seal_id}, [&] { FillSealInfo(seal_id, info); });
  }
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override {
    // The same record is passed to the seal, timestamp and signature helpers, so SignInfo has to
    // convert to both SealInfo and TimeStampInfo. RawSignInfo below gets no seal fields.
    return Fill("GetSignInfo", {S(session), signature}, [&] {
      FillSealInfo(signature, info);
      FillTimeStamp(signature, info);
      FillSignature(signature, info);
      info->DocProperty = V("DocProperty", signature);
    });
  }
  int32_t GetRawSignInfo(int32_t session, const std::string& signature,
                         RawSignInfo* info) override {
    return Fill("GetRawSignInfo", {S(session), signature}, [&] {
      FillTimeStamp(signature, info);
      FillSignature(signature, info);
    });
  }
  int32_t GetTimeStampInfo(int32_t session, const std::string& timestamp,
                           TimeStampInfo* info) override {
    return Fill("GetTimeStampInfo", {S(session), timestamp}, [&] { FillTimeStamp(timestamp, info); });
  }

  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override {
    // The whole request becomes one text argument, which also makes it the last one. The signature
    // therefore repeats every field listed by Describe, and one comparison of the reply covers
    // them all.
    return Derive("Sign", {S(session), Describe(request)}, signature);
  }
  int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature) override {
    return Derive("RawSign", {S(session), Describe(request)}, signature);
  }
  int32_t Verify(int32_t session, VerifyRequest* request) override {
    // Only a code is returned; the request is read but not changed, although it comes as a
    // pointer. The labels in the arguments make a value that landed in the wrong field visible.
    return Answer("Verify", {S(session), "SealData=" + request->SealData,
                             "DocProperty=" + request->DocProperty,
                             "DigestData=" + request->DigestData, "SignMethod=" + request->SignMethod,
                             "SignTime=" + request->SignTime,
                             "SignatureValue=" + request->SignatureValue,
                             request->VerifyOnline ? "online" : "offline"});
  }

  int32_t GetSignDateTime(int32_t session, std::string* value) override {
    return Derive("GetSignDateTime", {S(session)}, value);
  }
  int32_t GetSignMethod(int32_t session, std::string* value) override {
    return Derive("GetSignMethod", {S(session)}, value);
  }
  int32_t GetDigestMethod(int32_t session, std::string* value) override {
    return Derive("GetDigestMethod", {S(session)}, value);
  }
  int32_t GetParamNameList(int32_t session, std::string* value) override {
    return Derive("GetParamNameList", {S(session)}, value);
  }
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override {
    // The method comes last, so it is what the output shows: data "abc" with method "m" gives
    // "Digest(m)". Whether the data arrived can be seen only in calls.
    return Derive("Digest", {S(session), data, digest_method}, digest);
  }
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override {
    // The handle's incoming value is recorded before the new one is written, so the caller must
    // have initialised it, and a test can see with what.
    return Fill("DigestInit", {S(session), S(*handle), digest_method}, [&] { *handle = handle_to_issue; });
  }
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override {
    return Answer("DigestUpdate", {S(session), S(handle), std::string(data)});
  }
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override {
    return Derive("DigestFinal", {S(session), S(handle)}, digest);
  }
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override {
    // Copies exactly len bytes, so zero bytes inside the signature survive. The length is recorded
    // once more as a number, and the buffer must really hold that many bytes.
    return Answer("CancelSeal", {S(session), std::string(reinterpret_cast<const char*>(signature), len), S(len)});
  }

  int32_t GetCert(int32_t session, std::string cert_id, std::string* cert) override {
    return Derive("GetCert", {S(session), cert_id}, cert);
  }
  int32_t GetTimeStamp(int32_t session, const std::string& digest, std::string* timestamp) override {
    return Derive("GetTimeStamp", {S(session), digest}, timestamp);
  }
  int32_t VerifyTimeStamp(int32_t session, const std::string& digest,
                          const std::string& timestamp) override {
    return Answer("VerifyTimeStamp", {S(session), digest, timestamp});
  }
  int32_t SetExtendParam(int32_t session, const std::string& name, const std::string& value) override {
    return Answer("SetExtendParam", {S(session), name, value});
  }
  int32_t VerifyCertChains(int32_t session, const std::string& sign_cert, std::string sign_time,
                           bool verify_online, std::string* auth_cert) override {
    // The flag is recorded as a word and stands last, so the output reads
    // "VerifyCertChains(online)" or "VerifyCertChains(offline)" and does not show the certificate.
    return Derive("VerifyCertChains", {S(session), sign_cert, sign_time, verify_online ? "online" : "offline"},
                  auth_cert);
  }
  int32_t VerifyCertCRL(int32_t session, const std::string& sign_cert, std::string sign_time,
                        std::string* auth_cert, std::string* last_update,
                        std::string* next_update) override {
    return Fill("VerifyCertCRL", {S(session), sign_cert, sign_time}, [&] {
      *auth_cert = V("AuthCert", sign_cert);
      *last_update = V("LastUpdate", sign_time);
      *next_update = V("NextUpdate", sign_time);
    });
  }

  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override {
    // Recorded like an operation, so a test comparing all calls after a failure must expect it.
    // The text depends on the code alone; Script has no effect on it.
    calls.push_back({"GetErrMessage", {S(session), S(code), function_name}});
    return "message of " + S(code);
  }

  // Public and static so that tests can build the expected text from a request of their own. The
  // fields are joined without escaping.
  static std::string Describe(const SignRequest& request) {
    return "SealID=" + request.SealID + ";DocProperty=" + request.DocProperty +
           ";DigestData=" + request.DigestData + ";SignTime=" + request.SignTime +
           ";SignMethod=" + request.SignMethod;
  }

 private:
  static std::string S(int64_t number) { return std::to_string(number); }
  static std::string V(const char* field, const std::string& input) {
    return std::string(field) + "(" + input + ")";
  }

  static ImageEntry Picture(const std::string& operation, const std::string& input) {
    ImageEntry image;
    image.ImageType = "PNG";
    image.ImageData = V(operation.c_str(), input);
    // Width and height differ so that a handler that swaps them is caught.
    image.width = 30;
    image.height = 40;
    return image;
  }
  static void SplitPicture(const ImageEntry& image, std::string* data, std::string* type,
                           int32_t* width, int32_t* height) {
    *data = image.ImageData;
    *type = image.ImageType;
    *width = image.width;
    *height = image.height;
  }

  // Every field holds "<field name>(<input>)".
  static void FillSealInfo(const std::string& input, SealInfo* info) {
    // Pairs each label with a pointer to the member it names. A field added to SealInfo stays
    // unfilled until it gets a row here.
    const std::pair<const char*, std::string SealInfo::*> fields[] = {
        {"SealID", &SealInfo::SealID}, {"Version", &SealInfo::Version},
        {"VenderID", &SealInfo::VenderID}, {"SealData", &SealInfo::SealData},
        {"SealType", &SealInfo::SealType}, {"SealName", &SealInfo::SealName},
        {"SealSignCertList", &SealInfo::SealSignCertList}, {"ValidStart", &SealInfo::ValidStart},
        {"ValidEnd", &SealInfo::ValidEnd}, {"CreateDate", &SealInfo::CreateDate},
        {"SealSignCert", &SealInfo::SealSignCert}, {"SealSignMethod", &SealInfo::SealSignMethod},
        {"SealSignature", &SealInfo::SealSignature}, {"AuthCert", &SealInfo::AuthCert},
        {"AuthDate", &SealInfo::AuthDate}, {"AuthSignMethod", &SealInfo::AuthSignMethod},
        {"AuthValue", &SealInfo::AuthValue}};
    // The member access binds tighter than the pointer-to-member operator, so field.second is
    // taken first and then applied to info.
    for (const auto& field : fields) info->*field.second = V(field.first, input);
  }
  // The signature fields that SignInfo and RawSignInfo share.
  template <typename Record>
  static void FillSignature(const std::string& input, Record* info) {
    // The record type is a template parameter, so any type with these seven text members will do
    // and no common base is needed for them.
    info->SignMethod = V("SignMethod", input);
    info->SignValue = V("SignValue", input);
    info->SignTime = V("SignTime", input);
    info->DigestValue = V("DigestValue", input);
    info->DigestMethod = V("DigestMethod", input);
    info->SignCert = V("SignCert", input);
    info->SignVersion = V("SignVersion", input);
  }
  static void FillTimeStamp(const std::string& input, TimeStampInfo* info) {
    const std::pair<const char*, std::string TimeStampInfo::*> fields[] = {
        {"TS_TimeInfo", &TimeStampInfo::TS_TimeInfo}, {"TS_SignCert", &TimeStampInfo::TS_SignCert},
        {"TS_Content", &TimeStampInfo::TS_Content}, {"TS_DigestAlg", &TimeStampInfo::TS_DigestAlg},
        {"TS_Policy", &TimeStampInfo::TS_Policy}, {"TS_SignValue", &TimeStampInfo::TS_SignValue}};
    for (const auto& field : fields) info->*field.second = V(field.first, input);
  }

  int32_t Answer(const std::string& operation, std::vector<std::string> args) {
    // Recorded before the code is looked up, so failing operations appear in calls too.
    calls.push_back({operation, std::move(args)});
    // Uses find rather than the index operator, so asking for an operation that was not scripted
    // adds no entry and gives 0.
    auto it = codes_.find(operation);
    return it == codes_.end() ? 0 : it->second;
  }
  // Answers, and writes outputs on success (or always, when asked to).
  template <typename WriteOutputs>
  int32_t Fill(const std::string& operation, std::vector<std::string> args, WriteOutputs write) {
    const int32_t code = Answer(operation, std::move(args));
    // Three codes count as success here: 0, 1 and 512. With any other code, 21 for instance, the
    // outputs are left as the caller had them; they are not cleared.
    const bool success = code == 0 || code == 1 || code == 512;
    if (success || fill_outputs_on_failure) write();
    return code;
  }
  // One output: "<operation>(<last argument>)".
  int32_t Derive(const std::string& operation, std::vector<std::string> args, std::string* out) {
    // Computed before the arguments are moved on, since the vector may be empty afterwards. The
    // list must hold at least one argument, which the session guarantees in the operations above.
    const std::string value = V(operation.c_str(), args.back());
    return Fill(operation, std::move(args), [&] { *out = value; });
  }

  // Keyed by the exact operation name passed to Answer. A code stays in force until it is scripted
  // again, and a name that matches no operation simply has no effect.
  std::map<std::string, int32_t> codes_;
};

#endif  // KXOES_TESTS_RPC_FAKE_PLUGIN_H_
