// The irpc server: named method objects served as XML-RPC over HTTP.

#ifndef KXOES_IRPC_SERVER_H_
#define KXOES_IRPC_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "irpc/codec.h"  // IRPCFaultCode
#include "irpc/value.h"

// Thrown by a method's Execute to answer with an XML-RPC fault instead of
// its reply.  Any other exception escaping Execute becomes fault -32603.
class IRPCFault : public std::runtime_error {
 public:
  IRPCFault(int code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Who sent a request, as the server saw it.
struct IRequestContext {
  std::string peer;            // the client's "ADDR:PORT" ("[ADDR]:PORT" for IPv6)
  bool authenticated = false;  // it carried the access token
};

class IServerMethod {
 public:
  virtual ~IServerMethod() = default;
  // Whatever Execute appends to reply is sent back when it returns.
  // context points to the request's IRequestContext (read only) when the
  // server calls; other callers may pass null.
  virtual void Execute(void* context, const IRPCParams& request, IRPCParams* reply) = 0;
};

struct IServerOptions {
  // Threads serving every connection.  A connection waiting for bytes, or
  // for its client to take a reply, holds none; a request whose method
  // runs holds one until the method returns.
  int thread_count = 64;
  // Connections open at once; one more is accepted and closed at once.
  int max_connections = 10000;
  // Request bodies above this many bytes are answered 413 without being read.
  size_t max_body_bytes = 256u * 1024u * 1024u;
  // All request bodies being read or served at once stay within this many
  // bytes; a body that does not fit is answered 503 (Retry-After: 1).
  size_t max_bodies_in_flight_bytes = 1024u * 1024u * 1024u;
  // More header fields than this, or more header bytes (request line
  // included), are answered 431.
  size_t max_header_count = 100;
  size_t max_header_bytes = 16u * 1024u;
  // A request must be whole within request_timeout_ms of its first byte,
  // plus one second for every min_body_bytes_per_s bytes of its body;
  // otherwise it is answered 408 and its connection closed.  The headers
  // alone get request_timeout_ms.
  int request_timeout_ms = 5000;
  size_t min_body_bytes_per_s = 256u * 1024u;
  // A connection waiting for its next request is closed after this long.
  int keep_alive_timeout_ms = 1000;
  // A reply must be taken by the client within this long.
  int write_timeout_s = 30;
  // After Stop (or SIGINT/SIGTERM) calls already running get this long to
  // finish and write their replies; connections still busy then are closed.
  int drain_timeout_ms = 10000;
  // Runs on a request's thread after its method has returned, outside the
  // dispatch lock, before the reply is written (the server waits here for
  // the request's log lines).  Empty: nothing runs.
  std::function<void()> before_reply;
  // GET routes beside the XML-RPC endpoint: path -> function returning an
  // application/json body, answered 200.  Any other GET answers 405.  The
  // functions run on request threads, outside the dispatch lock.
  std::map<std::string, std::function<std::string()>> get_routes;
  // One Execute at a time across every method.  False leaves it to the
  // methods, which must then be thread-safe.
  bool serialize_methods = true;
  // PEM files of the certificate (its chain may follow it) and its private
  // key.  Both set: the server speaks HTTPS only (TLS 1.2 and later); both
  // empty: plain HTTP.
  std::string tls_certificate_file;
  std::string tls_private_key_file;
  // The access token.  A request carries it as the password of
  // "Authorization: Basic" (any user name) or as "Authorization: Bearer";
  // compared in constant time.  Empty: no request is authenticated.
  std::string access_token;
  // Every request (GET routes too) must carry access_token; any other is
  // answered 401 with WWW-Authenticate, before its body is read.
  bool require_token = false;
  // Runs on a request's thread for each request answered 401, with the
  // client's address and whether it sent an Authorization field at all.
  // Empty: nothing runs.
  std::function<void(const std::string& peer, bool had_credentials)> on_unauthorized;
};

class IServer {
 public:
  virtual ~IServer() = default;

  // Opens the endpoint named by the port text ("9000" means 127.0.0.1:9000,
  // "HOST:PORT", "[ADDR]:PORT"); true when it is open.  When the system
  // refused the address, errno says why; TLS files the server cannot use
  // (ServerTlsFilesError) fail it with EINVAL.
  virtual bool Listen(const char* port) = 0;
  // Serves until SIGINT or SIGTERM reaches the process or Stop() is called,
  // then stops accepting, closes idle connections and returns once every
  // call already read has written its whole reply (or drain_timeout_ms
  // has passed).
  virtual void Serve() = 0;
  // Makes Serve return; safe from any thread.
  virtual void Stop() = 0;
  // Requests for name reach method; the server owns method from now on.
  virtual void AddMethod(const char* name, IServerMethod* method) = 0;
  virtual void SetWorkDir(const char* dir, int flag) = 0;
  // The TCP port Listen opened; 0 before.
  virtual int BoundPort() const = 0;
};

IServer* CreateServer();
IServer* CreateServer(const IServerOptions& options);
void DestroyServer(IServer* server);

// Parses a port text into host and port as Listen reads it.  False for
// anything Listen refuses.
bool ParseListenAddress(const std::string& text, std::string* host, int* port);

// Whether a host that ParseListenAddress gave is a loopback address
// (127.0.0.0/8 or ::1): only this machine can connect.
bool IsLoopbackHost(const std::string& host);

// Why the server could not serve TLS with these files (an unreadable or
// malformed certificate or key, or a key that does not match), or empty
// when it can.  Listen fails on the same files.
std::string ServerTlsFilesError(const std::string& certificate_file,
                                const std::string& private_key_file);

#endif  // KXOES_IRPC_SERVER_H_
