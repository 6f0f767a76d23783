// Many clients at once: every reply reaches the caller that asked for it,
// and Execute never runs twice at the same time.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "irpc/client.h"
#include "irpc/server.h"
#include "tests/irpc/irpc_test_util.h"

namespace {

constexpr int kClients = 32;
constexpr int kCallsPerClient = 500;

// Answers values derived from the request, and notes whether another
// Execute was running when it started.
class DeriveMethod : public IServerMethod {
 public:
  DeriveMethod(std::atomic<int>* in_flight, std::atomic<bool>* overlapped)
      : in_flight_(in_flight), overlapped_(overlapped) {}

  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    if (in_flight_->fetch_add(1) != 0) *overlapped_ = true;
    const int client = request.GetMap("Client")->GetInt();
    const int call = request.GetMap("Call")->GetInt();
    // Give an unserialised caller every chance to run into this one.
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
    reply->AddKeyValueInt("Id", client * 100000 + call);
    reply->AddKeyValueString("Tag", std::string(request.GetMap("Tag")->GetString()) + "!");
    in_flight_->fetch_sub(1);
  }

 private:
  std::atomic<int>* in_flight_;
  std::atomic<bool>* overlapped_;
};

TEST(Concurrency, EveryReplyReachesItsCallerAndExecuteRunsAlone) {
  std::atomic<int> in_flight{0};
  std::atomic<bool> overlapped{false};
  irpc_test::RunningServer running;
  running.server()->AddMethod("Derive", new DeriveMethod(&in_flight, &overlapped));
  running.Start();

  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      IRPCClient client(running.address());
      for (int i = 0; i < kCallsPerClient; ++i) {
        const std::string tag = std::to_string(c) + "/" + std::to_string(i);
        IRPCParams request;
        request.AddKeyValueInt("Client", c);
        request.AddKeyValueInt("Call", i);
        request.AddKeyValueString("Tag", tag);
        IRPCParams reply;
        const IRPCCallResult result = client.Call("Derive", request, &reply);
        const IRPCValue* id = reply.GetMap("Id");
        const IRPCValue* echoed = reply.GetMap("Tag");
        if (!result.ok() || reply.Count() != 2 || id == nullptr || echoed == nullptr ||
            id->GetInt() != c * 100000 + i || echoed->bytes() != tag + "!") {
          ADD_FAILURE() << "client " << c << " call " << i << ": " << result.message;
          if (++failures > 10) return;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(overlapped);
}

}  // namespace
