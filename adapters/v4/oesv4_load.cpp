// Loading, unloading and the library's error messages.

#include "adapters/v4/oesv4_plugin.h"

#include "support/config.h"
#include "support/text.h"

CRF_OESV4Plugin::CRF_OESV4Plugin() : CRF_LibraryPlugin(4) {}

// Takes ownership of library. If one is already loaded, the new one is dropped and the call still
// counts as success.
bool CRF_OESV4Plugin::Load(std::unique_ptr<CLibrary> library) {
  if (m_hPlugin) return true;
  // Filled by position, so the entries must stay in the order of LoadSteps's fields.
  static const LoadSteps kSteps = {
      "Load strFileName ",                     // begin_line
      "OESV4_GetProviderInfo",                 // info_export
      "Load OESV4_GetProviderInfo failed",     // info_missing_line
      false,                                   // info_missing_adds_error
      "OESV4_GetProviderInfo",                 // info_function
      true,                                    // end_lines_only_on_success
      false,                                   // error_text_before_first_failed_line
      true,                                    // warn_name_length
      false                                    // log_name
  };
  if (!LoadLibraryAndProviderInfo(std::move(library), kSteps)) return false;

// For the name OESV4_Digest this sets m_pOESV4_Digest from Resolve("OESV4_Digest"), cast to
// PFN_OESV4_Digest. The results are not checked here; each method tests its own pointer before
// using it.
#define KXOES_V4_RESOLVE(name) m_p##name = reinterpret_cast<PFN_##name>(m_hPlugin->Resolve(#name));
  OESV4_EXPORTS(KXOES_V4_RESOLVE)
#undef KXOES_V4_RESOLVE

  Log(kLogInfo, "Load success");
  return true;
}

void CRF_OESV4Plugin::Unload() {
  UnloadLibrary();
  // The table holds handles issued by the unloaded library, which mean nothing to the next one.
  m_digests.Clear();
}

std::string CRF_OESV4Plugin::GetErrMessage(int32_t session, int32_t code,
                                           std::string function_name) {
  static const ErrorTextSpec kSpec = {
      "OESV4_GetErrMessage", "OESV4_GetErrMessage is NULL", "OESV4_GetErrMessage FunPtr Is NULL",
      "OESV4_GetErrMessage Return Message Is Empty."};
  // Stays empty when the export is missing. The lambda captures by reference, so it must not
  // outlive this call.
  std::function<int32_t(unsigned char*, int32_t*)> fetch;
  if (m_pOESV4_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOESV4_GetErrMessage(session, code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
