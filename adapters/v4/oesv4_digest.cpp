// Digests in one call and in steps.  Step-wise digests live in m_digests
// between requests; clients hold only the table's keys.

#include "adapters/v4/oesv4_plugin.h"

int32_t CRF_OESV4Plugin::Digest(int32_t session, const std::string& data,
                                std::string digest_method, std::string* digest) {
  if (m_pOESV4_Digest == nullptr) return NotSupported("OESV4_Digest");
  OutputBuffers out({digest});
  return m_calls.Twice(TwoCall("OESV4_Digest"), session, &out, [&] {
    // The lambda runs once per call of the exchange, so the export is given the full data and
    // method both times, first to learn the digest's length and then to fetch it.
    return CallWithOutputPairs<1>(m_pOESV4_Digest, &out, session, InBytes(data), InLen(data),
                                  InBytes(digest_method), InLen(digest_method));
  });
}

int32_t CRF_OESV4Plugin::DigestInit(int32_t session, int32_t* handle,
                                    std::string digest_method) {
  if (m_pOESV4_Digest_Init == nullptr) return NotSupported("OESV4_Digest_Init");
  // The library's own handle stays in this local and in m_digests; the caller receives only the
  // table key.
  int32_t library_handle = 0;
  const int32_t result =
      m_calls.Once(OneCall("OESV4DegistInit", "OESV4_Degist_Init"), session, [&] {
        return m_pOESV4_Digest_Init(session, InBytes(digest_method), InLen(digest_method),
                                    &library_handle);
      });
  // On failure nothing is added to the table and *handle keeps its old value.
  if (result != 0) return result;
  *handle = m_digests.Add(library_handle);
  return 0;
}

int32_t CRF_OESV4Plugin::DigestUpdate(int32_t session, int32_t handle, std::string_view data) {
  if (m_pOESV4_Digest_Update == nullptr) return NotSupported("OESV4_Digest_Update");
  int32_t library_handle = 0;
  // Translates the caller's key into the library's handle. An unknown key is refused here, so the
  // library is not called with a made-up handle. A failed update leaves the entry in place.
  if (!m_digests.Find(handle, &library_handle)) {
    Logf(kLogError, "OESV4_Digest_Update: no digest in progress with handle %d", handle);
    return kUnknownDigestHandle;
  }
  return m_calls.Once(OneCall("OESV4_Digest_Update", "OESV4_Digest_Update", OneCall::kNoLines), session,
                  [&] {
                    return m_pOESV4_Digest_Update(session, library_handle, InBytes(data),
                                                  InLen(data));
                  });
}

int32_t CRF_OESV4Plugin::DigestFinal(int32_t session, int32_t handle, std::string* digest) {
  if (m_pOESV4_Digest_Final == nullptr) return NotSupported("OESV4_Digest_Final");
  int32_t library_handle = 0;
  if (!m_digests.Find(handle, &library_handle)) {
    Logf(kLogError, "OESV4_Degist_Final: no digest in progress with handle %d", handle);
    return kUnknownDigestHandle;
  }
  // The digest ends once the library has been asked for the value: a
  // failed first call leaves it open for another try.
  int calls = 0;
  OutputBuffers out({digest});
  const int32_t result = m_calls.Twice(TwoCall("OESV4_Degist_Final"), session, &out, [&] {
    ++calls;
    return CallWithOutputPairs<1>(m_pOESV4_Digest_Final, &out, session, library_handle);
  });
  // The count is 2 whether the second call succeeded or failed, so either way the entry goes. If
  // the first call fails, or reports a negative length, the count stays at 1 and the same handle
  // can be used for another DigestFinal.
  if (calls == 2) m_digests.Remove(handle);
  return result;
}
