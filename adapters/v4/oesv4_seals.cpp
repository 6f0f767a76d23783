// Seal lists and seal information.

#include "adapters/v4/oesv4_plugin.h"
#include "support/config.h"

// Reads the library's seal list and seal records into the caller's objects. GetSealList and
// GetSealInfoById test their export, let m_calls.Twice run the call into the buffers of out, and
// go on to the results only when it returns 0. GetSealInfo has no export of its own: it goes
// through GetSignInfo in the signing code and keeps the seal part of what that finds.
int32_t CRF_OESV4Plugin::GetSealList(int32_t session, SealList* seals) {
  if (m_pOESV4_GetSealList == nullptr) return NotSupported("OESV4_GetSealList");
  std::string buffer;
  OutputBuffers out({&buffer});
  const int32_t result = m_calls.Twice(TwoCall("OESV4_GetSealList"), session, &out, [&] {
    return CallWithOutputPairs<1>(m_pOESV4_GetSealList, &out, session);
  });
  if (result != 0) return result;

  Log(kLogInfo, "sealList: [");
  for (std::string& seal_id : SplitString(buffer, "")) {
    m_calls.CheckUTF8(seal_id);
    Log(kLogInfo, seal_id);
    // The move empties the loop's string, so the check and the log line must come first. Entries
    // already in seals stay, as ids are only appended.
    seals->push_back(std::move(seal_id));
  }
  Log(kLogInfo, "]");
  return 0;
}

// The generation has no seal-data calls.
int32_t CRF_OESV4Plugin::GetSeal(int32_t, std::string, std::string*) {
  return kOesNotSupported;
}

int32_t CRF_OESV4Plugin::GetSealInfoFromData(int32_t, const std::string&, SealInfo*) {
  return kOesNotSupported;
}

int32_t CRF_OESV4Plugin::GetSealInfoById(int32_t session, const std::string& seal_id,
                                         SealInfo* info) {
  if (m_pOESV4_GetSealInfoById == nullptr) return NotSupported("OESV4_GetSealInfoById");
  // Outputs land in the record only after a successful second call.
  OutputBuffers out({&info->Version, &info->VenderID, &info->SealType, &info->SealName,
                     &info->SealSignCertList, &info->CreateDate, &info->ValidStart,
                     &info->ValidEnd, &info->SealSignCert, &info->SealSignMethod,
                     &info->SealSignature});
  const int32_t result =
      m_calls.Twice(TwoCall("OESV4_GetSealInfoById"), session, &out, [&] {
        return CallWithOutputPairs<11>(m_pOESV4_GetSealInfoById, &out, session,
                                       InBytes(seal_id), InLen(seal_id));
      });
  if (result != 0) return result;

  // The library's eleven outputs do not include the id, so it is copied from the argument.
  info->SealID = seal_id;
  // Certificates and signatures are binary; the rest should be text.
  for (const std::string* text : {&info->Version, &info->VenderID, &info->SealType,
                                  &info->SealName, &info->CreateDate, &info->ValidStart,
                                  &info->ValidEnd, &info->SealSignMethod}) {
    m_calls.CheckUTF8(*text);
  }
  return 0;
}

// The seal information held in a signature.
int32_t CRF_OESV4Plugin::GetSealInfo(int32_t session, const std::string& signature,
                                     SealInfo* info) {
  // SignInfo derives from SealInfo; the cast below copies the base part only, leaving the signing
  // fields behind in this local.
  SignInfo sign_info;
  const int32_t result = GetSignInfo(session, signature, &sign_info);
  *info = static_cast<const SealInfo&>(sign_info);
  return result;
}
