// Loading, unloading and the library's error messages.

#include "adapters/v3/oesapi_plugin.h"
#include "support/config.h"

CRF_OESAPIPlugin::CRF_OESAPIPlugin() : CRF_LibraryPlugin(3) {}

int32_t CRF_OESAPIPlugin::NotSupported(const char* text, int level) const {
  return m_calls.Missing({text, level});
}

bool CRF_OESAPIPlugin::Load(std::unique_ptr<CLibrary> library) {
  if (m_hPlugin) return true;
  static const LoadSteps kSteps = {
      "Load strFileName = ",                   // begin_line
      "OES_GetProviderInfo",                   // info_export
      "Load OES_GetProviderInfo failed",       // info_missing_line
      false,                                   // info_missing_adds_error
      "GetProviderInfo",                       // info_function
      false,                                   // end_lines_only_on_success
      true,                                    // error_text_before_first_failed_line
      true,                                    // warn_name_length
      false                                    // log_name
  };
  if (!LoadLibraryAndProviderInfo(std::move(library), kSteps)) return false;

  ResolveExports();
  Log(kLogInfo, "Load success");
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
