// The C interface of OESV4 seal libraries, as this server calls it (the
// conventions every generation shares are in oes/oes_call.h).
//
// OESV4_EXPORTS lists every export in the adapter's
// resolution order (GetProviderInfo and GetProtocolVersion are looked up
// separately, at load and at detection).

#ifndef KXOES_INCLUDE_OES_OESV4_H_
#define KXOES_INCLUDE_OES_OESV4_H_

#include <cstdint>

#include "oes/oes_call.h"

extern "C" {
// Provider name, company, version text, extension text.
typedef PFN_OES_GetProviderInfo PFN_OESV4_GetProviderInfo;
// Present in every OESV4 library; its presence identifies the generation.
typedef int32_t(OES_CALL* PFN_OESV4_GetProtocolVersion)(unsigned char* version, int32_t* version_len);
// Writes a new session number.
typedef int32_t(OES_CALL* PFN_OESV4_OpenSession)(int32_t* session);
// Takes by value the number that OpenSession writes through its pointer. The exports typed below
// take that same number as their first argument, so closing belongs after the last of them.
typedef int32_t(OES_CALL* PFN_OESV4_CloseSession)(int32_t session);
// The session comes before the error code, while the OESGJB and OESV2 types start with the code.
// Both are int32_t, so swapping them still compiles and asks for the message of the wrong code.
typedef int32_t(OES_CALL* PFN_OESV4_GetErrMessage)(int32_t session, int32_t error_code, unsigned char* message, int32_t* message_len);
// The password travels with an explicit length after the session. The OESGJB and OESV2 Login types
// have no session, so a pointer of one generation cannot be called through another's type.
typedef int32_t(OES_CALL* PFN_OESV4_Login)(int32_t session, const unsigned char* password, int32_t password_len);
// Has the same signature as CloseSession, so the compiler cannot catch one being used for the
// other. Unlike the OESGJB and OESV2 Logout types, it needs a session.
typedef int32_t(OES_CALL* PFN_OESV4_Logout)(int32_t session);
// Zero-separated seal identifiers.
typedef int32_t(OES_CALL* PFN_OESV4_GetSealList)(int32_t session, unsigned char* seal_ids, int32_t* seal_ids_len);
// Works from a seal identifier, so no seal data has to be fetched first. image_type is a further
// output with its own length, placed between the image and its dimensions; width and height are
// plain integers without lengths.
typedef int32_t(OES_CALL* PFN_OESV4_GetSealImageById)(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height);
// Codes 0 and 1 both count as success.
typedef int32_t(OES_CALL* PFN_OESV4_CancelSeal)(int32_t session, const unsigned char* signature, int32_t signature_len);
// The seal identifier is an input here, and eleven outputs follow. create_date stands before
// valid_start and valid_end, whereas GetSignInfo below and the GetSealInfo types of OESGJB and
// OESV2 put it after them. All these buffers have the same type, so an argument list copied from
// one of those calls compiles but delivers the dates under the wrong names.
typedef int32_t(OES_CALL* PFN_OESV4_GetSealInfoById)(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len);
// Takes neither a signing method nor a signing time, both of which the OESGJB and OESV2 Sign types
// expect between digest and signature.
typedef int32_t(OES_CALL* PFN_OESV4_Sign)(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len);
// Same as the OESV2 type but for the leading session; it returns nothing beyond the result code.
typedef int32_t(OES_CALL* PFN_OESV4_SetSignState)(int32_t session, const unsigned char* state, int32_t state_len);
// The argument list of Sign with three BM pairs inserted between digest and signature. Verify_BM
// keeps them at the same place and in the same order.
typedef int32_t(OES_CALL* PFN_OESV4_Sign_BM)(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, unsigned char* signature, int32_t* signature_len);
// Needs just the digest and the signature. The seal data, document property, method and time that
// the OESGJB and OESV2 Verify types take are not passed. verify_online is a plain value, not a
// pointer.
typedef int32_t(OES_CALL* PFN_OESV4_Verify)(int32_t session, const unsigned char* digest, int32_t digest_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
// Unlike the OESV2 type of this name, it takes no seal data, document property, method or time;
// the BM pairs directly follow the digest.
typedef int32_t(OES_CALL* PFN_OESV4_Verify_BM)(int32_t session, const unsigned char* digest, int32_t digest_len, const unsigned char* bm_data1, int32_t bm_data1_len, const unsigned char* bm_data2, int32_t bm_data2_len, const unsigned char* bm_data3, int32_t bm_data3_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
// The counterpart in OESGJB and OESV2 is named GetSignDateTime, so this export has to be looked up
// under a different name, not just a different prefix.
typedef int32_t(OES_CALL* PFN_OESV4_GetDateTime)(int32_t session, unsigned char* date_time, int32_t* date_time_len);
typedef int32_t(OES_CALL* PFN_OESV4_GetSignMethod)(int32_t session, unsigned char* sign_method, int32_t* sign_method_len);
// The answer has the same form, bytes with a length, as the digest_method input of Digest and
// Digest_Init.
typedef int32_t(OES_CALL* PFN_OESV4_GetDigestMethod)(int32_t session, unsigned char* digest_method, int32_t* digest_method_len);
// Digests the whole input in one call. data_len is a signed 32-bit value, so one call can describe
// at most 2147483647 bytes; longer input needs Digest_Init, Digest_Update and Digest_Final.
typedef int32_t(OES_CALL* PFN_OESV4_Digest)(int32_t session, const unsigned char* data, int32_t data_len, const unsigned char* digest_method, int32_t digest_method_len, unsigned char* digest, int32_t* digest_len);
// extension: JSON render-flag text or null.
typedef int32_t(OES_CALL* PFN_OESV4_GetSealImage)(int32_t session, const unsigned char* seal_data, int32_t seal_data_len, const unsigned char* extension, int32_t extension_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height);
// Same parameter types in the same order as GetSealImage, but the input is a signature instead of
// seal data, so mixing up the two pointers compiles. The extension bytes stand where the OESGJB
// and OESV2 types have the integer render_flag.
typedef int32_t(OES_CALL* PFN_OESV4_GetSignImage)(int32_t session, const unsigned char* signature, int32_t signature_len, const unsigned char* extension, int32_t extension_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height);
// Starts a digest in steps: the handle written here is passed by value to Digest_Update for each
// piece of data and then to Digest_Final. The session goes with it into all three calls, while the
// OESV2 Update and Final types take the context alone.
typedef int32_t(OES_CALL* PFN_OESV4_Digest_Init)(int32_t session, const unsigned char* digest_method, int32_t digest_method_len, int32_t* digest_handle);
typedef int32_t(OES_CALL* PFN_OESV4_GetParamNameList)(int32_t session, unsigned char* names, int32_t* names_len);
// Name and value are two pairs of identical type, so the order matters: the name comes first, and
// exchanging them would still compile.
typedef int32_t(OES_CALL* PFN_OESV4_SetExtendParam)(int32_t session, const unsigned char* name, int32_t name_len, const unsigned char* value, int32_t value_len);
// Takes a digest, not the data itself, so the caller has to compute the digest first. The
// resulting bytes fit the timestamp input of GetTimeStampInfo, GetTimeStampInfoEx and
// VerifyTimeStamp.
typedef int32_t(OES_CALL* PFN_OESV4_GetTimeStamp)(int32_t session, const unsigned char* digest, int32_t digest_len, unsigned char* timestamp, int32_t* timestamp_len);
// Three outputs in the order content, time, certificate. GetTimeStampInfoEx returns these among
// six and in another order, with the certificate second and the content fifth, so its argument
// list is no extension of this one.
typedef int32_t(OES_CALL* PFN_OESV4_GetTimeStampInfo)(int32_t session, const unsigned char* timestamp, int32_t timestamp_len, unsigned char* content, int32_t* content_len, unsigned char* time_info, int32_t* time_info_len, unsigned char* sign_cert, int32_t* sign_cert_len);
// Has no output buffers, so the verdict comes back in the result code alone. The digest precedes
// the timestamp; both are byte pointers with a length and could be swapped unnoticed.
typedef int32_t(OES_CALL* PFN_OESV4_VerifyTimeStamp)(int32_t session, const unsigned char* digest, int32_t digest_len, const unsigned char* timestamp, int32_t timestamp_len);
// Session and handle are both int32_t, and the session comes first. Exchanging them compiles but
// names the wrong session and the wrong digest.
typedef int32_t(OES_CALL* PFN_OESV4_Digest_Update)(int32_t session, int32_t digest_handle, const unsigned char* data, int32_t data_len);
typedef int32_t(OES_CALL* PFN_OESV4_Digest_Final)(int32_t session, int32_t digest_handle, unsigned char* digest, int32_t* digest_len);
// Nineteen outputs: the signature's version, twelve seal fields from seal_id to seal_signature,
// then six fields of the signature itself. With the three inputs that makes 3 + 2 * 19 = 41
// arguments. The OESGJB type has four more, the auth_ fields after seal_signature, and no session.
// version belongs to the seal and sign_version to the signature; sign_cert and seal_sign_cert
// differ in the same way.
typedef int32_t(OES_CALL* PFN_OESV4_GetSignInfo)(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len);
// Zero-separated certificate identifiers.
typedef int32_t(OES_CALL* PFN_OESV4_GetCertList)(int32_t session, unsigned char* cert_ids, int32_t* cert_ids_len);
// Picks one certificate by its identifier, which makes it the counterpart of GetCertList; the
// OESGJB type GetSignCert takes no identifier.
typedef int32_t(OES_CALL* PFN_OESV4_GetCertById)(int32_t session, const unsigned char* cert_id, int32_t cert_id_len, unsigned char* cert, int32_t* cert_len);
// Seven outputs, the same as those of GetSignInfo without the twelve seal fields (19 - 12 = 7).
// The OESV2 type has six, because it lacks doc_property between digest_value and sign_cert.
typedef int32_t(OES_CALL* PFN_OESV4_GetRawSignInfo)(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len);
// Has exactly the signature of Sign, so the compiler cannot tell the two apart. The OESV2 type
// takes no document property between seal identifier and digest.
typedef int32_t(OES_CALL* PFN_OESV4_RawSign)(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len);
// Keeps the prefix PFN_OES_ because the export itself is named without "V4". OESV4_EXPORTS lists
// whole names for this reason, while the OESGJB and OESV2 lists hold the part after "OES_". The
// arguments match PFN_OESV2_VerifySignatureInFile.
typedef int32_t(OES_CALL* PFN_OES_VerifySignatureInFile)(int32_t session, int32_t arg1, int32_t arg2, int32_t arg3);
// Outputs are sized exactly, without the extra byte.
typedef int32_t(OES_CALL* PFN_OESV4_VerifyCertChains)(int32_t session, const unsigned char* sign_cert, int32_t sign_cert_len, const unsigned char* sign_time, int32_t sign_time_len, unsigned char* auth_cert, int32_t* auth_cert_len, int32_t verify_online);
// Takes the same certificate and time inputs as VerifyCertChains, but has no verify_online and
// adds two outputs, last_update and next_update, after auth_cert.
typedef int32_t(OES_CALL* PFN_OESV4_VerifyCertCRL)(int32_t session, const unsigned char* sign_cert, int32_t sign_cert_len, const unsigned char* sign_time, int32_t sign_time_len, unsigned char* auth_cert, int32_t* auth_cert_len, unsigned char* last_update, int32_t* last_update_len, unsigned char* next_update, int32_t* next_update_len);
// The time precedes the method here, the reverse of the Verify types in OESGJB and OESV2. Both are
// byte pairs, so the wrong order compiles.
typedef int32_t(OES_CALL* PFN_OESV4_Verify_PKCS1)(int32_t session, const unsigned char* digest, int32_t digest_len, const unsigned char* signature, int32_t signature_len, const unsigned char* pkcs1_param, int32_t pkcs1_param_len, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* sign_method, int32_t sign_method_len, int32_t verify_online);
// Verify with a signing time added in front of the digest, not at the end. In Verify_PKCS1 the
// time comes after the signature, so the two argument lists cannot be derived from each other.
typedef int32_t(OES_CALL* PFN_OESV4_VerifyPro)(int32_t session, const unsigned char* sign_time, int32_t sign_time_len, const unsigned char* digest, int32_t digest_len, const unsigned char* signature, int32_t signature_len, int32_t verify_online);
// Fourteen outputs: the seven of GetRawSignInfo, digest_method, and six timestamp fields at the
// end. digest_method is inserted before sign_method, so code extended from GetRawSignInfo has to
// shift the last two pairs instead of just appending.
typedef int32_t(OES_CALL* PFN_OESV4_GetRawSignInfoPro)(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* digest_method, int32_t* digest_method_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len, unsigned char* ts_policy, int32_t* ts_policy_len, unsigned char* ts_sign_cert, int32_t* ts_sign_cert_len, unsigned char* ts_digest_alg, int32_t* ts_digest_alg_len, unsigned char* ts_time_info, int32_t* ts_time_info_len, unsigned char* ts_content, int32_t* ts_content_len, unsigned char* ts_sign_value, int32_t* ts_sign_value_len);
// Twenty-six outputs: the nineteen of GetSignInfo, digest_method inserted before sign_method, and
// the six timestamp fields (19 + 1 + 6). With the three inputs that makes 55 arguments, and a
// single misplaced pair of the same type shifts later results without a compile error.
typedef int32_t(OES_CALL* PFN_OESV4_GetSignInfoPro)(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* digest_method, int32_t* digest_method_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len, unsigned char* ts_policy, int32_t* ts_policy_len, unsigned char* ts_sign_cert, int32_t* ts_sign_cert_len, unsigned char* ts_digest_alg, int32_t* ts_digest_alg_len, unsigned char* ts_time_info, int32_t* ts_time_info_len, unsigned char* ts_content, int32_t* ts_content_len, unsigned char* ts_sign_value, int32_t* ts_sign_value_len);
// The six outputs have the same order as the ts_ fields that close GetRawSignInfoPro and
// GetSignInfoPro, but here they are read from a timestamp passed on its own instead of from a
// signature.
typedef int32_t(OES_CALL* PFN_OESV4_GetTimeStampInfoEx)(int32_t session, const unsigned char* timestamp, int32_t timestamp_len, unsigned char* ts_policy, int32_t* ts_policy_len, unsigned char* ts_sign_cert, int32_t* ts_sign_cert_len, unsigned char* ts_digest_alg, int32_t* ts_digest_alg_len, unsigned char* ts_time_info, int32_t* ts_time_info_len, unsigned char* ts_content, int32_t* ts_content_len, unsigned char* ts_sign_value, int32_t* ts_sign_value_len);
// A JSON array of image objects.
typedef int32_t(OES_CALL* PFN_OESV4_GetImageListById)(int32_t session, const unsigned char* id, int32_t id_len, unsigned char* image_list, int32_t* image_list_len);
}  // extern "C"

// X(name) for each of the 42 exports, in resolution order.
#define OESV4_EXPORTS(X) \
  X(OESV4_OpenSession) \
  X(OESV4_CloseSession) \
  X(OESV4_GetErrMessage) \
  X(OESV4_Login) \
  X(OESV4_Logout) \
  X(OESV4_GetSealList) \
  X(OESV4_GetSealImageById) \
  X(OESV4_CancelSeal) \
  X(OESV4_GetSealInfoById) \
  X(OESV4_Sign) \
  X(OESV4_SetSignState) \
  X(OESV4_Sign_BM) \
  X(OESV4_Verify) \
  X(OESV4_Verify_BM) \
  X(OESV4_GetDateTime) \
  X(OESV4_GetSignMethod) \
  X(OESV4_GetDigestMethod) \
  X(OESV4_Digest) \
  X(OESV4_GetSealImage) \
  X(OESV4_GetSignImage) \
  X(OESV4_Digest_Init) \
  X(OESV4_GetParamNameList) \
  X(OESV4_SetExtendParam) \
  X(OESV4_GetTimeStamp) \
  X(OESV4_GetTimeStampInfo) \
  X(OESV4_VerifyTimeStamp) \
  X(OESV4_Digest_Update) \
  X(OESV4_Digest_Final) \
  X(OESV4_GetSignInfo) \
  X(OESV4_GetCertList) \
  X(OESV4_GetCertById) \
  X(OESV4_GetRawSignInfo) \
  X(OESV4_RawSign) \
  X(OES_VerifySignatureInFile) \
  X(OESV4_VerifyCertChains) \
  X(OESV4_VerifyCertCRL) \
  X(OESV4_Verify_PKCS1) \
  X(OESV4_VerifyPro) \
  X(OESV4_GetRawSignInfoPro) \
  X(OESV4_GetSignInfoPro) \
  X(OESV4_GetTimeStampInfoEx) \
  X(OESV4_GetImageListById)

#endif  // KXOES_INCLUDE_OES_OESV4_H_
