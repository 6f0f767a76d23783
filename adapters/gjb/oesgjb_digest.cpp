// Digests in one call and in steps.  A digest in steps is a context word
// the library writes its own handle into; the table keeps that word under a
// key of its own, which is all a client ever sees.

#include "adapters/gjb/oesgjb_plugin.h"

int32_t CRF_OESGJBPlugin::Digest(int32_t session, const std::string& data,
                                 std::string digest_method, std::string* digest) {
  if (m_pOES_Digest == nullptr) return NotSupported("OES_Digest");
  OutputBuffers out({digest});
  return m_calls.Twice(TwoCall("OES_Digest"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOES_Digest, &out, InBytes(data), InLen(data),
                                  InBytes(digest_method), InLen(digest_method));
  });
}

int32_t CRF_OESGJBPlugin::DigestInit(int32_t session, int32_t* handle, std::string digest_method) {
  if (m_pOES_Digest_Init == nullptr) return NotSupported("OES_Digest_Init");
  // A failed init leaves nothing behind: the word enters the table only
  // after success.
  int32_t context_word = 0;
  const int32_t result = m_calls.Once(OneCall("OESDegist_Init", "OESDegist_Init"), session, [&] {
    return m_pOES_Digest_Init(context_word, InBytes(digest_method), InLen(digest_method),
                              &context_word);
  });
  if (result != 0) return result;
  *handle = m_digests.Add(context_word);
  return 0;
}

int32_t CRF_OESGJBPlugin::DigestUpdate(int32_t session, int32_t handle, std::string_view data) {
  if (m_pOES_Digest_Update == nullptr) return NotSupported("OES_Degist_Update");
  int32_t context_word = 0;
  if (!m_digests.Find(handle, &context_word)) {
    Logf(kLogError, "OES_Digest_Update: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  return m_calls.Once(
      OneCall("OESDegist_Update", "OESDegist_Update", OneCall::kNoLines), session,
      [&] { return m_pOES_Digest_Update(context_word, InBytes(data), InLen(data)); });
}

// Only a successful final ends the digest; after a failure the client may
// ask again.
int32_t CRF_OESGJBPlugin::DigestFinal(int32_t session, int32_t handle, std::string* digest) {
  if (m_pOES_Digest_Final == nullptr) return NotSupported("OES_Degist_Final");
  int32_t context_word = 0;
  if (!m_digests.Find(handle, &context_word)) {
    Logf(kLogError, "OES_Digest_Final: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  OutputBuffers out({digest});
  const int32_t result = m_calls.Twice(TwoCall("OESDegist_Final"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOES_Digest_Final, &out, context_word);
  });
  if (result == 0) m_digests.Remove(handle);
  return result;
}
