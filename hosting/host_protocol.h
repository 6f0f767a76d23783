// What the server and a plug-in host say to each other over their channel
// (hosting/channel.h), and the status codes a hosted plug-in adds.
//
// Server to host, each answered by one kReply after any number of kLog:
//   kLoad  generation (i32), library path   -> ok, name, version, company,
//                                              extension, OES version
//   kCall  op (u8), arguments (operations.h) -> result and outputs
//   kStop  provider name                     -> nothing; the host unloads
//                                              and ends
//   kProbe library path                      -> loaded, the loader's error,
//                                              generation; the host ends
//                                              (a throwaway host)
// Host to server:
//   kLog   level (i32), line: one line of the adapter's log, in order
//   kReply what the request asked for

#ifndef KXOES_HOSTING_HOST_PROTOCOL_H_
#define KXOES_HOSTING_HOST_PROTOCOL_H_

#include <cstdint>

// The server's first argument in host mode.  The normal command line's first
// argument is "-Port=<n>"; this one has no "=" and means nothing to it.
constexpr const char* kPluginHostArgument = "--kx-plugin-host";

enum class HostMessage : uint8_t { kLoad = 1, kCall, kStop, kLog, kReply, kProbe };

// The plug-in host ended (crashed, was killed, broke the protocol) or
// could not be started during the call (250539762).
constexpr int32_t kOesHostFailed = 0x0EEEEEF2;
// The call outlived its deadline; the host was ended (250539763).
constexpr int32_t kOesHostTimeout = 0x0EEEEEF3;

#endif  // KXOES_HOSTING_HOST_PROTOCOL_H_
