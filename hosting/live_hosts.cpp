/*
 * A mutex guards the set of process ids that shutdown kills; the atomic flag is read without it.
 */
#include "hosting/live_hosts.h"

#include <atomic>
#include <mutex>
#include <set>

#include "support/platform.h"

namespace {

std::mutex g_mutex;
std::set<int>& Hosts() {
  static std::set<int>* hosts = new std::set<int>;  // used until the process ends
  return *hosts;
}
std::atomic<bool> g_shutting_down{false};

}  // namespace

void ListLiveHost(int pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hosts().insert(pid);
}

void UnlistLiveHost(int pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hosts().erase(pid);
}

void EndLiveHostsForShutdown() {
  // Set before the kills, so a caller whose host dies here already finds it true.
  g_shutting_down = true;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The lock holds UnlistLiveHost back, so no listed pid is reaped mid-loop.
  for (int pid : Hosts()) platform::KillChild(pid);
}

bool ShuttingDown() { return g_shutting_down; }
