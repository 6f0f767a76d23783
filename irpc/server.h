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

class IServerMethod {
 public:
  virtual ~IServerMethod() = default;
  // Whatever Execute appends to reply is sent back when it returns.
  // context is opaque; no method of this server uses it.
  virtual void Execute(void* context, const IRPCParams& request, IRPCParams* reply) = 0;
};

struct IServerOptions {
  // Worker threads; each open keep-alive connection holds one.
  int thread_count = 64;
  // Request bodies above this many bytes are answered 413 without being read.
  size_t max_body_bytes = 256u * 1024u * 1024u;
  // All request bodies being read or served at once stay within this many
  // bytes; a body that does not fit is answered 503 (Retry-After: 1).
  size_t max_bodies_in_flight_bytes = 1024u * 1024u * 1024u;
  int keep_alive_max_count = 100000;
  // Idle keep-alive connections are closed after this long (in whole
  // seconds, at least one); it also bounds how long stopping the server
  // waits for them.
  int keep_alive_timeout_ms = 1000;
  // A client that stalls mid-request is dropped after this long without
  // data; it also bounds how long such a client can hold up stopping.
  int read_timeout_s = 5;
  int write_timeout_s = 30;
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
};

class IServer {
 public:
  virtual ~IServer() = default;

  // Opens the endpoint named by the port text ("9000" means 127.0.0.1:9000,
  // "HOST:PORT", "[ADDR]:PORT"); true when it is open.  When the system
  // refused the address, errno says why.
  virtual bool Listen(const char* port) = 0;
  // Serves until SIGINT or SIGTERM reaches the process or Stop() is called.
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

#endif  // KXOES_IRPC_SERVER_H_
