// The C interface of OESAPI seal libraries (the OESV3 generation), as this
// server calls it (the conventions every generation shares are in
// oes/oes_call.h).
//
// No export takes a session, except OES_VerifySignatureInFile, which
// passes its four values on unchanged.  Besides 0, the libraries may
// answer 0x01111111, which most callers count as done.
//
// Some export names are shared with other generations under other
// argument lists, so the types here carry the prefix PFN_OESAPI_: the
// export "OES_<name>" has the type PFN_OESAPI_<name>.  Four exports come
// in two forms: libraries that export OES_GetSignDateTime take the sign
// time after the digest data (the old form, PFN_OESAPI_<name>); libraries
// without it take none (the new form, PFN_OESAPI_<name>New).

#ifndef KXOES_INCLUDE_OES_OESAPI_H_
#define KXOES_INCLUDE_OES_OESAPI_H_

#include <cstdint>

#include "oes/oes_call.h"

extern "C" {
// "OES_GetProviderInfo" is PFN_OES_GetProviderInfo of oes/oes_call.h.

typedef int32_t(OES_CALL* PFN_OESAPI_GetErrMessage)(int32_t error_code, unsigned char* message, int32_t* message_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Login)(const unsigned char* password, int32_t password_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Logout)();
// Zero-separated seal identifiers.
typedef int32_t(OES_CALL* PFN_OESAPI_GetSealList)(unsigned char* seal_ids, int32_t* seal_ids_len);
// The type buffer holds zero-terminated text; width and height are written
// in both calls.
typedef int32_t(OES_CALL* PFN_OESAPI_GetSealImage)(const unsigned char* seal_id, int32_t seal_id_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height);
typedef int32_t(OES_CALL* PFN_OESAPI_GetSealInfo)(const unsigned char* signature, int32_t signature_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len);
// Its presence chooses the old form of the signing and verifying exports.
typedef int32_t(OES_CALL* PFN_OESAPI_GetSignDateTime)(unsigned char* sign_time, int32_t* sign_time_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Sign)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_time, int32_t sign_time_len, unsigned char* signature, int32_t* signature_len);
typedef int32_t(OES_CALL* PFN_OESAPI_SignNew)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len);
// An absent BM value is a null pointer with length 0.
typedef int32_t(OES_CALL* PFN_OESAPI_Sign_BM)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, unsigned char* signature, int32_t* signature_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Sign_BMNew)(const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, unsigned char* signature, int32_t* signature_len);
// verify_online: 1 or 0.
typedef int32_t(OES_CALL* PFN_OESAPI_Verify)(const unsigned char* signature, int32_t signature_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_time, int32_t sign_time_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESAPI_VerifyNew)(const unsigned char* signature, int32_t signature_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESAPI_Verify_BM)(const unsigned char* signature, int32_t signature_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, int32_t verify_online);
typedef int32_t(OES_CALL* PFN_OESAPI_Verify_BMNew)(const unsigned char* signature, int32_t signature_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, int32_t verify_online);
// The only export with a session: the four values are the caller's.
typedef int32_t(OES_CALL* PFN_OESAPI_VerifySignatureInFile)(int32_t session, int32_t arg1, int32_t arg2, int32_t arg3);
typedef int32_t(OES_CALL* PFN_OESAPI_GetDigestMethod)(unsigned char* digest_method, int32_t* digest_method_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Digest)(const unsigned char* data, int32_t data_len, const unsigned char* digest_method, int32_t digest_method_len, unsigned char* digest, int32_t* digest_len);
typedef int32_t(OES_CALL* PFN_OESAPI_GetSignImage)(const unsigned char* signature, int32_t signature_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height);
// Writes the library's digest context, a 32-bit word, that the later steps
// are given back.
typedef int32_t(OES_CALL* PFN_OESAPI_Digest_Init)(const unsigned char* digest_method, int32_t digest_method_len, int32_t* digest_context);
typedef int32_t(OES_CALL* PFN_OESAPI_Digest_Update)(int32_t digest_context, const unsigned char* data, int32_t data_len);
typedef int32_t(OES_CALL* PFN_OESAPI_Digest_Final)(int32_t digest_context, unsigned char* digest, int32_t* digest_len);
typedef int32_t(OES_CALL* PFN_OESAPI_SetOesEnv)(int32_t arg1, int32_t arg2);
typedef int32_t(OES_CALL* PFN_OESAPI_CancelSeal)(const unsigned char* signature, int32_t signature_len);
typedef int32_t(OES_CALL* PFN_OESAPI_ProtectSign)(const unsigned char* data1, int32_t data1_len, const unsigned char* data2, int32_t data2_len, int32_t value, unsigned char* result, int32_t* result_len);
typedef int32_t(OES_CALL* PFN_OESAPI_GetSignInfo)(const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_value, int32_t* sign_value_len);
}  // extern "C"

// The 22 exports in resolution order ("OES_GetProviderInfo" is looked up
// separately, first).  ONE(name) stands for the export "OES_<name>" of
// type PFN_OESAPI_<name>; TWO_FORMS(name) for one whose old form is
// PFN_OESAPI_<name> and new form PFN_OESAPI_<name>New.  GetSignDateTime
// comes before every TWO_FORMS row, which its presence decides.
#define OESAPI_EXPORTS(ONE, TWO_FORMS) \
  ONE(GetErrMessage) \
  ONE(Login) \
  ONE(Logout) \
  ONE(GetSealList) \
  ONE(GetSealImage) \
  ONE(GetSealInfo) \
  ONE(GetSignDateTime) \
  TWO_FORMS(Sign) \
  TWO_FORMS(Sign_BM) \
  TWO_FORMS(Verify) \
  TWO_FORMS(Verify_BM) \
  ONE(VerifySignatureInFile) \
  ONE(GetDigestMethod) \
  ONE(Digest) \
  ONE(GetSignImage) \
  ONE(Digest_Init) \
  ONE(Digest_Update) \
  ONE(Digest_Final) \
  ONE(SetOesEnv) \
  ONE(CancelSeal) \
  ONE(ProtectSign) \
  ONE(GetSignInfo)

#endif  // KXOES_INCLUDE_OES_OESAPI_H_
