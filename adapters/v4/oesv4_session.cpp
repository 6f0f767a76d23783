// Sessions, login and seal cancellation.  Passwords and user names are
// handed to the library only, never to a log line.

#include <json/json.h>

#include "adapters/v4/oesv4_plugin.h"

namespace {

// The extension parameter that tells the library who logs in.
std::string UserNameParameter(const std::string& user_name) {
  Json::Value root(Json::objectValue);
  root["usr.UserName"] = user_name;
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

// Login answers this when the library also wants the user name.
constexpr int32_t kLoginNeedsUserName = 512;

}  // namespace

int32_t CRF_OESV4Plugin::OpenSession(int32_t* session) {
  if (m_pOESV4_OpenSession == nullptr) return m_calls.Missing({"OESV4_OpenSession NULL", kLogWarn});
  return m_calls.Once(OneCall("OESV4_OpenSession", "OESV4_OpenSession"), *session,
                  [&] { return m_pOESV4_OpenSession(session); });
}

int32_t CRF_OESV4Plugin::CloseSession(int32_t session) {
  if (m_pOESV4_CloseSession == nullptr) {
    return m_calls.Missing({"OESV4_CloseSession NULL", kLogWarn});
  }
  return m_calls.Once(OneCall("OESV4_CloseSession", "OESV4_CloseSession"), session,
                  [&] { return m_pOESV4_CloseSession(session); });
}

int32_t CRF_OESV4Plugin::Login(int32_t session, std::string password, std::string user_name) {
  if (m_pOESV4_Login == nullptr) return NotSupported("OESV4_Login");
  auto login = [&] { return m_pOESV4_Login(session, InBytes(password), InLen(password)); };

  Log(kLogInfo, "OESV4_Login begin");
  int32_t result = login();
  if (result == kLoginNeedsUserName || !user_name.empty()) {
    std::string names;
    GetParamNameList(session, &names);
    const int32_t set_result = SetExtendParam(session, names, UserNameParameter(user_name));
    if (set_result != 0) return set_result;
    result = login();
  }
  if (result != 0) {
    Log(kLogWarn, "OESV4_Login failed");
    GetErrMessage(session, result, "OESV4_Login");
    return result;
  }
  Log(kLogInfo, "OESV4_Login end");
  return 0;
}

int32_t CRF_OESV4Plugin::Logout(int32_t session) {
  if (m_pOESV4_Logout == nullptr) return NotSupported("OESV4_Logout");
  return m_calls.Once(OneCall("OESV4_Logout", "OESV4_Logout").FailedLine("OESV4_Logout failed"),
                      session, [&] { return m_pOESV4_Logout(session); });
}

int32_t CRF_OESV4Plugin::CancelSeal(int32_t session, const unsigned char* signature,
                                    int32_t len) {
  if (m_pOESV4_CancelSeal == nullptr) return m_calls.Missing({"OESV4_CancelSeal NULL", kLogError});
  // 1 is the library's other success answer, passed on as it is.
  return m_calls.Once(OneCall("OESV4_CancelSeal", "OESV4_CancelSeal").Done({1, DoneCode::kAsIs}),
                      session, [&] { return m_pOESV4_CancelSeal(session, signature, len); });
}
