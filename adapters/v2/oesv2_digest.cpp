// Digests in one call and in steps.  A step-wise digest's context (the
// word the library wrote at Digest_Init) lives in m_digests between
// requests; clients hold only the table's keys.

#include "adapters/v2/oesv2_plugin.h"

int32_t CRF_OESV2Plugin::Digest(int32_t session, const std::string& data,
                                std::string digest_method, std::string* digest) {
  if (m_pOES_Digest == nullptr) return m_calls.Missing({"OES_Digest is NULL", kLogError});
  OutputBuffers out({digest});
  return m_calls.Twice(TwoCall("OES_Digest"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOES_Digest, &out, InBytes(data), InLen(data),
                                  InBytes(digest_method), InLen(digest_method));
  });
}

int32_t CRF_OESV2Plugin::DigestInit(int32_t session, int32_t* handle, std::string digest_method) {
  if (m_pOES_Digest_Init == nullptr) return m_calls.Missing({"OES_Digest_Init is NULL", kLogWarn});
  // The library writes into the first word of a zero-filled 8-byte block.
  int32_t block[2] = {0, 0};
  const int32_t result =
      m_calls.Once(OneCall("OESDegist_Init", "OESDegist_Init"), session, [&] {
        return m_pOES_Digest_Init(session, InBytes(digest_method), InLen(digest_method), block);
      });
  if (result != 0) return result;
  *handle = m_digests.Add(block[0]);
  return 0;
}

int32_t CRF_OESV2Plugin::DigestUpdate(int32_t session, int32_t handle, std::string_view data) {
  if (m_pOES_Digest_Update == nullptr) {
    return m_calls.Missing({"OES_Degist_Update is NULL", kLogWarn});
  }
  int32_t context = 0;
  if (!m_digests.Find(handle, &context)) {
    Logf(kLogError, "OESDegist_Update: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  return m_calls.Once(OneCall("OESDegist_Update", "OESDegist_Update", OneCall::kNoLines), session,
                      [&] { return m_pOES_Digest_Update(context, InBytes(data), InLen(data)); });
}

int32_t CRF_OESV2Plugin::DigestFinal(int32_t session, int32_t handle, std::string* digest) {
  if (m_pOES_Digest_Final == nullptr) {
    return m_calls.Missing({"OES_Degist_Final is NULL", kLogWarn});
  }
  int32_t context = 0;
  if (!m_digests.Find(handle, &context)) {
    Logf(kLogError, "OESDegist_Final: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  // The digest ends once the library has been asked for the value: a
  // failed first call leaves it open for another try.
  OutputBuffers out({digest});
  const int32_t result = m_calls.Twice(TwoCall("OESDegist_Final"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOES_Digest_Final, &out, context);
  });
  if (out.allocated()) m_digests.Remove(handle);
  return result;
}
