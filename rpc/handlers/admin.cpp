// Plug-in administration: listing, describing, adding and closing
// providers, probing exports and turning codes into messages.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/sign_wrapper.h"
#include "rpc/handlers/frame.h"
#include "rpc/service.h"
#include "support/log.h"
#include "support/text.h"

using namespace oes_rpc;

namespace {

// Not listed by GetOESPlugins (it stays reachable by name).
constexpr char kHiddenProvider[] = "Vorune_OES";

// The failure status of an administration method the policy refuses.
constexpr int32_t kAccessRefused = -1;

}  // namespace

// The names come from GetPluginList, so this call can first scan the folders and load new
// libraries before it answers.
void HandleGetOESPlugins(OesService& service, const IRPCParams&, IRPCParams* reply) {
  WriteTrace("GetOESPlugins");
  const std::vector<std::string> names = RegisteredNames(service);
  // Keyed by position in the full list, so a skipped name leaves a gap.
  std::map<std::string, std::string> listed;
  for (size_t i = 0; i < names.size(); ++i) {
    LogInfo("%s", names[i].c_str());
    if (names[i] == kHiddenProvider) continue;
    // With names {"Default", "Vorune_OES", "X"} the keys are "0" and "2". The map sorts its keys
    // as text, so "10" stands before "2"; the number in the key gives the position, not the order
    // of entries.
    listed[FormatString("%d", static_cast<int>(i))] = names[i];
    CheckUtf8(service, names[i]);
  }
  reply->AddStream(MapToJson(listed));
}

void HandleGetOESInfo(OesService& service, const IRPCParams&, IRPCParams* reply) {
  WriteTrace("GetOESInfo");
  const std::vector<std::string> names = RegisteredNames(service);
  std::unique_ptr<ListParams> list = IRPCParams::CreateListParams();
  for (const std::string& name : names) {
    // Unlike GetOESPlugins, this leaves out the default plug-in but does not skip kHiddenProvider.
    if (name == "Default") continue;
    // The lease is local to one pass of the loop, so it is given back before the next name is
    // leased; a thread may hold only one at a time.
    const PluginLease adapter = FindAdapter(service, name);
    if (!adapter) continue;
    list->AddString(MapToJson({{"OESName", adapter->GetName()},
                               {"OESPath", adapter->GetPath()},
                               {"OESVersion", FormatString("%d", adapter->GetOESVersion())},
                               {"Company", adapter->GetCompany()}}));
  }
  reply->AddList(std::move(list));
}

// On true the reply is untouched and the caller goes on. On false the refusal has already been
// written to reply, so the caller must stop without adding anything.
bool AdminCallPermitted(const OesService& service, const char* method,
                        const IRequestContext* caller, IRPCParams* reply) {
  // A null caller counts as not authenticated: with the policy on it is refused and logged as
  // "unknown".
  if (!service.admin.require_token || (caller != nullptr && caller->authenticated)) return true;
  const std::string peer = caller != nullptr ? caller->peer : "unknown";
  LogError("%s refused for %s: the request did not carry the access token (AdminRequiresToken=1)", method, peer.c_str());
  WriteReply(Status{kAccessRefused, FormatString("%s needs the server's access token", method)},
             ReplyOrder::kStatusFirst, {}, nullptr, reply);
  return false;
}

void HandleStartOESPlugin(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  WriteTrace("StartOESPlugin", "Begin");
  // The optional keeps a missing path apart from one that was sent; only a missing one skips both
  // the root check and the queue.
  std::optional<std::string> path = RequestReader(request).FindText("OESPluginPath");
  if (path && service.admin.restrict_start_plugin) {
    // The real path is what is queued: a link swapped after this check
    // cannot lead the later load elsewhere.
    const std::string below = PathBelowRoots(*path, service.admin.plugin_roots);
    if (below.empty()) {
      LogError("StartOESPlugin refused: %s is not a file below a plug-in root "
               "(RestrictStartOESPlugin=1)", path->c_str());
      WriteReply(Status{kAccessRefused, "not a library below the server's plug-in roots: " + *path},
                 ReplyOrder::kStatusFirst, {}, nullptr, reply);
      WriteTrace("StartOESPlugin", "End");
      return;
    }
    path = below;
  }
  // Without a path there is nothing to queue: answered as a failure.
  int32_t code = -1;
  // A 0 says only that the path was queued. The library is loaded at the next GetPluginList, so
  // one that later fails to load has still been answered with 0. Without a registry the code stays
  // -1.
  if (path && service.registry != nullptr) code = service.registry->AddLibraryPath(*path);
  reply->AddKeyValueInt("StatusCode", code);
  WriteTrace("StartOESPlugin", "End");
}

void HandleCloseOESPlugin(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  const std::string name = RequestReader(request).Text("OESName");
  // Starts as the failure and is cleared only when the name is found in the list, so an unknown
  // name needs no branch of its own.
  Status status = MissingProviderStatus(name);
  // Without a registry the list is empty, so the body, which uses service.registry unchecked, is
  // never entered.
  for (const std::string& listed : RegisteredNames(service)) {
    if (listed != name) continue;
    service.registry->UnLoadOESPlugin(name);
    LogInfo("UnLoad %s", name.c_str());
    status = Status();
    break;
  }
  WriteReply(status, ReplyOrder::kStatusFirst, {}, nullptr, reply);
}

// Accepted and ignored: no client request ends the server.
void HandleShutDownServer(OesService&, const IRPCParams&, IRPCParams*) {}

// Uses Lookup rather than Run because the answer is a plain boolean, not a status code. No adapter
// gives false, the same answer as a missing export.
void HandleHasFunc(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("HasFunc").WithSession(SessionInput::kNone));
  // The function name is taken by position, while the frame reads the provider by its key
  // "OESName".
  const std::string function = frame.in().TextAt(0);
  CRF_OESPlugin* adapter = frame.Lookup();
  reply->AddBool(adapter != nullptr && adapter->HasExport(function));
}

void HandleGetErrorMessage(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetErrorMessage").WithTrace(Trace::kNone));
  // This is a code the client got from an earlier call, not the result of this one, so it never
  // becomes the frame's status.
  const int32_t code = frame.in().Int("StatusCode");
  CRF_OESPlugin* adapter = frame.Lookup();
  // The adapter is asked whatever the code is, success included. Without an adapter the text is
  // the one Lookup has just stored in the frame's status.
  const std::string message = adapter != nullptr
                                  ? adapter->GetErrMessage(frame.session(), code, "")
                                  : frame.status().message;
  reply->AddKeyValueString("StatusMsg", message);
}
