// Loading, unloading and the library's error messages.

#include "adapters/v4/oesv4_call.h"
#include "adapters/v4/oesv4_plugin.h"
#include "support/config.h"
#include "support/text.h"

CRF_OESV4Plugin::CRF_OESV4Plugin() { m_nOESVersion = 4; }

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
// their own, so the generic CallTwice does not fit here.
bool CRF_OESV4Plugin::ReadProviderInfo(PFN_OESV4_GetProviderInfo get_provider_info) {
  OutputBuffers info({nullptr, &m_strCompany, &m_strVersion, &m_strExtend});
  auto call = [&] {
    return get_provider_info(info.buf(0), info.len(0), info.buf(1), info.len(1), info.buf(2),
                             info.len(2), info.buf(3), info.len(3));
  };

  Log(kLogInfo, "OESV4_GetProviderInfo first begin");
  int32_t result = call();
  if (result != 0) {
    Log(kLogError, "Load OESV4_GetProviderInfo first failed");
    GetErrMessage(0, result, "OESV4_GetProviderInfo");
    return false;
  }
  Log(kLogInfo, "OESV4_GetProviderInfo first end");

  int32_t bad = 0;
  if (!info.Allocate(&bad)) {
    Logf(kLogError, "OESV4_GetProviderInfo reported an output length out of range: %d", bad);
    return false;
  }
  Log(kLogInfo, "OESV4_GetProviderInfo second begin");
  result = call();
  if (result != 0) {
    Log(kLogError, "Load OESV4_GetProviderInfo second failed");
    GetErrMessage(0, result, "OESV4_GetProviderInfo");
    return false;
  }
  Log(kLogInfo, "OESV4_GetProviderInfo second end");
  if (!info.LengthsFit(&bad)) {
    Logf(kLogError, "OESV4_GetProviderInfo reported an output length out of range: %d", bad);
    return false;
  }

  const std::string name = info.Text(0);
  if (static_cast<int32_t>(name.size()) != *info.len(0)) Log(kLogWarn, "OES ProviderName Length");
  SetName(name);
  info.CopyToDestinations();
  return true;
}

void CRF_OESV4Plugin::Unload() {
  UnloadLibrary();
  m_digests.Clear();
}

std::string CRF_OESV4Plugin::GetErrMessage(int32_t session, int32_t code,
                                           std::string function_name) {
  if (m_pOESV4_GetErrMessage == nullptr) {
    Log(kLogError, "OESV4_GetErrMessage is NULL");
    return "OESV4_GetErrMessage FunPtr Is NULL";
  }

  // The codes of both calls are not examined: whatever text comes back is
  // the message.
  OutputBuffers text({nullptr});
  Log(kLogInfo, "OESV4_GetErrMessage first begin");
  m_pOESV4_GetErrMessage(session, code, nullptr, text.len(0));
  Log(kLogInfo, "OESV4_GetErrMessage first end");

  std::string message;
  int32_t bad = 0;
  if (*text.len(0) == 0 || !text.Allocate(&bad)) {
    message = "OESV4_GetErrMessage Return Message Is Empty.";
  } else {
    Log(kLogInfo, "OESV4_GetErrMessage second begin");
    m_pOESV4_GetErrMessage(session, code, text.buf(0), text.len(0));
    Log(kLogInfo, "OESV4_GetErrMessage second end");
    message = text.Bytes(0);
  }

  CheckUTF8(message);
  Logf(kLogError, "Call OES plugin (%s) fun (%s) error, ErrorCode(%d),ErrorMsg: %s",
       GetName().c_str(), function_name.c_str(), code, message.c_str());
  return message;
}
