// A plug-in host's channel: whole messages between the server and one
// host.  Each message travels as its 32-bit little-endian length, then its
// bytes, on one end of a private stream socket pair, or, when the two share
// memory (host_memory.h), through a pair of lanes there, the socket then
// only waking a side that sleeps and telling it when its peer has ended.
//
// Waits through lanes spin for half a millisecond before sleeping: a host's
// reply and, while a client keeps calling, the next request mostly come
// within that, and waking a sleeping process costs tens of microseconds on
// a virtual machine.
//
// Not thread-safe; each side has one user.

#ifndef KXOES_HOSTING_CHANNEL_H_
#define KXOES_HOSTING_CHANNEL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class SharedLane;

class MessageChannel {
 public:
  // Takes over socket (closed by the destructor); -1 makes a closed channel.
  // Messages go through the socket.
  explicit MessageChannel(intptr_t socket) : socket_(socket) {}
  // Messages are written to outgoing and read from incoming, which outlive
  // the channel; the socket, taken over, only wakes.
  MessageChannel(intptr_t socket, SharedLane* outgoing, SharedLane* incoming)
      : socket_(socket), outgoing_(outgoing), incoming_(incoming) {}
  ~MessageChannel();
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  enum class Received { kMessage, kClosed, kTimedOut };

  // False when the peer is gone or, through lanes, had no room for it
  // within timeout_ms (-1: no limit).
  bool Send(const std::string& message, int timeout_ms = -1);
  // Waits up to timeout_ms (-1: no limit) for the whole next message.  A
  // peer that ends, or announces a message larger than kMaxMessageBytes,
  // or leaves a lane in a state no writer leaves, counts as closed.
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
  bool WriteToLane(const char* data, size_t length, int64_t deadline_ms);
  // Returns once ready() holds (kMessage), the peer has ended and ready()
  // still fails (kClosed), or the deadline has passed (kTimedOut); asleep
  // is this side's flag for the peer to clear and wake it by.
  Received WaitUntil(const std::function<bool()>& ready, std::atomic<uint32_t>* asleep,
                     int64_t deadline_ms);
  // Wakes the peer when it sleeps on asleep.
  void Wake(std::atomic<uint32_t>* asleep);

  intptr_t socket_;
  SharedLane* outgoing_ = nullptr;
  SharedLane* incoming_ = nullptr;
  bool peer_ended_ = false;  // through lanes: the socket has closed
  std::string pending_;      // received, not yet handed out
};

#endif  // KXOES_HOSTING_CHANNEL_H_
