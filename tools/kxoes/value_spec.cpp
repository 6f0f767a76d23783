/*
 * Parses the values given to "kxoes call" and adds them to a request. ParseValueSpec splits an
 * argument into key, kind and text, then looks the kind up in the Kinds table, whose function
 * builds the value or throws. Each maker also receives the whole argument, so that BadSpec can
 * quote it as the user typed it.
 */
#include "tools/kxoes/value_spec.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "irpc/base64.h"
#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/files.h"

namespace kxoes {

namespace {

CliError BadSpec(const std::string& arg, const std::string& why) {
  return CliError(kExitUsage, "bad value '" + arg + "': " + why);
}

IRPCValue ParseInt(const std::string& arg, const std::string& text) {
  // Digits only, with an optional sign: strtol alone would accept " 5" or "5x".
  const size_t digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // The variable digits is the index where digits must start. The size test refuses an empty text
  // (0 == 0) and a lone sign (1 == 1); the search refuses "5x" and "--5".
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) {
    throw BadSpec(arg, "not a decimal integer");
  }
  // strtoll sets errno on overflow but does not reset it, so an old ERANGE would otherwise refuse
  // a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // long long is wider than the result: 2147483648 parses without ERANGE and is refused here by
  // INT32_MAX, while -2147483648 passes.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    throw BadSpec(arg, "outside the 32-bit integer range");
  }
  return IRPCValue::Int(static_cast<int32_t>(value));
}

IRPCValue ParseBool(const std::string& arg, const std::string& text) {
  if (text == "true" || text == "1") return IRPCValue::Bool(true);
  if (text == "false" || text == "0") return IRPCValue::Bool(false);
  throw BadSpec(arg, "a bool is true, false, 1 or 0");
}

IRPCValue ParseBase64(const std::string& arg, const std::string& text) {
  std::string bytes;
  if (!irpc::DecodeBase64(text.data(), text.size(), &bytes)) throw BadSpec(arg, "not base64");
  return IRPCValue::Bytes(std::move(bytes));
}

IRPCValue ReadFileValue(const std::string& arg, const std::string& path) {
  try {
    return IRPCValue::Bytes(ReadWholeFile(path));
  } catch (const CliError& error) {
    // Rethrown so that the message names the argument and the exit code is that of a usage error.
    throw BadSpec(arg, error.what());
  }
}

struct Kind {
  const char* name;
  std::function<IRPCValue(const std::string& arg, const std::string& text)> make;
};

// Adding a kind takes an entry here, and its name also belongs in the error text of
// ParseValueSpec.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"text", [](const std::string&, const std::string& t) { return IRPCValue::Text(t); }},
      {"bytes", [](const std::string&, const std::string& t) { return IRPCValue::Bytes(t); }},
      {"int", ParseInt},
      {"bool", ParseBool},
      {"b64", ParseBase64},
      {"file", ReadFileValue},
  };
  return kinds;
}

}  // namespace

ValueSpec ParseValueSpec(const std::string& arg) {
  const size_t equals = arg.find('=');
  if (equals == std::string::npos) {
    throw BadSpec(arg, "expected key=value (or =value for a value without a key)");
  }
  const std::string name = arg.substr(0, equals);
  const std::string text = arg.substr(equals + 1);
  const size_t colon = name.rfind(':');
  const std::string kind_name = colon == std::string::npos ? "text" : name.substr(colon + 1);

  ValueSpec spec;
  // Without a colon the count is npos and the whole name is the key. "a:b:int=5" splits at the
  // last colon into key "a:b" and kind "int"; ":int=5" leaves an empty key and so an unkeyed
  // value.
  spec.key = name.substr(0, colon);
  spec.keyed = !spec.key.empty();
  for (const Kind& kind : Kinds()) {
    if (kind_name == kind.name) {
      spec.value = kind.make(arg, text);
      return spec;
    }
  }
  throw BadSpec(arg, "unknown kind '" + kind_name + "' (text, bytes, int, bool, b64, file)");
}

void AppendValueSpecs(const std::vector<std::string>& args, IRPCParams* request) {
  // An argument that fails to parse throws midway, with the values before it already in request.
  for (const std::string& arg : args) {
    ValueSpec spec = ParseValueSpec(arg);
    if (spec.keyed) {
      request->AddKeyValue(spec.key, std::move(spec.value));
    } else {
      request->AddValue(std::move(spec.value));
    }
  }
}

}  // namespace kxoes
