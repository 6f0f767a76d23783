/*
 * Turns the outcome of a data method into entries of the reply. An OutputValue holds the address
 * of its variable, not a copy, so the value is read when WriteReply reaches AppendTo and reflects
 * whatever the adapter stored before that. The status code and the reply order together decide
 * whether the outputs appear and on which side of the status values.
 */
#include "rpc/handlers/reply.h"

#include "support/text.h"

namespace oes_rpc {

bool IsSuccessCode(int32_t code) { return code == 0 || code == 1 || code == 512; }

Status MissingProviderStatus(const std::string& name) {
  return Status{-1, FormatString("No Find OESName: %s", name.c_str())};
}

OutputValue OutputValue::Text(const char* key, const std::string* value) {
  return OutputValue(key, Kind::kText, value, nullptr);
}

OutputValue OutputValue::Bytes(const char* key, const std::string* value) {
  return OutputValue(key, Kind::kBytes, value, nullptr);
}

OutputValue OutputValue::Int(const char* key, const int32_t* value) {
  return OutputValue(key, Kind::kInt, nullptr, value);
}

void OutputValue::AppendTo(IRPCParams* reply) const {
  switch (kind_) {
    case Kind::kText:
      reply->AddKeyValueString(key_, *text_);
      break;
    case Kind::kBytes:
      reply->AddKeyValueStream(key_, *text_);
      break;
    case Kind::kInt:
      reply->AddKeyValueInt(key_, *number_);
      break;
  }
}

void Append(Outputs* outputs, const Outputs& more) {
  outputs->insert(outputs->end(), more.begin(), more.end());
}

void WriteReply(const Status& status, ReplyOrder order, const Outputs& outputs,
                std::unique_ptr<ListParams> list, IRPCParams* reply) {
  const bool outputs_first = order == ReplyOrder::kOutputsFirst;
  // With kOutputsFirst, code 512 sends the outputs and then the status, while code 5 sends no
  // outputs at all.
  if (outputs_first && IsSuccessCode(status.code)) {
    for (const OutputValue& output : outputs) output.AppendTo(reply);
  }
  reply->AddKeyValueInt("StatusCode", status.code);
  reply->AddKeyValueString("StatusMsg", status.message);
  if (!outputs_first) {
    for (const OutputValue& output : outputs) output.AppendTo(reply);
  }
  if (list) reply->AddList(std::move(list));
}

}  // namespace oes_rpc
