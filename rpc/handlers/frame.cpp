/*
 * Carries a data method from request to reply. The constructor reads the provider and session,
 * Lookup leases the adapter, SetResult turns its code into a status, and Reply writes that status
 * with the outputs. The frame keeps the lease until it is destroyed, so the adapter stays usable
 * while the reply is built.
 */
#include "rpc/handlers/frame.h"

#include "plugins/sign_wrapper.h"
#include "support/console.h"
#include "support/log.h"
#include "support/text.h"

namespace oes_rpc {

void WriteTrace(const char* method, const char* suffix) {
  QueueConsoleLine(std::string("OES_XmlRpcEngine::") + method + suffix);
}

PluginLease FindAdapter(OesService& service, const std::string& name) {
  return service.registry != nullptr ? service.registry->LeasePlugin(name) : PluginLease();
}

std::vector<std::string> RegisteredNames(OesService& service) {
  if (service.registry == nullptr) return {};
  return service.registry->GetPluginList();
}

void CheckUtf8(const OesService& service, const std::string& text) {
  if (service.check_utf8 == 0 || IsValidUTF8(text)) return;
  LogError("%s Is Not Valid UTF-8 String", text.c_str());
}

void AddTextItems(const OesService& service, const std::vector<std::string>& texts,
                  ListParams* list) {
  for (const std::string& text : texts) {
    QueueConsoleLine(text);
    CheckUtf8(service, text);
    // The size is passed along so that a text with a zero byte inside is not cut short there.
    list->AddString(text.data(), text.size());
  }
}

Frame::Frame(OesService& service, const IRPCParams& request, const FrameRules& rules)
    : service_(service), in_(request), rules_(rules) {
  if (rules_.trace != Trace::kNone) {
    WriteTrace(rules_.method, rules_.trace == Trace::kPlain ? "" : "Begin");
  }
  provider_ = in_.Text("OESName");
  if (rules_.session != SessionInput::kNone) {
    session_ = ReadDecimal(in_, "Session",
                           rules_.session == SessionInput::kLogged ? "Session" : nullptr);
  }
}

CRF_OESPlugin* Frame::Lookup() {
  // Without this line a second Lookup would ask for a new lease while still holding the old one,
  // and could wait for itself on the in-process lock.
  adapter_ = PluginLease();  // one lease at a time
  adapter_ = FindAdapter(service_, provider_);
  CRF_OESPlugin* adapter = adapter_.get();
  if (adapter == nullptr) {
    status_ = MissingProviderStatus(provider_);
    if (rules_.log_missing_provider) LogError("%s", status_.message.c_str());
  }
  return adapter;
}

void Frame::SetResult(CRF_OESPlugin& adapter, int32_t code) {
  status_ = Status{code, std::string()};
  if (IsSuccessCode(code)) return;
  // Run has already turned session 1 into 0 where the rules ask for it, so the message is
  // requested for the same session the operation used.
  status_.message = adapter.GetErrMessage(session_, code, rules_.function_name);
  if (rules_.log_failure) LogError("%s", status_.message.c_str());
}

void Frame::Reply(IRPCParams* reply, ReplyOrder order, const Outputs& outputs,
                  std::unique_ptr<ListParams> list) {
  WriteReply(status_, order, outputs, std::move(list), reply);
  if (rules_.trace == Trace::kBeginEnd) WriteTrace(rules_.method, "End");
}

void ServeQuery(OesService& service, const IRPCParams& request, IRPCParams* reply,
                const FrameRules& rules, QueryOperation operation, OutputMaker make_output,
                const char* key) {
  Frame frame(service, request, rules);
  std::string value;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    // The operation is a pointer to a member function, hence the call through .* on the adapter.
    return (adapter.*operation)(session, &value);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, {make_output(key, &value)});
}

}  // namespace oes_rpc
