#include "hosting/channel.h"

#include <algorithm>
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
  char header[4];
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  // A large message goes after its length rather than be copied behind it;
  // the peer wakes for its many pieces anyway.
  if (message.size() >= kSeparateBodyBytes) {
    return platform::SendAll(socket_, header, sizeof(header)) &&
           platform::SendAll(socket_, message.data(), message.size());
  }
  std::string framed(header, sizeof(header));
  framed += message;
  return platform::SendAll(socket_, framed.data(), framed.size());
}

MessageChannel::Received MessageChannel::ReadSome(char* into, size_t room, int64_t deadline_ms,
                                                   size_t* got) {
  int timeout = -1;
  if (deadline_ms >= 0) {
    const int64_t left = deadline_ms - NowMillis();
    if (left <= 0) return Received::kTimedOut;
    timeout = static_cast<int>(left);
  }
  const int64_t n = platform::ReceiveSome(socket_, into, room, timeout);
  if (n < 0) return Received::kTimedOut;
  if (n == 0) return Received::kClosed;
  *got = static_cast<size_t>(n);
  return Received::kMessage;
}

// The rest of a large message is read straight into its place, never past
// its end.  The room grows with what arrives, so a length alone does not
// take memory; a read that fails leaves the bytes in pending_ as before.
MessageChannel::Received MessageChannel::ReceiveLarge(uint32_t length, int64_t deadline_ms,
                                                      std::string* message) {
  message->assign(pending_, 4, std::string::npos);
  size_t have = message->size();
  for (;;) {
    message->resize(std::min<size_t>(length, std::max(2 * have, kFirstRoomBytes)));
    while (have < message->size()) {
      size_t got = 0;
      const Received status =
          ReadSome(&(*message)[have], message->size() - have, deadline_ms, &got);
      if (status != Received::kMessage) {
        pending_.append(*message, pending_.size() - 4, have - (pending_.size() - 4));
        return status;
      }
      have += got;
    }
    if (have == length) break;
  }
  pending_.clear();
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
      if (length >= kSeparateBodyBytes) return ReceiveLarge(length, deadline, message);
    }
    char chunk[64 * 1024];
    size_t got = 0;
    const Received status = ReadSome(chunk, sizeof(chunk), deadline, &got);
    if (status != Received::kMessage) return status;
    pending_.append(chunk, got);
  }
}
