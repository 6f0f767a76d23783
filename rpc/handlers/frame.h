// The frame shared by the data methods: the console trace line, "OESName"
// and "Session", the adapter lookup, the adapter's result turned into
// "StatusCode"/"StatusMsg", and the reply.  Each method only adds its own
// inputs, its one adapter operation and its outputs.

#ifndef KXOES_RPC_HANDLERS_FRAME_H_
#define KXOES_RPC_HANDLERS_FRAME_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/oes_plugin.h"
#include "irpc/value.h"
#include "plugins/sign_wrapper.h"
#include "rpc/handlers/reply.h"
#include "rpc/handlers/request.h"
#include "rpc/service.h"

namespace oes_rpc {

// Writes "OES_XmlRpcEngine::<method><suffix>" and an end of line to stdout.
void WriteTrace(const char* method, const char* suffix = "");

// The registry's adapter for name, held for the request; empty when there is
// none (or no registry).
PluginLease FindAdapter(OesService& service, const std::string& name);

// Every registered provider name; asking loads plug-ins not yet loaded.
std::vector<std::string> RegisteredNames(OesService& service);

// With the UTF-8 check switched on, logs a text from a plug-in that is not
// well-formed UTF-8.  The text is passed on either way.
void CheckUtf8(const OesService& service, const std::string& text);

// Appends texts from a plug-in to list as items of their exact length,
// each echoed to stdout and checked for UTF-8 first.
void AddTextItems(const OesService& service, const std::vector<std::string>& texts,
                  ListParams* list);

enum class Trace {
  kPlain,     // "OES_XmlRpcEngine::<method>"
  kBegin,     // the same with "Begin" appended
  kBeginEnd,  // "Begin" first, and an "End" line after the reply
  kNone,
};

enum class SessionInput {
  kLogged,  // "Session" read and logged as "Session: <n>" at ERROR
  kSilent,  // read without a log line
  kNone,    // not read; the session number is 0
};

// What sets one method's frame apart from the common one.
struct FrameRules {
  explicit FrameRules(const char* method_name) : method(method_name) {}

  FrameRules& WithTrace(Trace value) {
    trace = value;
    return *this;
  }
  FrameRules& WithSession(SessionInput value) {
    session = value;
    return *this;
  }
  // Replies a missing provider without logging it (the seal lists).
  FrameRules& QuietMissingProvider() {
    log_missing_provider = false;
    return *this;
  }
  // Logs the adapter's failure message at ERROR; function_name is the
  // library function named to GetErrMessage.
  FrameRules& LogFailures(const char* function = "") {
    log_failure = true;
    function_name = function;
    return *this;
  }
  // Session 1, handed out when a provider has no session of its own,
  // reaches the adapter as 0.
  FrameRules& SessionOneMeansNone() {
    session_one_means_none = true;
    return *this;
  }

  const char* method;
  Trace trace = Trace::kPlain;
  SessionInput session = SessionInput::kLogged;
  bool log_missing_provider = true;
  bool log_failure = false;
  const char* function_name = "";
  bool session_one_means_none = false;
};

class Frame {
 public:
  // Writes the trace line, then reads "OESName" and "Session".
  Frame(OesService& service, const IRPCParams& request, const FrameRules& rules);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  const RequestReader& in() const { return in_; }
  OesService& service() const { return service_; }
  const std::string& provider() const { return provider_; }
  int32_t session() const { return session_; }
  const Status& status() const { return status_; }
  bool succeeded() const { return IsSuccessCode(status_.code); }

  // The adapter registered under "OESName", held until the frame ends.
  // Null after setting the missing-provider status (and logging it, unless
  // the rules say not).
  CRF_OESPlugin* Lookup();

  // Looks the adapter up and, when there is one, returns
  // operation(adapter, session) as the status; a failure code brings the
  // adapter's message.  Values that are read only once an adapter was
  // found are read inside operation.
  template <typename Operation>
  void Run(Operation operation) {
    CRF_OESPlugin* adapter = Lookup();
    if (adapter == nullptr) return;
    if (rules_.session_one_means_none && session_ == 1) session_ = 0;
    SetResult(*adapter, operation(*adapter, session_));
  }

  // Writes the reply, then GetSignDateTime's closing trace line.
  void Reply(IRPCParams* reply, ReplyOrder order, const Outputs& outputs = {},
             std::unique_ptr<ListParams> list = nullptr);

 private:
  void SetResult(CRF_OESPlugin& adapter, int32_t code);

  OesService& service_;
  RequestReader in_;
  FrameRules rules_;
  std::string provider_;
  int32_t session_ = 0;
  Status status_;
  PluginLease adapter_;
};

// The list frame: the list exists before the lookup and follows the status
// values in every case; add_items fills it only on a success code.
template <typename Items, typename FillItems, typename AddItems>
void ServeList(Frame& frame, FillItems fill_items, AddItems add_items, IRPCParams* reply) {
  std::unique_ptr<ListParams> list = IRPCParams::CreateListParams();
  Items items;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return fill_items(adapter, session, &items);
  });
  if (frame.succeeded()) add_items(items, list.get());
  frame.Reply(reply, ReplyOrder::kStatusFirst, {}, std::move(list));
}

// ServeList for the lists of identifiers that plug-ins return as texts.
template <typename FillItems>
void ServeTextList(Frame& frame, FillItems fill_items, IRPCParams* reply) {
  ServeList<std::vector<std::string>>(
      frame, fill_items,
      [&frame](const std::vector<std::string>& texts, ListParams* list) {
        AddTextItems(frame.service(), texts, list);
      },
      reply);
}

// Methods whose operation takes only the session and writes one value:
// GetSignDateTime, GetSignMethod, GetDigestMethod, GetParamNameList.
using QueryOperation = int32_t (CRF_OESPlugin::*)(int32_t session, std::string* value);
using OutputMaker = OutputValue (*)(const char* key, const std::string* value);
void ServeQuery(OesService& service, const IRPCParams& request, IRPCParams* reply,
                const FrameRules& rules, QueryOperation operation, OutputMaker make_output,
                const char* key);

}  // namespace oes_rpc

#endif  // KXOES_RPC_HANDLERS_FRAME_H_
