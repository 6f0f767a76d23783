#include "hosting/channel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "hosting/shared_lane.h"
#include "support/platform.h"

namespace {

// How long a wait on a lane spins before it sleeps: long enough for a
// client's next call to come back through HTTP (a few hundred microseconds
// on a busy machine) while the host still looks.
constexpr int64_t kSpinMicros = 500;
constexpr size_t kChunkBytes = 64 * 1024;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t NowMillis() { return NowMicros() / 1000; }

// Milliseconds left until deadline_ms (-1: no limit), never below 0.
int LeftMillis(int64_t deadline_ms) {
  if (deadline_ms < 0) return -1;
  const int64_t left = deadline_ms - NowMillis();
  return left > 0 ? static_cast<int>(left) : 0;
}

void FrameLength(uint32_t length, char* header) {
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

}  // namespace

MessageChannel::~MessageChannel() { Close(); }

void MessageChannel::Close() {
  if (socket_ < 0) return;
  platform::CloseSocket(socket_);
  socket_ = -1;
}

bool MessageChannel::Send(const std::string& message, int timeout_ms) {
  if (socket_ < 0 || message.size() > kMaxMessageBytes) return false;
  char header[4];
  FrameLength(static_cast<uint32_t>(message.size()), header);
  if (outgoing_ != nullptr) {
    const int64_t deadline = timeout_ms < 0 ? -1 : NowMillis() + timeout_ms;
    return WriteToLane(header, sizeof(header), deadline) &&
           WriteToLane(message.data(), message.size(), deadline);
  }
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

bool MessageChannel::WriteToLane(const char* data, size_t length, int64_t deadline_ms) {
  while (length > 0) {
    if (peer_ended_) return false;
    const size_t written = outgoing_->Write(data, length);
    if (written > 0) {
      Wake(&outgoing_->reader_asleep());
      data += written;
      length -= written;
      continue;
    }
    const Received room = WaitUntil([this] { return outgoing_->HasRoom(); },
                                    &outgoing_->writer_asleep(), deadline_ms);
    if (room != Received::kMessage) return false;
  }
  return true;
}

void MessageChannel::Wake(std::atomic<uint32_t>* asleep) {
  if (asleep->exchange(0, std::memory_order_seq_cst) == 0) return;
  const char bell = 0;
  platform::SendAll(socket_, &bell, 1);
}

MessageChannel::Received MessageChannel::WaitUntil(const std::function<bool()>& ready,
                                                   std::atomic<uint32_t>* asleep,
                                                   int64_t deadline_ms) {
  if (ready()) return Received::kMessage;
  const int64_t spin_until = NowMicros() + kSpinMicros;
  while (NowMicros() < spin_until) {
    std::this_thread::yield();
    if (ready()) return Received::kMessage;
  }
  for (;;) {
    // The flag is set before the last look: a peer that makes ready() true
    // after that look sees it and rings.
    asleep->store(1, std::memory_order_seq_cst);
    if (ready()) {
      asleep->store(0, std::memory_order_relaxed);
      return Received::kMessage;
    }
    if (peer_ended_ || !platform::WaitReadable(socket_, LeftMillis(deadline_ms))) {
      asleep->store(0, std::memory_order_relaxed);
      if (ready()) return Received::kMessage;
      return peer_ended_ ? Received::kClosed : Received::kTimedOut;
    }
    char bells[64];
    for (;;) {
      const int64_t n = platform::ReceiveNow(socket_, bells, sizeof(bells));
      if (n < 0) break;  // every bell taken
      if (n == 0) {
        peer_ended_ = true;
        break;
      }
    }
    if (ready()) {
      asleep->store(0, std::memory_order_relaxed);
      return Received::kMessage;
    }
  }
}

MessageChannel::Received MessageChannel::ReadSome(char* into, size_t room, int64_t deadline_ms,
                                                  size_t* got) {
  if (incoming_ != nullptr) {
    const Received data = WaitUntil([this] { return incoming_->HasData(); },
                                    &incoming_->reader_asleep(), deadline_ms);
    if (data != Received::kMessage) return data;
    const int64_t n = incoming_->Read(into, room);
    if (n < 0) return Received::kClosed;
    Wake(&incoming_->writer_asleep());
    *got = static_cast<size_t>(n);
    return Received::kMessage;
  }
  if (deadline_ms >= 0 && deadline_ms <= NowMillis()) return Received::kTimedOut;
  const int64_t n = platform::ReceiveSome(socket_, into, room, LeftMillis(deadline_ms));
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
    char chunk[kChunkBytes];
    size_t got = 0;
    const Received status = ReadSome(chunk, sizeof(chunk), deadline, &got);
    if (status != Received::kMessage) return status;
    pending_.append(chunk, got);
  }
}
