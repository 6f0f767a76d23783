// The uniform interface of a hosted seal library.
//
// CRF_PluginWrapper holds what every plug-in has (its library, generation,
// names, log callback); CRF_OESPlugin declares the 63 operations.
//
// Slot order.  The operations keep one fixed order (slot 0 the destructor,
// Load 1, ... VerifyPKCS1 62), the order in which the interface was first
// published to adapter writers; five reserved slots hold their places.  Add
// nothing in between: new operations go at the end.
//
// Results.  Operations from OpenSession on return a result code: 0
// success, kOesNotSupported (250539758) when the plug-in lacks the
// operation, any other code the library's own unless an adapter documents
// a mapping.
//
// Defaults.  Every body in this class is the answer of a plug-in that does
// not override the operation: kOesNotSupported for nearly all of them; 0
// with the output untouched for GetSeal, GetSealInfo, GetSealInfoFromData
// and GetSignInfo; -1 for GetSealImage, GetSignImage, Reserved8 and
// Reserved34; 0 for Reserved6, Reserved7 and Reserved9; an empty text for
// GetErrMessage; false for Load.  CRF_DefaultPlugin answers with exactly
// these bodies.
//
// Ownership.  A plug-in owns its CLibrary; deleting the plug-in (or Unload)
// unloads the library.  Records and lists passed in belong to the caller
// for the length of the call; outputs are written only on success unless
// an adapter says otherwise.
//
// Threading.  A plug-in takes no lock: the registry leases it to one
// request at a time (plugins/sign_wrapper.h), possibly on different
// threads.  It is not thread-safe otherwise.  (A hosted plug-in, which
// serialises its own calls, is the exception.)

#ifndef KXOES_ADAPTERS_OES_PLUGIN_H_
#define KXOES_ADAPTERS_OES_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "adapters/records.h"
#include "support/library.h"

// The operation is not offered by this plug-in (250539758).
constexpr int32_t kOesNotSupported = 0x0EEEEEEE;

// Log levels of the callback.
enum OesLogLevel : int { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3 };
using OESLogFunc = void (*)(int level, std::string message);

class CRF_PluginWrapper {
 public:
  CRF_PluginWrapper() = default;
  CRF_PluginWrapper(const CRF_PluginWrapper&) = delete;
  CRF_PluginWrapper& operator=(const CRF_PluginWrapper&) = delete;
  virtual ~CRF_PluginWrapper() = default;

  // Slot 1: takes over library (or, when null, loads the library path itself)
  // and reads the provider information.
  virtual bool Load(std::unique_ptr<CLibrary> library);
  // Slot 2.
  virtual void Unload();

  void SetName(std::string name) { m_strName = std::move(name); }
  void SetLogFunc(OESLogFunc func) { m_logFunc = func; }
  void SetPath(std::string path) { m_strPath = std::move(path); }
  CLibrary* library() const { return m_hPlugin.get(); }

 protected:
  // Writes through the log callback; nothing when there is none.
  void Log(int level, const std::string& message) const;
  void Logf(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  std::unique_ptr<CLibrary> m_hPlugin;
  int32_t m_nOESVersion = 0;
  OESLogFunc m_logFunc = nullptr;
  std::string m_strVersion;
  std::string m_strName;
  std::string m_strCompany;
  std::string m_strExtend;
  std::string m_strPath;
};

class CRF_OESPlugin : public CRF_PluginWrapper {
 public:
  CRF_OESPlugin();
  ~CRF_OESPlugin() override;

  // Slots 3-15.
  virtual bool HasGetSeal() = 0;
  virtual bool HasExport(const std::string& name);
  virtual bool HasFunc(int32_t id);
  virtual int32_t Reserved6(int32_t, int32_t) { return 0; }
  virtual int32_t Reserved7(int32_t, int32_t) { return 0; }
  virtual int32_t Reserved8(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
  virtual int32_t Reserved9(int32_t) { return 0; }
  virtual std::string GetVersion() { return m_strVersion; }
  virtual std::string GetName() { return m_strName; }
  virtual std::string GetCompany() { return m_strCompany; }
  virtual std::string GetPath() { return m_strPath; }
  virtual std::string GetExtend() { return m_strExtend; }
  virtual int32_t GetOESVersion() { return m_nOESVersion; }

  // Slots 16-62.
  virtual int32_t OpenSession(int32_t* session);
  virtual int32_t CloseSession(int32_t session);
  virtual int32_t GetSealList(int32_t session, SealList* seals);
  virtual int32_t GetUserSealList(int32_t session, std::string user_id, SealList* seals);
  virtual int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data);
  virtual int32_t GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                                   ImageEntry* image);
  virtual int32_t GetSealImage(int32_t session, const std::string& seal_data,
                               int32_t render_flag, std::string* image_data,
                               std::string* image_type, int32_t* width, int32_t* height);
  virtual int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info);
  virtual int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                                      SealInfo* info);
  virtual int32_t GetSealInfoById(int32_t session, const std::string& seal_id, SealInfo* info);
  virtual int32_t Sign(int32_t session, const SignRequest& request, std::string* signature);
  virtual int32_t SetSignState(int32_t session, const std::string& state);
  virtual int32_t SignBM(int32_t session, const SignRequest& request, std::string* signature);
  virtual int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info);
  virtual int32_t GetCertList(int32_t session, CertList* certs);
  virtual int32_t GetCert(int32_t session, std::string cert_id, std::string* cert);
  virtual int32_t GetImageListById(int32_t session, std::string id, ImageList* images);
  virtual int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature);
  virtual int32_t Reserved34(int32_t, int32_t, int32_t) { return -1; }
  virtual int32_t GetRawSignInfo(int32_t session, const std::string& signature,
                                 RawSignInfo* info);
  virtual int32_t GetTimeStamp(int32_t session, const std::string& digest,
                               std::string* timestamp);
  virtual int32_t VerifyTimeStamp(int32_t session, const std::string& digest,
                                  const std::string& timestamp);
  virtual int32_t GetTimeStampInfo(int32_t session, const std::string& timestamp,
                                   TimeStampInfo* info);
  // The GJB adapter writes request->VerifyOutput.
  virtual int32_t Verify(int32_t session, VerifyRequest* request);
  virtual int32_t VerifyBM(int32_t session, const VerifyRequest& request);
  virtual int32_t VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c);
  virtual int32_t GetSignDateTime(int32_t session, std::string* sign_time);
  virtual int32_t GetSignMethod(int32_t session, std::string* sign_method);
  virtual int32_t GetDigestMethod(int32_t session, std::string* digest_method);
  virtual int32_t GetSignImage(int32_t session, const std::string& signature,
                               int32_t render_flag, std::string* image_data,
                               std::string* image_type, int32_t* width, int32_t* height);
  virtual int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                         std::string* digest);
  virtual int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method);
  // A view, not a string: a plug-in host passes the bytes where they
  // arrived (a megabyte a call) instead of copying them.  Valid for the
  // call only.
  virtual int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data);
  virtual int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest);
  virtual int32_t SetOesEnv(int32_t a, int32_t b);
  virtual int32_t Logout(int32_t session);
  // Never logs either secret.
  virtual int32_t Login(int32_t session, std::string password, std::string user_name);
  virtual int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len);
  virtual int32_t ProtectSign(int32_t session, const std::string& a, const std::string& b,
                              int32_t flag, std::string* result);
  virtual std::string GetErrMessage(int32_t session, int32_t code, std::string function_name);
  virtual int32_t GetParamNameList(int32_t session, std::string* names);
  virtual int32_t SetExtendParam(int32_t session, const std::string& name,
                                 const std::string& value);
  // value: an integer from the caller, never read as an address.
  virtual int32_t PrintCheck(int32_t session, std::string data, intptr_t value);
  virtual int32_t RegisterDoc(int32_t session, std::string a, std::string b, std::string c,
                              std::string d, std::string e);
  virtual int32_t VerifyCertChains(int32_t session, const std::string& sign_cert,
                                   std::string sign_time, bool verify_online,
                                   std::string* auth_cert);
  virtual int32_t VerifyCertCRL(int32_t session, const std::string& sign_cert,
                                std::string sign_time, std::string* auth_cert,
                                std::string* last_update, std::string* next_update);
  virtual int32_t VerifyPKCS1(int32_t session, const VerifyRequest& request);

 protected:
  // The unload shared by every adapter (slot 2 and the destructors):
  // unloads and deletes the library, logging the outcome.
  void UnloadLibrary();
};

#endif  // KXOES_ADAPTERS_OES_PLUGIN_H_
