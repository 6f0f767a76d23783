// The XML-RPC introspection methods "system.listMethods" and
// "system.methodHelp", beside the forty methods of the service.
//
// system.listMethods: nothing -> one text per method name, the forty in
// registration order, then the two system methods.
// system.methodHelp: first value, a method name (text) -> one text, a
// one-line description; a name that is not served answers fault -32602.

#ifndef KXOES_RPC_INTROSPECTION_H_
#define KXOES_RPC_INTROSPECTION_H_

#include <string>

#include "irpc/server.h"

// Adds both methods to server; prints nothing.
void RegisterIntrospection(IServer* server);

// The description of a method, or empty when it is not served.
std::string MethodHelp(const std::string& name);

#endif  // KXOES_RPC_INTROSPECTION_H_
