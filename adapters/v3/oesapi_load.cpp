// Loading, unloading and the library's error messages.

#include "adapters/common/provider_info.h"
#include "adapters/v3/oesapi_plugin.h"
#include "support/config.h"

CRF_OESAPIPlugin::CRF_OESAPIPlugin()
    : m_calls([this](int level, const std::string& line) { Log(level, line); },
              [this](const CallFailure& failure) {
                GetErrMessage(failure.session, failure.code, failure.function);
              }) {
  m_nOESVersion = 3;
}

int32_t CRF_OESAPIPlugin::NotSupported(const char* text, int level) const {
  return m_calls.Missing({text, level});
}

bool CRF_OESAPIPlugin::Load(std::unique_ptr<CLibrary> library) {
  if (m_hPlugin) return true;

  std::string path = GetPath();
  ReplaceAll(path, "\\", "/");
  const size_t slash = path.rfind('/');
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  Log(kLogInfo, "Load strFileName = " + path + " begin");

  if (library) {
    m_hPlugin = std::move(library);
  } else {
    auto own = std::make_unique<CLibrary>(path.c_str(), file_name.c_str());
    if (!own->Load()) {
      Log(kLogError, "Load failed,error info:" + own->GetError());
      return false;
    }
    m_hPlugin = std::move(own);
  }

  auto get_provider_info =
      reinterpret_cast<PFN_OES_GetProviderInfo>(m_hPlugin->Resolve("OES_GetProviderInfo"));
  if (get_provider_info == nullptr) {
    Log(kLogError, "Load OES_GetProviderInfo failed");
    Unload();
    return false;
  }
  if (!ReadProviderInfo(get_provider_info)) {
    Unload();
    return false;
  }

  ResolveExports();
  Log(kLogInfo, "Load success");
  return true;
}

// Name, company, version and extension text.  The exports are not resolved
// yet, so a failure's message fetch finds OES_GetErrMessage missing.
bool CRF_OESAPIPlugin::ReadProviderInfo(PFN_OES_GetProviderInfo get_provider_info) {
  const CallFrame frame([this](int level, const std::string& line) { Log(level, line); },
                        [this](const CallFailure& failure) {
                          if (failure.call == 1) {
                            GetErrMessage(0, failure.code, failure.function);
                            Log(kLogError, "Load OES_GetProviderInfo first failed");
                          } else {
                            Log(kLogError, "Load OES_GetProviderInfo second failed");
                            GetErrMessage(0, failure.code, failure.function);
                          }
                        });
  ProviderInfo info;
  const int32_t result = ::ReadProviderInfo(
      frame, TwoCall("OES_GetProviderInfo").Errors("GetProviderInfo"), get_provider_info, &info);
  if (result != 0) return false;

  if (info.name_length_differs) Log(kLogWarn, "OES ProviderName Length");
  SetName(info.name);
  m_strCompany = info.company;
  m_strVersion = info.version;
  m_strExtend = info.extend;
  return true;
}

// The twenty-two exports in their order; OES_GetSignDateTime, resolved
// before the signing and verifying exports, decides which of their two
// entry points is filled.
void CRF_OESAPIPlugin::ResolveExports() {
#define KXOES_V3_RESOLVE(name) \
  m_pOES_##name = reinterpret_cast<PFN_OESAPI_##name>(m_hPlugin->Resolve("OES_" #name));
#define KXOES_V3_RESOLVE_FORM(name)                                                        \
  if (m_pOES_GetSignDateTime != nullptr) {                                                 \
    m_pOES_##name = reinterpret_cast<PFN_OESAPI_##name>(m_hPlugin->Resolve("OES_" #name)); \
  } else {                                                                                 \
    m_pOES_##name##New =                                                                   \
        reinterpret_cast<PFN_OESAPI_##name##New>(m_hPlugin->Resolve("OES_" #name));        \
  }
  OESAPI_EXPORTS(KXOES_V3_RESOLVE, KXOES_V3_RESOLVE_FORM)
#undef KXOES_V3_RESOLVE_FORM
#undef KXOES_V3_RESOLVE
}

// The entry points are cleared with the library: they would point into
// unloaded code.
void CRF_OESAPIPlugin::Unload() {
  UnloadLibrary();
#define KXOES_V3_CLEAR(name) m_pOES_##name = nullptr;
#define KXOES_V3_CLEAR_FORMS(name) \
  m_pOES_##name = nullptr;         \
  m_pOES_##name##New = nullptr;
  OESAPI_EXPORTS(KXOES_V3_CLEAR, KXOES_V3_CLEAR_FORMS)
#undef KXOES_V3_CLEAR_FORMS
#undef KXOES_V3_CLEAR
  m_digests.Clear();
}

// The libraries have no sessions: the message depends on the code only.
std::string CRF_OESAPIPlugin::GetErrMessage(int32_t /*session*/, int32_t code,
                                            std::string function_name) {
  if (!m_hPlugin) {
    Log(kLogError, "m_hPlugin is NULL");
    return "m_hPlugin is NULL";
  }
  static const ErrorTextSpec kSpec = {"OES_GetErrMessage", "OES_GetErrMessage failed",
                                      "OES_GetErrMessage FunPtr Is NULL",
                                      "GetErrMessage return ErrorMessage Is Empty."};
  std::function<int32_t(unsigned char*, int32_t*)> fetch;
  if (m_pOES_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOES_GetErrMessage(code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
