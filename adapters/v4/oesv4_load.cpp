// Loading, unloading and the library's error messages.

#include "adapters/v4/oesv4_plugin.h"

#include "adapters/common/provider_info.h"
#include "support/config.h"
#include "support/text.h"

CRF_OESV4Plugin::CRF_OESV4Plugin()
    : m_calls([this](int level, const std::string& line) { Log(level, line); },
              [this](const CallFailure& failure) {
                GetErrMessage(failure.session, failure.code, failure.function);
              }) {
  m_nOESVersion = 4;
}

int32_t CRF_OESV4Plugin::NotSupported(const char* name) const {
  return m_calls.Missing({std::string(name) + " is NULL", kLogError});
}

bool CRF_OESV4Plugin::Load(std::unique_ptr<CLibrary> library) {
  if (m_hPlugin) return true;

  std::string path = GetPath();
  ReplaceAll(path, "\\", "/");
  const size_t slash = path.rfind('/');
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  Log(kLogInfo, "Load strFileName " + path + " begin");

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

  auto get_provider_info = reinterpret_cast<PFN_OESV4_GetProviderInfo>(
      m_hPlugin->Resolve("OESV4_GetProviderInfo"));
  if (get_provider_info == nullptr) {
    Log(kLogError, "Load OESV4_GetProviderInfo failed");
    Unload();
    return false;
  }
  if (!ReadProviderInfo(get_provider_info)) {
    Unload();
    return false;
  }

#define KXOES_V4_RESOLVE(name) m_p##name = reinterpret_cast<PFN_##name>(m_hPlugin->Resolve(#name));
  OESV4_EXPORTS(KXOES_V4_RESOLVE)
#undef KXOES_V4_RESOLVE

  Log(kLogInfo, "Load success");
  return true;
}

// Name, company, version and extension text.  Its failures have lines of
// their own; the end lines follow only a successful call.
bool CRF_OESV4Plugin::ReadProviderInfo(PFN_OESV4_GetProviderInfo get_provider_info) {
  const CallFrame frame([this](int level, const std::string& line) { Log(level, line); },
                        [this](const CallFailure& failure) {
                          Log(kLogError, failure.call == 1
                                             ? "Load OESV4_GetProviderInfo first failed"
                                             : "Load OESV4_GetProviderInfo second failed");
                          GetErrMessage(0, failure.code, failure.function);
                        });
  ProviderInfo info;
  const int32_t result = ::ReadProviderInfo(
      frame, TwoCall("OESV4_GetProviderInfo").EndLinesOnlyOnSuccess(), get_provider_info, &info);
  if (result != 0) return false;

  if (info.name_length_differs) Log(kLogWarn, "OES ProviderName Length");
  SetName(info.name);
  m_strCompany = info.company;
  m_strVersion = info.version;
  m_strExtend = info.extend;
  return true;
}

void CRF_OESV4Plugin::Unload() {
  UnloadLibrary();
  m_digests.Clear();
}

std::string CRF_OESV4Plugin::GetErrMessage(int32_t session, int32_t code,
                                           std::string function_name) {
  static const ErrorTextSpec kSpec = {
      "OESV4_GetErrMessage", "OESV4_GetErrMessage is NULL", "OESV4_GetErrMessage FunPtr Is NULL",
      "OESV4_GetErrMessage Return Message Is Empty."};
  std::function<int32_t(unsigned char*, int32_t*)> fetch;
  if (m_pOESV4_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOESV4_GetErrMessage(session, code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
