// A plug-in host's channel: whole messages over one end of a private
// stream socket pair.  Each message travels as its 32-bit little-endian
// length, then its bytes.  Reads take whatever has arrived, so messages
// sent in a burst (log lines, then a reply) cost one read.  Not
// thread-safe; each side has one user.

#ifndef KXOES_HOSTING_CHANNEL_H_
#define KXOES_HOSTING_CHANNEL_H_

#include <cstdint>
#include <string>

class MessageChannel {
 public:
  // Takes over socket (closed by the destructor); -1 makes a closed channel.
  explicit MessageChannel(intptr_t socket) : socket_(socket) {}
  ~MessageChannel();
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  enum class Received { kMessage, kClosed, kTimedOut };

  // False when the peer is gone.
  bool Send(const std::string& message);
  // Waits up to timeout_ms (-1: no limit) for the whole next message.  A
  // peer that ends, or announces a message larger than kMaxMessageBytes,
  // counts as closed.
  Received Receive(std::string* message, int timeout_ms);
  void Close();

  static constexpr uint32_t kMaxMessageBytes = 1u << 30;

 private:
  // Messages at least this large travel without being copied into a frame
  // or through pending_.
  static constexpr size_t kSeparateBodyBytes = 64 * 1024;
  // The room a large message is first given as it arrives.
  static constexpr size_t kFirstRoomBytes = 4 << 20;

  Received ReceiveLarge(uint32_t length, int64_t deadline_ms, std::string* message);

  // Reads what arrives next, at most room bytes, into into; *got is set
  // when it answers kMessage.
  Received ReadSome(char* into, size_t room, int64_t deadline_ms, size_t* got);

  intptr_t socket_;
  std::string pending_;  // received, not yet handed out
};

#endif  // KXOES_HOSTING_CHANNEL_H_
