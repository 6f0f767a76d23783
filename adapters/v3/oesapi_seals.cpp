// Seal lists, seal and signature images, seal and signature information,
// and seal cancellation.

#include "adapters/v3/oesapi_plugin.h"
#include "support/config.h"

// Reads seals and signatures through the library's exports and cancels seals. Data-returning
// methods collect output in an OutputBuffers object over a pair of calls, then copy or split what
// is not already bound to the caller's strings. Most calls use AnswerOne, so the second done code
// leaves them as 1 and takes the same early return as a failure. GetSignInfo chains into
// GetSealInfo with the same signature, while the two lookups that start from seal data just answer
// kOesNotSupported.
int32_t CRF_OESAPIPlugin::GetSealList(int32_t session, SealList* seals) {
  if (m_pOES_GetSealList == nullptr) return NotSupported("OES_GetSealList is NULL");
  // The library returns the whole list as one text. It is held here so that seals is touched only
  // after success.
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result =
      m_calls.Twice(TwoCall("OES_GetSealList").Errors("GetSealList").Done(AnswerOne()), session,
                    &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetSealList, &out); });
  // Any nonzero result ends here: a library answer of 0x01111111 arrives as 1, and the caller gets
  // 1 with no seals added.
  if (result != 0) return result;

  Log(kLogInfo, "sealList: [");
  for (std::string& seal_id : SplitString(buffer, "")) {
    // Logged before the move, since the string's content is unspecified afterwards. The
    // identifiers are appended, so entries already in seals stay.
    Log(kLogInfo, seal_id);
    seals->push_back(std::move(seal_id));
  }
  Log(kLogInfo, "]");
  return 0;
}

int32_t CRF_OESAPIPlugin::GetSealImageById(int32_t session, std::string seal_id,
                                           int32_t /*render_flag: the export has none*/,
                                           ImageEntry* image) {
  if (m_pOES_GetSealImage == nullptr) return NotSupported("OES_GetSealImage is NULL");
  std::string data;
  int32_t width = 0;
  int32_t height = 0;
  // Slot 0 fills data; slot 1, the image type, has no string bound to it and is read with
  // out.Text(1) after the call.
  OutputBuffers out({&data, nullptr});
  TwoCall spec = TwoCall("OES_GetSealImage").Errors("GetSealImage").Done(AnswerOne());
  spec.AfterFirstBegin("sealID is " + seal_id);
  const int32_t result = m_calls.Twice(spec, session, &out, [&] {
    // Width and height are plain numbers, not buffer pairs, so the arguments are written out
    // instead of using CallWithOutputPairs. Both runs may write them, and the last write counts.
    return m_pOES_GetSealImage(InBytes(seal_id), InLen(seal_id), out.buf(0), out.len(0), out.buf(1),
                               out.len(1), &width, &height);
  });
  if (result != 0) return result;
  // The record is filled only now, so a failed call leaves the caller's image as it was.
  image->ImageData = data;
  image->ImageType = out.Text(1);
  image->width = width;
  image->height = height;
  return 0;
}

// Seal images come only by seal identifier in this generation.
int32_t CRF_OESAPIPlugin::GetSealImage(int32_t, const std::string&, int32_t, std::string*,
                                       std::string*, int32_t*, int32_t*) {
  // Answers directly instead of through NotSupported, so no log line is written and the outputs
  // stay untouched.
  return kOesNotSupported;
}

int32_t CRF_OESAPIPlugin::GetSealInfo(int32_t session, const std::string& signature,
                                      SealInfo* info) {
  if (m_pOES_GetSealInfo == nullptr) return NotSupported("OES_GetSealInfo is NULL");
  // Nine strings in the order of the export's output pairs, matching the 9 in the call below. Both
  // must change together.
  OutputBuffers out({&info->SealID, &info->Version, &info->VenderID, &info->SealType,
                     &info->SealName, &info->ValidStart, &info->ValidEnd, &info->CreateDate,
                     &info->SealSignCert});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSealInfo").Errors("GetSealInfo").Done(AnswerOne()), session, &out, [&] {
        return CallWithOutputPairs<9>(m_pOES_GetSealInfo, &out, InBytes(signature),
                                      InLen(signature));
      });
  if (result != 0) return result;
  // The certificate is binary; the rest should be text.
  for (const std::string* text :
       {&info->SealID, &info->Version, &info->VenderID, &info->SealType, &info->SealName,
        &info->ValidStart, &info->ValidEnd, &info->CreateDate}) {
    // The check does not affect the answer: a seal name that is not valid UTF-8 still gives 0.
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

// Seal information comes only from signatures in this generation.
int32_t CRF_OESAPIPlugin::GetSealInfoFromData(int32_t, const std::string&, SealInfo*) {
  return kOesNotSupported;
}

// The signature's own fields, then its seal's through GetSealInfo: without
// "OES_GetSealInfo" the answer is kOesNotSupported although the signature
// fields are filled.
int32_t CRF_OESAPIPlugin::GetSignInfo(int32_t session, const std::string& signature,
                                      SignInfo* info) {
  if (m_pOES_GetSignInfo == nullptr) return NotSupported("OES_GetSignInfo is NULL");
  // This export gives neither seal data nor a sign method, so this call leaves those two fields of
  // the record alone.
  OutputBuffers out({&info->SignVersion, &info->SignTime, &info->DigestValue, &info->DocProperty,
                     &info->SignCert, &info->SignValue});
  const int32_t result =
      m_calls.Twice(TwoCall("OES_GetSignInfo").Done(AnswerOne()), session, &out, [&] {
        return CallWithOutputPairs<6>(m_pOES_GetSignInfo, &out, InBytes(signature),
                                      InLen(signature));
      });
  if (result != 0) return result;
  // With no seal data to parse, the signature itself is the input for the seal fields. SignInfo
  // converts to SealInfo, so both calls fill one record.
  return GetSealInfo(session, signature, info);
}

// Width and height go straight to the caller, so the library's writes of
// a failed call stay there too.
int32_t CRF_OESAPIPlugin::GetSignImage(int32_t session, const std::string& signature,
                                       int32_t /*render_flag: the export has none*/,
                                       std::string* image_data, std::string* image_type,
                                       int32_t* width, int32_t* height) {
  if (m_pOES_GetSignImage == nullptr) return NotSupported("OESAPI_GetSignImage is NULL");
  OutputBuffers out({image_data, nullptr});
  // There is no Done setting here, so the second done code is not turned into 1 as in
  // GetSealImageById but handled like other nonzero codes.
  const int32_t result = m_calls.Twice(TwoCall("OESAPI_GetSignImage"), session, &out, [&] {
    return m_pOES_GetSignImage(InBytes(signature), InLen(signature), out.buf(0), out.len(0),
                               out.buf(1), out.len(1), width, height);
  });
  if (result != 0) return result;
  *image_type = out.Text(1);
  return 0;
}

int32_t CRF_OESAPIPlugin::CancelSeal(int32_t session, const unsigned char* signature, int32_t len) {
  if (m_pOES_CancelSeal == nullptr) return NotSupported("OES_CancelSeal NULL");
  // Pointer and length pass through unchecked, so len must be the real size of the signature.
  return m_calls.Once(OneCall("OES_CancelSeal", "OES_CancelSeal").Done(AnswerOne()), session,
                      [&] { return m_pOES_CancelSeal(signature, len); });
}
