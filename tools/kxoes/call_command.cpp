// kxoes call: any of the server's methods with values typed on the command
// line, and the whole reply printed.

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/connection.h"
#include "tools/kxoes/providers.h"
#include "tools/kxoes/reply_format.h"
#include "tools/kxoes/reply_values.h"
#include "tools/kxoes/value_spec.h"

namespace kxoes {

namespace {

struct CallOptions {
  LoginOptions login;
  std::string method;
  std::vector<std::string> values;
  bool open_session = false;
  bool no_preload = false;
  std::string save_bytes;
};

// The provider the request names, else the one of --provider.
std::string NamedProvider(const IRPCParams& request, const GlobalOptions& global) {
  // An "OESName" typed as a value wins over --provider, but only if it is a string; a value of
  // another kind falls back to the option.
  const IRPCValue* name = request.GetMap("OESName");
  return name != nullptr && name->IsString() ? name->bytes() : global.provider;
}

int Call(const GlobalOptions& global, const CallOptions& options) {
  IRPCParams request;
  // Parsed before the connection is made, so a mistyped value ends the command without a request
  // to the server.
  AppendValueSpecs(options.values, &request);
  const bool wants_session = options.open_session || options.login.requested();

  Connection connection(global);
  std::string provider = NamedProvider(request, global);
  // Listing the providers also makes the server load its plug-ins, which is why it happens even
  // when no provider is needed.
  if (!options.no_preload) {
    const std::vector<std::string> names = ListProviderNames(&connection);
    // An empty provider is passed on only when a session needs one; ChooseProvider then takes the
    // only real one. A plain call without a provider goes out without "OESName".
    if (!provider.empty() || wants_session) provider = ChooseProvider(names, provider);
  } else if (wants_session && provider.empty()) {
    throw CliError(kExitUsage, "--session needs a provider (--provider or OESName=...)");
  }
  // Added after the typed values, so that positional values keep their
  // places (HasFunc reads its first value by position).
  if (!provider.empty() && request.GetMap("OESName") == nullptr) {
    request.AddKeyValue("OESName", IRPCValue::Text(provider));
  }
  std::optional<ProviderSession> session;
  if (wants_session) {
    // The last argument is must_log_in: the session logs in only when the login options ask for
    // it.
    session.emplace(&connection, provider, options.login, false);
    // A "Session" typed on the command line is kept, even if a session was opened here.
    if (request.GetMap("Session") == nullptr) {
      request.AddKeyValue("Session", IRPCValue::Text(session->session()));
    }
  }

  const IRPCParams reply = connection.Call(options.method, request);
  std::optional<BytesSaver> saver;
  if (!options.save_bytes.empty()) saver.emplace(options.save_bytes);
  // Printed before the status is checked, so a failed call still shows its whole reply. The flush
  // puts it ahead of the error line on a shared terminal.
  std::cout << FormatReply(reply, saver ? &*saver : nullptr) << std::flush;
  if (session) session->Close();

  const ReplyStatus status = ReadStatus(reply);
  if (!status.ok()) {
    std::cerr << "kxoes: " << DescribeFailure(options.method, status) << std::endl;
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddCallCommand(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  // Shared, because the parser writes into these fields and the command reads them after this
  // function has returned.
  auto options = std::make_shared<CallOptions>();
  CLI::App* call = app->add_subcommand("call", "Call any method of the server and print its reply");
  call->footer(
      "Values: key=text, key:KIND=value, or =value / :KIND=value for a value without a key.\n"
      "KIND: text, bytes (the text's bytes), int, bool (true/false/1/0), b64 (base64),\n"
      "file (the bytes of a file).  Example:\n"
      "  kxoes call -p SoftSeal --session GetSeal SealID:bytes=demo\n"
      "  kxoes call HasFunc =OESV4_Sign OESName=SoftSeal\n"
      "Replies print one value a line: name (key, or #position), kind, value;\n"
      "bytes as base64.  Exit status 0 only when \"StatusCode\" is 0, 1 or 512.");
  call->add_option("method", options->method, "Method name, e.g. GetSealList")->required();
  call->add_option("values", options->values, "Request values (see below)");
  call->add_flag("--session", options->open_session,
                 "Open a session for the call and add its \"Session\" (and \"OESName\")");
  call->add_option("--save-bytes", options->save_bytes,
                   "Write byte values to files in this folder instead of printing base64");
  call->add_flag("--no-preload", options->no_preload,
                 "Do not list the providers first (the server then loads no plug-in)");
  AddLoginOptions(call, &options->login);
  // Only pointers are captured, so the values are read when the command runs, after parsing; the
  // object behind global must live until then.
  commands->push_back({call, [global, options] { return Call(*global, *options); }});
}

}  // namespace kxoes
