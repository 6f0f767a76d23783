// The exports no RPC method reaches: protected signing, print checks and
// document registration.

#include "adapters/v2/oesv2_plugin.h"

int32_t CRF_OESV2Plugin::ProtectSign(int32_t session, const std::string& a, const std::string& b,
                                     int32_t flag, std::string* result) {
  if (m_pOES_ProtectSign == nullptr) {
    return m_calls.Missing({"OES_ProtectSign is NULL", kLogError});
  }
  OutputBuffers out({nullptr});
  const int32_t code =
      m_calls.Twice(TwoCall("OES_ProtectSign").Level(kLogDebug), session, &out, [&] {
        return CallWithOutputPairs<1>(m_pOES_ProtectSign, &out, InBytes(a), InLen(a), InBytes(b),
                                      InLen(b), flag);
      });
  // Whatever the second call left in its buffer is the result, even when
  // that call failed.
  if (out.allocated()) *result = out.Bytes(0);
  return code;
}

int32_t CRF_OESV2Plugin::PrintCheck(int32_t session, std::string data, intptr_t value) {
  if (m_pOES_PrintCheck == nullptr) return m_calls.Missing({"OES_PrintCheck is NULL", kLogError});
  // value comes from the caller and is never read as an address.
  const int32_t number = static_cast<int32_t>(value);
  return m_calls.Once(OneCall("OES_PrintCheck", "OES_PrintCheck").NegativeFailsOnly(), session,
                      [&] { return m_pOES_PrintCheck(data.c_str(), number); });
}

int32_t CRF_OESV2Plugin::RegisterDoc(int32_t session, std::string a, std::string b,
                                     std::string c, std::string d, std::string e) {
  if (m_pOES_RegisterDoc == nullptr) {
    return m_calls.Missing({"OES_RegisterDoc is NULL", kLogError});
  }
  return m_calls.Once(OneCall("OES_RegisterDoc", "OES_RegisterDoc"), session, [&] {
    return m_pOES_RegisterDoc(a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
  });
}
