// The C interface of OESV2 seal libraries, as this server calls it (the
// conventions every generation shares are in oes/oes_call.h).
//
// The exports are named "OES_<suffix>"; several of those names also exist
// in other generations with other argument lists, so the types here are
// named PFN_OESV2_<suffix> and never clash with another generation's
// header.  Apart from "OES_Session_Close", "OES_Digest_Init" and
// "OES_VerifySignatureInFile" the exports take no session.
//
// OESV2_EXPORTS lists the suffixes in the adapter's resolution order
// ("OES_GetProviderInfo", typed PFN_OES_GetProviderInfo, is looked up
// separately when the library loads).

#ifndef KXOES_INCLUDE_OES_OESV2_H_
#define KXOES_INCLUDE_OES_OESV2_H_

#include <cstdint>

#include "oes/oes_call.h"

extern "C" {
// Receives a session value; writes nothing back.
typedef int32_t(OES_CALL* PFN_OESV2_Session_Open)(int32_t session);
typedef int32_t(OES_CALL* PFN_OESV2_Session_Close)(int32_t session);
typedef int32_t(OES_CALL* PFN_OESV2_GetErrMessage)(int32_t error_code, unsigned char* message, int32_t* message_len);
// Zero-separated seal identifiers.
typedef int32_t(OES_CALL* PFN_OESV2_GetSealList)(unsigned char* seal_ids, int32_t* seal_ids_len);
typedef int32_t(OES_CALL* PFN_OESV2_GetUserSealList)(const unsigned char* user_id, int32_t user_id_len, unsigned char* seal_ids, int32_t* seal_ids_len);
// The seal buffer is sized exactly, without the extra zero byte.
typedef int32_t(OES_CALL* PFN_OESV2_GetSeal)(const unsigned char* seal_id, int32_t seal_id_len, unsigned char* seal_data, int32_t* seal_data_len);
// width and height are written by the library in both calls.
typedef int32_t(OES_CALL* PFN_OESV2_GetSealImage)(const unsigned char* seal_data, int32_t seal_data_len, int32_t render_flag, unsigned char* image, int32_t* image_len, int32_t* width, int32_t* height);
// The seal information held in seal data.
typedef int32_t(OES_CALL* PFN_OESV2_GetSealInfo)(const unsigned char* seal_data, int32_t seal_data_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len);
typedef int32_t(OES_CALL* PFN_OESV2_Sign)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, unsigned char* signature, int32_t* signature_len);
typedef int32_t(OES_CALL* PFN_OESV2_SetSignState)(const unsigned char* state, int32_t state_len);
typedef int32_t(OES_CALL* PFN_OESV2_Sign_BM)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, unsigned char* signature, int32_t* signature_len);
// Absent seal data and BM values are null with length 0.
typedef int32_t(OES_CALL* PFN_OESV2_Verify_BM)(const unsigned char* seal_data, int32_t seal_data_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESV2_VerifySignatureInFile)(int32_t session, int32_t arg1, int32_t arg2, int32_t arg3);
// Absent seal data is null with length 0.
typedef int32_t(OES_CALL* PFN_OESV2_Verify)(const unsigned char* seal_data, int32_t seal_data_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_method, int32_t sign_method_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESV2_GetSignDateTime)(unsigned char* sign_time, int32_t* sign_time_len);
typedef int32_t(OES_CALL* PFN_OESV2_GetSignMethod)(unsigned char* sign_method, int32_t* sign_method_len);
typedef int32_t(OES_CALL* PFN_OESV2_GetDigestMethod)(unsigned char* digest_method, int32_t* digest_method_len);
typedef int32_t(OES_CALL* PFN_OESV2_Digest)(const unsigned char* data, int32_t data_len, const unsigned char* digest_method, int32_t digest_method_len, unsigned char* digest, int32_t* digest_len);
// Five zero-terminated texts.
typedef int32_t(OES_CALL* PFN_OESV2_RegisterDoc)(const char* arg1, const char* arg2, const char* arg3, const char* arg4, const char* arg5);
// A zero-terminated text and a 32-bit value.  Negative codes are failures.
typedef int32_t(OES_CALL* PFN_OESV2_PrintCheck)(const char* data, int32_t value);
typedef int32_t(OES_CALL* PFN_OESV2_GetRawSignInfo)(const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len);
typedef int32_t(OES_CALL* PFN_OESV2_RawSign)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len);
// The image buffer is sized exactly; width and height as for GetSealImage.
typedef int32_t(OES_CALL* PFN_OESV2_GetSignImage)(const unsigned char* signature, int32_t signature_len, int32_t render_flag, unsigned char* image, int32_t* image_len, int32_t* width, int32_t* height);
// Writes the library's digest context into *context (the first word of a
// zero-filled 8-byte block).
typedef int32_t(OES_CALL* PFN_OESV2_Digest_Init)(int32_t session, const unsigned char* digest_method, int32_t digest_method_len, int32_t* context);
typedef int32_t(OES_CALL* PFN_OESV2_Digest_Update)(int32_t context, const unsigned char* data, int32_t data_len);
typedef int32_t(OES_CALL* PFN_OESV2_Digest_Final)(int32_t context, unsigned char* digest, int32_t* digest_len);
typedef int32_t(OES_CALL* PFN_OESV2_Logout)();
typedef int32_t(OES_CALL* PFN_OESV2_Login)(const unsigned char* password, int32_t password_len);
typedef int32_t(OES_CALL* PFN_OESV2_CancelSeal)(const unsigned char* signature, int32_t signature_len);
typedef int32_t(OES_CALL* PFN_OESV2_ProtectSign)(const unsigned char* arg1, int32_t arg1_len, const unsigned char* arg2, int32_t arg2_len, int32_t value, unsigned char* result, int32_t* result_len);
typedef int32_t(OES_CALL* PFN_OESV2_GetSignInfo)(const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_data, int32_t* seal_data_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len);
}  // extern "C"

// X(suffix) for each of the 31 exports "OES_<suffix>", in resolution order.
#define OESV2_EXPORTS(X) \
  X(Session_Open) \
  X(Session_Close) \
  X(GetErrMessage) \
  X(GetSealList) \
  X(GetUserSealList) \
  X(GetSeal) \
  X(GetSealImage) \
  X(GetSealInfo) \
  X(Sign) \
  X(SetSignState) \
  X(Sign_BM) \
  X(Verify_BM) \
  X(VerifySignatureInFile) \
  X(Verify) \
  X(GetSignDateTime) \
  X(GetSignMethod) \
  X(GetDigestMethod) \
  X(Digest) \
  X(RegisterDoc) \
  X(PrintCheck) \
  X(GetRawSignInfo) \
  X(RawSign) \
  X(GetSignImage) \
  X(Digest_Init) \
  X(Digest_Update) \
  X(Digest_Final) \
  X(Logout) \
  X(Login) \
  X(CancelSeal) \
  X(ProtectSign) \
  X(GetSignInfo)

#endif  // KXOES_INCLUDE_OES_OESV2_H_
