// Sessions and login.  Passwords and user names are handed to the library
// only, never to a log line.

#include "adapters/v2/oesv2_plugin.h"

int32_t CRF_OESV2Plugin::OpenSession(int32_t* session) {
  if (m_pOES_Session_Open == nullptr) {
    return m_calls.Missing({"OES_Session_Open is NULL", kLogWarn});
  }
  // The library gets the value, not the variable: these libraries have no
  // session numbers of their own to hand out.
  return m_calls.Once(OneCall("OES_Session_Open", "Session_Open"), *session,
                      [&] { return m_pOES_Session_Open(*session); });
}

int32_t CRF_OESV2Plugin::CloseSession(int32_t session) {
  if (m_pOES_Session_Close == nullptr) {
    return m_calls.Missing({"OES_Session_Close is NULL", kLogError});
  }
  return m_calls.Once(OneCall("OES_Session_Close", "Session_Close"), session,
                      [&] { return m_pOES_Session_Close(session); });
}

int32_t CRF_OESV2Plugin::Login(int32_t session, std::string password,
                               std::string /*user_name: the export has no place for it*/) {
  if (m_pOES_Login == nullptr) return m_calls.Missing({"OES_Login is NULL", kLogWarn});
  return m_calls.Once(OneCall("OES_Login", "OES_Login"), session,
                      [&] { return m_pOES_Login(InBytes(password), InLen(password)); });
}

int32_t CRF_OESV2Plugin::Logout(int32_t session) {
  if (m_pOES_Logout == nullptr) return m_calls.Missing({"OES_Logout is NULL", kLogWarn});
  return m_calls.Once(OneCall("OES_Logout", "OES_Logout").FailedLine("OES_Logout failed"),
                      session, [&] { return m_pOES_Logout(); });
}
