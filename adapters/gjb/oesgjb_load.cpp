// Loading, unloading and the library's error messages.

#include "adapters/common/provider_info.h"
#include "adapters/gjb/oesgjb_plugin.h"
#include "support/config.h"

CRF_OESGJBPlugin::CRF_OESGJBPlugin()
    : m_calls([this](int level, const std::string& line) { Log(level, line); },
              [this](const CallFailure& failure) {
                GetErrMessage(failure.session, failure.code, failure.function);
              }) {
  m_nOESVersion = 5;
}

int32_t CRF_OESGJBPlugin::NotSupported(const char* name) const {
  return m_calls.Missing({std::string(name) + " is NULL", kLogError});
}

bool CRF_OESGJBPlugin::Load(std::unique_ptr<CLibrary> library) {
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
    Log(kLogError, "Load OES_GetProviderInfo failed:" + m_hPlugin->GetError());
    Unload();
    return false;
  }
  if (!ReadProviderInfo(get_provider_info)) {
    Unload();
    return false;
  }

#define KXOES_GJB_RESOLVE(part) \
  m_pOES_##part = reinterpret_cast<PFN_OESGJB_##part>(m_hPlugin->Resolve("OES_" #part));
  OESGJB_EXPORTS(KXOES_GJB_RESOLVE)
#undef KXOES_GJB_RESOLVE

  Log(kLogInfo, "Load success");
  return true;
}

// Name, company, version and extension text.  A failed call is logged with
// a line of its own before the library's message is asked for.
bool CRF_OESGJBPlugin::ReadProviderInfo(PFN_OES_GetProviderInfo get_provider_info) {
  const CallFrame frame([this](int level, const std::string& line) { Log(level, line); },
                        [this](const CallFailure& failure) {
                          Log(kLogError, failure.call == 1
                                             ? "Load OES_GetProviderInfo first failed"
                                             : "Load OES_GetProviderInfo second failed");
                          GetErrMessage(0, failure.code, failure.function);
                        });
  ProviderInfo info;
  const int32_t result = ::ReadProviderInfo(
      frame, TwoCall("OES_GetProviderInfo").Errors("GetProviderInfo"), get_provider_info, &info);
  if (result != 0) return false;

  SetName(info.name);
  m_strCompany = info.company;
  m_strVersion = info.version;
  m_strExtend = info.extend;
  Log(kLogInfo, "OESName:" + info.name);
  return true;
}

void CRF_OESGJBPlugin::Unload() {
  UnloadLibrary();
  // The addresses died with the library.
#define KXOES_GJB_FORGET(part) m_pOES_##part = nullptr;
  OESGJB_EXPORTS(KXOES_GJB_FORGET)
#undef KXOES_GJB_FORGET
  m_digests.Clear();
}

// The generation's message export takes no session.
std::string CRF_OESGJBPlugin::GetErrMessage(int32_t, int32_t code, std::string function_name) {
  static const ErrorTextSpec kSpec = {"OES_GetErrMessage", "OES_GetErrMessage is NULL",
                                      "OES_GetErrMessage FunPtr Is NULL",
                                      "OES_GetErrMessage Return Message Is Empty."};
  std::function<int32_t(unsigned char*, int32_t*)> fetch;
  if (m_pOES_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOES_GetErrMessage(code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
