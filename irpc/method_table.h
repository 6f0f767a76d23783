// The server's named methods and how one XML-RPC call reaches them: the
// request body in, the reply (or fault) body out.  No HTTP here.

#ifndef KXOES_IRPC_METHOD_TABLE_H_
#define KXOES_IRPC_METHOD_TABLE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "irpc/server.h"

class MethodTable {
 public:
  // serialize: one Execute at a time across every method.  before_reply
  // (may be empty) runs after each Execute, outside that lock.
  MethodTable(bool serialize, std::function<void()> before_reply);

  // Requests for name reach method from now on; the table owns method.
  // Null name or method: nothing is added (method is deleted).
  void Add(const char* name, IServerMethod* method);

  // Decodes a methodCall, runs its method (Execute gets context) and
  // encodes what it answered; undecodable bodies, unknown names and
  // failing methods give fault replies.  Safe from many threads at once.
  std::string Call(std::string body, IRequestContext* context = nullptr);

 private:
  std::mutex methods_mutex_;
  std::map<std::string, std::unique_ptr<IServerMethod>> methods_;  // under methods_mutex_
  const bool serialize_;
  const std::function<void()> before_reply_;
  std::mutex execute_mutex_;  // held around every Execute when serialize_
};

#endif  // KXOES_IRPC_METHOD_TABLE_H_
