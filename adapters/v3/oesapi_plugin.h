// CRF_OESAPIPlugin: the adapter for seal libraries of the OESV3 generation
// (the OESAPI interface).
//
// Every operation calls one export (resolved by Load; a missing export
// answers kOesNotSupported with its own line) through the shared call
// frame (adapters/common/call_frame.h).  The libraries have no sessions:
// the session an operation gets only reaches GetErrMessage, except in
// VerifySignatureInFile.  Most operations answer the libraries' second
// "done" code 0x01111111 as 1 without an error text; the few others say
// so.  Whether the library exports OES_GetSignDateTime chooses the old or
// the new form of Sign, SignBM, Verify and VerifyBM (oes/oesapi.h).
// Outputs and records are written only after a successful call.

#ifndef KXOES_ADAPTERS_V3_OESAPI_PLUGIN_H_
#define KXOES_ADAPTERS_V3_OESAPI_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "adapters/common/call_frame.h"
#include "adapters/common/digest_table.h"
#include "adapters/common/library_plugin.h"
#include "adapters/oes_plugin.h"
#include "oes/oesapi.h"

class CRF_OESAPIPlugin : public CRF_LibraryPlugin {
 public:
  // The libraries' second "done" code (17895697).
  static constexpr int32_t kDoneCode = 0x01111111;

  CRF_OESAPIPlugin();

  // Loading, unloading and messages (oesapi_load.cpp).
  bool Load(std::unique_ptr<CLibrary> library) override;
  void Unload() override;
  bool HasGetSeal() override { return false; }
  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override;

  // Login and the library environment (oesapi_session.cpp).
  int32_t Login(int32_t session, std::string password, std::string user_name) override;
  int32_t Logout(int32_t session) override;
  int32_t SetOesEnv(int32_t a, int32_t b) override;

  // Seals, images and signature information (oesapi_seals.cpp).
  int32_t GetSealList(int32_t session, SealList* seals) override;
  int32_t GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                           ImageEntry* image) override;
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override;
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override;
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override;
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override;

  // Signing and verification in both forms (oesapi_signing.cpp).
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SignBM(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t Verify(int32_t session, VerifyRequest* request) override;
  int32_t VerifyBM(int32_t session, const VerifyRequest& request) override;
  int32_t VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) override;
  int32_t ProtectSign(int32_t session, const std::string& a, const std::string& b, int32_t flag,
                      std::string* result) override;

  // Time and algorithms (oesapi_methods.cpp).
  int32_t GetSignDateTime(int32_t session, std::string* sign_time) override;
  int32_t GetSignMethod(int32_t session, std::string* sign_method) override;
  int32_t GetDigestMethod(int32_t session, std::string* digest_method) override;

  // Digests (oesapi_digest.cpp).
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override;
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override;
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override;
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override;

 private:
  // What most operations make of kDoneCode: they answer 1, no error text.
  static DoneCode AnswerOne() { return {kDoneCode, DoneCode::kAnswerOne}; }
  // Writes "<text>" at level; answers kOesNotSupported.
  int32_t NotSupported(const char* text, int level = kLogError) const;
  // Whether the library has the old form of the signing and verifying
  // exports; logs the new form's line ("<without_line>") when it has not.
  bool OldForm(const char* without_line) const;
  void ResolveExports();

#define KXOES_V3_ENTRY_POINT(name) PFN_OESAPI_##name m_pOES_##name = nullptr;
#define KXOES_V3_ENTRY_POINTS(name)          \
  PFN_OESAPI_##name m_pOES_##name = nullptr; \
  PFN_OESAPI_##name##New m_pOES_##name##New = nullptr;
  OESAPI_EXPORTS(KXOES_V3_ENTRY_POINT, KXOES_V3_ENTRY_POINTS)
#undef KXOES_V3_ENTRY_POINTS
#undef KXOES_V3_ENTRY_POINT

  DigestTable m_digests;
};

#endif  // KXOES_ADAPTERS_V3_OESAPI_PLUGIN_H_
