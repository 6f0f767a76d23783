/*
 * Carries out the opening steps of Load and gives the adapter a CallFrame wired to its log and
 * error text. LoadLibraryAndProviderInfo takes the library into m_hPlugin, resolves the
 * information export and has ReadProviderInfo call it through a local frame, whose failure lines
 * follow LoadSteps. The path must be set beforehand, since it is logged and may be loaded from.
 * Once m_hPlugin holds the library, each failing step calls Unload before returning false.
 */
#include "adapters/common/library_plugin.h"

#include <string>
#include <utility>

#include "adapters/common/provider_info.h"
#include "support/config.h"
#include "support/text.h"

CRF_LibraryPlugin::CRF_LibraryPlugin(int32_t oes_version)
    : m_calls([this](int level, const std::string& line) { Log(level, line); },
              [this](const CallFailure& failure) {
                GetErrMessage(failure.session, failure.code, failure.function);
              }) {
  m_nOESVersion = oes_version;
}

int32_t CRF_LibraryPlugin::NotSupported(const char* name) const {
  return m_calls.Missing({FormatString("%s is NULL", name), kLogError});
}

const CRF_LibraryPlugin::LoadSteps CRF_LibraryPlugin::kOesLoadSteps = {
    "Load strFileName = ",               // begin_line
    "OES_GetProviderInfo",               // info_export
    "Load OES_GetProviderInfo failed:",  // info_missing_line
    true,                                // info_missing_adds_error
    "GetProviderInfo",                   // info_function
    false,                               // end_lines_only_on_success
    false,                               // error_text_before_first_failed_line
    false,                               // warn_name_length
    true                                 // log_name
};

bool CRF_LibraryPlugin::LoadLibraryAndProviderInfo(std::unique_ptr<CLibrary> library,
                                                   const LoadSteps& steps) {
  std::string path = GetPath();
  // Backslashes are turned into slashes in this local copy so that one search finds the file name:
  // C:\oes\seal.dll gives seal.dll, and a path without any slash is used whole.
  ReplaceAll(path, "\\", "/");
  const size_t slash = path.rfind('/');
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  Log(kLogInfo, steps.begin_line + path + " begin");

  if (library) {
    m_hPlugin = std::move(library);
  } else {
    auto own = std::make_unique<CLibrary>(path.c_str(), file_name.c_str());
    // The new library moves into m_hPlugin only after Load succeeds, so this failure needs no
    // Unload; the local object is simply destroyed.
    if (!own->Load()) {
      Log(kLogError, "Load failed,error info:" + own->GetError());
      return false;
    }
    m_hPlugin = std::move(own);
  }

  auto get_info = reinterpret_cast<PFN_OES_GetProviderInfo>(m_hPlugin->Resolve(steps.info_export));
  if (get_info == nullptr) {
    // The line is built before Unload because GetError is asked of the library that m_hPlugin
    // still holds.
    Log(kLogError, steps.info_missing_adds_error
                       ? steps.info_missing_line + m_hPlugin->GetError()
                       : std::string(steps.info_missing_line));
    Unload();
    return false;
  }

  // A failed call has a line of its own, and the library's message is asked
  // for (during Load the message export is not resolved yet in most
  // generations, which their GetErrMessage reports).
  const CallFrame frame(
      [this](int level, const std::string& line) { Log(level, line); },
      [&](const CallFailure& failure) {
        const std::string failed = std::string("Load ") + steps.info_export +
                                   (failure.call == 1 ? " first failed" : " second failed");
        // ReadProviderInfo goes through Twice, so call is 1 or 2 here. The flag moves the message
        // ahead of the failed line for the first call only; after the second the failed line comes
        // first in every generation.
        const bool text_first = failure.call == 1 && steps.error_text_before_first_failed_line;
        if (text_first) GetErrMessage(0, failure.code, failure.function);
        Log(kLogError, failed);
        if (!text_first) GetErrMessage(0, failure.code, failure.function);
      });
  TwoCall spec = TwoCall(steps.info_export).Errors(steps.info_function);
  if (steps.end_lines_only_on_success) spec.EndLinesOnlyOnSuccess();
  ProviderInfo info;
  // A failure may still have filled info, but that is a local object and is dropped; the adapter's
  // name and texts are replaced only below this check.
  if (ReadProviderInfo(frame, spec, get_info, &info) != 0) {
    Unload();
    return false;
  }

  if (steps.warn_name_length && info.name_length_differs) Log(kLogWarn, "OES ProviderName Length");
  SetName(info.name);
  m_strCompany = std::move(info.company);
  m_strVersion = std::move(info.version);
  m_strExtend = std::move(info.extend);
  if (steps.log_name) Log(kLogInfo, "OESName:" + GetName());
  return true;
}
