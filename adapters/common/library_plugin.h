// CRF_LibraryPlugin: what every adapter that hosts a seal library shares.
//
// It owns the adapter's CallFrame, whose lines go through the adapter's log
// callback and whose failed calls fetch the library's message through the
// adapter's own GetErrMessage, and it runs the steps of Load that come
// before a generation resolves its own exports: taking over (or loading)
// the library and reading the provider information.  The generations word
// and order those steps differently; LoadSteps says how.
//
// Not thread-safe, like every plug-in (the dispatch lock serialises calls).

#ifndef KXOES_ADAPTERS_COMMON_LIBRARY_PLUGIN_H_
#define KXOES_ADAPTERS_COMMON_LIBRARY_PLUGIN_H_

#include <cstdint>
#include <memory>

#include "adapters/common/call_frame.h"
#include "adapters/oes_plugin.h"

class CRF_LibraryPlugin : public CRF_OESPlugin {
 protected:
  explicit CRF_LibraryPlugin(int32_t oes_version);

  // How one generation words and orders the first steps of Load.
  struct LoadSteps {
    const char* begin_line;         // then the path and " begin"
    const char* info_export;        // the provider-information export
    const char* info_missing_line;  // error level, when it is absent
    bool info_missing_adds_error;   // ... followed by the library's last error
    const char* info_function;      // function name of the error text after a failed call
    bool end_lines_only_on_success;
    bool error_text_before_first_failed_line;  // else the failed line comes first
    bool warn_name_length;          // "OES ProviderName Length" when lengths differ
    bool log_name;                  // "OESName:" + name
  };

  // The steps of the generations whose exports are named "OES_..." with no
  // protocol export of their own (OESV2 and GJB): they word them alike.
  static const LoadSteps kOesLoadSteps;

  // Takes over library (or, when null, loads the library path itself) and
  // reads name, company, version text and extend text.  False when a step
  // fails; the library is then released (through Unload once it was held).
  bool LoadLibraryAndProviderInfo(std::unique_ptr<CLibrary> library, const LoadSteps& steps);

  // "<name> is NULL" at error level; answers kOesNotSupported.
  int32_t NotSupported(const char* name) const;

  CallFrame m_calls;
};

#endif  // KXOES_ADAPTERS_COMMON_LIBRARY_PLUGIN_H_
