/*
 * Holds the base behaviour that the generation adapters inherit: passing log lines to a callback,
 * releasing the loaded library, probing exports by function id, and default answers for operations
 * an adapter does not override. m_hPlugin ties the library parts together: HasExport needs it set,
 * and UnloadLibrary resets it. HasFunc turns an id and the OES version into an export name and
 * leaves the lookup to HasExport. The defaults call no library; most answer kOesNotSupported, a
 * few 0 or -1.
 */
#include "adapters/oes_plugin.h"

#include <cstdarg>
#include <utility>

#include "support/text.h"

// The library passed in is released with the argument, and false tells the caller that nothing was
// loaded.
bool CRF_PluginWrapper::Load(std::unique_ptr<CLibrary>) { return false; }

void CRF_PluginWrapper::Unload() {}

void CRF_PluginWrapper::Log(int level, const std::string& message) const {
  // Without a callback the message is dropped, so logging is possible before one is set.
  if (m_logFunc != nullptr) m_logFunc(level, message);
}

void CRF_PluginWrapper::Logf(int level, const char* format, ...) const {
  // Leaving here saves the formatting when nobody listens.
  if (m_logFunc == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  // va_end has to be reached in the same function as va_start and after FormatStringV has read
  // args, so no return may be put between them.
  va_end(args);
  m_logFunc(level, std::move(text));
}

CRF_OESPlugin::CRF_OESPlugin() { SetName("Default"); }

// Calls UnloadLibrary and not Unload: by now the derived part is gone, and a virtual call would no
// longer reach an adapter's override. Nothing happens if the adapter has already unloaded.
CRF_OESPlugin::~CRF_OESPlugin() { UnloadLibrary(); }

void CRF_OESPlugin::UnloadLibrary() {
  if (!m_hPlugin) return;
  // GetError is read while m_hPlugin still exists. The reset below follows a failed unload too, so
  // the adapter counts as unloaded either way.
  if (!m_hPlugin->Unload()) {
    Log(kLogError, "UnLoad oes failed: " + m_hPlugin->GetError());
  } else {
    Log(kLogInfo, "UnLoad oes success: " + m_strName);
  }
  m_hPlugin.reset();
}

bool CRF_OESPlugin::HasExport(const std::string& name) {
  // An id unknown to HasFunc ends here: its name stays empty and the answer is false.
  if (name.empty()) return false;
  if (!m_hPlugin) {
    Log(kLogError, "m_hPlugin is NULL");
    return false;
  }
  if (m_hPlugin->Resolve(name.c_str()) != nullptr) return true;
  Log(kLogWarn, m_hPlugin->GetError());
  return false;
}

namespace {

// Export probed by HasFunc for each function id: {other generations, V4}.
struct FuncNames {
  const char* other;
  const char* v4;
};

// The position in the table is the function id; the numbers at the right are only comments.
// Inserting or removing a row shifts the ids of the rows after it, so new ones belong at the end,
// from 33 on.
constexpr FuncNames kFuncNames[] = {
    {"OES_GetSealList", "OESV4_GetSealList"},                  // 0
    {"OES_GetUserSealList", "OES_GetUserSealList"},            // 1
    {"OES_GetSeal", "OES_GetSeal"},                            // 2
    {"OES_GetSealImage", "OESV4_GetSealImage"},                // 3 (V4 falls back)
    {"OES_GetSealInfo", "OESV4_GetSealInfoById"},              // 4 (V5 prefers Ex)
    {"OES_GetSignImage", "OESV4_GetSignImage"},                // 5
    {"OES_GetSignInfo", "OESV4_GetSignInfo"},                  // 6
    {"OES_Sign", "OESV4_Sign"},                                // 7
    {"OESV4_SetSignState", "OESV4_SetSignState"},              // 8
    {"OES_Sign_BM", "OESV4_Sign_BM"},                          // 9
    {"OES_Verify_BM", "OESV4_Verify_BM"},                      // 10
    {"OES_Verify", "OESV4_Verify"},                            // 11
    {"OES_VerifySignatureInFile", "OES_VerifySignatureInFile"},// 12
    {"OES_GetSignDateTime", "OESV4_GetDateTime"},              // 13
    {"OES_GetSignMethod", "OESV4_GetSignMethod"},              // 14
    {"OES_GetDigestMethod", "OESV4_GetDigestMethod"},          // 15
    {"OES_Digest", "OESV4_Digest"},                            // 16
    {nullptr, nullptr},                                        // 17: the three digest steps
    {"OES_PrintCheck", "OES_PrintCheck"},                      // 18
    {"OES_RegisterDoc", "OES_RegisterDoc"},                    // 19
    {"OES_Login", "OESV4_Login"},                              // 20
    {"OES_Logout", "OESV4_Logout"},                            // 21
    {"OES_CancelSeal", "OESV4_CancelSeal"},                    // 22
    {"OES_GetCertList", "OESV4_GetCertList"},                  // 23
    {"OES_GetSignCert", "OESV4_GetCertById"},                  // 24
    {"OES_GetRawSignInfo", "OESV4_GetRawSignInfo"},            // 25
    {"OES_RawSign", "OESV4_RawSign"},                          // 26
    {"OES_GetErrMessage", "OESV4_GetErrMessage"},              // 27
    {"OES_GetTimeStamp", "OESV4_GetTimeStamp"},                // 28
    {"OES_GetTimeStampInfo", "OESV4_GetTimeStampInfo"},        // 29
    {"OES_VerifyTimeStamp", "OESV4_VerifyTimeStamp"},          // 30
    {"OES_GetParamNameList", "OESV4_GetParamNameList"},        // 31
    {"OES_SetExtendParam", "OESV4_SetExtendParam"},            // 32
};
constexpr int32_t kDigestStepsId = 17;

}  // namespace

bool CRF_OESPlugin::HasFunc(int32_t id) {
  const int32_t version = GetOESVersion();
  // Version 0 means that no generation is known, so there is no column to choose from.
  if (version == 0) {
    Log(kLogError, "OES Version is NULL");
    return false;
  }
  // Only version 4 uses the v4 column; another non-zero version, such as 5, takes the other one.
  const bool v4 = version == 4;
  // Id 17 is handled before the table lookup because its row holds null pointers, from which a
  // std::string must not be built.
  if (id == kDigestStepsId) {
    static const char* const kSteps[2][3] = {
        {"OES_Digest_Init", "OES_Digest_Update", "OES_Digest_Final"},
        {"OESV4_Digest_Init", "OESV4_Digest_Update", "OESV4_Digest_Final"}};
    // All three steps must be exported, and the first one missing ends the search. Version 4 picks
    // row 1, so it probes OESV4_Digest_Init, then Update, then Final.
    for (const char* name : kSteps[v4 ? 1 : 0]) {
      if (!HasExport(name)) return false;
    }
    return true;
  }

  std::string name;
  // The table has 33 rows, so ids 0 to 32 are valid. For -1 or 33 name stays empty and HasExport
  // answers false at the end.
  if (id >= 0 && id < static_cast<int32_t>(sizeof(kFuncNames) / sizeof(kFuncNames[0]))) {
    name = v4 ? kFuncNames[id].v4 : kFuncNames[id].other;
  }
  // Preferred exports that have an older fallback.
  const char* preferred = nullptr;
  const char* fallback = nullptr;
  // For id 3 with version 4, OESV4_GetSealImage is probed first; if it is absent, name changes to
  // OESV4_GetSealImageById and the last line probes that.
  if (id == 3 && v4) {
    preferred = "OESV4_GetSealImage";
    fallback = "OESV4_GetSealImageById";
  } else if (id == 4 && version == 5) {
    // The same preference as in CRF_OESGJBPlugin::GetSealInfoFromData, so the probe and the real
    // call look for the same exports.
    preferred = "OES_GetSealInfoEx";
    fallback = "OES_GetSealInfo";
  }
  if (preferred != nullptr) {
    if (HasExport(preferred)) return true;
    Logf(kLogWarn, "Check Function[%s] Is NULL", preferred);
    name = fallback;
  }
  // Logged before the probe, so the line appears whether or not the export exists.
  Logf(kLogWarn, "Check Function[%s]", name.c_str());
  return HasExport(name);
}

// The defaults from here on write no outputs, so the session number stays as the caller had it.
int32_t CRF_OESPlugin::OpenSession(int32_t*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::CloseSession(int32_t) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetSealList(int32_t, SealList*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetUserSealList(int32_t, std::string, SealList*) {
  return kOesNotSupported;
}
// Answers 0 without writing seal_data, so a caller has to look at the string as well as the code.
int32_t CRF_OESPlugin::GetSeal(int32_t, std::string, std::string*) { return 0; }
int32_t CRF_OESPlugin::GetSealImageById(int32_t, std::string, int32_t, ImageEntry*) {
  return kOesNotSupported;
}
// Answers a plain -1, as GetSignImage does, and leaves the image strings, width and height
// untouched.
int32_t CRF_OESPlugin::GetSealImage(int32_t, const std::string&, int32_t, std::string*,
                                    std::string*, int32_t*, int32_t*) {
  return -1;
}
// Like GetSeal, this and GetSealInfoFromData answer 0 with info just as the caller passed it.
int32_t CRF_OESPlugin::GetSealInfo(int32_t, const std::string&, SealInfo*) { return 0; }
int32_t CRF_OESPlugin::GetSealInfoFromData(int32_t, const std::string&, SealInfo*) {
  return 0;
}
int32_t CRF_OESPlugin::GetSealInfoById(int32_t, const std::string&, SealInfo*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::Sign(int32_t, const SignRequest&, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::SetSignState(int32_t, const std::string&) { return kOesNotSupported; }
int32_t CRF_OESPlugin::SignBM(int32_t, const SignRequest&, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::GetSignInfo(int32_t, const std::string&, SignInfo*) { return 0; }
int32_t CRF_OESPlugin::GetCertList(int32_t, CertList*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetCert(int32_t, std::string, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetImageListById(int32_t, std::string, ImageList*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::RawSign(int32_t, const SignRequest&, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::GetRawSignInfo(int32_t, const std::string&, RawSignInfo*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::GetTimeStamp(int32_t, const std::string&, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::VerifyTimeStamp(int32_t, const std::string&, const std::string&) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::GetTimeStampInfo(int32_t, const std::string&, TimeStampInfo*) {
  return kOesNotSupported;
}
// The request is a pointer because an override may write into it: the GJB adapter puts the
// library's account in VerifyOutput. VerifyBM takes its request as read-only.
int32_t CRF_OESPlugin::Verify(int32_t, VerifyRequest*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::VerifyBM(int32_t, const VerifyRequest&) { return kOesNotSupported; }
int32_t CRF_OESPlugin::VerifySignatureInFile(int32_t, int32_t, int32_t, int32_t) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::GetSignDateTime(int32_t, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetSignMethod(int32_t, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetDigestMethod(int32_t, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::GetSignImage(int32_t, const std::string&, int32_t, std::string*,
                                    std::string*, int32_t*, int32_t*) {
  return -1;
}
int32_t CRF_OESPlugin::Digest(int32_t, const std::string&, std::string, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::DigestInit(int32_t, int32_t*, std::string) { return kOesNotSupported; }
// The data is a view into the caller's bytes, so an override that needs them after returning has
// to copy them.
int32_t CRF_OESPlugin::DigestUpdate(int32_t, int32_t, std::string_view) { return kOesNotSupported; }
int32_t CRF_OESPlugin::DigestFinal(int32_t, int32_t, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::SetOesEnv(int32_t, int32_t) { return kOesNotSupported; }
int32_t CRF_OESPlugin::Logout(int32_t) { return kOesNotSupported; }
int32_t CRF_OESPlugin::Login(int32_t, std::string, std::string) { return kOesNotSupported; }
int32_t CRF_OESPlugin::CancelSeal(int32_t, const unsigned char*, int32_t) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::ProtectSign(int32_t, const std::string&, const std::string&, int32_t,
                                   std::string*) {
  return kOesNotSupported;
}
std::string CRF_OESPlugin::GetErrMessage(int32_t, int32_t, std::string) { return ""; }
int32_t CRF_OESPlugin::GetParamNameList(int32_t, std::string*) { return kOesNotSupported; }
int32_t CRF_OESPlugin::SetExtendParam(int32_t, const std::string&, const std::string&) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::PrintCheck(int32_t, std::string, intptr_t) { return kOesNotSupported; }
int32_t CRF_OESPlugin::RegisterDoc(int32_t, std::string, std::string, std::string, std::string,
                                   std::string) {
  return kOesNotSupported;
}
// No certificate is looked at here, so the answer says nothing about the chain, and the output
// string keeps its old content.
int32_t CRF_OESPlugin::VerifyCertChains(int32_t, const std::string&, std::string, bool,
                                        std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::VerifyCertCRL(int32_t, const std::string&, std::string, std::string*,
                                     std::string*, std::string*) {
  return kOesNotSupported;
}
int32_t CRF_OESPlugin::VerifyPKCS1(int32_t, const VerifyRequest&) { return kOesNotSupported; }
