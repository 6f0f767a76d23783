#include "hosting/channel.h"

#include <chrono>

#include "support/platform.h"

namespace {

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

MessageChannel::~MessageChannel() { Close(); }

void MessageChannel::Close() {
  if (socket_ < 0) return;
  platform::CloseSocket(socket_);
  socket_ = -1;
}

bool MessageChannel::Send(const std::string& message) {
  if (socket_ < 0 || message.size() > kMaxMessageBytes) return false;
  const uint32_t length = static_cast<uint32_t>(message.size());
  std::string framed(4, '\0');
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  framed += message;
  return platform::SendAll(socket_, framed.data(), framed.size());
}

MessageChannel::Received MessageChannel::ReadMore(int64_t deadline_ms) {
  int timeout = -1;
  if (deadline_ms >= 0) {
    const int64_t left = deadline_ms - NowMillis();
    if (left <= 0) return Received::kTimedOut;
    timeout = static_cast<int>(left);
  }
  char chunk[64 * 1024];
  const int64_t n = platform::ReceiveSome(socket_, chunk, sizeof(chunk), timeout);
  if (n < 0) return Received::kTimedOut;
  if (n == 0) return Received::kClosed;
  pending_.append(chunk, static_cast<size_t>(n));
  return Received::kMessage;
}

MessageChannel::Received MessageChannel::Receive(std::string* message, int timeout_ms) {
  if (socket_ < 0) return Received::kClosed;
  const int64_t deadline = timeout_ms < 0 ? -1 : NowMillis() + timeout_ms;
  for (;;) {
    if (pending_.size() >= 4) {
      const auto* header = reinterpret_cast<const unsigned char*>(pending_.data());
      const uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                              (static_cast<uint32_t>(header[3]) << 24);
      if (length > kMaxMessageBytes) return Received::kClosed;
      if (pending_.size() - 4 >= length) {
        message->assign(pending_, 4, length);
        pending_.erase(0, 4 + static_cast<size_t>(length));
        return Received::kMessage;
      }
    }
    const Received got = ReadMore(deadline);
    if (got != Received::kMessage) return got;
  }
}
