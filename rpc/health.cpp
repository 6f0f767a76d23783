/*
 * Builds the health status as one line of JSON; JsonCpp orders members by key, so rearranging the
 * assignments does not change the text.
 */
#include "rpc/health.h"

#include <json/json.h>

std::string HealthJson(const std::vector<std::string>& providers, int64_t uptime_seconds) {
  Json::Value status(Json::objectValue);
  status["status"] = "ok";
  Json::Value names(Json::arrayValue);
  for (const std::string& name : providers) names.append(name);
  status["providers"] = names;
  status["providers_loaded"] = static_cast<Json::UInt64>(providers.size());
  status["uptime_seconds"] = static_cast<Json::Int64>(uptime_seconds);
  Json::StreamWriterBuilder writer;
  // An empty indentation makes the writer leave out line breaks and padding.
  writer["indentation"] = "";
  return Json::writeString(writer, status);
}
