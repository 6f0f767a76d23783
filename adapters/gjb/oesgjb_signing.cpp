// Signing, verification, the signing certificate, the signing time and
// algorithms, and the information held in signatures.

#include "adapters/gjb/oesgjb_plugin.h"

int32_t CRF_OESGJBPlugin::Sign(int32_t session, const SignRequest& request,
                               std::string* signature) {
  if (m_pOES_Sign == nullptr) return NotSupported("OES_Sign");
  OutputBuffers out({signature});
  const TwoCall names = TwoCall("OES_Sign")
                            .AfterFirstBegin("sealID Is " + request.SealID)
                            .Errors("OES_Sign", "Sign")
                            .Done(kOneWithoutText);
  return m_calls.Twice(names, session, &out, [&] {
    // allocated() is false on the first pass and true on the second, so the seal is fetched once
    // per signature. Moving the fetch out of the lambda would place it before the first call's
    // begin line in the log.
    if (!out.allocated()) {
      // The seal is fetched before the first call, as the generation's
      // signing sequence has it; its answer does not matter.
      std::string seal_data;
      // seal_data is thrown away and has buffers of its own, so this nested two-pass call does not
      // disturb out. A library without OES_GetSeal only adds its "is NULL" line, and signing goes
      // on.
      GetSeal(session, request.SealID, &seal_data);
    }
    // The inputs go out as pointer and length pairs in the order SealID, DocProperty, DigestData,
    // SignMethod, SignTime. The pairs share their types, so the compiler would not notice two of
    // them swapped.
    return CallWithOutputPairs<1>(m_pOES_Sign, &out, InBytes(request.SealID), InLen(request.SealID),
                                  InBytes(request.DocProperty), InLen(request.DocProperty),
                                  InBytes(request.DigestData), InLen(request.DigestData),
                                  InBytes(request.SignMethod), InLen(request.SignMethod),
                                  InBytes(request.SignTime), InLen(request.SignTime));
  });
}

// Only the digest is signed; the library's 1 counts as success.
int32_t CRF_OESGJBPlugin::RawSign(int32_t session, const SignRequest& request,
                                  std::string* signature) {
  // SealID, DocProperty, SignMethod and SignTime of the request are not used here, so setting them
  // has no effect on the call.
  if (m_pOES_RawSignData == nullptr) return NotSupported("OES_RawSignData");
  OutputBuffers out({signature});
  return m_calls.Twice(
      TwoCall("OES_RawSignData").Done({1, DoneCode::kSuccess}), session, &out, [&] {
        return CallWithOutputPairs<1>(m_pOES_RawSignData, &out, InBytes(request.DigestData),
                                      InLen(request.DigestData));
      });
}

int32_t CRF_OESGJBPlugin::Verify(int32_t session, VerifyRequest* request) {
  // OES_VerifyEx is preferred whenever it was found, and its failure is final: OES_Verify is not
  // tried afterwards. On the plain path VerifyOutput keeps what the caller had in it.
  if (m_pOES_VerifyEx != nullptr) return VerifyEx(session, request);
  if (m_pOES_Verify == nullptr) return NotSupported("OES_Verify");
  const VerifyRequest& r = *request;
  return m_calls.Once(OneCall("OES_Verify", "OES_Verify").Done(kOneWithoutText), session, [&] {
    // SealData is the one input passed through InBytesOrNull; the others use InBytes.
    return m_pOES_Verify(InBytesOrNull(r.SealData), InLen(r.SealData), InBytes(r.DocProperty),
                         InLen(r.DocProperty), InBytes(r.DigestData), InLen(r.DigestData),
                         InBytes(r.SignMethod), InLen(r.SignMethod), InBytes(r.SignTime),
                         InLen(r.SignTime), InBytes(r.SignatureValue), InLen(r.SignatureValue),
                         r.VerifyOnline ? 1 : 0);
  });
}

// The library's account of the verification lands in VerifyOutput.
int32_t CRF_OESGJBPlugin::VerifyEx(int32_t session, VerifyRequest* request) {
  // r and out refer to the same request, which works because VerifyOutput is not among the inputs
  // read through r. Verify has already checked the export, so there is no check here.
  const VerifyRequest& r = *request;
  OutputBuffers out({&request->VerifyOutput});
  const TwoCall names =
      TwoCall("OES_VerifyEx").Errors("Verify", "OES_VerifyEx").Done(kOneWithoutText);
  return m_calls.Twice(names, session, &out, [&] {
    return CallWithOutputPairs<1>(
        m_pOES_VerifyEx, &out, InBytesOrNull(r.SealData), InLen(r.SealData), InBytes(r.DocProperty),
        InLen(r.DocProperty), InBytes(r.DigestData), InLen(r.DigestData), InBytes(r.SignMethod),
        InLen(r.SignMethod), InBytes(r.SignTime), InLen(r.SignTime), InBytes(r.SignatureValue),
        InLen(r.SignatureValue), r.VerifyOnline ? 1 : 0);
  });
}

// The seventeenth output is the seal part's last value, AuthValue, which
// no reply carries.
int32_t CRF_OESGJBPlugin::GetSignInfo(int32_t session, const std::string& signature,
                                      SignInfo* info) {
  if (m_pOES_GetSignInfo == nullptr) return NotSupported("OES_GetSignInfo");
  // The 23 buffers follow the library's output order. SignVersion comes first, outputs 2 to 12 are
  // the 11 fields of GetSealInfoPlain in the same order, 13 is SealSignature, 14 to 17 are the
  // authorisation fields, and 18 to 23 belong to the signature itself. Adding or removing an entry
  // means changing the 23 below as well.
  OutputBuffers out(
      {&info->SignVersion,   &info->SealID,     &info->Version,          &info->VenderID,
       &info->SealType,      &info->SealName,   &info->SealSignCertList, &info->ValidStart,
       &info->ValidEnd,      &info->CreateDate, &info->SealSignCert,     &info->SealSignMethod,
       &info->SealSignature, &info->AuthDate,   &info->AuthCert,         &info->AuthSignMethod,
       &info->AuthValue,     &info->SignTime,   &info->DigestValue,      &info->DocProperty,
       &info->SignCert,      &info->SignMethod, &info->SignValue});
  // There is no Done rule, so a library answer of 1 takes the failure path with its message,
  // unlike in Sign or Verify.
  return m_calls.Twice(TwoCall("OES_GetSignInfo"), session, &out, [&] {
    return CallWithOutputPairs<23>(m_pOES_GetSignInfo, &out, InBytes(signature), InLen(signature));
  });
}

int32_t CRF_OESGJBPlugin::GetSignDateTime(int32_t session, std::string* sign_time) {
  if (m_pOES_GetSignDateTime == nullptr) return NotSupported("OES_GetSignDateTime");
  OutputBuffers out({sign_time});
  const TwoCall names = TwoCall("OES_GetSignDateTime")
                            .Errors("GetSignDateTime")
                            .NoFirstEndLine()
                            .Done(kOneWithoutText);
  return m_calls.Twice(names, session, &out,
                       [&] { return CallWithOutputPairs<1>(m_pOES_GetSignDateTime, &out); });
}

int32_t CRF_OESGJBPlugin::GetSignMethod(int32_t session, std::string* sign_method) {
  if (m_pOES_GetSignMethod == nullptr) return NotSupported("OES_GetSignMethod");
  OutputBuffers out({sign_method});
  const TwoCall names =
      TwoCall("OES_GetSignMethod").Errors("GetSignMethod").NoFirstEndLine().Done(kOneWithoutText);
  const int32_t result = m_calls.Twice(
      names, session, &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetSignMethod, &out); });
  // Checked only after success, because a failed call leaves no dependable text in sign_method.
  // The check does not change result.
  if (result == 0) m_calls.CheckUTF8(*sign_method);
  return result;
}

int32_t CRF_OESGJBPlugin::GetDigestMethod(int32_t session, std::string* digest_method) {
  if (m_pOES_GetDigestMethod == nullptr) return NotSupported("OES_GetDigestMethod");
  OutputBuffers out({digest_method});
  const TwoCall names = TwoCall("OES_GetDigestMethod")
                            .Errors("GetDigestMethod")
                            .NoFirstEndLine()
                            .Done(kOneWithoutText);
  const int32_t result = m_calls.Twice(
      names, session, &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetDigestMethod, &out); });
  // As in GetSignMethod, the text is checked only once the library has filled it.
  if (result == 0) m_calls.CheckUTF8(*digest_method);
  return result;
}

// cert gets the library's bytes with no text check, since a certificate need not be text. A 1 from
// the library counts as a failure here, unlike in GetSignMethod and GetDigestMethod.
int32_t CRF_OESGJBPlugin::GetCert(int32_t session, std::string, std::string* cert) {
  if (m_pOES_GetSignCert == nullptr) return NotSupported("OES_GetSignCert");
  OutputBuffers out({cert});
  return m_calls.Twice(TwoCall("OES_GetSignCert"), session, &out,
                       [&] { return CallWithOutputPairs<1>(m_pOES_GetSignCert, &out); });
}
