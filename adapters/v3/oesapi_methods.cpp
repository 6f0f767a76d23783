// The sign time and the algorithms.  Their progress end lines follow only
// a call that answered 0.

#include <ctime>

#include "adapters/v3/oesapi_plugin.h"
#include "support/platform.h"

// New-form libraries leave the sign time to the server: its local time,
// with a literal "Z" after it (no conversion to universal time).
int32_t CRF_OESAPIPlugin::GetSignDateTime(int32_t session, std::string* sign_time) {
  if (m_pOES_GetSignDateTime == nullptr) {
    Log(kLogInfo,
        "OES_GetSignDateTime is NULL,but we suppose the oesapi is new without "
        "OES_GetSignDateTime");
    char text[256] = {0};
    size_t length = 0;
    std::tm local{};
    if (platform::LocalTime(std::time(nullptr), &local)) {
      length = std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%SZ", &local);
    }
    sign_time->assign(text, length);
    return 0;
  }
  OutputBuffers out({sign_time});
  return m_calls.Twice(TwoCall("OES_GetSignDateTime")
                           .Errors("GetSignDateTime")
                           .EndLinesOnlyOnSuccess()
                           .Done(AnswerOne()),
                       session, &out,
                       [&] { return CallWithOutputPairs<1>(m_pOES_GetSignDateTime, &out); });
}

// The generation has no sign-method export.
int32_t CRF_OESAPIPlugin::GetSignMethod(int32_t, std::string* sign_method) {
  sign_method->clear();
  return 0;
}

int32_t CRF_OESAPIPlugin::GetDigestMethod(int32_t session, std::string* digest_method) {
  if (m_pOES_GetDigestMethod == nullptr) return NotSupported("OES_GetDigestMethod is NULL");
  OutputBuffers out({digest_method});
  return m_calls.Twice(TwoCall("OES_GetDigestMethod")
                           .Errors("GetDigestMethod")
                           .EndLinesOnlyOnSuccess()
                           .Done(AnswerOne()),
                       session, &out,
                       [&] { return CallWithOutputPairs<1>(m_pOES_GetDigestMethod, &out); });
}
