// Digests in one call and in steps.  Step-wise digests live in m_digests
// between requests, as the context word the library wrote; clients hold
// only the table's keys.  The second "done" code counts as success for
// the first steps, but not for the final one.

#include "adapters/v3/oesapi_plugin.h"

int32_t CRF_OESAPIPlugin::Digest(int32_t session, const std::string& data,
                                 std::string digest_method, std::string* digest) {
  if (m_pOES_Digest == nullptr) return NotSupported("OES_Digest is NULL", kLogWarn);
  OutputBuffers out({digest});
  return m_calls.Twice(
      TwoCall("OES_Digest").Errors("Digest").Done(AnswerOne()), session, &out, [&] {
        return CallWithOutputPairs<1>(m_pOES_Digest, &out, InBytes(data), InLen(data),
                                      InBytes(digest_method), InLen(digest_method));
      });
}

int32_t CRF_OESAPIPlugin::DigestInit(int32_t session, int32_t* handle, std::string digest_method) {
  if (m_pOES_Digest_Init == nullptr) return NotSupported("OESAPI_Degist_Init is NULL");
  // The library writes the first word; the second is spare room for one
  // that writes more than it should.
  int32_t context[2] = {0, 0};
  const int32_t result = m_calls.Once(
      OneCall("OESAPIDegistInit", "OESAPIDegist_Init").Done({kDoneCode, DoneCode::kSuccess}),
      session, [&] {
        return m_pOES_Digest_Init(InBytes(digest_method), InLen(digest_method), &context[0]);
      });
  if (result != 0) return result;
  *handle = m_digests.Add(context[0]);
  return 0;
}

int32_t CRF_OESAPIPlugin::DigestUpdate(int32_t session, int32_t handle, std::string_view data) {
  if (m_pOES_Digest_Update == nullptr) return NotSupported("OESAPI_Degist_Update is NULL");
  int32_t context = 0;
  if (!m_digests.Find(handle, &context)) {
    Logf(kLogError, "OESAPIDegist_Update: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  return m_calls.Once(OneCall("OESAPIDegist_Update", "OESAPIDegist_Update", OneCall::kNoLines)
                          .Done({kDoneCode, DoneCode::kSuccess}),
                      session,
                      [&] { return m_pOES_Digest_Update(context, InBytes(data), InLen(data)); });
}

int32_t CRF_OESAPIPlugin::DigestFinal(int32_t session, int32_t handle, std::string* digest) {
  if (m_pOES_Digest_Final == nullptr) return NotSupported("OESAPI_Degist_Final is NULL");
  int32_t context = 0;
  if (!m_digests.Find(handle, &context)) {
    Logf(kLogError, "OESAPIDegist_Final: no digest in progress with handle %d", handle);
    return kOesUnknownHandle;
  }
  // The digest ends once the library has been asked for the value: a
  // failed first call leaves it open for another try.
  int calls = 0;
  OutputBuffers out({digest});
  const int32_t result = m_calls.Twice(TwoCall("OESAPIDegist_Final"), session, &out, [&] {
    ++calls;
    return CallWithOutputPairs<1>(m_pOES_Digest_Final, &out, context);
  });
  if (calls == 2) m_digests.Remove(handle);
  return result;
}
