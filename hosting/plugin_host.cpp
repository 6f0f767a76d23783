#include "hosting/plugin_host.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "adapters/adapter_factory.h"
#include "hosting/channel.h"
#include "hosting/host_protocol.h"
#include "hosting/host_memory.h"
#include "hosting/operations.h"
#include "hosting/wire.h"
#include "support/platform.h"

namespace {

// The adapter's log callback is a plain function: the one channel of this
// process, or its log ring, is where its lines go.
MessageChannel* g_channel = nullptr;
LogRing* g_ring = nullptr;
// Set once a line of the current request went by the channel: the rest of
// the request's lines follow it there, so that none overtakes it.
bool g_lines_by_channel = false;

void SendLogLine(int level, std::string line) {
  if (g_ring != nullptr && !g_lines_by_channel && g_ring->Put(level, line)) return;
  g_lines_by_channel = true;
  WireWriter out;
  out.U8(static_cast<uint8_t>(HostMessage::kLog));
  out.I32(level);
  out.Text(line);
  g_channel->Send(out.data());
}

bool ServeLoad(WireReader& in, std::unique_ptr<CRF_OESPlugin>* plugin, WireWriter& out) {
  int32_t generation = 0;
  std::string path;
  if (!in.I32(&generation) || !in.Text(&path) || !in.AtEnd() || *plugin) return false;
  *plugin = CreateAdapter(static_cast<OesGeneration>(generation));
  bool loaded = false;
  if (*plugin) {
    (*plugin)->SetLogFunc(SendLogLine);
    (*plugin)->SetPath(path);
    loaded = (*plugin)->Load(nullptr);
  }
  Put(out, loaded);
  CRF_OESPlugin* p = plugin->get();
  for (const std::string& text : {p ? p->GetName() : "", p ? p->GetVersion() : "",
                                  p ? p->GetCompany() : "", p ? p->GetExtend() : ""}) {
    out.Text(text);
  }
  out.I32(p ? p->GetOESVersion() : 0);
  return true;
}

bool ServeProbe(WireReader& in, GenerationProbe probe, WireWriter& out) {
  std::string path;
  if (!in.Text(&path) || !in.AtEnd()) return false;
  const size_t slash = path.rfind('/');
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  CLibrary library(path.c_str(), file_name.c_str());
  const bool loaded = library.Load();
  Put(out, loaded);
  out.Text(loaded ? std::string() : library.GetError());
  out.I32(loaded ? probe(&library, path, SendLogLine) : 0);
  return true;
}

bool ServeCall(WireReader& in, CRF_OESPlugin* plugin, WireWriter& out) {
  uint8_t op = 0;
  if (plugin == nullptr || !in.U8(&op)) return false;
  switch (static_cast<HostedOp>(op)) {
#define KX_SERVE_OPERATION(name, role)                                                    \
  case HostedOp::k##name:                                                                 \
    return Marshal<HostedOp::k##name>::Serve(                                             \
        in, out, [plugin](auto&&... args) {                                               \
          return plugin->name(std::forward<decltype(args)>(args)...);                     \
        });
    KX_HOSTED_OPERATIONS(KX_SERVE_OPERATION)
#undef KX_SERVE_OPERATION
    case HostedOp::kCount:
      break;
  }
  return false;
}

}  // namespace

bool IsPluginHostCommandLine(int argc, const char* const* argv) {
  return argc == 2 && argv[1] != nullptr && std::strcmp(argv[1], kPluginHostArgument) == 0;
}

int RunPluginHost(intptr_t channel_socket, GenerationProbe probe) {
  platform::IgnoreTerminationSignals();
  const std::unique_ptr<HostMemory> memory = HostMemory::Attach(platform::ChildSharedMemory());
  if (memory) memory->CloseHandle();
  MessageChannel channel(channel_socket, memory ? &memory->to_server() : nullptr,
                         memory ? &memory->to_host() : nullptr);
  g_channel = &channel;
  g_ring = memory ? &memory->log_ring() : nullptr;
  std::unique_ptr<CRF_OESPlugin> plugin;
  for (;;) {
    std::string request;
    if (channel.Receive(&request, -1) != MessageChannel::Received::kMessage) break;
    WireReader in(request);
    uint8_t kind = 0;
    in.U8(&kind);
    WireWriter out;
    out.U8(static_cast<uint8_t>(HostMessage::kReply));
    bool understood = false;
    switch (static_cast<HostMessage>(kind)) {
      case HostMessage::kLoad:
        understood = ServeLoad(in, &plugin, out);
        break;
      case HostMessage::kCall:
        understood = ServeCall(in, plugin.get(), out);
        break;
      case HostMessage::kProbe:
        if (plugin || !ServeProbe(in, probe, out)) return 1;
        channel.Send(out.data());
        return 0;
      case HostMessage::kStop: {
        std::string name;
        if (!in.Text(&name)) break;
        if (plugin) {
          plugin->SetName(name);  // the registry may have renamed it
          plugin.reset();         // unloads the library, logging the outcome
        }
        channel.Send(out.data());
        return 0;
      }
      default:
        break;
    }
    // A request this host cannot read ends it: the server sees the channel
    // close and treats the call as failed.
    if (!understood) return 1;
    if (!channel.Send(out.data())) break;
    g_lines_by_channel = false;
  }
  // The server is gone: nobody is left to hear the unload's lines.
  if (plugin) plugin->SetLogFunc(nullptr);
  return 0;
}
