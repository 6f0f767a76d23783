// CRF_OESGJBPlugin: the adapter for seal libraries of the OES GJB
// generation (OES version 5).
//
// The generation has no sessions: the session number an operation gets is
// used only to fetch the library's message after a failure, never handed
// to the library.  Every operation calls one export (resolved by Load; a
// missing export answers kOesNotSupported with its "is NULL" line) through
// the shared call frame (adapters/common/call_frame.h): progress lines
// around the call and, when the library fails, the library's message
// logged through GetErrMessage and the library's code passed on.  Where a
// library answers 1 the operations differ: most answer 1 without a
// message, RawSign counts it as success, the rest as a failure.  Outputs
// and records are written only after a successful call.

#ifndef KXOES_ADAPTERS_GJB_OESGJB_PLUGIN_H_
#define KXOES_ADAPTERS_GJB_OESGJB_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "adapters/common/call_frame.h"
#include "adapters/common/digest_table.h"
#include "adapters/common/library_plugin.h"
#include "adapters/oes_plugin.h"
#include "oes/oesgjb.h"

class CRF_OESGJBPlugin : public CRF_LibraryPlugin {
 public:
  CRF_OESGJBPlugin();

  bool Load(std::unique_ptr<CLibrary> library) override;
  // Also forgets the exports and the digests in progress.
  void Unload() override;
  bool HasGetSeal() override { return m_pOES_GetSeal != nullptr; }
  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override;

  // Seals (oesgjb_seals.cpp).
  int32_t GetSealList(int32_t session, SealList* seals) override;
  int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data) override;
  // The seal information of the library's current seal: the signature
  // value is not used.
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override;
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override;
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override;

  // Seal and signature images (oesgjb_images.cpp).  The image type is
  // derived from the image bytes.
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;

  // Signing, verification and signature information (oesgjb_signing.cpp).
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature) override;
  // Writes request->VerifyOutput when the library has "OES_VerifyEx".
  int32_t Verify(int32_t session, VerifyRequest* request) override;
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override;
  int32_t GetSignDateTime(int32_t session, std::string* sign_time) override;
  int32_t GetSignMethod(int32_t session, std::string* sign_method) override;
  int32_t GetDigestMethod(int32_t session, std::string* digest_method) override;
  // The library's signing certificate: cert_id is not used.
  int32_t GetCert(int32_t session, std::string cert_id, std::string* cert) override;

  // Digests (oesgjb_digest.cpp).  Step-wise digests live in m_digests
  // between requests; clients hold only the table's keys.
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override;
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override;
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override;
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override;

  // Login, documents (oesgjb_login.cpp).  Only the password reaches the
  // library; neither secret reaches a log line.
  int32_t Login(int32_t session, std::string password, std::string user_name) override;
  int32_t Logout(int32_t session) override;
  // value travels unchanged as a 32-bit value; non-negative answers are
  // passed on as they are.
  int32_t PrintCheck(int32_t session, std::string data, intptr_t value) override;
  int32_t RegisterDoc(int32_t session, std::string a, std::string b, std::string c, std::string d,
                      std::string e) override;

 private:
  // What a library's 1 means to most operations: they answer 1 at once,
  // without fetching a message.
  static constexpr DoneCode kOneWithoutText{1, DoneCode::kAnswerOne};

  int32_t GetSealInfoEx(int32_t session, const std::string& seal_data, SealInfo* info);
  int32_t GetSealInfoPlain(int32_t session, const std::string& seal_data, SealInfo* info);
  int32_t VerifyEx(int32_t session, VerifyRequest* request);

#define KXOES_GJB_ENTRY_POINT(part) PFN_OESGJB_##part m_pOES_##part = nullptr;
  OESGJB_EXPORTS(KXOES_GJB_ENTRY_POINT)
#undef KXOES_GJB_ENTRY_POINT

  DigestTable m_digests;
};

#endif  // KXOES_ADAPTERS_GJB_OESGJB_PLUGIN_H_
