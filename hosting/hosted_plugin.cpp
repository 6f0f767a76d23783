/*
 * Runs a plug-in in a child process and forwards calls to it, so that a crash or hang there costs
 * the child and not the server. Forward carries a call from start to end: it translates handles,
 * starts a host when channel_ is null, sends the request through Exchange, decodes the reply and
 * records new handles. When the host fails, EndHost clears the process state and marks its handles
 * ended, and the next call begins with a fresh host. StartHost, StopHost, Exchange and EndHost
 * expect their caller to hold mutex_. The reason for a refusal stays in t_refusal, where
 * GetErrMessage finds it.
 */
#include "hosting/hosted_plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "adapters/common/call_frame.h"
#include "hosting/channel.h"
#include "hosting/host_protocol.h"
#include "hosting/live_hosts.h"
#include "hosting/wire.h"
#include "support/config.h"
#include "support/platform.h"
#include "support/text.h"

namespace {

constexpr double kDefaultCallTimeoutSeconds = 60;
constexpr double kDefaultMemoryLimitMB = 4096;
// How long an ended or stopped host is given to leave before it is killed.
constexpr int kReapMillis = 2000;

// The last failure a hosted plug-in answered on this thread by itself.
// Trivially destructible: MinGW runs a thread_local's destructor after it
// has freed the variable's storage.  Our own messages fit its text.
struct Refusal {
  // Compared with this in GetErrMessage and not dereferenced; it tells apart the plug-ins that
  // share one thread's refusal.
  const HostedPlugin* plugin = nullptr;
  // 0 means nothing has been refused since this thread's last Forward began.
  int32_t code = 0;
  char message[512] = {};
};
// One per thread, so a failure met by one caller cannot replace the text another caller is about
// to ask for.
thread_local Refusal t_refusal;

}  // namespace

// No process is started here. The version is a placeholder taken from the generation, and the
// limits come from the general keys, until the first successful load reports the plug-in's own
// version and name.
HostedPlugin::HostedPlugin(OesGeneration generation, HostSettings settings)
    : generation_(generation), settings_(std::move(settings)) {
  m_nOESVersion = static_cast<int32_t>(generation);
  ReadLimits("");
}

HostedPlugin::~HostedPlugin() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopHost();
}

int HostedPlugin::host_pid() const { return pid_; }

// A key is looked up as "name.key" first, then as the plain key when that gives nothing, and last
// comes the built-in default. An empty name skips the first step.
void HostedPlugin::ReadLimits(const std::string& name) {
  const auto read = [&](const char* key, double fallback) {
    std::string text;
    if (!name.empty()) text = ReadConfigValue(settings_.config_path, name + "." + key);
    if (text.empty()) text = ReadConfigValue(settings_.config_path, key);
    const double value = std::atof(text.c_str());
    // atof gives 0 for text that is not a number, so such a value, like zero or a negative one,
    // means the default. A bad "name.key" does not fall back to the plain key.
    return value > 0 ? value : fallback;
  };
  // The setting is in seconds and may have a fraction: 2.5 becomes 2500 ms.
  call_timeout_ms_ = static_cast<int>(read("CallTimeout", kDefaultCallTimeoutSeconds) * 1000);
  // Multiplied as a double and kept in 64 bits: the default 4096 is 4294967296 bytes, one more
  // than 32 bits can hold.
  memory_limit_bytes_ =
      static_cast<uint64_t>(read("MemoryLimitMB", kDefaultMemoryLimitMB) * 1024 * 1024);
}

// The library handed in is released unused, because the host process loads the plug-in itself from
// GetPath(). With a host already running this does nothing more and reports success.
bool HostedPlugin::Load(std::unique_ptr<CLibrary> library) {
  library.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel_) return true;
  return StartHost();
}

// The object stays usable: the next forwarded call finds channel_ null and starts another host.
void HostedPlugin::Unload() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopHost();
}

// Replaces this thread's earlier refusal. At most 511 bytes of the message are kept, leaving room
// for the terminating zero.
void HostedPlugin::Refuse(int32_t code, std::string message) {
  t_refusal.plugin = this;
  t_refusal.code = code;
  const size_t length = std::min(message.size(), sizeof(t_refusal.message) - 1);
  std::memcpy(t_refusal.message, message.data(), length);
  t_refusal.message[length] = '\0';
}

// Expects no running host. Each failing path returns false with channel_ null and t_refusal set,
// so a caller can answer with the refusal's code at once and a later call can try again.
bool HostedPlugin::StartHost() {
  intptr_t socket = -1;
  // Without shared memory the host sends everything over the socket.
  std::unique_ptr<HostMemory> memory = HostMemory::Create();
  const int pid = platform::StartChildWithChannel(
      settings_.executable, {kPluginHostArgument}, memory ? memory->handle() : -1, &socket);
  // Has to come after the child is started, which needs the handle. The mapping stays, so the ring
  // and the lanes still work from this side.
  if (memory) memory->CloseHandle();
  if (pid < 0) {
    const std::string message = FormatString("No plug-in host could be started (%s) for %s",
                                             settings_.executable.c_str(), GetPath().c_str());
    Log(kLogError, message);
    Refuse(kOesHostFailed, message);
    return false;
  }
  // The channel holds pointers to lanes inside the HostMemory object. Moving the unique_ptr into
  // memory_ leaves that object where it is, and StopHost and EndHost reset channel_ before memory_
  // so that the pointers do not outlive it.
  channel_ = memory ? std::make_unique<MessageChannel>(socket, &memory->to_host(),
                                                      &memory->to_server())
                   : std::make_unique<MessageChannel>(socket);
  memory_ = std::move(memory);
  pid_ = pid;
  resident_watch_ = platform::WatchResident(pid);
  // From here on a failure has to go through EndHost or StopHost, which undo the listing, the
  // resident watch and the process itself.
  ListLiveHost(pid);

  WireWriter out;
  out.U8(static_cast<uint8_t>(HostMessage::kLoad));
  out.I32(static_cast<int32_t>(generation_));
  out.Text(GetPath());
  std::string reply;
  // The first load runs under the general CallTimeout, since the plug-in's name is known only from
  // the reply. On false, EndHost has already cleaned up.
  if (!Exchange(out.data(), "Load", &reply)) return false;

  WireReader in(reply);
  uint8_t kind = 0;
  bool loaded = false;
  std::string name, version, company, extend;
  int32_t oes_version = 0;
  // Exchange has checked the kind byte, so it is read here just to step past it. AtEnd also
  // refuses a reply with bytes left over, which would mean that the two sides disagree about the
  // layout.
  if (!in.U8(&kind) || !Get(in, &loaded) || !in.Text(&name) || !in.Text(&version) ||
      !in.Text(&company) || !in.Text(&extend) || !in.I32(&oes_version) || !in.AtEnd()) {
    EndHost(kOesHostFailed, "Load", "answered what could not be read");
    return false;
  }
  if (!loaded) {
    // Stopped before Refuse is called: if the stop fails too, EndHost leaves its own refusal, and
    // the load failure must be the one that remains.
    StopHost();
    Refuse(kOesHostFailed, FormatString("The plug-in host could not load %s", GetPath().c_str()));
    return false;
  }
  // Only the first successful load fills these in. A host started later leaves the name, version
  // and limits as they are.
  if (!described_) {
    SetName(name);
    m_strVersion = version;
    m_strCompany = company;
    m_strExtend = extend;
    m_nOESVersion = oes_version;
    ReadLimits(name);
    described_ = true;
  }
  return true;
}

// Asks the host to unload and waits for its reply before the process is reaped. Without a host it
// only marks the handles ended, so it may be called repeatedly.
void HostedPlugin::StopHost() {
  if (channel_) {
    WireWriter out;
    out.U8(static_cast<uint8_t>(HostMessage::kStop));
    out.Text(GetName());
    std::string reply;
    if (!Exchange(out.data(), "Unload", &reply)) return;  // already ended and reaped
    channel_.reset();
    memory_.reset();
    int signal = 0;
    int exit_code = 0;
    // The pid leaves the list before the child is reaped, because after that the system may give
    // the same number to another process.
    UnlistLiveHost(pid_);
    platform::CloseResidentWatch(resident_watch_);
    resident_watch_ = -1;
    // A host that lingers costs up to two waits of 2000 ms, one before the kill and one after it.
    if (!platform::ReapChild(pid_, kReapMillis, &signal, &exit_code)) {
      platform::KillChild(pid_);
      platform::ReapChild(pid_, kReapMillis, &signal, &exit_code);
    }
    pid_ = -1;
  }
  sessions_.EndHost();
  digests_.EndHost();
}

// Sends one request and reads messages until the kReply arrives, logging kLog lines on the way.
// False means EndHost has run: channel_ is null, pid_ is -1 and the refusal is set, so the caller
// must not use the host any further.
bool HostedPlugin::Exchange(const std::string& request, const char* what, std::string* reply) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the send and everything received. Log lines do not extend it: with 60 s
  // allowed and a line arriving after 50 s, the reply has 10 s left.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(call_timeout_ms_);
  if (!channel_->Send(request, call_timeout_ms_)) {
    // A host that takes no part of a long request in time has hung.
    EndHost(Clock::now() >= deadline ? kOesHostTimeout : kOesHostFailed, what, "");
    return false;
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    std::string message;
    // Once the deadline has passed the difference is negative, so it is raised to 0 before it is
    // handed over.
    switch (channel_->Receive(&message, static_cast<int>(left > 0 ? left : 0))) {
      case MessageChannel::Received::kTimedOut:
        EndHost(kOesHostTimeout, what, "");
        return false;
      case MessageChannel::Received::kClosed:
        EndHost(kOesHostFailed, what, "");
        return false;
      case MessageChannel::Received::kMessage:
        break;
    }
    // Lines the host put in its ring come before whatever it sent after them.
    if (!TakeRingLines()) {
      EndHost(kOesHostFailed, what, "sent what could not be read");
      return false;
    }
    WireReader in(message);
    // Starts at 0, which is no HostMessage value, as they begin at 1.
    uint8_t kind = 0;
    in.U8(&kind);
    // The reply is handed over with its kind byte still in front, so callers read that byte first.
    if (kind == static_cast<uint8_t>(HostMessage::kReply)) {
      *reply = std::move(message);
      return true;
    }
    int32_t level = 0;
    std::string line;
    // Besides the reply, only log lines are expected from a host. Another kind, or a line that
    // cannot be decoded, breaks the protocol and ends the host.
    if (kind != static_cast<uint8_t>(HostMessage::kLog) || !in.I32(&level) || !in.Text(&line)) {
      EndHost(kOesHostFailed, what, "sent what could not be read");
      return false;
    }
    Log(level, line);
  }
}

// True when there is no shared block, since the host's lines then come over the socket. False
// means the ring could not be read, which Exchange treats as a broken protocol.
bool HostedPlugin::TakeRingLines() {
  return !memory_ ||
         memory_->log_ring().Take([this](int32_t level, std::string line) { Log(level, line); });
}

// Cleans up after a host that failed; StopHost is the orderly way. An empty cause with
// kOesHostFailed means that the channel itself failed, so the process is first given time to exit,
// which lets its signal or exit code explain what happened. The ring has to be emptied before
// memory_ is reset.
void HostedPlugin::EndHost(int32_t code, const char* what, const std::string& cause) {
  // The lines of the call that ended it are the ones an operator needs.
  TakeRingLines();
  int signal = 0;
  int exit_code = 0;
  // A host that ran out of time or broke the protocol is still running.
  if (code == kOesHostTimeout || !cause.empty()) platform::KillChild(pid_);
  UnlistLiveHost(pid_);
  platform::CloseResidentWatch(resident_watch_);
  resident_watch_ = -1;
  if (!platform::ReapChild(pid_, kReapMillis, &signal, &exit_code)) {
    platform::KillChild(pid_);
    platform::ReapChild(pid_, kReapMillis, &signal, &exit_code);
  }
  // With channel_ null the next Forward starts a new host, and the handles marked below are
  // refused from then on.
  channel_.reset();
  memory_.reset();
  pid_ = -1;
  sessions_.EndHost();
  digests_.EndHost();

  // The order of these tests matters. A host that timed out or broke the protocol was killed
  // above, so its signal is our own doing and must not be reported as a crash. A timeout of 2500
  // ms reads "within 2.5 s".
  std::string happened;
  if (ShuttingDown()) {
    happened = FormatString("was ended during %s: the server is shutting down", what);
  } else if (code == kOesHostTimeout) {
    happened = FormatString("did not finish %s within %.3g s and was ended", what,
                            call_timeout_ms_ / 1000.0);
  } else if (!cause.empty()) {
    happened = FormatString("%s during %s and was ended", cause.c_str(), what);
  } else if (signal != 0) {
    happened = FormatString("crashed (signal %d) during %s", signal, what);
  } else {
    happened = FormatString("ended (exit code %d) during %s", exit_code, what);
  }
  // Both formats take the same three strings, so a change to the arguments has to suit both.
  const std::string message = FormatString(
      ShuttingDown() ? "The plug-in host of %s (%s) %s" :
                       "The plug-in host of %s (%s) %s; it is started again at the next call",
      GetName().c_str(), GetPath().c_str(), happened.c_str());
  Log(kLogError, message);
  Refuse(code, message);
}

// Called once the reply is decoded, so stopping the host does not cost the finished call its
// result. It does end every open session and digest of this plug-in.
void HostedPlugin::RecycleWhenOverLimit() {
  if (!channel_) return;
  // Reading the size costs a system call; calls that follow each other
  // closely share one look.
  const auto now = std::chrono::steady_clock::now();
  if (now < next_memory_check_) return;
  next_memory_check_ = now + kMemoryCheckInterval;
  const uint64_t used = platform::WatchedResidentBytes(resident_watch_);
  // Using exactly the limit is still allowed.
  if (used <= memory_limit_bytes_) return;
  Log(kLogWarn,
      FormatString("The plug-in host of %s (%s) uses %llu MiB, more than its limit of %llu MiB; "
                   "it is stopped and started again at the next call",
                   GetName().c_str(), GetPath().c_str(),
                   static_cast<unsigned long long>(used >> 20),
                   static_cast<unsigned long long>(memory_limit_bytes_ >> 20)));
  StopHost();
}

// Swaps the client's numbers in args for the host's before the call is marshalled, and keeps the
// originals for RecordHandles. The role is fixed at compile time and decides which positions are
// read: the session is argument 0, the digest handle argument 1. False means that the handle
// belongs to an ended host and the refusal is set.
template <HostedOp op, typename Args>
bool HostedPlugin::MapHandles(Args& args, int32_t* client_session, int32_t* client_handle) {
  constexpr OpRole role = Operation<op>::kRole;
  if constexpr (role != OpRole::kPlain && role != OpRole::kOpensSession) {
    int32_t& session = std::get<0>(args);
    *client_session = session;
    // Lookup takes the number by value, so writing the result over it is fine. If 6 was issued for
    // the host's 5, session becomes 5 and client_session stays 6. An unknown number passes
    // unchanged.
    if (sessions_.Lookup(session, &session) == HandleMap::Found::kEnded) {
      Refuse(kOesUnknownHandle,
             FormatString("Session %d belonged to a plug-in host of %s that has ended",
                          *client_session, GetName().c_str()));
      Log(kLogError, t_refusal.message);
      return false;
    }
  }
  if constexpr (role == OpRole::kNamesDigest || role == OpRole::kEndsDigest) {
    int32_t& handle = std::get<1>(args);
    *client_handle = handle;
    if (digests_.Lookup(handle, &handle) == HandleMap::Found::kEnded) {
      // The number's entry is dropped even though the call is refused, so it does not stay taken.
      if (role == OpRole::kEndsDigest) digests_.Forget(*client_handle);
      Refuse(kOesUnknownHandle,
             FormatString("Digest handle %d belonged to a plug-in host of %s that has ended",
                          *client_handle, GetName().c_str()));
      Log(kLogError, t_refusal.message);
      return false;
    }
  }
  return true;
}

// Brings the maps up to date from the host's answer. It works with the client's own numbers,
// because args holds the host's by now.
template <HostedOp op, typename Args>
void HostedPlugin::RecordHandles(Args& args, int32_t result, int32_t client_session,
                                 int32_t client_handle) {
  constexpr OpRole role = Operation<op>::kRole;
  if constexpr (role == OpRole::kOpensSession) {
    int32_t* session = std::get<0>(args);
    // The host's value is replaced by the number the client will hold: if an ended host's 5 is
    // still stored, the client gets 6.
    if (result == 0 && session != nullptr) *session = sessions_.Issue(*session);
  } else if constexpr (role == OpRole::kClosesSession) {
    // A close that fails keeps the number, so the client can try again; a digest's number is
    // forgotten below whatever the result.
    if (result == 0) sessions_.Forget(client_session);
  } else if constexpr (role == OpRole::kStartsDigest) {
    int32_t* handle = std::get<1>(args);
    if (result == 0 && handle != nullptr) *handle = digests_.Issue(*handle);
  } else if constexpr (role == OpRole::kEndsDigest) {
    digests_.Forget(client_handle);
  }
}

// The path of each forwarded call. The mutex is held until the reply is in, so a plug-in serves
// one call at a time and a slow call delays the others. A failed call is not sent again; its
// caller gets the code and a later call starts the new host.
template <HostedOp op, typename... A>
typename Marshal<op>::Result HostedPlugin::Forward(A&&... values) {
  using M = Marshal<op>;
  using Result = typename M::Result;
  std::lock_guard<std::mutex> lock(mutex_);
  // Clears the refusal of whichever plug-in this thread called before, so an old message cannot be
  // taken for this call's.
  t_refusal.plugin = nullptr;
  t_refusal.code = 0;
  // An int32_t result carries the refusal's code. Other types have no room for one and come back
  // as their default, such as false.
  const auto failed = []() -> Result {
    if constexpr (std::is_same_v<Result, int32_t>) {
      return t_refusal.code;
    } else {
      return Result{};
    }
  };
  typename M::Args args(std::forward<A>(values)...);
  int32_t client_session = 0;
  int32_t client_handle = 0;
  // Comes before the host is started, so a call naming an ended session is refused without
  // starting a process. While channel_ is null every stored number is marked ended, so none can
  // reach a new host by mistake.
  if (!MapHandles<op>(args, &client_session, &client_handle)) return failed();
  if (!channel_ && (ShuttingDown() || !StartHost())) {
    // Replaces the message from StartHost when the shutdown began while it was running.
    if (ShuttingDown()) Refuse(kOesHostFailed, "The server is shutting down");
    return failed();
  }

  WireWriter out;
  out.U8(static_cast<uint8_t>(HostMessage::kCall));
  out.U8(static_cast<uint8_t>(op));
  M::PutCall(out, args);
  std::string reply;
  if (!Exchange(out.data(), Operation<op>::kName, &reply)) return failed();
  WireReader in(reply);
  uint8_t kind = 0;
  Result result{};
  if (!in.U8(&kind) || !M::GetReply(in, &result, args)) {
    // The cause is not empty, so EndHost kills the host: after a reply that cannot be read, its
    // later messages cannot be relied on either.
    EndHost(kOesHostFailed, Operation<op>::kName, "answered what could not be read");
    return failed();
  }
  if constexpr (std::is_same_v<Result, int32_t>) {
    // Has to come before RecycleWhenOverLimit. If that stops the host, a session opened by this
    // very call must already be in the map to be marked ended; recorded afterwards, it would count
    // as current.
    RecordHandles<op>(args, result, client_session, client_handle);
  }
  RecycleWhenOverLimit();
  return result;
}

std::string HostedPlugin::GetErrMessage(int32_t session, int32_t code,
                                        std::string function_name) {
  // The host knows nothing of refusals made on this side, so they are answered from t_refusal, and
  // only on the thread, for the plug-in and with the code that met them. Other codes go to the
  // host, which also clears the stored refusal.
  if (t_refusal.plugin == this && t_refusal.code != 0 && code == t_refusal.code) {
    return t_refusal.message;
  }
  return Forward<HostedOp::kGetErrMessage>(session, code, std::move(function_name));
}

// ---- Forwarded operations --------------------------------------------------

bool HostedPlugin::HasGetSeal() { return Forward<HostedOp::kHasGetSeal>(); }
// False can also mean that the host failed or could not be started, as a bool carries no error
// code.
bool HostedPlugin::HasExport(const std::string& name) {
  return Forward<HostedOp::kHasExport>(name);
}
bool HostedPlugin::HasFunc(int32_t id) { return Forward<HostedOp::kHasFunc>(id); }
int32_t HostedPlugin::Reserved6(int32_t a, int32_t b) {
  return Forward<HostedOp::kReserved6>(a, b);
}
int32_t HostedPlugin::Reserved7(int32_t a, int32_t b) {
  return Forward<HostedOp::kReserved7>(a, b);
}
// The values must follow the order of the operation's Args. With six of the same type, the
// compiler would not notice two that were swapped.
int32_t HostedPlugin::Reserved8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                int32_t f) {
  return Forward<HostedOp::kReserved8>(a, b, c, d, e, f);
}
int32_t HostedPlugin::Reserved9(int32_t a) { return Forward<HostedOp::kReserved9>(a); }
int32_t HostedPlugin::OpenSession(int32_t* session) {
  return Forward<HostedOp::kOpenSession>(session);
}
int32_t HostedPlugin::CloseSession(int32_t session) {
  return Forward<HostedOp::kCloseSession>(session);
}
int32_t HostedPlugin::GetSealList(int32_t session, SealList* seals) {
  return Forward<HostedOp::kGetSealList>(session, seals);
}
// Strings taken by value are this method's own and are moved on; those taken by reference are
// passed on as the caller's.
int32_t HostedPlugin::GetUserSealList(int32_t session, std::string user_id, SealList* seals) {
  return Forward<HostedOp::kGetUserSealList>(session, std::move(user_id), seals);
}
int32_t HostedPlugin::GetSeal(int32_t session, std::string seal_id, std::string* seal_data) {
  return Forward<HostedOp::kGetSeal>(session, std::move(seal_id), seal_data);
}
int32_t HostedPlugin::GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                                       ImageEntry* image) {
  return Forward<HostedOp::kGetSealImageById>(session, std::move(seal_id), render_flag, image);
}
int32_t HostedPlugin::GetSealImage(int32_t session, const std::string& seal_data,
                                   int32_t render_flag, std::string* image_data,
                                   std::string* image_type, int32_t* width, int32_t* height) {
  return Forward<HostedOp::kGetSealImage>(session, seal_data, render_flag, image_data, image_type,
                                          width, height);
}
int32_t HostedPlugin::GetSealInfo(int32_t session, const std::string& signature,
                                  SealInfo* info) {
  return Forward<HostedOp::kGetSealInfo>(session, signature, info);
}
int32_t HostedPlugin::GetSealInfoFromData(int32_t session, const std::string& seal_data,
                                          SealInfo* info) {
  return Forward<HostedOp::kGetSealInfoFromData>(session, seal_data, info);
}
int32_t HostedPlugin::GetSealInfoById(int32_t session, const std::string& seal_id,
                                      SealInfo* info) {
  return Forward<HostedOp::kGetSealInfoById>(session, seal_id, info);
}
int32_t HostedPlugin::Sign(int32_t session, const SignRequest& request, std::string* signature) {
  return Forward<HostedOp::kSign>(session, request, signature);
}
// A host started later is sent only kLoad, so state the plug-in kept in memory is not set again
// after a restart.
int32_t HostedPlugin::SetSignState(int32_t session, const std::string& state) {
  return Forward<HostedOp::kSetSignState>(session, state);
}
int32_t HostedPlugin::SignBM(int32_t session, const SignRequest& request,
                             std::string* signature) {
  return Forward<HostedOp::kSignBM>(session, request, signature);
}
int32_t HostedPlugin::GetSignInfo(int32_t session, const std::string& signature,
                                  SignInfo* info) {
  return Forward<HostedOp::kGetSignInfo>(session, signature, info);
}
int32_t HostedPlugin::GetCertList(int32_t session, CertList* certs) {
  return Forward<HostedOp::kGetCertList>(session, certs);
}
int32_t HostedPlugin::GetCert(int32_t session, std::string cert_id, std::string* cert) {
  return Forward<HostedOp::kGetCert>(session, std::move(cert_id), cert);
}
int32_t HostedPlugin::GetImageListById(int32_t session, std::string id, ImageList* images) {
  return Forward<HostedOp::kGetImageListById>(session, std::move(id), images);
}
int32_t HostedPlugin::RawSign(int32_t session, const SignRequest& request,
                              std::string* signature) {
  return Forward<HostedOp::kRawSign>(session, request, signature);
}
int32_t HostedPlugin::Reserved34(int32_t a, int32_t b, int32_t c) {
  return Forward<HostedOp::kReserved34>(a, b, c);
}
int32_t HostedPlugin::GetRawSignInfo(int32_t session, const std::string& signature,
                                     RawSignInfo* info) {
  return Forward<HostedOp::kGetRawSignInfo>(session, signature, info);
}
int32_t HostedPlugin::GetTimeStamp(int32_t session, const std::string& digest,
                                   std::string* timestamp) {
  return Forward<HostedOp::kGetTimeStamp>(session, digest, timestamp);
}
int32_t HostedPlugin::VerifyTimeStamp(int32_t session, const std::string& digest,
                                      const std::string& timestamp) {
  return Forward<HostedOp::kVerifyTimeStamp>(session, digest, timestamp);
}
int32_t HostedPlugin::GetTimeStampInfo(int32_t session, const std::string& timestamp,
                                       TimeStampInfo* info) {
  return Forward<HostedOp::kGetTimeStampInfo>(session, timestamp, info);
}
// Passes a pointer, so the reply can write into the request; VerifyBM takes a const one and
// returns only its result.
int32_t HostedPlugin::Verify(int32_t session, VerifyRequest* request) {
  return Forward<HostedOp::kVerify>(session, request);
}
int32_t HostedPlugin::VerifyBM(int32_t session, const VerifyRequest& request) {
  return Forward<HostedOp::kVerifyBM>(session, request);
}
int32_t HostedPlugin::VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) {
  return Forward<HostedOp::kVerifySignatureInFile>(session, a, b, c);
}
int32_t HostedPlugin::GetSignDateTime(int32_t session, std::string* sign_time) {
  return Forward<HostedOp::kGetSignDateTime>(session, sign_time);
}
int32_t HostedPlugin::GetSignMethod(int32_t session, std::string* sign_method) {
  return Forward<HostedOp::kGetSignMethod>(session, sign_method);
}
int32_t HostedPlugin::GetDigestMethod(int32_t session, std::string* digest_method) {
  return Forward<HostedOp::kGetDigestMethod>(session, digest_method);
}
int32_t HostedPlugin::GetSignImage(int32_t session, const std::string& signature,
                                   int32_t render_flag, std::string* image_data,
                                   std::string* image_type, int32_t* width, int32_t* height) {
  return Forward<HostedOp::kGetSignImage>(session, signature, render_flag, image_data, image_type,
                                          width, height);
}
int32_t HostedPlugin::Digest(int32_t session, const std::string& data, std::string digest_method,
                             std::string* digest) {
  return Forward<HostedOp::kDigest>(session, data, std::move(digest_method), digest);
}
// The handle stays second, because RecordHandles takes it from position 1 when an operation starts
// a digest.
int32_t HostedPlugin::DigestInit(int32_t session, int32_t* handle, std::string digest_method) {
  return Forward<HostedOp::kDigestInit>(session, handle, std::move(digest_method));
}
// Forward returns only after the reply or a failure, so the bytes behind data need to last no
// longer than this call.
int32_t HostedPlugin::DigestUpdate(int32_t session, int32_t handle, std::string_view data) {
  return Forward<HostedOp::kDigestUpdate>(session, handle, data);
}
int32_t HostedPlugin::DigestFinal(int32_t session, int32_t handle, std::string* digest) {
  return Forward<HostedOp::kDigestFinal>(session, handle, digest);
}
// There is no session here. Under a role other than kPlain or kOpensSession, MapHandles would
// translate the first value as if it were one.
int32_t HostedPlugin::SetOesEnv(int32_t a, int32_t b) {
  return Forward<HostedOp::kSetOesEnv>(a, b);
}
int32_t HostedPlugin::Logout(int32_t session) { return Forward<HostedOp::kLogout>(session); }
int32_t HostedPlugin::Login(int32_t session, std::string password, std::string user_name) {
  return Forward<HostedOp::kLogin>(session, std::move(password), std::move(user_name));
}
// The pointer carries no size, so len must match the bytes behind it.
int32_t HostedPlugin::CancelSeal(int32_t session, const unsigned char* signature, int32_t len) {
  return Forward<HostedOp::kCancelSeal>(session, signature, len);
}
int32_t HostedPlugin::ProtectSign(int32_t session, const std::string& a, const std::string& b,
                                  int32_t flag, std::string* result) {
  return Forward<HostedOp::kProtectSign>(session, a, b, flag, result);
}
int32_t HostedPlugin::GetParamNameList(int32_t session, std::string* names) {
  return Forward<HostedOp::kGetParamNameList>(session, names);
}
int32_t HostedPlugin::SetExtendParam(int32_t session, const std::string& name,
                                     const std::string& value) {
  return Forward<HostedOp::kSetExtendParam>(session, name, value);
}
// An intptr_t has 8 bytes in a 64-bit server and 4 in a 32-bit host, so a larger value cannot
// arrive there whole, and an address from this process means nothing in the other.
int32_t HostedPlugin::PrintCheck(int32_t session, std::string data, intptr_t value) {
  return Forward<HostedOp::kPrintCheck>(session, std::move(data), value);
}
int32_t HostedPlugin::RegisterDoc(int32_t session, std::string a, std::string b, std::string c,
                                  std::string d, std::string e) {
  return Forward<HostedOp::kRegisterDoc>(session, std::move(a), std::move(b), std::move(c),
                                         std::move(d), std::move(e));
}
// An online check counts against the same CallTimeout as other calls. If it takes longer, the host
// is killed and the plug-in's other sessions end with it.
int32_t HostedPlugin::VerifyCertChains(int32_t session, const std::string& sign_cert,
                                       std::string sign_time, bool verify_online,
                                       std::string* auth_cert) {
  return Forward<HostedOp::kVerifyCertChains>(session, sign_cert, std::move(sign_time),
                                              verify_online, auth_cert);
}
// The three outputs come back in the one reply, together with the result.
int32_t HostedPlugin::VerifyCertCRL(int32_t session, const std::string& sign_cert,
                                    std::string sign_time, std::string* auth_cert,
                                    std::string* last_update, std::string* next_update) {
  return Forward<HostedOp::kVerifyCertCRL>(session, sign_cert, std::move(sign_time), auth_cert,
                                           last_update, next_update);
}
int32_t HostedPlugin::VerifyPKCS1(int32_t session, const VerifyRequest& request) {
  return Forward<HostedOp::kVerifyPKCS1>(session, request);
}
