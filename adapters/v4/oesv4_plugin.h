// CRF_OESV4Plugin: the adapter for seal libraries of the OESV4 generation.
//
// Every operation calls one export (resolved by Load; a missing export
// answers kOesNotSupported with its "is NULL" line) through the shared call
// frame (adapters/common/call_frame.h): progress lines around the call and,
// when the library fails, the library's message logged through
// GetErrMessage and the library's code passed on.  Outputs and records are
// written only after a successful call.

#ifndef KXOES_ADAPTERS_V4_OESV4_PLUGIN_H_
#define KXOES_ADAPTERS_V4_OESV4_PLUGIN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapters/common/call_frame.h"
#include "adapters/common/digest_table.h"
#include "adapters/common/library_plugin.h"
#include "adapters/oes_plugin.h"
#include "oes/oesv4.h"

class CRF_OESV4Plugin : public CRF_LibraryPlugin {
 public:
  // DigestUpdate/DigestFinal got a handle that names no live digest (never
  // issued, or already finished).  The library is not called and no library
  // message is fetched for it.
  static constexpr int32_t kUnknownDigestHandle = kOesUnknownHandle;
  // The library reported an output length that is negative or larger than
  // the buffer it was given; its outputs are not read.
  static constexpr int32_t kBadOutputLength = kOesBadOutputLength;

  CRF_OESV4Plugin();

  bool Load(std::unique_ptr<CLibrary> library) override;
  void Unload() override;
  bool HasGetSeal() override { return false; }

  // Sessions, login, seals and images (oesv4_session.cpp, oesv4_seals.cpp).
  int32_t OpenSession(int32_t* session) override;
  int32_t CloseSession(int32_t session) override;
  int32_t Login(int32_t session, std::string password, std::string user_name) override;
  int32_t Logout(int32_t session) override;
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override;
  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override;
  int32_t GetSealList(int32_t session, SealList* seals) override;
  int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data) override;
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override;
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override;
  int32_t GetSealInfoById(int32_t session, const std::string& seal_id, SealInfo* info) override;
  int32_t GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                           ImageEntry* image) override;
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetImageListById(int32_t session, std::string id, ImageList* images) override;

  // Signing, verification and digests (oesv4_signing.cpp, oesv4_digest.cpp).
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SignBM(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SetSignState(int32_t session, const std::string& state) override;
  int32_t Verify(int32_t session, VerifyRequest* request) override;
  int32_t VerifyPro(int32_t session, const VerifyRequest& request);
  int32_t VerifyBM(int32_t session, const VerifyRequest& request) override;
  int32_t VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) override;
  int32_t GetSignDateTime(int32_t session, std::string* sign_time) override;
  int32_t GetSignMethod(int32_t session, std::string* sign_method) override;
  int32_t GetDigestMethod(int32_t session, std::string* digest_method) override;
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override;
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override;
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override;
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override;
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override;
  int32_t GetSignInfoEx(int32_t session, const std::string& signature, SignInfo* info);
  int32_t GetRawSignInfo(int32_t session, const std::string& signature,
                         RawSignInfo* info) override;
  int32_t GetRawSignInfoEx(int32_t session, const std::string& signature, RawSignInfo* info);

  // Certificates, timestamps and extension parameters (oesv4_certs.cpp).
  int32_t GetCertList(int32_t session, CertList* certs) override;
  int32_t GetCert(int32_t session, std::string cert_id, std::string* cert) override;
  int32_t VerifyCertChains(int32_t session, const std::string& sign_cert,
                           std::string sign_time, bool verify_online,
                           std::string* auth_cert) override;
  int32_t VerifyCertCRL(int32_t session, const std::string& sign_cert, std::string sign_time,
                        std::string* auth_cert, std::string* last_update,
                        std::string* next_update) override;
  int32_t VerifyPKCS1(int32_t session, const VerifyRequest& request) override;
  int32_t GetTimeStamp(int32_t session, const std::string& digest,
                       std::string* timestamp) override;
  int32_t VerifyTimeStamp(int32_t session, const std::string& digest,
                          const std::string& timestamp) override;
  int32_t GetTimeStampInfo(int32_t session, const std::string& timestamp,
                           TimeStampInfo* info) override;
  int32_t GetTimeStampInfoEx(int32_t session, const std::string& timestamp,
                             TimeStampInfo* info);
  int32_t GetParamNameList(int32_t session, std::string* names) override;
  int32_t SetExtendParam(int32_t session, const std::string& name,
                         const std::string& value) override;

 private:

#define KXOES_V4_ENTRY_POINT(name) PFN_##name m_p##name = nullptr;
  OESV4_EXPORTS(KXOES_V4_ENTRY_POINT)
#undef KXOES_V4_ENTRY_POINT

  DigestTable m_digests;
};

#endif  // KXOES_ADAPTERS_V4_OESV4_PLUGIN_H_
