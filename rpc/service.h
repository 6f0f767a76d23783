// The forty RPC methods of the server and the state their handlers share.

#ifndef KXOES_RPC_SERVICE_H_
#define KXOES_RPC_SERVICE_H_

#include <string_view>

#include "irpc/server.h"
#include "irpc/value.h"
#include "rpc/access_policy.h"

class SignWrapper;

// What every handler reaches: the plug-in registry, the UTF-8 check
// switch read from "KxOESServer.conf" and the administration methods'
// policy.
struct OesService {
  SignWrapper* registry = nullptr;
  int check_utf8 = 0;
  AdminPolicy admin;
};

// The methods that change what the server runs, under service.admin.
constexpr bool IsAdminMethod(std::string_view name) {
  return name == "StartOESPlugin" || name == "CloseOESPlugin" || name == "ShutDownServer";
}

// Whether caller (null: not known, so not authenticated) may run the
// administration method: always, unless the policy asks for the access
// token and the request did not carry it.  A refusal is logged and
// answered in reply: "StatusCode" -1 and "StatusMsg" saying why.
bool AdminCallPermitted(const OesService& service, const char* method,
                        const IRequestContext* caller, IRPCParams* reply);

// X(name) for each RPC method, in registration order.  The names are the
// wire names, exactly ("Degist_Init", "GetImageListByID").
#define KX_OES_RPC_METHODS(X) \
  X(GetOESPlugins)            \
  X(GetOESInfo)               \
  X(StartOESPlugin)           \
  X(CloseOESPlugin)           \
  X(ShutDownServer)           \
  X(OpenSession)              \
  X(CloseSession)             \
  X(GetUserSealList)          \
  X(GetSealList)              \
  X(GetSeal)                  \
  X(GetSealImage)             \
  X(GetSealInfo)              \
  X(Sign)                     \
  X(Verify)                   \
  X(GetSignDateTime)          \
  X(GetSignMethod)            \
  X(GetDigestMethod)          \
  X(Digest)                   \
  X(Degist_Init)              \
  X(Degist_Update)            \
  X(Degist_Final)             \
  X(HasFunc)                  \
  X(GetImageListByID)         \
  X(GetSignImage)             \
  X(CancelSeal)               \
  X(GetSignInfo)              \
  X(GetCertList)              \
  X(GetCert)                  \
  X(GetRawSignInfo)           \
  X(RawSign)                  \
  X(Login)                    \
  X(Logout)                   \
  X(GetParamNameList)         \
  X(SetExtendParam)           \
  X(GetTimeStamp)             \
  X(GetTimeStampInfo)         \
  X(VerifyTimeStamp)          \
  X(VerifyCertChains)         \
  X(VerifyCertCRL)            \
  X(GetErrorMessage)

// One handler per method: reads request, appends the reply.
#define KX_DECLARE_OES_HANDLER(name) \
  void Handle##name(OesService& service, const IRPCParams& request, IRPCParams* reply);
KX_OES_RPC_METHODS(KX_DECLARE_OES_HANDLER)
#undef KX_DECLARE_OES_HANDLER

#endif  // KXOES_RPC_SERVICE_H_
