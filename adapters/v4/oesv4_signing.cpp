// Signing, verification, signing time and algorithms, and the information
// held in signatures.

#include <ctime>

#include "adapters/v4/oesv4_plugin.h"
#include "support/platform.h"

// Passes signing, verification and signature-parsing requests to the library's exports and its
// answers back to the caller. Calls that return data list their target strings in an OutputBuffers
// and go through m_calls.Twice; calls that return only a code go through m_calls.Once. Verify,
// GetSignInfo and GetRawSignInfo hand over to a fuller Pro export when the library has one. The
// number given to CallWithOutputPairs has to match the length of the buffer list, whose order is
// the order of the export's outputs.
int32_t CRF_OESV4Plugin::Sign(int32_t session, const SignRequest& request,
                              std::string* signature) {
  if (m_pOESV4_Sign == nullptr) return NotSupported("OESV4_Sign");
  OutputBuffers out({signature});
  TwoCall names = TwoCall("OESV4_Sign");
  // Of the request, only the seal id is put into the log text here; the digest and the document
  // property are left out.
  names.AfterFirstBegin("sealID Is " + request.SealID);
  return m_calls.Twice(names, session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_Sign, &out, session, InBytes(request.SealID),
                                  InLen(request.SealID), InBytes(request.DocProperty),
                                  InLen(request.DocProperty), InBytes(request.DigestData),
                                  InLen(request.DigestData));
  });
}

int32_t CRF_OESV4Plugin::SignBM(int32_t session, const SignRequest& request,
                                std::string* signature) {
  if (m_pOESV4_Sign_BM == nullptr) return NotSupported("OESV4_Sign_BM");
  OutputBuffers out({signature});
  TwoCall names = TwoCall("OESV4_Sign_BM");
  names.AfterFirstBegin("sealID Is " + request.SealID);
  return m_calls.Twice(names, session, &out, [&] {
    // The BMData fields go through InBytesOrNull while the other inputs use InBytes. Keep that
    // difference, and the order of the three pairs, when changing the argument list.
    return CallWithOutputPairs<1>(
        m_pOESV4_Sign_BM, &out, session, InBytes(request.SealID), InLen(request.SealID),
        InBytes(request.DocProperty), InLen(request.DocProperty), InBytes(request.DigestData),
        InLen(request.DigestData), InBytesOrNull(request.BMData1), InLen(request.BMData1),
        InBytesOrNull(request.BMData2), InLen(request.BMData2), InBytesOrNull(request.BMData3),
        InLen(request.BMData3));
  });
}

int32_t CRF_OESV4Plugin::RawSign(int32_t session, const SignRequest& request,
                                 std::string* signature) {
  if (m_pOESV4_RawSign == nullptr) return NotSupported("OESV4_RawSign");
  OutputBuffers out({signature});
  // SecondLines gives the second call's lines the name OES_RawSign, so a log search for this
  // operation needs both names.
  return m_calls.Twice(TwoCall("OESV4_RawSign").SecondLines("OES_RawSign"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_RawSign, &out, session, InBytes(request.SealID),
                                  InLen(request.SealID), InBytes(request.DocProperty),
                                  InLen(request.DocProperty), InBytes(request.DigestData),
                                  InLen(request.DigestData));
  });
}

int32_t CRF_OESV4Plugin::SetSignState(int32_t session, const std::string& state) {
  if (m_pOESV4_SetSignState == nullptr) return NotSupported("m_pDll_SetSignState");
  // The only Once call in this file that passes kNoLines; the verification calls below keep the
  // default lines.
  return m_calls.Once(OneCall("OESV4_SetSignState", "OESV4_SetSignState", OneCall::kNoLines), session,
                  [&] { return m_pOESV4_SetSignState(session, InBytes(state), InLen(state)); });
}

int32_t CRF_OESV4Plugin::Verify(int32_t session, VerifyRequest* request) {
  // The plain export must be there even when the Pro one would be used.
  if (m_pOESV4_Verify == nullptr) return NotSupported("OESV4_Verify");
  // VerifyPro's answer is final: a failure there does not lead to a second try with the plain
  // export. The request's SignTime reaches the library on this path only, since the plain call
  // below has no argument for it.
  if (m_pOESV4_VerifyPro != nullptr) return VerifyPro(session, *request);
  return m_calls.Once(OneCall("OESV4_Verify", "OESV4_Verify"), session, [&] {
    return m_pOESV4_Verify(session, InBytes(request->DigestData), InLen(request->DigestData),
                           InBytes(request->SignatureValue), InLen(request->SignatureValue),
                           request->VerifyOnline ? 1 : 0);
  });
}

int32_t CRF_OESV4Plugin::VerifyPro(int32_t session, const VerifyRequest& request) {
  // Verify has tested this pointer already, but the method is public and can be called directly,
  // so it needs its own test.
  if (m_pOESV4_VerifyPro == nullptr) return NotSupported("OESV4_VerifyPro");
  return m_calls.Once(OneCall("OESV4_VerifyPro", "OESV4_VerifyPro"), session, [&] {
    return m_pOESV4_VerifyPro(session, InBytes(request.SignTime), InLen(request.SignTime),
                              InBytes(request.DigestData), InLen(request.DigestData),
                              InBytes(request.SignatureValue), InLen(request.SignatureValue),
                              request.VerifyOnline ? 1 : 0);
  });
}

int32_t CRF_OESV4Plugin::VerifyBM(int32_t session, const VerifyRequest& request) {
  if (m_pOESV4_Verify_BM == nullptr) return NotSupported("OESV4_Verify_BM");
  return m_calls.Once(OneCall("OESV4_Verify_BM", "OESV4_Verify_BM"), session, [&] {
    // Here the BMData pairs stand between the digest and the signature, whereas SignBM passes them
    // after all its other inputs. The two argument lists cannot be copied from one another.
    return m_pOESV4_Verify_BM(session, InBytes(request.DigestData), InLen(request.DigestData),
                              InBytesOrNull(request.BMData1), InLen(request.BMData1),
                              InBytesOrNull(request.BMData2), InLen(request.BMData2),
                              InBytesOrNull(request.BMData3), InLen(request.BMData3),
                              InBytes(request.SignatureValue), InLen(request.SignatureValue),
                              request.VerifyOnline ? 1 : 0);
  });
}

int32_t CRF_OESV4Plugin::VerifySignatureInFile(int32_t session, int32_t a, int32_t b,
                                               int32_t c) {
  if (m_pOES_VerifySignatureInFile == nullptr) return NotSupported("OES_VerifySignatureInFile");
  return m_calls.Once(OneCall("OES_VerifySignatureInFile", "VerifySignatureInFile"), session,
                  [&] { return m_pOES_VerifySignatureInFile(session, a, b, c); });
}

int32_t CRF_OESV4Plugin::GetSignDateTime(int32_t session, std::string* sign_time) {
  if (m_pOESV4_GetDateTime == nullptr) {
    // Newer libraries leave the signing time to the server.
    Log(kLogWarn,
        "OESV4_GetDateTime is NULL,but we suppose the oesapi is new without OES_GetDateTime");
    // Zeroed so that the text is a valid empty string if LocalTime returns false; the caller then
    // gets an empty time together with the result 0.
    char text[256] = {0};
    std::tm local{};
    if (platform::LocalTime(std::time(nullptr), &local)) {
      // The format gives 10 characters of date, a space and 8 of time: 19, or 20 with the
      // terminator, well within the 256 bytes. It is the local time of the machine running the
      // adapter, and the text carries no time zone.
      std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &local);
    }
    *sign_time = text;
    return 0;
  }
  OutputBuffers out({sign_time});
  return m_calls.Twice(TwoCall("OESV4_GetDateTime"), session, &out,
                   [&] { return CallWithOutputPairs<1>(m_pOESV4_GetDateTime, &out, session); });
}

int32_t CRF_OESV4Plugin::GetSignMethod(int32_t session, std::string* sign_method) {
  if (m_pOESV4_GetSignMethod == nullptr) return NotSupported("OESV4_GetSignMethod");
  OutputBuffers out({sign_method});
  TwoCall names = TwoCall("OESV4_GetSignMethod");
  names.NoFirstEndLine();
  return m_calls.Twice(names, session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_GetSignMethod, &out, session);
  });
}

int32_t CRF_OESV4Plugin::GetDigestMethod(int32_t session, std::string* digest_method) {
  if (m_pOESV4_GetDigestMethod == nullptr) return NotSupported("OESV4_GetDigestMethod");
  OutputBuffers out({digest_method});
  return m_calls.Twice(TwoCall("OESV4_GetDigestMethod"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_GetDigestMethod, &out, session);
  });
}

int32_t CRF_OESV4Plugin::GetSignInfo(int32_t session, const std::string& signature,
                                     SignInfo* info) {
  // Either export is enough here, unlike in Verify, which insists on the plain one. The method
  // gives up only when both are missing.
  if (m_pOESV4_GetSignInfo == nullptr && m_pOESV4_GetSignInfoPro == nullptr) {
    return NotSupported("OESV4_GetSignInfo");
  }
  // The Pro export is preferred because it also fills DigestMethod and the six TS_ fields. On the
  // plain path below those seven are not in the list, so they keep whatever info held before.
  if (m_pOESV4_GetSignInfoPro != nullptr) return GetSignInfoEx(session, signature, info);
  // All targets are strings, so the compiler cannot notice two swapped entries. The order also
  // differs from GetSealInfoById: CreateDate follows ValidStart and ValidEnd here but precedes
  // them there.
  OutputBuffers out({&info->SignVersion, &info->SealID, &info->Version, &info->VenderID,
                     &info->SealType, &info->SealName, &info->SealSignCertList,
                     &info->ValidStart, &info->ValidEnd, &info->CreateDate,
                     &info->SealSignCert, &info->SealSignMethod, &info->SealSignature,
                     &info->SignTime, &info->DigestValue, &info->DocProperty, &info->SignCert,
                     &info->SignMethod, &info->SignValue});
  return m_calls.Twice(TwoCall("OESV4_GetSignInfo"), session, &out, [&] {
    return CallWithOutputPairs<19>(m_pOESV4_GetSignInfo, &out, session, InBytes(signature),
                                   InLen(signature));
  });
}

int32_t CRF_OESV4Plugin::GetSignInfoEx(int32_t session, const std::string& signature,
                                       SignInfo* info) {
  // The log name ends in Ex while the export pointer ends in Pro; both stand for the same call.
  if (m_pOESV4_GetSignInfoPro == nullptr) return NotSupported("OESV4_GetSignInfoEx");
  // The 19 outputs of the plain call plus DigestMethod and six TS_ fields make 26. DigestMethod
  // sits between SignCert and SignMethod, not at the end, so the plain list cannot simply be
  // extended.
  OutputBuffers out({&info->SignVersion, &info->SealID, &info->Version, &info->VenderID,
                     &info->SealType, &info->SealName, &info->SealSignCertList,
                     &info->ValidStart, &info->ValidEnd, &info->CreateDate,
                     &info->SealSignCert, &info->SealSignMethod, &info->SealSignature,
                     &info->SignTime, &info->DigestValue, &info->DocProperty, &info->SignCert,
                     &info->DigestMethod, &info->SignMethod, &info->SignValue,
                     &info->TS_Policy, &info->TS_SignCert, &info->TS_DigestAlg,
                     &info->TS_TimeInfo, &info->TS_Content, &info->TS_SignValue});
  return m_calls.Twice(TwoCall("OESV4_GetSignInfoEx"), session, &out, [&] {
    return CallWithOutputPairs<26>(m_pOESV4_GetSignInfoPro, &out, session, InBytes(signature),
                                   InLen(signature));
  });
}

int32_t CRF_OESV4Plugin::GetRawSignInfo(int32_t session, const std::string& signature,
                                        RawSignInfo* info) {
  if (m_pOESV4_GetRawSignInfo == nullptr && m_pOESV4_GetRawSignInfoPro == nullptr) {
    return NotSupported("OESV4_GetRawSignInfo");
  }
  // As in GetSignInfo, the Pro export wins when both are loaded, and its result is returned
  // without trying the plain one.
  if (m_pOESV4_GetRawSignInfoPro != nullptr) return GetRawSignInfoEx(session, signature, info);
  // A raw signature has no document property: it is fetched and dropped.
  OutputBuffers out({&info->SignVersion, &info->SignTime, &info->DigestValue, nullptr,
                     &info->SignCert, &info->SignMethod, &info->SignValue});
  TwoCall names = TwoCall("OESV4_GetRawSignInfo");
  names.NoFirstEndLine();
  // The null entry still takes up a position: six stored fields and one dropped make the 7 output
  // pairs. Removing it would shift SignCert and everything after it by one.
  const int32_t result = m_calls.Twice(names, session, &out, [&] {
    return CallWithOutputPairs<7>(m_pOESV4_GetRawSignInfo, &out, session, InBytes(signature),
                                  InLen(signature));
  });
  // Leaving here keeps the text check away from fields that a failed call did not fill.
  if (result != 0) return result;
  // DigestValue, SignCert and SignValue are left out of the check. What CheckUTF8 finds does not
  // change the result, which stays 0.
  for (const std::string* text : {&info->SignVersion, &info->SignTime, &info->SignMethod}) {
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

int32_t CRF_OESV4Plugin::GetRawSignInfoEx(int32_t session, const std::string& signature,
                                          RawSignInfo* info) {
  if (m_pOESV4_GetRawSignInfoPro == nullptr) return NotSupported("OESV4_GetRawSignInfoEx");
  // Eight positions up to SignValue, counting the dropped document property, plus six TS_ fields
  // make 14. Compared with the plain list, DigestMethod is inserted before SignMethod.
  OutputBuffers out({&info->SignVersion, &info->SignTime, &info->DigestValue, nullptr,
                     &info->SignCert, &info->DigestMethod, &info->SignMethod, &info->SignValue,
                     &info->TS_Policy, &info->TS_SignCert, &info->TS_DigestAlg,
                     &info->TS_TimeInfo, &info->TS_Content, &info->TS_SignValue});
  TwoCall names = TwoCall("OESV4_GetRawSignInfoEx");
  names.NoFirstEndLine();
  const int32_t result = m_calls.Twice(names, session, &out, [&] {
    return CallWithOutputPairs<14>(m_pOESV4_GetRawSignInfoPro, &out, session,
                                   InBytes(signature), InLen(signature));
  });
  if (result != 0) return result;
  // The same three fields as in GetRawSignInfo are checked; DigestMethod and the TS_ fields, which
  // only this call fills, are not.
  for (const std::string* text : {&info->SignVersion, &info->SignTime, &info->SignMethod}) {
    m_calls.CheckUTF8(*text);
  }
  return 0;
}
