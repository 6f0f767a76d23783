// XML-RPC encoding and decoding of irpc values.

#ifndef KXOES_IRPC_CODEC_H_
#define KXOES_IRPC_CODEC_H_

#include <cstddef>
#include <string>

#include "irpc/value.h"

// Standard XML-RPC fault codes.
enum IRPCFaultCode : int {
  kFaultNotWellFormed = -32700,
  kFaultInvalidRequest = -32600,
  kFaultMethodNotFound = -32601,
  kFaultInvalidParams = -32602,
  kFaultInternal = -32603,
};

struct IRPCDecodeError {
  int code = 0;          // one of the IRPCFaultCode values
  std::string message;   // one line saying what was wrong
};

// Reads a methodCall.  Struct params contribute their members as keyed
// values, every other param one unkeyed value.  On failure error holds
// -32700 (not well-formed XML), -32600 (not a methodCall) or -32602 (a
// value that cannot be decoded).
bool DecodeMethodCall(const char* data, size_t size, std::string* method,
                      IRPCParams* params, IRPCDecodeError* error);

// Writes a methodResponse holding one array: runs of keyed values become one
// struct, unkeyed values stand alone.  Text that is not XML-safe UTF-8
// travels as base64 of its exact bytes.  Keys are written as they are and
// must be XML text.
std::string EncodeMethodResponse(const IRPCParams& reply);
// The message is made one line of XML text.
std::string EncodeFault(int code, const std::string& message);

// The client side of the same mapping.
std::string EncodeMethodCall(const std::string& method, const IRPCParams& params);
// Flattens the reply array: struct members keyed, other elements unkeyed.
// On a fault reply returns false with *is_fault set and the fault's code and
// string in error; on an undecodable reply returns false with *is_fault
// clear.
bool DecodeMethodResponse(const char* data, size_t size, IRPCParams* reply,
                          IRPCDecodeError* error, bool* is_fault);

#endif  // KXOES_IRPC_CODEC_H_
