// Reads an XML-RPC document (methodCall or methodResponse) with expat into
// a tree of values, before the codec maps it onto IRPCParams.

#ifndef KXOES_IRPC_XML_READER_H_
#define KXOES_IRPC_XML_READER_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "irpc/codec.h"
#include "irpc/value.h"

namespace irpc {

// One <value> as it stood in the document.
struct WireValue {
  enum class Shape { kScalar, kArray, kStruct };
  Shape shape = Shape::kScalar;
  IRPCValue scalar;                                        // kScalar
  std::vector<WireValue> items;                            // kArray
  std::vector<std::pair<std::string, WireValue>> members;  // kStruct, in order
};

struct WireDocument {
  std::string method_name;         // methodCall only
  std::vector<WireValue> params;   // the <param> values in order
  bool is_fault = false;           // methodResponse holding <fault>
  WireValue fault;
};

enum class WireRoot { kMethodCall, kMethodResponse };

// False with error set when the text is not well-formed XML (-32700), is
// not a document of the expected root or has a DOCTYPE (-32600), or holds a
// value that cannot be decoded (-32602).  A well-formedness error anywhere
// in the text wins over the others.
bool ReadXmlRpc(const char* data, size_t size, WireRoot root, WireDocument* doc,
                IRPCDecodeError* error);

}  // namespace irpc

#endif  // KXOES_IRPC_XML_READER_H_
