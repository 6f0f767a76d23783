/*
 * Translates between IRPCParams, a flat list of keyed and unkeyed values, and XML-RPC documents.
 * To encode, a function reserves an estimated size, writes the frame of its document and has
 * AppendGrouped fold runs of keyed entries into structs, with AppendValue writing each value
 * recursively. To decode, ReadXmlRpc builds a tree of WireValue, which AddFlattened takes apart
 * again, moving the values out. Calls carry each group in a param of its own, while responses
 * carry all of them in one array.
 */
#include "irpc/codec.h"

#include <utility>

#include "irpc/base64.h"
#include "irpc/xml_reader.h"
#include "irpc/xml_text.h"

using irpc::WireValue;

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Bytes the value takes on the wire, roughly; enough to write it without
// growing the buffer again and again.
size_t EstimateSize(const IRPCValue& value) {
  // 40 allows for the tags, the rest for base64's four characters per three bytes: 300 bytes count
  // as 40 + 400 + 4 = 444. Escaping can make text longer than this; the string then simply grows.
  size_t size = 40 + value.bytes().size() / 3 * 4 + 4;
  for (const IRPCValue& item : value.items()) size += EstimateSize(item);
  return size;
}

size_t EstimateSize(const IRPCParams& params) {
  size_t size = 200;
  for (const IRPCParams::Entry& entry : params.entries()) {
    size += 40 + entry.key.size() + EstimateSize(entry.value);
  }
  return size;
}

void AppendBase64Element(const std::string& bytes, std::string* out) {
  out->append("<base64>");
  irpc::AppendBase64(bytes.data(), bytes.size(), out);
  out->append("</base64>");
}

void AppendValue(const IRPCValue& value, std::string* out) {
  out->append("<value>");
  switch (value.kind()) {
    case IRPCValue::Kind::kText:
      // Text that XML cannot carry travels as base64, so the receiver sees a base64 element where
      // the sender had text.
      if (!irpc::IsXmlText(value.bytes())) {
        AppendBase64Element(value.bytes(), out);
        break;
      }
      out->append("<string>");
      irpc::AppendXmlEscaped(value.bytes(), out);
      out->append("</string>");
      break;
    case IRPCValue::Kind::kInt:
      out->append("<int>").append(std::to_string(value.GetInt())).append("</int>");
      break;
    case IRPCValue::Kind::kBool:
      out->append(value.GetBool() ? "<boolean>1</boolean>" : "<boolean>0</boolean>");
      break;
    case IRPCValue::Kind::kBytes:
      AppendBase64Element(value.bytes(), out);
      break;
    case IRPCValue::Kind::kList:
      out->append("<array><data>");
      for (const IRPCValue& item : value.items()) AppendValue(item, out);
      out->append("</data></array>");
      break;
    // ToValue makes this kind of a struct inside an array or another struct, so such a value,
    // decoded and encoded again, comes out as nil.
    case IRPCValue::Kind::kOther:
      out->append("<nil/>");
      break;
  }
  out->append("</value>");
}

void AppendMember(const std::string& key, const IRPCValue& value, std::string* out) {
  out->append("<member><name>");
  irpc::AppendXmlEscaped(key, out);
  out->append("</name>");
  AppendValue(value, out);
  out->append("</member>");
}

// Writes the entries as values, each maximal run of keyed entries as one
// struct, each between open and close.
void AppendGrouped(const IRPCParams& params, const char* open, const char* close,
                   std::string* out) {
  const auto& entries = params.entries();
  // No step in the loop header: either branch consumes at least one entry. Entries a=1, b=2, 5,
  // c=3 give a struct of a and b, the value 5, and a struct of c.
  for (size_t i = 0; i < entries.size();) {
    out->append(open);
    if (!entries[i].keyed) {
      AppendValue(entries[i++].value, out);
    } else {
      out->append("<value><struct>");
      for (; i < entries.size() && entries[i].keyed; ++i) {
        AppendMember(entries[i].key, entries[i].value, out);
      }
      out->append("</struct></value>");
    }
    out->append(close);
  }
}

IRPCValue ToValue(WireValue&& wire) {
  switch (wire.shape) {
    case WireValue::Shape::kScalar:
      return std::move(wire.scalar);
    case WireValue::Shape::kArray: {
      std::vector<IRPCValue> items;
      items.reserve(wire.items.size());
      for (WireValue& item : wire.items) items.push_back(ToValue(std::move(item)));
      return IRPCValue::List(std::move(items));
    }
    case WireValue::Shape::kStruct:
      break;
  }
  return IRPCValue::Other();  // a struct below the top level
}

// A struct contributes its members as keyed values, anything else one
// unkeyed value.
void AddFlattened(WireValue&& wire, IRPCParams* params) {
  // Only the outermost struct is spread out; structs among its members go through ToValue. An
  // empty struct adds nothing.
  if (wire.shape != WireValue::Shape::kStruct) {
    params->AddValue(ToValue(std::move(wire)));
    return;
  }
  for (auto& member : wire.members) {
    params->AddKeyValue(member.first, ToValue(std::move(member.second)));
  }
}

// Flattening the fault's struct makes its members keyed values that can be looked up by name. On
// false, error is left alone for the caller to fill.
bool ReadFault(WireValue&& fault, IRPCDecodeError* error) {
  IRPCParams members;
  AddFlattened(std::move(fault), &members);
  const IRPCValue* code = members.GetMap("faultCode");
  const IRPCValue* text = members.GetMap("faultString");
  if (code == nullptr || !code->IsInt() || text == nullptr) return false;
  error->code = code->GetInt();
  error->message = text->bytes();
  return true;
}

}  // namespace

bool DecodeMethodCall(const char* data, size_t size, std::string* method,
                      IRPCParams* params, IRPCDecodeError* error) {
  irpc::WireDocument doc;
  // Cleared before parsing, so a refused call leaves no parameters of an earlier one behind;
  // *method is set only on success.
  params->Clear();
  if (!irpc::ReadXmlRpc(data, size, irpc::WireRoot::kMethodCall, &doc, error)) return false;
  *method = std::move(doc.method_name);
  // Borders between neighbouring structs are lost here: a struct of a followed by a struct of b
  // arrives as the same two keyed values as one struct of both.
  for (WireValue& param : doc.params) AddFlattened(std::move(param), params);
  return true;
}

std::string EncodeMethodResponse(const IRPCParams& reply) {
  std::string out;
  out.reserve(EstimateSize(reply));
  out.append(kXmlDeclaration);
  out.append("<methodResponse><params><param><value><array><data>");
  AppendGrouped(reply, "", "", &out);
  out.append("</data></array></value></param></params></methodResponse>\n");
  return out;
}

std::string EncodeFault(int code, const std::string& message) {
  IRPCParams fault;
  fault.AddKeyValueInt("faultCode", code);
  fault.AddKeyValueString("faultString", irpc::ToXmlLine(message));
  std::string out(kXmlDeclaration);
  out.append("<methodResponse><fault>");
  // Both entries are keyed, so they form a single run and thus the one struct value a fault
  // element holds.
  AppendGrouped(fault, "", "", &out);
  out.append("</fault></methodResponse>\n");
  return out;
}

std::string EncodeMethodCall(const std::string& method, const IRPCParams& params) {
  std::string out;
  out.reserve(EstimateSize(params) + method.size());
  out.append(kXmlDeclaration);
  out.append("<methodCall><methodName>");
  irpc::AppendXmlEscaped(method, &out);
  out.append("</methodName><params>");
  AppendGrouped(params, "<param>", "</param>", &out);
  out.append("</params></methodCall>\n");
  return out;
}

// Returns false both for a fault the server sent and for a reply that cannot be read; *is_fault
// tells them apart, and error describes either one.
bool DecodeMethodResponse(const char* data, size_t size, IRPCParams* reply,
                          IRPCDecodeError* error, bool* is_fault) {
  irpc::WireDocument doc;
  reply->Clear();
  *is_fault = false;
  if (!irpc::ReadXmlRpc(data, size, irpc::WireRoot::kMethodResponse, &doc, error)) return false;
  if (doc.is_fault) {
    // A fault without its two members counts as an unreadable reply, so *is_fault stays false.
    if (!ReadFault(std::move(doc.fault), error)) {
      error->code = kFaultInvalidRequest;
      error->message = "fault without an integer faultCode and a faultString";
      return false;
    }
    *is_fault = true;
    return false;
  }
  // front() requires a response that is not a fault to have at least one param.
  WireValue& result = doc.params.front();
  // EncodeMethodResponse wraps its values in an array, which is undone here by one level: an array
  // of a struct of a and b and the value 5 becomes a, b, 5. A lone struct or scalar is taken as it
  // is.
  if (result.shape != WireValue::Shape::kArray) {
    AddFlattened(std::move(result), reply);
    return true;
  }
  for (WireValue& item : result.items) AddFlattened(std::move(item), reply);
  return true;
}
