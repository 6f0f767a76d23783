#include "irpc/method_table.h"

#include <exception>
#include <utility>

#include "irpc/codec.h"
#include "support/short_lock.h"

namespace {

// Faults quote at most this much of what a client sent.
constexpr size_t kMaxQuoted = 64;

// A client's text as a fault quotes it: its start only.
std::string Quote(const std::string& text) {
  if (text.size() <= kMaxQuoted) return text;
  return text.substr(0, kMaxQuoted) + "...";
}

}  // namespace

MethodTable::MethodTable(bool serialize, std::function<void()> before_reply)
    : serialize_(serialize), before_reply_(std::move(before_reply)) {}

void MethodTable::Add(const char* name, IServerMethod* method) {
  std::unique_ptr<IServerMethod> owned(method);
  if (name == nullptr || owned == nullptr) return;
  std::lock_guard<std::mutex> lock(methods_mutex_);
  methods_[name] = std::move(owned);
}

std::string MethodTable::Call(std::string body, IRequestContext* context) {
  std::string method;
  IRPCParams request;
  IRPCDecodeError error;
  const bool decoded = DecodeMethodCall(body.data(), body.size(), &method, &request, &error);
  std::string().swap(body);  // a large body is not kept while its method runs
  if (!decoded) return EncodeFault(error.code, error.message);
  IServerMethod* found = nullptr;
  {
    // Methods are added before serving and never removed.
    const std::unique_lock<std::mutex> lock = LockShort(methods_mutex_);
    const auto it = methods_.find(method);
    if (it != methods_.end()) found = it->second.get();
  }
  if (found == nullptr) {
    return EncodeFault(kFaultMethodNotFound, "no such method: " + Quote(method));
  }
  IRPCParams reply;
  int fault_code = kFaultInternal;
  std::string fault;
  bool failed = true;
  {
    std::unique_lock<std::mutex> serial(execute_mutex_, std::defer_lock);
    if (serialize_) serial.lock();
    try {
      found->Execute(context, request, &reply);
      failed = false;
    } catch (const IRPCFault& e) {
      fault_code = e.code();
      fault = e.what();
    } catch (const std::exception& e) {
      fault = "method " + Quote(method) + " failed: " + e.what();
    } catch (...) {
      fault = "method " + Quote(method) + " failed";
    }
  }
  if (before_reply_) before_reply_();
  return failed ? EncodeFault(fault_code, fault) : EncodeMethodResponse(reply);
}
