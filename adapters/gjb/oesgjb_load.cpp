// Loading, unloading and the library's error messages.

#include "adapters/gjb/oesgjb_plugin.h"
#include "support/config.h"

CRF_OESGJBPlugin::CRF_OESGJBPlugin() : CRF_LibraryPlugin(5) {}

bool CRF_OESGJBPlugin::Load(std::unique_ptr<CLibrary> library) {
  // A second Load keeps the library already in use and answers true; the one passed in is dropped
  // unused.
  if (m_hPlugin) return true;
  if (!LoadLibraryAndProviderInfo(std::move(library), kOesLoadSteps)) return false;

// Each export name becomes one member and one lookup: GetSeal fills m_pOES_GetSeal from
// "OES_GetSeal". The pointer types must match the library's signatures, as the cast checks
// nothing.
#define KXOES_GJB_RESOLVE(part) \
  m_pOES_##part = reinterpret_cast<PFN_OESGJB_##part>(m_hPlugin->Resolve("OES_" #part));
  OESGJB_EXPORTS(KXOES_GJB_RESOLVE)
#undef KXOES_GJB_RESOLVE

  Log(kLogInfo, "Load success");
  return true;
}

void CRF_OESGJBPlugin::Unload() {
  // m_hPlugin is reset here, so a later Load does not stop at its early return and resolves the
  // exports afresh.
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
  // fetch stays empty when the export is missing, which lets FetchErrorText tell that case from a
  // failing call.
  if (m_pOES_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOES_GetErrMessage(code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
