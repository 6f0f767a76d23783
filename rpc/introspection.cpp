/*
 * Lets a client ask the server which methods it has and what one of them does. The listed names
 * come from the KX_OES_RPC_METHODS macro, the descriptions from a table kept by hand, so a method
 * added to the macro also needs a row in HelpTable; without one it is listed but asking for its
 * help ends in a fault. RegisterIntrospection puts both methods on the server, and MethodHelp does
 * the lookup behind system.methodHelp.
 */
#include "rpc/introspection.h"

#include <map>
#include <memory>

#include "rpc/service.h"

namespace {

// The registration, the listing and the help table all use these two constants, so a renamed
// method stays the same in each place.
constexpr char kListMethods[] = "system.listMethods";
constexpr char kMethodHelp[] = "system.methodHelp";

const std::map<std::string, std::string>& HelpTable() {
  // Built on the first call and only read afterwards; the language guarantees a single
  // initialization even when several threads arrive together. Rows may stand in any order, since
  // the map sorts them, but of two rows with the same name just one would survive, without a
  // compile error.
  static const std::map<std::string, std::string> table = {
      {"GetOESPlugins", "Lists the providers (loading the seal libraries on the first call): a JSON object of position to name."},
      {"GetOESInfo", "Describes every provider but Default: one JSON text each with Company, OESName, OESPath and OESVersion."},
      {"StartOESPlugin", "Queues the seal library OESPluginPath for loading at the next listing."},
      {"CloseOESPlugin", "Unloads the provider OESName."},
      {"ShutDownServer", "Accepted and ignored: the server keeps serving."},
      {"OpenSession", "Opens a session with provider OESName; answers its Session text."},
      {"CloseSession", "Closes the session Session."},
      {"GetUserSealList", "Lists the seal identifiers of the user UserID."},
      {"GetSealList", "Lists the seal identifiers the provider offers."},
      {"GetSeal", "Returns the seal data (SealData) of the seal SealID."},
      {"GetSealImage", "Returns the picture of the seal SealID or of SealData."},
      {"GetSealInfo", "Returns the information of the seal SealID, SealData or SignatureValue."},
      {"Sign", "Signs DigestData with the seal SealID; answers SignatureValue."},
      {"Verify", "Verifies SignatureValue over DigestData (offline, or online with VerifyOnline)."},
      {"GetSignDateTime", "Returns the provider's signing time text (SignTime)."},
      {"GetSignMethod", "Returns the provider's signature algorithm (SignMethod)."},
      {"GetDigestMethod", "Returns the provider's digest algorithm (DigestMethod)."},
      {"Digest", "Digests DigestData with DigestMethod in one call; answers DigestValue."},
      {"Degist_Init", "Starts a digest with DigestMethod; answers a DigestHandle."},
      {"Degist_Update", "Adds DigestData to the digest DigestHandle."},
      {"Degist_Final", "Ends the digest DigestHandle; answers DigestValue."},
      {"HasFunc", "Tells whether the provider's library exports the OES function named by the first value."},
      {"GetImageListByID", "Lists the images of the certificate CertID as JSON texts."},
      {"GetSignImage", "Returns the seal picture inside SignatureValue."},
      {"CancelSeal", "Cancels (revokes) the seal of SignatureValue."},
      {"GetSignInfo", "Returns the seal and signature values inside SignatureValue."},
      {"GetCertList", "Lists the certificate identifiers the provider offers."},
      {"GetCert", "Returns the certificate CertID (SignCert)."},
      {"GetRawSignInfo", "Returns the signature values inside the raw signature SignValue."},
      {"RawSign", "Signs DigestData with the seal SealID as a raw signature; answers SignatureValue."},
      {"Login", "Logs a user in to the session (usr.UserName, PassWord)."},
      {"Logout", "Logs the user of the session out."},
      {"GetParamNameList", "Lists the names of the provider's extended parameters (ExtendParam)."},
      {"SetExtendParam", "Sets the extended parameter ExtendParam to ExtendParamValue."},
      {"GetTimeStamp", "Requests a timestamp over DigestData; answers TimeStampValue."},
      {"GetTimeStampInfo", "Returns the values inside TimeStampValue."},
      {"VerifyTimeStamp", "Verifies TimeStampValue over DigestData."},
      {"VerifyCertChains", "Verifies the certificate chain of SignCert at SignTime; answers AuthCert."},
      {"VerifyCertCRL", "Checks SignCert against its revocation list at SignTime."},
      {"GetErrorMessage", "Returns the provider's message (StatusMsg) for StatusCode."},
      {kListMethods, "Lists the methods this server answers."},
      {kMethodHelp, "Returns a one-line description of the method named by the first value."},
  };
  return table;
}

class ListMethods : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams&, IRPCParams* reply) override {
// Turns each entry of the macro list into its name as text, so the listing follows the list at
// compile time and not what was registered at run time. The two system methods are appended by
// hand after it. The reply values carry no keys, only positions.
#define KX_LIST_METHOD(name) reply->AddValue(IRPCValue::Text(#name));
    KX_OES_RPC_METHODS(KX_LIST_METHOD)
#undef KX_LIST_METHOD
    reply->AddValue(IRPCValue::Text(kListMethods));
    reply->AddValue(IRPCValue::Text(kMethodHelp));
  }
};

class MethodHelpMethod : public IServerMethod {
 public:
  void Execute(void*, const IRPCParams& request, IRPCParams* reply) override {
    // The name is taken by position, not by key. A missing value or a null text becomes an empty
    // name, which has no row in the table and so ends in the fault below.
    const IRPCValue* value = request.GetValue(0);
    const std::string name =
        value != nullptr && value->GetString() != nullptr ? value->GetString() : "";
    const std::string help = MethodHelp(name);
    // Empty help stands for an unknown name, so a row with an empty description would be reported
    // as a method that does not exist. Nothing has been added to the reply at this point.
    if (help.empty()) throw IRPCFault(kFaultInvalidParams, "no method named \"" + name + "\"");
    reply->AddValue(IRPCValue::Text(help));
  }
};

}  // namespace

// The match is exact, including case: "Sign" finds its row, "sign" gives an empty string. The
// caller gets a copy and cannot alter the table.
std::string MethodHelp(const std::string& name) {
  const auto found = HelpTable().find(name);
  return found != HelpTable().end() ? found->second : std::string();
}

void RegisterIntrospection(IServer* server) {
  // No pointer to the new objects is kept here, so after these calls the server alone can reach
  // them. Neither class has data members, so one instance can serve every request.
  server->AddMethod(kListMethods, new ListMethods());
  server->AddMethod(kMethodHelp, new MethodHelpMethod());
}
