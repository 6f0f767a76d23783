// Login and logout, and the document calls.  The password is handed to the
// library only, never to a log line; the generation has no user names.

#include "adapters/gjb/oesgjb_plugin.h"

int32_t CRF_OESGJBPlugin::Login(int32_t session, std::string password, std::string) {
  if (m_pOES_Login == nullptr) return NotSupported("OES_Login");
  // The call frame gets only the export's name and the lambda, so the password is not among the
  // values it can log. A library answer of 1 is an ordinary failure here.
  return m_calls.Once(OneCall("OES_Login", "OES_Login"), session,
                      [&] { return m_pOES_Login(InBytes(password), InLen(password)); });
}

int32_t CRF_OESGJBPlugin::Logout(int32_t session) {
  if (m_pOES_Logout == nullptr) return NotSupported("OES_Logout");
  return m_calls.Once(OneCall("OES_Logout", "OES_Logout").FailedLine("OES_Logout failed"), session,
                      [&] { return m_pOES_Logout(); });
}

int32_t CRF_OESGJBPlugin::PrintCheck(int32_t session, std::string data, intptr_t value) {
  if (m_pOES_PrintCheck == nullptr) return NotSupported("OES_PrintCheck");
  // NegativeFailsOnly keeps an answer such as 3 as the result, while -3 takes the failure path
  // with the library's message.
  return m_calls.Once(OneCall("OES_PrintCheck", "OES_PrintCheck").NegativeFailsOnly(), session,
                      [&] { return m_pOES_PrintCheck(data.c_str(), static_cast<int32_t>(value)); });
}

int32_t CRF_OESGJBPlugin::RegisterDoc(int32_t session, std::string a, std::string b, std::string c,
                                      std::string d, std::string e) {
  if (m_pOES_RegisterDoc == nullptr) return NotSupported("OES_RegisterDoc");
  return m_calls.Once(OneCall("OES_RegisterDoc", "OES_RegisterDoc"), session, [&] {
    // The library gets these as C strings without lengths, so each one ends for it at its first
    // zero byte.
    return m_pOES_RegisterDoc(a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
  });
}
