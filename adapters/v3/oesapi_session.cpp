// Login, logout and the library environment.  The password is handed to
// the library only, never to a log line; the user name is not used.

#include "adapters/v3/oesapi_plugin.h"

int32_t CRF_OESAPIPlugin::Login(int32_t session, std::string password, std::string /*user_name*/) {
  if (m_pOES_Login == nullptr) return NotSupported("OES_Login is NULL");
  // Every code but 0, the second "done" code included, is a failure.
  return m_calls.Once(
      OneCall("OESAPI_Login", "OESAPI_Login").FailedLine("OESAPI_Login failed", true), session,
      [&] { return m_pOES_Login(InBytes(password), InLen(password)); });
}

int32_t CRF_OESAPIPlugin::Logout(int32_t session) {
  if (m_pOES_Logout == nullptr) return NotSupported("OES_Logout is NULL");
  return m_calls.Once(
      OneCall("OESAPI_Logout", "OESAPI_Logout").FailedLine("OESAPI_Logout failed", true), session,
      [&] { return m_pOES_Logout(); });
}

int32_t CRF_OESAPIPlugin::SetOesEnv(int32_t a, int32_t b) {
  if (m_pOES_SetOesEnv == nullptr) return NotSupported("OESAPI_SetOesEnv is NULL");
  // No session here: a failure's message is fetched with session 0.
  const int32_t no_session = 0;
  return m_calls.Once(
      OneCall("OESAPI_SetOesEnv", "OESAPI_SetOesEnv").Done({kDoneCode, DoneCode::kAsIs}),
      no_session, [&] { return m_pOES_SetOesEnv(a, b); });
}
