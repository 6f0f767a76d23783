// The C interface of OES GJB seal libraries, as this server calls it (the
// conventions every generation shares are in oes/oes_call.h).
//
// The generation has no sessions: no export takes a session number.  Its
// export names ("OES_Sign", "OES_Verify", ...) are shared with older
// generations whose argument lists differ, so the types carry the prefix
// PFN_OESGJB_ followed by the name's part after "OES_"; the export itself
// is "OES_" + that part.  "OES_GetProviderInfo" has the shared type
// PFN_OES_GetProviderInfo.
//
// OESGJB_EXPORTS(X) lists X(part) for every export, in the adapter's
// resolution order ("OES_GetProviderInfo" is looked up separately, at load
// and at detection).

#ifndef KXOES_INCLUDE_OES_OESGJB_H_
#define KXOES_INCLUDE_OES_OESGJB_H_

#include <cstdint>

#include "oes/oes_call.h"

extern "C" {
// The library's message for an error code.
typedef int32_t(OES_CALL* PFN_OESGJB_GetErrMessage)(int32_t error_code, unsigned char* message, int32_t* message_len);
// The signing certificate.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSignCert)(unsigned char* cert, int32_t* cert_len);
// Zero-separated seal identifiers.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSealList)(unsigned char* seal_ids, int32_t* seal_ids_len);
typedef int32_t(OES_CALL* PFN_OESGJB_GetSeal)(const unsigned char* seal_id, int32_t seal_id_len, unsigned char* seal_data, int32_t* seal_data_len);
// width and height are written by the library.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSealImage)(const unsigned char* seal_data, int32_t seal_data_len, int32_t render_flag, unsigned char* image, int32_t* image_len, int32_t* width, int32_t* height);
// The seal's information with its authorisation.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSealInfoEx)(const unsigned char* seal_data, int32_t seal_data_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* auth_date, int32_t* auth_date_len, unsigned char* auth_cert, int32_t* auth_cert_len, unsigned char* auth_sign_method, int32_t* auth_sign_method_len);
typedef int32_t(OES_CALL* PFN_OESGJB_GetSealInfo)(const unsigned char* seal_data, int32_t seal_data_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len);
typedef int32_t(OES_CALL* PFN_OESGJB_Sign)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, unsigned char* signature, int32_t* signature_len);
// seal_data is null when there is none.  output: the library's account
// of the verification.
typedef int32_t(OES_CALL* PFN_OESGJB_VerifyEx)(const unsigned char* seal_data, int32_t seal_data_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online, unsigned char* output, int32_t* output_len);
typedef int32_t(OES_CALL* PFN_OESGJB_Verify)(const unsigned char* seal_data, int32_t seal_data_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESGJB_GetSignDateTime)(unsigned char* date_time, int32_t* date_time_len);
typedef int32_t(OES_CALL* PFN_OESGJB_GetSignMethod)(unsigned char* sign_method, int32_t* sign_method_len);
typedef int32_t(OES_CALL* PFN_OESGJB_GetDigestMethod)(unsigned char* digest_method, int32_t* digest_method_len);
typedef int32_t(OES_CALL* PFN_OESGJB_Digest)(const unsigned char* data, int32_t data_len, const unsigned char* digest_method, int32_t digest_method_len, unsigned char* digest, int32_t* digest_len);
// Five NUL-terminated texts.
typedef int32_t(OES_CALL* PFN_OESGJB_RegisterDoc)(const char* text1, const char* text2, const char* text3, const char* text4, const char* text5);
typedef int32_t(OES_CALL* PFN_OESGJB_RawSignData)(const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len);
// width and height are written by the library.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSignImage)(const unsigned char* signature, int32_t signature_len, int32_t render_flag, unsigned char* image, int32_t* image_len, int32_t* width, int32_t* height);
// A NUL-terminated text and a value passed through unchanged; any
// non-negative answer counts as success.
typedef int32_t(OES_CALL* PFN_OESGJB_PrintCheck)(const char* data, int32_t value);
// context_word: the current value of the word the library writes its
// digest handle into (0 for a new digest); handle: that word.
typedef int32_t(OES_CALL* PFN_OESGJB_Digest_Init)(int32_t context_word, const unsigned char* digest_method, int32_t digest_method_len, int32_t* handle);
typedef int32_t(OES_CALL* PFN_OESGJB_Digest_Update)(int32_t handle, const unsigned char* data, int32_t data_len);
typedef int32_t(OES_CALL* PFN_OESGJB_Digest_Final)(int32_t handle, unsigned char* digest, int32_t* digest_len);
typedef int32_t(OES_CALL* PFN_OESGJB_Logout)();
typedef int32_t(OES_CALL* PFN_OESGJB_Login)(const unsigned char* password, int32_t password_len);
// The 23 outputs: the signature's version, the seal part with its
// authorisation and one further value, then the signature's own fields.
typedef int32_t(OES_CALL* PFN_OESGJB_GetSignInfo)(const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len, unsigned char* auth_date, int32_t* auth_date_len, unsigned char* auth_cert, int32_t* auth_cert_len, unsigned char* auth_sign_method, int32_t* auth_sign_method_len, unsigned char* auth_value, int32_t* auth_value_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len);
typedef int32_t(OES_CALL* PFN_OESGJB_CancelSeal)(const unsigned char* signature, int32_t signature_len);
}  // extern "C"

// X(part) for each of the 25 exports "OES_" part, in resolution order.
#define OESGJB_EXPORTS(X) \
  X(GetErrMessage) \
  X(GetSignCert) \
  X(GetSealList) \
  X(GetSeal) \
  X(GetSealImage) \
  X(GetSealInfoEx) \
  X(GetSealInfo) \
  X(Sign) \
  X(VerifyEx) \
  X(Verify) \
  X(GetSignDateTime) \
  X(GetSignMethod) \
  X(GetDigestMethod) \
  X(Digest) \
  X(RegisterDoc) \
  X(RawSignData) \
  X(GetSignImage) \
  X(PrintCheck) \
  X(Digest_Init) \
  X(Digest_Update) \
  X(Digest_Final) \
  X(Logout) \
  X(Login) \
  X(GetSignInfo) \
  X(CancelSeal)

#endif  // KXOES_INCLUDE_OES_OESGJB_H_
