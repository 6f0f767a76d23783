// Signing and verification.  The libraries come in two forms: those with
// OES_GetSignDateTime take the sign time after the digest data, those
// without take none.  The form is checked on every call; the request's
// seal data and sign method never reach the library.

#include "adapters/v3/oesapi_plugin.h"

// Signs and verifies through whichever of two export signatures the loaded library has. Sign,
// SignBM, Verify and VerifyBM ask OldForm first, then use either the plain entry point or the one
// ending in New, each with its own null check and argument list. Signing needs two runs of the
// call to obtain the signature, while verification needs one and returns only a status.
// VerifySignatureInFile and ProtectSign have a single form and skip the choice. The second done
// code comes back as 1 throughout.
bool CRF_OESAPIPlugin::OldForm(const char* without_line) const {
  // ResolveExports made the same test when it filled the pointers, so just one of each pair can be
  // set. Testing anything else here could select the pointer that was left null.
  if (m_pOES_GetSignDateTime != nullptr) return true;
  // An info line, not an error: it appears on each call that takes the new form.
  Log(kLogInfo, without_line);
  return false;
}

int32_t CRF_OESAPIPlugin::Sign(int32_t session, const SignRequest& request,
                               std::string* signature) {
  // Created before the branch because both forms have the signature as their only output.
  OutputBuffers out({signature});
  if (OldForm("OES_Sign without OES_GetSignDateTime")) {
    if (m_pOES_Sign == nullptr) return NotSupported("OES_Sign is NULL");
    TwoCall spec = TwoCall("OES_Sign").Errors("Sign").Done(AnswerOne());
    spec.AfterFirstBegin("sealID Is " + request.SealID);
    return m_calls.Twice(spec, session, &out, [&] {
      // Four input pairs with the sign time last. The export expects this order, and the compiler
      // cannot notice two swapped pairs.
      return CallWithOutputPairs<1>(
          m_pOES_Sign, &out, InBytes(request.SealID), InLen(request.SealID),
          InBytes(request.DocProperty), InLen(request.DocProperty), InBytes(request.DigestData),
          InLen(request.DigestData), InBytes(request.SignTime), InLen(request.SignTime));
    });
  }
  // The New suffix exists only in this code: ResolveExports looks up "OES_Sign" for both forms.
  // This message therefore means that neither OES_GetSignDateTime nor OES_Sign is available, which
  // is also the state after Unload.
  if (m_pOES_SignNew == nullptr) return NotSupported("OES_SignNew is NULL");
  TwoCall spec = TwoCall("OES_SignNew").Errors("Sign").Done(AnswerOne());
  spec.AfterFirstBegin("sealID Is " + request.SealID);
  return m_calls.Twice(spec, session, &out, [&] {
    // Three input pairs: request.SignTime is dropped, even when the caller has filled it. Calling
    // this pointer with the old argument list would put the time where the library expects its
    // output buffer.
    return CallWithOutputPairs<1>(m_pOES_SignNew, &out, InBytes(request.SealID),
                                  InLen(request.SealID), InBytes(request.DocProperty),
                                  InLen(request.DocProperty), InBytes(request.DigestData),
                                  InLen(request.DigestData));
  });
}

// Empty BM values reach the library as null pointers with length 0.
int32_t CRF_OESAPIPlugin::SignBM(int32_t session, const SignRequest& request,
                                 std::string* signature) {
  OutputBuffers out({signature});
  if (OldForm("OES_Sign without OES_GetSignDateTime")) {
    if (m_pOES_Sign_BM == nullptr) return NotSupported("OES_Sign_BM is NULL");
    TwoCall spec = TwoCall("OES_Sign_BM").Errors("Sign", "SignBM").Done(AnswerOne());
    spec.AfterFirstBegin("sealID Is " + request.SealID);
    return m_calls.Twice(spec, session, &out, [&] {
      // The sign time stays directly after the digest, and the BM pairs follow it, giving seven
      // input pairs.
      return CallWithOutputPairs<1>(
          m_pOES_Sign_BM, &out, InBytes(request.SealID), InLen(request.SealID),
          InBytes(request.DocProperty), InLen(request.DocProperty), InBytes(request.DigestData),
          InLen(request.DigestData), InBytes(request.SignTime), InLen(request.SignTime),
          InBytesOrNull(request.BMData1), InLen(request.BMData1), InBytesOrNull(request.BMData2),
          InLen(request.BMData2), InBytesOrNull(request.BMData3), InLen(request.BMData3));
    });
  }
  // As in Sign, the name looked up in the library is the one without New, here "OES_Sign_BM".
  if (m_pOES_Sign_BMNew == nullptr) return NotSupported("OES_SignNewBM is NULL");
  TwoCall spec = TwoCall("OES_SignNewBM").Errors("SignBM", "Sign").Done(AnswerOne());
  spec.AfterFirstBegin("sealID Is " + request.SealID);
  return m_calls.Twice(spec, session, &out, [&] {
    // Without a sign time the first BM pair moves up to follow the digest, leaving six input
    // pairs.
    return CallWithOutputPairs<1>(
        m_pOES_Sign_BMNew, &out, InBytes(request.SealID), InLen(request.SealID),
        InBytes(request.DocProperty), InLen(request.DocProperty), InBytes(request.DigestData),
        InLen(request.DigestData), InBytesOrNull(request.BMData1), InLen(request.BMData1),
        InBytesOrNull(request.BMData2), InLen(request.BMData2), InBytesOrNull(request.BMData3),
        InLen(request.BMData3));
  });
}

int32_t CRF_OESAPIPlugin::Verify(int32_t session, VerifyRequest* request) {
  const VerifyRequest& r = *request;
  // The library takes the online choice as a number; it is worked out once because both forms pass
  // it as their last argument.
  const int32_t online = r.VerifyOnline ? 1 : 0;
  if (OldForm("OESAPI_Verify without OESAPI_GetSignDateTime")) {
    if (m_pOES_Verify == nullptr) return NotSupported("OES_Verify is NULL");
    // A caller can see three kinds of result: 0, 1 for the library's 0x01111111, or another code.
    // A test for nonzero alone would count the 1 as a failure.
    return m_calls.Once(OneCall("OES_Verify", "Verify").Done(AnswerOne()), session, [&] {
      // The signature value comes first in this generation, whereas the V2 exports take it near
      // the end, so an argument list cannot be copied from one adapter to the other.
      return m_pOES_Verify(InBytes(r.SignatureValue), InLen(r.SignatureValue),
                           InBytes(r.DocProperty), InLen(r.DocProperty), InBytes(r.DigestData),
                           InLen(r.DigestData), InBytes(r.SignTime), InLen(r.SignTime), online);
    });
  }
  // Here too the missing export is "OES_Verify"; the name in the message marks the form, not a
  // library symbol.
  if (m_pOES_VerifyNew == nullptr) return NotSupported("OESAPI_VerifyNew is NULL");
  return m_calls.Once(OneCall("OESAPI_VerifyNew", "Verify").Done(AnswerOne()), session, [&] {
    // The same list as the old form without the sign time, so the online flag follows the digest
    // directly.
    return m_pOES_VerifyNew(InBytes(r.SignatureValue), InLen(r.SignatureValue),
                            InBytes(r.DocProperty), InLen(r.DocProperty), InBytes(r.DigestData),
                            InLen(r.DigestData), online);
  });
}

int32_t CRF_OESAPIPlugin::VerifyBM(int32_t session, const VerifyRequest& r) {
  const int32_t online = r.VerifyOnline ? 1 : 0;
  if (OldForm("OESAPI_Verify without OESAPI_GetSignDateTime")) {
    if (m_pOES_Verify_BM == nullptr) return NotSupported("OES_Verify_BM is NULL");
    return m_calls.Once(OneCall("OES_Verify_BM", "Verify").Done(AnswerOne()), session, [&] {
      // The BM pairs sit between the sign time and the online flag, and empty ones go in as null,
      // matching how SignBM passed them when signing.
      return m_pOES_Verify_BM(InBytes(r.SignatureValue), InLen(r.SignatureValue),
                              InBytes(r.DocProperty), InLen(r.DocProperty), InBytes(r.DigestData),
                              InLen(r.DigestData), InBytes(r.SignTime), InLen(r.SignTime),
                              InBytesOrNull(r.BMData1), InLen(r.BMData1), InBytesOrNull(r.BMData2),
                              InLen(r.BMData2), InBytesOrNull(r.BMData3), InLen(r.BMData3), online);
    });
  }
  if (m_pOES_Verify_BMNew == nullptr) return NotSupported("OESAPI_VerifyNew_BM is NULL");
  return m_calls.Once(OneCall("OESAPI_VerifyNew_BM", "Verify").Done(AnswerOne()), session, [&] {
    // Here the BM pairs follow the digest, in line with the new form of SignBM.
    return m_pOES_Verify_BMNew(InBytes(r.SignatureValue), InLen(r.SignatureValue),
                               InBytes(r.DocProperty), InLen(r.DocProperty), InBytes(r.DigestData),
                               InLen(r.DigestData), InBytesOrNull(r.BMData1), InLen(r.BMData1),
                               InBytesOrNull(r.BMData2), InLen(r.BMData2), InBytesOrNull(r.BMData3),
                               InLen(r.BMData3), online);
  });
}

// The one export that gets the session: all four values pass unchanged.
int32_t CRF_OESAPIPlugin::VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) {
  if (m_pOES_VerifySignatureInFile == nullptr) {
    return NotSupported("OES_VerifySignatureInFile is NULL");
  }
  // OldForm is not consulted, because this export has one signature whether or not the library
  // offers a sign time.
  return m_calls.Once(
      OneCall("OES_VerifySignatureInFile", "VerifySignatureInFile").Done(AnswerOne()), session,
      [&] { return m_pOES_VerifySignatureInFile(session, a, b, c); });
}

int32_t CRF_OESAPIPlugin::ProtectSign(int32_t session, const std::string& a, const std::string& b,
                                      int32_t flag, std::string* result) {
  if (m_pOES_ProtectSign == nullptr) return NotSupported("OES_ProtectSign is NULL");
  OutputBuffers out({result});
  // The only call here that sets its log level, to debug, so its progress lines may be absent from
  // a log that shows those of Sign.
  return m_calls.Twice(TwoCall("OES_ProtectSign").Level(kLogDebug).Done(AnswerOne()), session, &out,
                       [&] {
                         // Both strings and the flag are passed on uninterpreted; result is the
                         // single output, hence the 1.
                         return CallWithOutputPairs<1>(m_pOES_ProtectSign, &out, InBytes(a),
                                                       InLen(a), InBytes(b), InLen(b), flag);
                       });
}
