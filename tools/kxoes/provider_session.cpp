/*
 * Ties a provider session to the life of an object. The constructor opens it and may log in,
 * requests made by NewRequest then carry its number, and two flags record what is still to be
 * undone. Close, the destructor and a failed login all go through End, which clears each flag as
 * it acts, so Logout and CloseSession are sent at most once each.
 */
#include "tools/kxoes/provider_session.h"

#include <iostream>
#include <utility>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/reply_values.h"

namespace kxoes {

ProviderSession::ProviderSession(Connection* connection, std::string provider,
                                 const LoginOptions& login, bool must_log_in)
    : connection_(connection), provider_(std::move(provider)) {
  // NewRequest cannot serve here, because there is no session number yet.
  IRPCParams open;
  open.AddKeyValue("OESName", IRPCValue::Text(provider_));
  const IRPCParams reply = connection_->Call("OpenSession", open);
  RequireSuccess(reply, "OpenSession");
  session_ = ReplyBytes(reply, "Session");
  // From here on End will send CloseSession, so this is set only once the session number is known.
  open_ = true;
  if (!login.requested() && !must_log_in) return;

  // No destructor runs for a constructor that throws.
  try {
    const std::string pin = ReadPin(login, provider_);
    IRPCParams request = NewRequest();
    if (!login.user.empty()) request.AddKeyValue("usr.UserName", IRPCValue::Text(login.user));
    request.AddKeyValue("PassWord", IRPCValue::Text(pin));
    CallChecked("Login", request);
    logged_in_ = true;
  } catch (const CliError&) {
    // logged_in_ is still false, so this only closes the session. It does so quietly, as the
    // login's own error is rethrown.
    End(false);
    throw;
  }
}

ProviderSession::~ProviderSession() { End(false); }

IRPCParams ProviderSession::NewRequest() const {
  IRPCParams request;
  request.AddKeyValue("OESName", IRPCValue::Text(provider_));
  request.AddKeyValue("Session", IRPCValue::Text(session_));
  return request;
}

// The status in the reply is left to the caller, unlike in CallChecked.
IRPCParams ProviderSession::Call(const std::string& method, const IRPCParams& request) {
  return connection_->Call(method, request);
}

IRPCParams ProviderSession::CallChecked(const std::string& method, const IRPCParams& request) {
  IRPCParams reply = connection_->Call(method, request);
  RequireSuccess(reply, method);
  return reply;
}

// Only a reply with a failing status becomes empty text; a CliError from the connection, such as
// an unreachable server, still reaches the caller.
std::string ProviderSession::OptionalOutput(const std::string& method, const std::string& key) {
  const IRPCParams reply = connection_->Call(method, NewRequest());
  return ReadStatus(reply).ok() ? ReplyBytes(reply, key) : "";
}

void ProviderSession::Close() { End(true); }

void ProviderSession::End(bool warn) {
  struct Step {
    bool* pending;
    const char* method;
  };
  // Logout comes first because its request names the session that CloseSession ends. The steps
  // point at the member flags, so clearing one here keeps a later End, such as the destructor's
  // after Close(), from repeating it.
  for (const Step& step : {Step{&logged_in_, "Logout"}, Step{&open_, "CloseSession"}}) {
    if (!*step.pending) continue;
    *step.pending = false;
    // Catching per step lets CloseSession go out even when Logout fails, and keeps a CliError from
    // leaving the destructor.
    try {
      CallChecked(step.method, NewRequest());
    } catch (const CliError& error) {
      if (warn) std::cerr << "kxoes: warning: " << error.what() << std::endl;
    }
  }
}

}  // namespace kxoes
