// CRF_OESV2Plugin: the adapter for seal libraries of the OESV2 generation.
//
// Every operation calls one export (resolved by Load; a missing export
// answers kOesNotSupported with its own not-resolved line) through the
// shared call frame (adapters/common/call_frame.h): progress lines around
// the call and, when the library fails, the library's message logged
// through GetErrMessage and the library's code passed on.  What a library
// code 1 means differs per operation and is part of each call's settings.
// Outputs are written only after a successful call, except ProtectSign's
// result (see there).
//
// The libraries take no session except in "OES_Session_Close",
// "OES_Digest_Init" and "OES_VerifySignatureInFile"; elsewhere the
// session only accompanies the error-text fetch.  Not thread-safe: the
// server calls adapters one request at a time.

#ifndef KXOES_ADAPTERS_V2_OESV2_PLUGIN_H_
#define KXOES_ADAPTERS_V2_OESV2_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "adapters/common/call_frame.h"
#include "adapters/common/digest_table.h"
#include "adapters/common/library_plugin.h"
#include "adapters/oes_plugin.h"
#include "oes/oesv2.h"

class CRF_OESV2Plugin : public CRF_LibraryPlugin {
 public:
  CRF_OESV2Plugin();

  // Load, unload and the library's messages (oesv2_load.cpp).
  bool Load(std::unique_ptr<CLibrary> library) override;
  // Also forgets the resolved exports and the digests in progress.
  void Unload() override;
  bool HasGetSeal() override { return m_pOES_GetSeal != nullptr; }
  // The session is not passed to the library.
  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override;

  // Sessions and login (oesv2_session.cpp).  OpenSession hands the
  // library the value *session holds and writes nothing back.
  int32_t OpenSession(int32_t* session) override;
  int32_t CloseSession(int32_t session) override;
  // Only the password reaches the library; neither secret is logged.
  int32_t Login(int32_t session, std::string password, std::string user_name) override;
  int32_t Logout(int32_t session) override;

  // Seals and images (oesv2_seals.cpp).
  int32_t GetSealList(int32_t session, SealList* seals) override;
  int32_t GetUserSealList(int32_t session, std::string user_id, SealList* seals) override;
  int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data) override;
  // The seal information of empty seal data; signature is not used.
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override;
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override;
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override;

  // Signing and verification (oesv2_signing.cpp).
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SignBM(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SetSignState(int32_t session, const std::string& state) override;
  int32_t Verify(int32_t session, VerifyRequest* request) override;
  int32_t VerifyBM(int32_t session, const VerifyRequest& request) override;
  int32_t VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) override;
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override;
  int32_t GetRawSignInfo(int32_t session, const std::string& signature,
                         RawSignInfo* info) override;
  int32_t GetSignDateTime(int32_t session, std::string* sign_time) override;
  int32_t GetSignMethod(int32_t session, std::string* sign_method) override;
  int32_t GetDigestMethod(int32_t session, std::string* digest_method) override;

  // Digests (oesv2_digest.cpp).  Handles are keys of m_digests.
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override;
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override;
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override;
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override;

  // The remaining exports (oesv2_other.cpp).
  // result holds the second call's bytes whenever that call was made, even
  // when it failed.
  int32_t ProtectSign(int32_t session, const std::string& a, const std::string& b,
                      int32_t flag, std::string* result) override;
  // value is handed to the library as the 32-bit integer itself.
  int32_t PrintCheck(int32_t session, std::string data, intptr_t value) override;
  int32_t RegisterDoc(int32_t session, std::string a, std::string b, std::string c,
                      std::string d, std::string e) override;

 private:
  // What a library code 1 means to the operations that do not count it as
  // a failure: answered at once without an error text, or a success.
  static constexpr DoneCode kOneReturned{1, DoneCode::kAsIs};
  static constexpr DoneCode kOneSucceeds{1, DoneCode::kSuccess};

  // Logs the identifiers of a seal-list buffer and appends them to seals.
  void AppendSealList(const std::string& buffer, SealList* seals) const;

#define KXOES_V2_ENTRY_POINT(suffix) PFN_OESV2_##suffix m_pOES_##suffix = nullptr;
  OESV2_EXPORTS(KXOES_V2_ENTRY_POINT)
#undef KXOES_V2_ENTRY_POINT

  DigestTable m_digests;
};

#endif  // KXOES_ADAPTERS_V2_OESV2_PLUGIN_H_
