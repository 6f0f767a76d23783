// Loading, unloading and the library's error messages.

#include "adapters/v2/oesv2_plugin.h"
#include "support/config.h"

// Ties the adapter to one library and lets it go again. Load fills one function pointer per entry
// of OESV2_EXPORTS, the operations test their pointer before calling through it, and Unload nulls
// the pointers and drops the digest contexts. GetErrMessage uses one of these pointers to turn a
// library code into text.
CRF_OESV2Plugin::CRF_OESV2Plugin() : CRF_LibraryPlugin(2) {}

bool CRF_OESV2Plugin::Load(std::unique_ptr<CLibrary> library) {
  // A repeated Load keeps the present library and discards the one passed in; call Unload first to
  // switch.
  if (m_hPlugin) return true;
  if (!LoadLibraryAndProviderInfo(std::move(library), kOesLoadSteps)) return false;

#define KXOES_V2_RESOLVE(suffix) \
  m_pOES_##suffix = reinterpret_cast<PFN_OESV2_##suffix>(m_hPlugin->Resolve("OES_" #suffix));
  OESV2_EXPORTS(KXOES_V2_RESOLVE)
#undef KXOES_V2_RESOLVE

  Log(kLogInfo, "Load success");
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
  // Without the export, fetch stays empty and FetchErrorText gets nothing to call.
  if (m_pOES_GetErrMessage != nullptr) {
    fetch = [&](unsigned char* buffer, int32_t* length) {
      return m_pOES_GetErrMessage(code, buffer, length);
    };
  }
  return FetchErrorText(m_calls, kSpec, fetch, GetName(), code, function_name);
}
