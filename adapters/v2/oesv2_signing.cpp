// Signing, verification, signing time and algorithms, and the information
// held in signatures.

#include "adapters/v2/oesv2_plugin.h"

// Signs, verifies and reads signatures by handing the request's fields to the library's exports as
// pointer and length pairs. An operation first checks its entry point, then goes through m_calls:
// Once when the answer is just a status, Twice when the library returns data. Twice runs the same
// lambda up to two times, first for the lengths and then for the contents, with OutputBuffers
// carrying the buffers from one run to the next. The session stays with the call frame, except in
// VerifySignatureInFile, which also gives it to the library. GetSignInfo continues into
// GetSealInfoFromData to complete its record.
int32_t CRF_OESV2Plugin::Sign(int32_t session, const SignRequest& request,
                              std::string* signature) {
  if (m_pOES_Sign == nullptr) return m_calls.Missing({"OES_Sign is NULL", kLogError});
  OutputBuffers out({signature});
  // The lambda captures by reference and is run again for the second call, so the request must
  // stay unchanged until Twice returns; otherwise the lengths of the first run would not fit the
  // contents of the second.
  return m_calls.Twice(TwoCall("OES_Sign")
                           .AfterFirstBegin("sealID Is " + request.SealID)
                           .Errors("OES_Sign", "Sign")
                           .Done(kOneReturned),
                       session, &out, [&] {
                         // The template argument is the number of output strings and must match
                         // the list given to out, here 1. The inputs are five pairs of the same
                         // types, so swapping the document property and the digest, say, would
                         // still compile but reach the library in the wrong places.
                         return CallWithOutputPairs<1>(
                             m_pOES_Sign, &out, InBytes(request.SealID), InLen(request.SealID),
                             InBytes(request.DocProperty), InLen(request.DocProperty),
                             InBytes(request.DigestData), InLen(request.DigestData),
                             InBytes(request.SignMethod), InLen(request.SignMethod),
                             InBytes(request.SignTime), InLen(request.SignTime));
                       });
}

// The seal is not fetched first: nothing of it would be used, and a failed
// fetch would only log a misleading message.
int32_t CRF_OESV2Plugin::SignBM(int32_t session, const SignRequest& request,
                                std::string* signature) {
  if (m_pOES_Sign_BM == nullptr) return m_calls.Missing({"OES_Sign_BM is NULL", kLogError});
  OutputBuffers out({signature});
  return m_calls.Twice(
      TwoCall("OES_Sign_BM")
          .AfterFirstBegin("sealID Is " + request.SealID)
          .Errors("OES_Sign_BM", "SignBM")
          .Done(kOneReturned),
      session, &out, [&] {
        // The five pairs of Sign in the same order, then the three BM pairs after the sign time:
        // sixteen input arguments. BM values go through InBytes here, while VerifyBM uses
        // InBytesOrNull for them.
        return CallWithOutputPairs<1>(
            m_pOES_Sign_BM, &out, InBytes(request.SealID), InLen(request.SealID),
            InBytes(request.DocProperty), InLen(request.DocProperty), InBytes(request.DigestData),
            InLen(request.DigestData), InBytes(request.SignMethod), InLen(request.SignMethod),
            InBytes(request.SignTime), InLen(request.SignTime), InBytes(request.BMData1),
            InLen(request.BMData1), InBytes(request.BMData2), InLen(request.BMData2),
            InBytes(request.BMData3), InLen(request.BMData3));
      });
}

// Only the seal ID and the digest data are sent. The document property, sign method, sign time and
// BM values of the request have no effect here.
int32_t CRF_OESV2Plugin::RawSign(int32_t session, const SignRequest& request,
                                 std::string* signature) {
  if (m_pOES_RawSign == nullptr) return m_calls.Missing({"OES_RawSign is NULL", kLogWarn});
  OutputBuffers out({signature});
  // The done setting is kOneSucceeds, as in GetRawSignInfo, while Sign and SignBM use
  // kOneReturned. Keep the difference if these methods are ever folded into one helper.
  return m_calls.Twice(TwoCall("OES_RawSign").Done(kOneSucceeds), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOES_RawSign, &out, InBytes(request.SealID),
                                  InLen(request.SealID), InBytes(request.DigestData),
                                  InLen(request.DigestData));
  });
}

int32_t CRF_OESV2Plugin::SetSignState(int32_t session, const std::string& state) {
  if (m_pOES_SetSignState == nullptr) {
    return m_calls.Missing({"OES_SetSignState is NULL", kLogWarn});
  }
  // Nothing but a status comes back, so there are no lengths to ask for and one call is enough.
  return m_calls.Once(OneCall("OES_SetSignState", "OES_SetSignState", OneCall::kNoLines), session,
                      [&] { return m_pOES_SetSignState(InBytes(state), InLen(state)); });
}

// An empty seal (and, in VerifyBM, an empty BM value) is passed as absent.
int32_t CRF_OESV2Plugin::Verify(int32_t session, VerifyRequest* request) {
  if (m_pOES_Verify == nullptr) return m_calls.Missing({"OES_Verify is NULL", kLogError});
  // The interface passes a writable request, but verification only reads it; the const reference
  // makes the compiler hold the lambda to that.
  const VerifyRequest& r = *request;
  return m_calls.Once(OneCall("OES_Verify", "Verify").Done(kOneReturned), session, [&] {
    // The signature value follows the sign time, and the online flag closes the list as exactly 1
    // or 0.
    return m_pOES_Verify(InBytesOrNull(r.SealData), InLen(r.SealData), InBytes(r.DocProperty),
                         InLen(r.DocProperty), InBytes(r.DigestData), InLen(r.DigestData),
                         InBytes(r.SignMethod), InLen(r.SignMethod), InBytes(r.SignTime),
                         InLen(r.SignTime), InBytes(r.SignatureValue), InLen(r.SignatureValue),
                         r.VerifyOnline ? 1 : 0);
  });
}

int32_t CRF_OESV2Plugin::VerifyBM(int32_t session, const VerifyRequest& r) {
  if (m_pOES_Verify_BM == nullptr) return m_calls.Missing({"OES_Verify_BM is NULL", kLogError});
  return m_calls.Once(OneCall("OES_Verify_BM", "VerifyBM").Done(kOneReturned), session, [&] {
    // The BM pairs stand between the sign time and the signature value, not at the end as in
    // SignBM. Appending them after the signature would shift three pairs into each other's places
    // without a compile error.
    return m_pOES_Verify_BM(InBytesOrNull(r.SealData), InLen(r.SealData), InBytes(r.DocProperty),
                            InLen(r.DocProperty), InBytes(r.DigestData), InLen(r.DigestData),
                            InBytes(r.SignMethod), InLen(r.SignMethod), InBytes(r.SignTime),
                            InLen(r.SignTime), InBytesOrNull(r.BMData1), InLen(r.BMData1),
                            InBytesOrNull(r.BMData2), InLen(r.BMData2), InBytesOrNull(r.BMData3),
                            InLen(r.BMData3), InBytes(r.SignatureValue), InLen(r.SignatureValue),
                            r.VerifyOnline ? 1 : 0);
  });
}

int32_t CRF_OESV2Plugin::VerifySignatureInFile(int32_t session, int32_t a, int32_t b,
                                               int32_t c) {
  if (m_pOES_VerifySignatureInFile == nullptr) {
    return m_calls.Missing({"OES_VerifySignatureInFile is NULL", kLogError});
  }
  // The three numbers are passed on as they came, without range checks, and no output buffer is
  // involved.
  return m_calls.Once(
      OneCall("OES_VerifySignatureInFile", "VerifySignatureInFile").Done(kOneReturned), session,
      [&] { return m_pOES_VerifySignatureInFile(session, a, b, c); });
}

// The seal fields come from the seal data the signature holds.
int32_t CRF_OESV2Plugin::GetSignInfo(int32_t session, const std::string& signature,
                                     SignInfo* info) {
  if (m_pOES_GetSignInfo == nullptr) return m_calls.Missing({"OES_GetSignInfo is NULL", kLogWarn});
  // The order of this list is the order of the export's output pairs: slot 1 is the seal data,
  // slot 2 the sign time. Moving an entry would put one field's bytes into another field.
  OutputBuffers out({&info->SignVersion, &info->SealData, &info->SignTime, &info->DigestValue,
                     &info->DocProperty, &info->SignCert, &info->SignMethod, &info->SignValue});
  const int32_t result = m_calls.Twice(TwoCall("OES_GetSignInfo"), session, &out, [&] {
    return CallWithOutputPairs<8>(m_pOES_GetSignInfo, &out, InBytes(signature), InLen(signature));
  });
  // After a failure the seal data cannot be relied on, so the seal fields are not looked up.
  if (result != 0) return result;
  // A copy is needed because the next call takes the seal data by reference and fills the same
  // record. Passing info->SealData directly would let its input change while it is being used.
  const std::string seal_data = info->SealData;
  // This answer becomes the answer of the whole method, so a nonzero result can come with
  // signature fields that are already filled.
  return GetSealInfoFromData(session, seal_data, info);
}

int32_t CRF_OESV2Plugin::GetRawSignInfo(int32_t session, const std::string& signature,
                                        RawSignInfo* info) {
  if (m_pOES_GetRawSignInfo == nullptr) {
    return m_calls.Missing({"OES_GetRawSignInfo is NULL 2", kLogWarn});
  }
  // Six outputs against the eight of GetSignInfo: there is no seal data and no document property,
  // and so no seal lookup afterwards. Those two fields are not among the outputs here.
  OutputBuffers out({&info->SignVersion, &info->SignTime, &info->DigestValue, &info->SignCert,
                     &info->SignMethod, &info->SignValue});
  return m_calls.Twice(TwoCall("OES_GetRawSignInfo")
                           .SecondLines("OESV4_GetRawSignInfo")
                           .Errors("OES_GetRawSignInfo", "OESV4_GetRawSignInfo")
                           .Done(kOneSucceeds),
                       session, &out, [&] {
                         return CallWithOutputPairs<6>(m_pOES_GetRawSignInfo, &out,
                                                       InBytes(signature), InLen(signature));
                       });
}

int32_t CRF_OESV2Plugin::GetSignDateTime(int32_t session, std::string* sign_time) {
  if (m_pOES_GetSignDateTime == nullptr) {
    return m_calls.Missing({"OES_GetSignDateTime is NULL", kLogError});
  }
  OutputBuffers out({sign_time});
  // The export takes no input, so the single output pair is its whole argument list.
  return m_calls.Twice(TwoCall("OES_GetSignDateTime").Errors("GetSignDateTime").Done(kOneReturned),
                       session, &out,
                       [&] { return CallWithOutputPairs<1>(m_pOES_GetSignDateTime, &out); });
}

int32_t CRF_OESV2Plugin::GetSignMethod(int32_t session, std::string* sign_method) {
  if (m_pOES_GetSignMethod == nullptr) {
    return m_calls.Missing({"OES_GetSignMethod is NULL", kLogError});
  }
  OutputBuffers out({sign_method});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSignMethod").Errors("GetSignMethod").Done(kOneReturned), session, &out,
      [&] { return CallWithOutputPairs<1>(m_pOES_GetSignMethod, &out); });
  // The check runs only on a result of 0, when there is a text to look at. Its outcome is not
  // used, so it cannot turn a successful call into a failure.
  if (result == 0) m_calls.CheckUTF8(*sign_method);
  return result;
}

int32_t CRF_OESV2Plugin::GetDigestMethod(int32_t session, std::string* digest_method) {
  if (m_pOES_GetDigestMethod == nullptr) {
    return m_calls.Missing({"OES_GetDigestMethod is NULL", kLogError});
  }
  OutputBuffers out({digest_method});
  // NoFirstEndLine is the one setting that differs from GetSignMethod.
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetDigestMethod").NoFirstEndLine().Errors("GetDigestMethod").Done(kOneReturned),
      session, &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetDigestMethod, &out); });
  if (result == 0) m_calls.CheckUTF8(*digest_method);
  return result;
}
