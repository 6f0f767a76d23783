// Loading, unloading and the library's error messages.

#include "adapters/common/provider_info.h"
#include "adapters/v2/oesv2_plugin.h"
#include "support/config.h"

CRF_OESV2Plugin::CRF_OESV2Plugin()
    : m_calls([this](int level, const std::string& line) { Log(level, line); },
              [this](const CallFailure& failure) {
                GetErrMessage(failure.session, failure.code, failure.function);
              }) {
  m_nOESVersion = 2;
}

bool CRF_OESV2Plugin::Load(std::unique_ptr<CLibrary> library) {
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
  // The exports are resolved only after this, so a failure's message fetch
  // finds "OES_GetErrMessage" missing.
  if (!ReadProviderInfo(get_provider_info)) {
    Unload();
    return false;
  }

#define KXOES_V2_RESOLVE(suffix) \
  m_pOES_##suffix = reinterpret_cast<PFN_OESV2_##suffix>(m_hPlugin->Resolve("OES_" #suffix));
  OESV2_EXPORTS(KXOES_V2_RESOLVE)
#undef KXOES_V2_RESOLVE

  Log(kLogInfo, "Load success");
  return true;
}

// Name, company, version and extension text.  The end lines follow every
// call; a failed call has a line of its own before its message is fetched.
bool CRF_OESV2Plugin::ReadProviderInfo(PFN_OES_GetProviderInfo get_provider_info) {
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

void CRF_OESV2Plugin::Unload() {
  UnloadLibrary();
  // Nothing may call into a library that is gone, and its digest contexts
  // went with it.
#define KXOES_V2_FORGET(suffix) m_pOES_##suffix = nullptr;
  OESV2_EXPORTS(KXOES_V2_FORGET)
#undef KXOES_V2_FORGET
  m_digests.Clear();
}

std::string CRF_OESV2Plugin::GetErrMessage(int32_t /*session: not passed*/, int32_t code,
                                           std::string function_name) {
  static const ErrorTextSpec kSpec = {
      "OES_GetErrMessage", "OES_GetErrMessage Is NULL", "OES_GetErrMessage FunPtr Is NULL",
      "OES_GetErrMessage Return Message Is Empty."};
  std::function<int32_t(unsigned char*, int32_t*)> fetch;
  if (m_pOES_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOES_GetErrMessage(code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
