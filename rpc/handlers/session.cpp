// Sessions and login.  Providers of generations 2 and 4 have sessions of
// their own; every other provider is served under session number 1.

#include <string>

#include "rpc/handlers/frame.h"
#include "rpc/service.h"
#include "support/log.h"
#include "support/text.h"

using namespace oes_rpc;

namespace {

// The session handed out when the provider has none of its own.
constexpr int32_t kSessionWithoutPlugin = 1;

// A failed or empty plug-in session is not reported: the client still gets
// a session number it can use with the other methods.
int32_t OpenPluginSession(CRF_OESPlugin& adapter) {
  const int32_t generation = adapter.GetOESVersion();
  if (generation != 4 && generation != 2) return kSessionWithoutPlugin;
  int32_t session = 0;
  if (adapter.OpenSession(&session) != 0) return kSessionWithoutPlugin;
  if (session == 0) {
    LogWarn("%s", "OpenSession return 0 but session is NULL");
    return kSessionWithoutPlugin;
  }
  return session;
}

}  // namespace

void HandleOpenSession(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("OpenSession").WithSession(SessionInput::kNone));
  int32_t session = 0;
  if (CRF_OESPlugin* adapter = frame.Lookup()) session = OpenPluginSession(*adapter);
  LogError("[%s] OpenSession: %ld", frame.provider().c_str(), static_cast<long>(session));
  const std::string session_text = FormatString("%ld", static_cast<long>(session));
  frame.Reply(reply, ReplyOrder::kStatusFirst, {OutputValue::Text("Session", &session_text)});
}

void HandleCloseSession(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("CloseSession").SessionOneMeansNone());
  frame.Run([](CRF_OESPlugin& adapter, int32_t session) {
    if (session == 0) {
      LogError("%s", "Ignore CloseSession");
      return 0;
    }
    return adapter.CloseSession(session);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}

// The user name and the password are secrets: never logged or printed.
void HandleLogin(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Login").WithSession(SessionInput::kSilent));
  const std::string user_name = frame.in().Text("usr.UserName");
  const std::string password = frame.in().Text("PassWord");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.Login(session, password, user_name);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}

void HandleLogout(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Logout"));
  frame.Run([](CRF_OESPlugin& adapter, int32_t session) { return adapter.Logout(session); });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}
