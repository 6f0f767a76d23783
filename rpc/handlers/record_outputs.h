// Reply values taken from the adapter records, in the order clients
// receive them.  All record fields travel as bytes.

#ifndef KXOES_RPC_HANDLERS_RECORD_OUTPUTS_H_
#define KXOES_RPC_HANDLERS_RECORD_OUTPUTS_H_

#include "adapters/records.h"
#include "rpc/handlers/reply.h"

namespace oes_rpc {

// The sixteen seal values, "SealID" to "SealData" (GetSealInfo).
Outputs SealInfoOutputs(const SealInfo& info);
// The sixteen seal values, the eight signature values and the six timestamp
// values (GetSignInfo).
Outputs SignInfoOutputs(const SignInfo& info);
// The seven signature values and the six timestamp values (GetRawSignInfo).
Outputs RawSignInfoOutputs(const RawSignInfo& info);
// A stand-alone timestamp, three values under other keys than their field
// names: "DigestData", "SignTime", "SignCert", then "TS_Policy",
// "TS_DigestAlg", "TS_SignValue" (GetTimeStampInfo).
Outputs TimeStampInfoOutputs(const TimeStampInfo& info);
// "SealPictureData" (bytes), "SealPictureType" (text), "SealPictureHeight"
// and "SealPictureWidth" (integers), height first (GetSealImage,
// GetSignImage).
Outputs PictureOutputs(const ImageEntry& picture);

}  // namespace oes_rpc

#endif  // KXOES_RPC_HANDLERS_RECORD_OUTPUTS_H_
