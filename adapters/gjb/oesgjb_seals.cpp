// Seal lists, seal data, seal information and seal cancellation.

#include "adapters/gjb/oesgjb_plugin.h"
#include "support/config.h"

// The library's list goes into a local buffer first, so a failed call leaves seals alone. On
// success the entries are appended: a list that already holds two seals and gets three more ends
// with five.
int32_t CRF_OESGJBPlugin::GetSealList(int32_t session, SealList* seals) {
  if (m_pOES_GetSealList == nullptr) return NotSupported("OES_GetSealList");
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSealList").Errors("GetSealList", "OES_GetSealList").Done(kOneWithoutText),
      session, &out, [&] { return CallWithOutputPairs<1>(m_pOES_GetSealList, &out); });
  if (result != 0) return result;

  Log(kLogInfo, "sealList: [");
  for (std::string& seal_id : SplitString(buffer, "")) {
    // Checking and logging come before the move, because seal_id has no dependable content once it
    // is moved into the list.
    m_calls.CheckUTF8(seal_id);
    Log(kLogInfo, seal_id);
    seals->push_back(std::move(seal_id));
  }
  Log(kLogInfo, "]");
  return 0;
}

// Sign also runs this before its own first call and ignores the answer. seal_data is itself the
// output buffer, with no local copy between the library and the caller.
int32_t CRF_OESGJBPlugin::GetSeal(int32_t session, std::string seal_id, std::string* seal_data) {
  if (m_pOES_GetSeal == nullptr) return NotSupported("OES_GetSeal");
  OutputBuffers out({seal_data});
  return m_calls.Twice(TwoCall("OES_GetSeal")
                           .AfterFirstBegin("sealID: " + seal_id)
                           .Errors("GetSeal")
                           .Done(kOneWithoutText),
                       session, &out, [&] {
                         return CallWithOutputPairs<1>(m_pOES_GetSeal, &out, InBytes(seal_id),
                                                       InLen(seal_id));
                       });
}

int32_t CRF_OESGJBPlugin::GetSealInfo(int32_t session, const std::string&, SealInfo* info) {
  // Going through GetSealInfoFromData lets this call use OES_GetSealInfoEx too when the library
  // has it.
  return GetSealInfoFromData(session, std::string(), info);
}

int32_t CRF_OESGJBPlugin::GetSealInfoFromData(int32_t session, const std::string& seal_data,
                                              SealInfo* info) {
  // The choice depends only on whether the export was found: when OES_GetSealInfoEx fails, its
  // code is returned and the plain export is not tried. This is also the null check GetSealInfoEx
  // relies on, as it has none itself.
  if (m_pOES_GetSealInfoEx != nullptr) return GetSealInfoEx(session, seal_data, info);
  return GetSealInfoPlain(session, seal_data, info);
}

int32_t CRF_OESGJBPlugin::GetSealInfoEx(int32_t session, const std::string& seal_data,
                                        SealInfo* info) {
  // The order of the buffers decides which field gets which output. All are strings, so a swapped
  // pair would still compile and put values into the wrong fields. The list has 14 entries and
  // must agree with the 14 in CallWithOutputPairs.
  OutputBuffers out({&info->SealID, &info->Version, &info->VenderID, &info->SealType,
                     &info->SealName, &info->SealSignCertList, &info->ValidStart, &info->ValidEnd,
                     &info->CreateDate, &info->SealSignCert, &info->SealSignMethod, &info->AuthDate,
                     &info->AuthCert, &info->AuthSignMethod});
  const int32_t result =
      m_calls.Twice(TwoCall("OES_GetSealInfoEx").Done(kOneWithoutText), session, &out, [&] {
        return CallWithOutputPairs<14>(m_pOES_GetSealInfoEx, &out, InBytes(seal_data),
                                       InLen(seal_data));
      });
  if (result != 0) return result;
  // Names and certificates are free bytes; the rest should be text.
  for (const std::string* text : {&info->SealID, &info->Version, &info->VenderID, &info->SealType,
                                  &info->ValidStart, &info->ValidEnd, &info->CreateDate,
                                  &info->SealSignMethod, &info->AuthDate, &info->AuthSignMethod}) {
    // Nothing here depends on what the check finds: the answer stays 0.
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

// Libraries without the authorisation fields leave them as they were.
int32_t CRF_OESGJBPlugin::GetSealInfoPlain(int32_t session, const std::string& seal_data,
                                           SealInfo* info) {
  if (m_pOES_GetSealInfo == nullptr) return NotSupported("OES_GetSealInfo");
  // These are the first 11 of the 14 outputs in GetSealInfoEx, in the same order.
  OutputBuffers out({&info->SealID, &info->Version, &info->VenderID, &info->SealType,
                     &info->SealName, &info->SealSignCertList, &info->ValidStart, &info->ValidEnd,
                     &info->CreateDate, &info->SealSignCert, &info->SealSignMethod});
  const int32_t result = m_calls.Twice(
      TwoCall("OES_GetSealInfo").Errors("GetSealInfo").Done(kOneWithoutText), session, &out, [&] {
        return CallWithOutputPairs<11>(m_pOES_GetSealInfo, &out, InBytes(seal_data),
                                       InLen(seal_data));
      });
  if (result != 0) return result;
  for (const std::string* text :
       {&info->SealID, &info->Version, &info->VenderID, &info->SealType, &info->ValidStart,
        &info->ValidEnd, &info->CreateDate, &info->SealSignMethod}) {
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

int32_t CRF_OESGJBPlugin::CancelSeal(int32_t session, const unsigned char* signature, int32_t len) {
  // A missing export is reported with its own text at warning level instead of through
  // NotSupported.
  if (m_pOES_CancelSeal == nullptr) return m_calls.Missing({"OES_CancelSeal NULL", kLogWarn});
  return m_calls.Once(OneCall("OES_CancelSeal", "OES_CancelSeal").Done(kOneWithoutText), session,
                      [&] { return m_pOES_CancelSeal(signature, len); });
}
