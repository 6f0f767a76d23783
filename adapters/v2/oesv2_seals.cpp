// Seal lists, seal data and information, seal and signature images, and
// seal cancellation.

#include "adapters/v2/oesv2_plugin.h"
#include "support/config.h"
#include "support/text.h"

// Asks the library for seals, their details and their pictures, and cancels seals. Reading goes
// through a resolved export, tested for null first, which m_calls.Twice runs through one lambda:
// first for the lengths, then for the bytes that OutputBuffers collects. Lists and images land in
// a local string and are passed on only after a result of 0. Both list operations share the helper
// below, which appends, so entries already in the caller's list stay.
void CRF_OESV2Plugin::AppendSealList(const std::string& buffer, SealList* seals) const {
  Log(kLogInfo, "sealList: [");
  for (std::string& seal_id : SplitString(buffer, "")) {
    m_calls.CheckUTF8(seal_id);
    Log(kLogInfo, seal_id);
    // Moved last, because the UTF-8 check and the log line above still read the text.
    seals->push_back(std::move(seal_id));
  }
  Log(kLogInfo, "]");
}

int32_t CRF_OESV2Plugin::GetSealList(int32_t session, SealList* seals) {
  if (m_pOES_GetSealList == nullptr) return m_calls.Missing({"OES_GetSealList is NULL", kLogError});
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSealList").Errors("GetSealList", "OES_GetSealList").Done(kOneReturned),
      session, &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetSealList, &out); });
  // A library code 1 also leaves here: kOneReturned passes it on as it is, so the caller sees 1
  // and an unchanged list.
  if (result != 0) return result;
  AppendSealList(buffer, seals);
  return 0;
}

int32_t CRF_OESV2Plugin::GetUserSealList(int32_t session, std::string user_id, SealList* seals) {
  if (m_pOES_GetUserSealList == nullptr) {
    return m_calls.Missing({"OES_GetUserSealList is NULL", kLogError});
  }
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetUserSealList").Errors("GetUserSealList").Done(kOneReturned), session, &out,
      [&] {
        // Only the user's identifier goes to the library; the session stays with the call frame.
        return CallWithOutputPairs<1>(m_pOES_GetUserSealList, &out, InBytes(user_id),
                                      InLen(user_id));
      });
  if (result != 0) return result;
  AppendSealList(buffer, seals);
  return 0;
}

int32_t CRF_OESV2Plugin::GetSeal(int32_t session, std::string seal_id, std::string* seal_data) {
  if (m_pOES_GetSeal == nullptr) return m_calls.Missing({"OES_GetSeal is NULL", kLogError});
  // No local buffer here: the bytes need no parsing, so the caller's string is itself the output.
  OutputBuffers out({seal_data}, OutputBuffers::Sizing::kExact);
  return m_calls.Twice(
      TwoCall("OES_GetSeal")
          .AfterFirstBegin("sealID: " + seal_id)
          .Errors("GetSeal")
          .Done(kOneReturned),
      session, &out, [&] {
        return CallWithOutputPairs<1>(m_pOES_GetSeal, &out, InBytes(seal_id), InLen(seal_id));
      });
}

int32_t CRF_OESV2Plugin::GetSealInfo(int32_t session, const std::string& /*signature*/,
                                     SealInfo* info) {
  return GetSealInfoFromData(session, std::string(), info);
}

int32_t CRF_OESV2Plugin::GetSealInfoFromData(int32_t session, const std::string& seal_data,
                                             SealInfo* info) {
  if (m_pOES_GetSealInfo == nullptr) return m_calls.Missing({"OES_GetSealInfo is NULL", kLogError});
  // The order of these eleven strings is the order in which their buffers reach the export, so
  // swapping two would put values in the wrong fields. Their number must match the 11 of
  // CallWithOutputPairs below. SealData, SealSignature and the Auth fields are not filled by this
  // call.
  OutputBuffers out({&info->SealID, &info->Version, &info->VenderID, &info->SealType,
                     &info->SealName, &info->SealSignCertList, &info->ValidStart,
                     &info->ValidEnd, &info->CreateDate, &info->SealSignCert,
                     &info->SealSignMethod});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSealInfo").Errors("GetSealInfo").Done(kOneReturned), session, &out, [&] {
        return CallWithOutputPairs<11>(m_pOES_GetSealInfo, &out, InBytes(seal_data),
                                       InLen(seal_data));
      });
  if (result != 0) return result;
  // Certificates and the seal name are not expected to be UTF-8.
  for (const std::string* text : {&info->SealID, &info->Version, &info->VenderID,
                                  &info->SealType, &info->ValidStart, &info->ValidEnd,
                                  &info->CreateDate, &info->SealSignMethod}) {
    // The outcome of the check is not used, so odd text never changes the result code.
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

// Sets no Done code, unlike the list operations, so a library code 1 counts as a failure here and
// its message is fetched.
int32_t CRF_OESV2Plugin::GetSealImage(int32_t session, const std::string& seal_data,
                                      int32_t render_flag, std::string* image_data,
                                      std::string* image_type, int32_t* width,
                                      int32_t* height) {
  if (m_pOES_GetSealImage == nullptr) {
    return m_calls.Missing({"OES_GetSealImage is NULL", kLogError});
  }
  std::string data;
  OutputBuffers out({&data});
  // The library writes width and height into the caller's variables itself.
  const int32_t result =
      m_calls.Twice(TwoCall("Core OES_GetSealImage").Errors("GetSealImage"), session, &out, [&] {
        // The arguments are written out by hand because width and height follow the buffer and its
        // length. Both calls receive the caller's pointers, so the two sizes may have changed even
        // when an error is returned, while image_data and image_type have not.
        return m_pOES_GetSealImage(InBytes(seal_data), InLen(seal_data), render_flag, out.buf(0),
                                   out.len(0), width, height);
      });
  // From here on the order matters: the type is worked out from the bytes before they are moved
  // into image_data.
  if (result != 0) return result;
  *image_type = GetImageType(data.data(), data.size());
  *image_data = std::move(data);
  return 0;
}

int32_t CRF_OESV2Plugin::GetSignImage(int32_t session, const std::string& signature,
                                      int32_t render_flag, std::string* image_data,
                                      std::string* image_type, int32_t* width,
                                      int32_t* height) {
  if (m_pOES_GetSignImage == nullptr) {
    return m_calls.Missing({"OES_GetSignImage is NULL", kLogError});
  }
  std::string data;
  OutputBuffers out({&data}, OutputBuffers::Sizing::kExact);
  const int32_t result =
      m_calls.Twice(TwoCall("OES_GetSignImage").Errors("GetSignImage"), session, &out, [&] {
        // Same argument order as for the seal image, with the signature in place of the seal data.
        return m_pOES_GetSignImage(InBytes(signature), InLen(signature), render_flag, out.buf(0),
                                   out.len(0), width, height);
      });
  if (result != 0) return result;
  *image_type = GetImageType(data.data(), data.size());
  *image_data = std::move(data);
  // The colon is the full-width one, U+FF1A.
  Log(kLogInfo, "OES_GetSignImage GetImageInfo\xEF\xBC\x9A " + *image_type);
  return 0;
}

int32_t CRF_OESV2Plugin::CancelSeal(int32_t session, const unsigned char* signature,
                                    int32_t len) {
  if (m_pOES_CancelSeal == nullptr) return m_calls.Missing({"OES_CancelSeal NULL", kLogWarn});
  // One call is enough, as there is no output to size. The pointer and length are passed on
  // unchanged, so len must not exceed the bytes at signature. A library code 1 is returned without
  // fetching a message.
  return m_calls.Once(OneCall("OES_CancelSeal", "OES_CancelSeal").Done(kOneReturned), session,
                      [&] { return m_pOES_CancelSeal(signature, len); });
}
