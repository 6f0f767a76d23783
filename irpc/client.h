// The irpc client: calls methods of an irpc server over one keep-alive
// connection.  A connection the server has closed (as it closes one idle
// too long) is replaced before the next call, unless that call comes
// within 10 ms of the last reply: a server that closes a connection so
// soon without saying so in its reply fails that call.

#ifndef KXOES_IRPC_CLIENT_H_
#define KXOES_IRPC_CLIENT_H_

#include <memory>
#include <string>

#include "irpc/value.h"

struct IRPCCallResult {
  enum class Status { kOk, kFault, kTransportError };
  Status status = Status::kOk;
  // kFault: the fault code.  kTransportError: the HTTP status when the
  // server answered other than 200, the decode error's code when its reply
  // could not be read, else 0.
  int fault_code = 0;
  std::string message;    // fault string or transport error text

  bool ok() const { return status == Status::kOk; }
};

struct IRPCClientOptions {
  // Connecting, sending and reading each give up after this long.
  int timeout_s = 60;
  // https addresses: the PEM file of the certificate authorities trusted
  // to sign the server's certificate; empty: the system's.  The server's
  // certificate must also name the host called.
  std::string ca_file;
  // Sent as "Authorization: Bearer" with every call when not empty.
  std::string access_token;
};

class IRPCClient {
 public:
  // address: as ParseClientAddress reads it (client_address.h): a port text
  // as the server's Listen takes it, "HOST:PORT" or an http or https URL.
  explicit IRPCClient(const std::string& address, int timeout_s = 60);
  IRPCClient(const std::string& address, const IRPCClientOptions& options);
  ~IRPCClient();
  IRPCClient(const IRPCClient&) = delete;
  IRPCClient& operator=(const IRPCClient&) = delete;

  // Sends request (runs of keyed values travel as one struct param each,
  // unkeyed values as params of their own) and fills reply with the
  // flattened reply array.  Texts the server sent as base64 arrive as bytes.
  IRPCCallResult Call(const std::string& method, const IRPCParams& request,
                      IRPCParams* reply);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

#endif  // KXOES_IRPC_CLIENT_H_
