// Sessions, login and seal cancellation.  Passwords and user names are
// handed to the library only, never to a log line.

#include <json/json.h>

#include "adapters/v4/oesv4_call.h"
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
  if (m_pOESV4_OpenSession == nullptr) {
    Log(kLogWarn, "OESV4_OpenSession NULL");
    return kOesNotSupported;
  }
  return CallOnce(*session, {"OESV4_OpenSession", "OESV4_OpenSession"},
                  [&] { return m_pOESV4_OpenSession(session); });
}

int32_t CRF_OESV4Plugin::CloseSession(int32_t session) {
  if (m_pOESV4_CloseSession == nullptr) {
    Log(kLogWarn, "OESV4_CloseSession NULL");
    return kOesNotSupported;
  }
  return CallOnce(session, {"OESV4_CloseSession", "OESV4_CloseSession"},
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
  Log(kLogInfo, "OESV4_Logout begin");
  const int32_t result = m_pOESV4_Logout(session);
  if (result != 0) {
    Log(kLogWarn, "OESV4_Logout failed");
    GetErrMessage(session, result, "OESV4_Logout");
    return result;
  }
  Log(kLogInfo, "OESV4_Logout end");
  return 0;
}

int32_t CRF_OESV4Plugin::CancelSeal(int32_t session, const unsigned char* signature,
                                    int32_t len) {
  if (m_pOESV4_CancelSeal == nullptr) {
    Log(kLogError, "OESV4_CancelSeal NULL");
    return kOesNotSupported;
  }
  Log(kLogInfo, "OESV4_CancelSeal begin");
  const int32_t result = m_pOESV4_CancelSeal(session, signature, len);
  Log(kLogInfo, "OESV4_CancelSeal end");
  // 1 is the library's other success answer.
  if (result != 0 && result != 1) GetErrMessage(session, result, "OESV4_CancelSeal");
  return result;
}
