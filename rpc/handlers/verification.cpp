// Verification and signature inspection: Verify, GetSignInfo,
// GetRawSignInfo and GetSignImage.

#include <string>

#include "rpc/handlers/frame.h"
#include "rpc/handlers/record_outputs.h"
#include "rpc/service.h"

using namespace oes_rpc;

namespace {

// GetSignInfo and GetRawSignInfo: a signature in, a record out.  The record
// is sent, ahead of the status values, only on a success code.
template <typename Record>
void ServeSignatureRecord(OesService& service, const IRPCParams& request, IRPCParams* reply,
                          const char* method, const char* signature_key,
                          int32_t (CRF_OESPlugin::*operation)(int32_t, const std::string&,
                                                              Record*),
                          Outputs (*outputs)(const Record&)) {
  Frame frame(service, request, FrameRules(method));
  // The key is a parameter because the two methods name their input differently: SignatureValue
  // for GetSignInfo, SignValue for GetRawSignInfo. A missing signature is passed on as an empty
  // string.
  const std::string signature = frame.in().Bytes(signature_key);
  Record record;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return (adapter.*operation)(session, signature, &record);
  });
  // The outputs are built after Run, and they hold addresses instead of copies, so the record must
  // stay in scope until Reply returns.
  frame.Reply(reply, ReplyOrder::kOutputsFirst, outputs(record));
}

}  // namespace

void HandleVerify(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Verify").WithTrace(Trace::kNone));
  VerifyRequest verify_request;
  // Only an integer asks for online verification; a boolean does not.
  verify_request.VerifyOnline = frame.in().Int("VerifyOnline") != 0;
  // From here on the values are read as bytes: one that is missing or sent as text stays empty,
  // and judging it is left to the adapter.
  verify_request.SignTime = frame.in().Bytes("SignTime");
  verify_request.DigestData = frame.in().Bytes("DigestData");
  verify_request.SealData = frame.in().Bytes("SealData");
  verify_request.DocProperty = frame.in().Bytes("DocProperty");
  verify_request.SignMethod = frame.in().Bytes("SignMethod");
  verify_request.SignatureValue = frame.in().Bytes("SignatureValue");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.Verify(session, &verify_request);
  });
  // No output values are given, so the verdict reaches the client through the status alone.
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}

void HandleGetSignInfo(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  // The template argument ties the operation and the output function to one record type; a pair
  // that disagrees does not compile.
  ServeSignatureRecord<SignInfo>(service, request, reply, "GetSignInfo", "SignatureValue",
                                 &CRF_OESPlugin::GetSignInfo, &SignInfoOutputs);
}

void HandleGetRawSignInfo(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeSignatureRecord<RawSignInfo>(service, request, reply, "GetRawSignInfo", "SignValue",
                                    &CRF_OESPlugin::GetRawSignInfo, &RawSignInfoOutputs);
}

void HandleGetSignImage(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetSignImage"));
  // Handed to the adapter uninterpreted; 0 when the request holds no integer under this key.
  const int32_t render_flag = frame.in().Int("RegFlag");
  const std::string signature = frame.in().Bytes("SignatureValue");
  ImageEntry picture;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.GetSignImage(session, signature, render_flag, &picture.ImageData,
                                &picture.ImageType, &picture.width, &picture.height);
  });
  // The four picture values are sent after a failure as well, so a client has to look at
  // StatusCode before using them.
  frame.Reply(reply, ReplyOrder::kStatusFirst, PictureOutputs(picture));
}
