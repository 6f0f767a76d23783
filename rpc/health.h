// The body of "GET /health": a short JSON status for monitoring, e.g.
// {"providers":["SoftSeal"],"providers_loaded":1,"status":"ok","uptime_seconds":42}
// (providers: the names registered now, "Default" left out).

#ifndef KXOES_RPC_HEALTH_H_
#define KXOES_RPC_HEALTH_H_

#include <cstdint>
#include <string>
#include <vector>

std::string HealthJson(const std::vector<std::string>& providers, int64_t uptime_seconds);

#endif  // KXOES_RPC_HEALTH_H_
