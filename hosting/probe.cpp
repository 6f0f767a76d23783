/*
 * Starts a child host, sends it one request naming the library, and passes its log messages on
 * until the reply or the deadline. The channel is then closed and the child reaped, whatever the
 * outcome. A reply that parses fills the result; otherwise the message tells how the wait failed,
 * using the exit status if the host simply ended.
 */
#include "hosting/probe.h"

#include <chrono>
#include <memory>

#include "hosting/channel.h"
#include "hosting/host_protocol.h"
#include "hosting/live_hosts.h"
#include "hosting/wire.h"
#include "support/platform.h"
#include "support/text.h"

namespace {

// Can be spent twice, so cleanup may add about 4 s to the probe's own timeout.
constexpr int kReapMillis = 2000;

// Reads the host's messages up to its reply; false when it ended or ran
// out of time first (*what says which).
bool AwaitReply(MessageChannel& channel, OESLogFunc log, int timeout_ms, std::string* reply,
                std::string* what) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so a host that keeps logging can't stretch the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    std::string message;
    const MessageChannel::Received got =
        channel.Receive(&message, static_cast<int>(left > 0 ? left : 0));
    if (got == MessageChannel::Received::kTimedOut) {
      *what = FormatString("did not finish within %.3g s", timeout_ms / 1000.0);
      return false;
    }
    WireReader in(message);
    uint8_t kind = 0;
    int32_t level = 0;
    std::string line;
    // An empty message fails U8 and so the whole reader: I32 below fails too, and the host counts
    // as ended.
    if (got == MessageChannel::Received::kMessage && in.U8(&kind) &&
        kind == static_cast<uint8_t>(HostMessage::kReply)) {
      *reply = std::move(message);
      return true;
    }
    if (got != MessageChannel::Received::kMessage ||
        kind != static_cast<uint8_t>(HostMessage::kLog) || !in.I32(&level) || !in.Text(&line)) {
      *what = "ended";
      return false;
    }
    if (log != nullptr) log(level, line);
  }
}

}  // namespace

ProbeResult ProbeInHost(const std::string& executable, const std::string& path, OESLogFunc log,
                        int timeout_ms) {
  ProbeResult result;
  intptr_t socket = -1;
  const int pid = platform::StartChildWithChannel(executable, {kPluginHostArgument}, -1, &socket);
  if (pid < 0) {
    result.message = FormatString("No plug-in host could be started (%s) to probe %s",
                                  executable.c_str(), path.c_str());
    return result;
  }
  ListLiveHost(pid);
  MessageChannel channel(socket);
  WireWriter out;
  out.U8(static_cast<uint8_t>(HostMessage::kProbe));
  out.Text(path);
  std::string reply;
  std::string what = "ended";
  const bool replied = channel.Send(out.data()) && AwaitReply(channel, log, timeout_ms, &reply, &what);
  // The host ends when its channel closes, so one that replied needs no kill before the reap.
  channel.Close();
  if (!replied) platform::KillChild(pid);
  // Done before the reap: a reaped pid may be given to another process.
  UnlistLiveHost(pid);
  int signal = 0;
  int exit_code = 0;
  if (!platform::ReapChild(pid, kReapMillis, &signal, &exit_code)) {
    platform::KillChild(pid);
    platform::ReapChild(pid, kReapMillis, &signal, &exit_code);
  }

  WireReader in(reply);
  uint8_t kind = 0;
  // The kind byte is still in the reply and is read past here. With an empty load_error the reply
  // is 10 bytes (1 + 1 + 4 + 4); extra bytes fail AtEnd. A failure midway can leave loaded set, so
  // callers check answered first.
  if (replied && in.U8(&kind) && Get(in, &result.loaded) && in.Text(&result.load_error) &&
      in.I32(&result.generation) && in.AtEnd()) {
    result.answered = true;
    return result;
  }
  if (replied) what = "answered what could not be read";
  if (what == "ended") {
    what = signal != 0 ? FormatString("crashed (signal %d)", signal)
                       : FormatString("ended (exit code %d)", exit_code);
  }
  result.message = FormatString("The plug-in host probing %s %s while loading it; skipped",
                                path.c_str(), what.c_str());
  return result;
}
