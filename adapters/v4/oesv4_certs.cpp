// Certificates, certificate checks, timestamps and extension parameters.

#include "adapters/v4/oesv4_plugin.h"
#include "support/config.h"

// Collects the reply in a local buffer, so certs is untouched unless the exchange succeeds; the
// ids are then appended after whatever the list already holds.
int32_t CRF_OESV4Plugin::GetCertList(int32_t session, CertList* certs) {
  if (m_pOESV4_GetCertList == nullptr) return NotSupported("OESV4_GetCertList");
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result = m_calls.Twice(TwoCall("OESV4_GetCertList"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_GetCertList, &out, session);
  });
  if (result != 0) return result;
  for (std::string& cert_id : SplitString(buffer, "")) {
    // The outcome of the check is not acted on, so an id that fails it is still added. It has to
    // run before the move, after which cert_id can no longer be relied on to hold the text.
    m_calls.CheckUTF8(cert_id);
    certs->push_back(std::move(cert_id));
  }
  return 0;
}

int32_t CRF_OESV4Plugin::GetCert(int32_t session, std::string cert_id, std::string* cert) {
  if (m_pOESV4_GetCertById == nullptr) return NotSupported("OESV4_GetCertById");
  OutputBuffers out({cert});
  return m_calls.Twice(TwoCall("OESV4_GetCertById"), session, &out, [&] {
    // The template argument equals the number of destinations given to out; change both together
    // when an export gains or loses an output.
    return CallWithOutputPairs<1>(m_pOESV4_GetCertById, &out, session, InBytes(cert_id),
                                  InLen(cert_id));
  });
}

// An empty sign_cert or sign_time reaches the export as a null pointer with length 0.
int32_t CRF_OESV4Plugin::VerifyCertChains(int32_t session, const std::string& sign_cert,
                                          std::string sign_time, bool verify_online,
                                          std::string* auth_cert) {
  if (m_pOESV4_VerifyCertChains == nullptr) return NotSupported("OESV4_VerifyCertChains");
  // This export's buffers carry no extra zero byte.
  OutputBuffers out({auth_cert}, OutputBuffers::Sizing::kExact);
  return m_calls.Twice(TwoCall("OESV4_VerifyCertChains"), session, &out, [&] {
    // This export takes the online flag after its output pair, so the arguments are written out
    // one by one. buf(0) has to be read inside the lambda: it is null for the first call and
    // points to storage only after Allocate.
    return m_pOESV4_VerifyCertChains(session, InBytesOrNull(sign_cert), InLen(sign_cert),
                                     InBytesOrNull(sign_time), InLen(sign_time), out.buf(0),
                                     out.len(0), verify_online ? 1 : 0);
  });
}

int32_t CRF_OESV4Plugin::VerifyCertCRL(int32_t session, const std::string& sign_cert,
                                       std::string sign_time, std::string* auth_cert,
                                       std::string* last_update, std::string* next_update) {
  if (m_pOESV4_VerifyCertCRL == nullptr) return NotSupported("OESV4_VerifyCertCRL");
  // Destinations are matched to outputs by position, so this order has to be the order of the
  // export's outputs. With exact sizing a reported length of 14 gets 14 bytes, not 15.
  OutputBuffers out({auth_cert, last_update, next_update}, OutputBuffers::Sizing::kExact);
  return m_calls.Twice(TwoCall("OESV4_VerifyCertCRL"), session, &out, [&] {
    return CallWithOutputPairs<3>(m_pOESV4_VerifyCertCRL, &out, session,
                                  InBytesOrNull(sign_cert), InLen(sign_cert),
                                  InBytesOrNull(sign_time), InLen(sign_time));
  });
}

// There are no output buffers, so the return code is the whole answer. Each empty byte field of
// the request is passed as null with length 0.
int32_t CRF_OESV4Plugin::VerifyPKCS1(int32_t session, const VerifyRequest& request) {
  if (m_pOESV4_Verify_PKCS1 == nullptr) return NotSupported("OESV4_VerifyPKCS1");
  return m_calls.Once(OneCall("OESV4_VerifyPKCS1", "OESV4_VerifyPKCS1", OneCall::kFirstBeginEnd), session, [&] {
        return m_pOESV4_Verify_PKCS1(
            session, InBytesOrNull(request.DigestData), InLen(request.DigestData),
            InBytesOrNull(request.SignatureValue), InLen(request.SignatureValue),
            InBytesOrNull(request.PKCS1Param), InLen(request.PKCS1Param),
            InBytesOrNull(request.SignTime), InLen(request.SignTime),
            InBytesOrNull(request.SignMethod), InLen(request.SignMethod),
            request.VerifyOnline ? 1 : 0);
      });
}

int32_t CRF_OESV4Plugin::GetTimeStamp(int32_t session, const std::string& digest,
                                      std::string* timestamp) {
  if (m_pOESV4_GetTimeStamp == nullptr) return NotSupported("OESV4_GetTimeStamp");
  OutputBuffers out({timestamp});
  return m_calls.Twice(TwoCall("OESV4_GetTimeStamp"), session, &out, [&] {
    // An empty digest still goes in as a non-null pointer with length 0, unlike the inputs that
    // pass through InBytesOrNull.
    return CallWithOutputPairs<1>(m_pOESV4_GetTimeStamp, &out, session, InBytes(digest),
                                  InLen(digest));
  });
}

int32_t CRF_OESV4Plugin::VerifyTimeStamp(int32_t session, const std::string& digest,
                                         const std::string& timestamp) {
  if (m_pOESV4_VerifyTimeStamp == nullptr) return NotSupported("OESV4_VerifyTimeStamp");
  return m_calls.Once(OneCall("OESV4_VerifyTimeStamp", "OESV4_VerifyTimeStamp"), session, [&] {
    return m_pOESV4_VerifyTimeStamp(session, InBytes(digest), InLen(digest), InBytes(timestamp),
                                    InLen(timestamp));
  });
}

// Uses whichever of two exports the library has and prefers the extended one. NotSupported is
// returned only when both are missing.
int32_t CRF_OESV4Plugin::GetTimeStampInfo(int32_t session, const std::string& timestamp,
                                          TimeStampInfo* info) {
  if (m_pOESV4_GetTimeStampInfo == nullptr && m_pOESV4_GetTimeStampInfoEx == nullptr) {
    return NotSupported("OESV4_GetTimeStampInfo");
  }
  // The choice depends on the pointer alone: if the extended export is present but fails, its
  // result is returned and the plain export is not tried.
  if (m_pOESV4_GetTimeStampInfoEx != nullptr) {
    return GetTimeStampInfoEx(session, timestamp, info);
  }
  // The plain export supplies three of the fields, so TS_Policy, TS_DigestAlg and TS_SignValue
  // keep the values the caller left in info.
  OutputBuffers out({&info->TS_Content, &info->TS_TimeInfo, &info->TS_SignCert});
  return m_calls.Twice(TwoCall("OESV4_GetTimeStampInfo"), session, &out, [&] {
    return CallWithOutputPairs<3>(m_pOESV4_GetTimeStampInfo, &out, session, InBytes(timestamp),
                                  InLen(timestamp));
  });
}

int32_t CRF_OESV4Plugin::GetTimeStampInfoEx(int32_t session, const std::string& timestamp,
                                            TimeStampInfo* info) {
  if (m_pOESV4_GetTimeStampInfoEx == nullptr) return NotSupported("OESV4_GetTimeStampInfoEx");
  // The order here differs from the plain export: TS_SignCert is output 1 here but output 2 there,
  // and TS_Content is output 4 instead of 0. Copying one list over the other would put values in
  // the wrong fields.
  OutputBuffers out({&info->TS_Policy, &info->TS_SignCert, &info->TS_DigestAlg,
                     &info->TS_TimeInfo, &info->TS_Content, &info->TS_SignValue});
  return m_calls.Twice(TwoCall("OESV4_GetTimeStampInfoEx"), session, &out, [&] {
    return CallWithOutputPairs<6>(m_pOESV4_GetTimeStampInfoEx, &out, session,
                                  InBytes(timestamp), InLen(timestamp));
  });
}

// Hands back the library's text as one string; unlike GetCertList, it does not split it into
// entries.
int32_t CRF_OESV4Plugin::GetParamNameList(int32_t session, std::string* names) {
  if (m_pOESV4_GetParamNameList == nullptr) return NotSupported("OESV4_GetParamNameList");
  OutputBuffers out({names});
  return m_calls.Twice(TwoCall("OESV4_GetParamNameList"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_GetParamNameList, &out, session);
  });
}

int32_t CRF_OESV4Plugin::SetExtendParam(int32_t session, const std::string& name,
                                        const std::string& value) {
  if (m_pOESV4_SetExtendParam == nullptr) return NotSupported("OESV4_SetExtendParam");
  return m_calls.Once(OneCall("OESV4_SetExtendParam", "OESV4_SetExtendParam", OneCall::kNoLines), session, [&] {
        // An empty value is sent as a non-null pointer with length 0, so the export still receives
        // a value argument rather than null.
        return m_pOESV4_SetExtendParam(session, InBytes(name), InLen(name), InBytes(value),
                                       InLen(value));
      });
}
