// One session with a provider for the length of a command: "OpenSession",
// an optional "Login", and at the end "Logout" and "CloseSession".

#ifndef KXOES_TOOLS_KXOES_PROVIDER_SESSION_H_
#define KXOES_TOOLS_KXOES_PROVIDER_SESSION_H_

#include <string>

#include "irpc/value.h"
#include "tools/kxoes/connection.h"
#include "tools/kxoes/login.h"

namespace kxoes {

class ProviderSession {
 public:
  // Opens the session and logs in when login.requested() or must_log_in.
  // Throws CliError when either fails (the session is closed again).
  ProviderSession(Connection* connection, std::string provider, const LoginOptions& login,
                  bool must_log_in);
  // Ends a session Close() did not; failures then go unreported, since
  // another error is on its way.
  ~ProviderSession();
  ProviderSession(const ProviderSession&) = delete;
  ProviderSession& operator=(const ProviderSession&) = delete;

  // A request naming the provider ("OESName") and the session ("Session").
  IRPCParams NewRequest() const;
  IRPCParams Call(const std::string& method, const IRPCParams& request);
  // Calls the method and throws CliError unless its status is a success.
  IRPCParams CallChecked(const std::string& method, const IRPCParams& request);

  // The output under key of a method without inputs that the provider may
  // not offer ("GetDigestMethod", ...): empty unless the call succeeds.
  std::string OptionalOutput(const std::string& method, const std::string& key);

  // Logs out and closes the session; a failure is written to standard error
  // as a warning only, since the command's own work is done.
  void Close();

  Connection* connection() const { return connection_; }
  const std::string& provider() const { return provider_; }
  // The session number as "OpenSession" gave it.
  const std::string& session() const { return session_; }

 private:
  // Logout (when logged in), then CloseSession; each step is tried once.
  void End(bool warn);

  Connection* connection_;
  std::string provider_;
  std::string session_;
  bool logged_in_ = false;
  bool open_ = false;
};

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_PROVIDER_SESSION_H_
