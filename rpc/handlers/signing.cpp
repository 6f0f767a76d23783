// Signing and digests: Sign, RawSign, the time and algorithm queries, and
// the one-call and stepwise digests.

#include <string>

#include "rpc/handlers/frame.h"
#include "rpc/service.h"
#include "support/text.h"

using namespace oes_rpc;

namespace {

using SignOperation = int32_t (CRF_OESPlugin::*)(int32_t session, const SignRequest& request,
                                                 std::string* signature);

// Sign and RawSign differ only in the operation they reach.
void ServeSign(OesService& service, const IRPCParams& request, IRPCParams* reply,
               const char* method, SignOperation operation) {
  Frame frame(service, request, FrameRules(method));
  SignRequest sign_request;
  // All five inputs are read as bytes and passed on unchecked. One that is missing or sent as text
  // reaches the adapter empty; this matters for SignMethod, which HandleGetSignMethod answers as
  // text.
  sign_request.SignTime = frame.in().Bytes("SignTime");
  sign_request.DigestData = frame.in().Bytes("DigestData");
  sign_request.SealID = frame.in().Bytes("SealID");
  sign_request.DocProperty = frame.in().Bytes("DocProperty");
  sign_request.SignMethod = frame.in().Bytes("SignMethod");
  std::string signature;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    // The member pointer is bound to an adapter only here, which lets one body serve both methods.
    // The parentheses are required, since a function call binds tighter than the .* operator.
    return (adapter.*operation)(session, sign_request, &signature);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst,
              {OutputValue::Bytes("SignatureValue", &signature)});
}

// Read only once an adapter was found, and logged as "pHandle: <n>".
int32_t ReadDigestHandle(const Frame& frame) {
  // A handle that is missing or not text gives 0 and leaves no log line; the text "12abc" gives 12
  // and is logged as "pHandle: 12".
  return ReadDecimal(frame.in(), "DigestHandle", "pHandle");
}

}  // namespace

void HandleSign(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeSign(service, request, reply, "Sign", &CRF_OESPlugin::Sign);
}

void HandleRawSign(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeSign(service, request, reply, "RawSign", &CRF_OESPlugin::RawSign);
}

void HandleGetSignDateTime(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  // ServeQuery gets the adapter operation, the factory that fixes the kind of the answer, and the
  // reply key. The two queries after this one differ only in these arguments and the frame rules.
  ServeQuery(service, request, reply, FrameRules("GetSignDateTime").WithTrace(Trace::kBeginEnd),
             &CRF_OESPlugin::GetSignDateTime, &OutputValue::Text, "SignTime");
}

void HandleGetSignMethod(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeQuery(service, request, reply, FrameRules("GetSignMethod"), &CRF_OESPlugin::GetSignMethod,
             &OutputValue::Text, "SignMethod");
}

void HandleGetDigestMethod(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeQuery(service, request, reply, FrameRules("GetDigestMethod"),
             &CRF_OESPlugin::GetDigestMethod, &OutputValue::Text, "DigestMethod");
}

void HandleDigest(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Digest"));
  const std::string digest_method = frame.in().Bytes("DigestMethod");
  // A reference into the request, so the data is not copied; it stays valid because the request
  // outlives this handler's use of it.
  const std::string& data = frame.in().Bytes("DigestData");
  std::string digest;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    // Data comes before the method name. Both are strings, so exchanging them would go unnoticed
    // by the compiler.
    return adapter.Digest(session, data, digest_method, &digest);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, {OutputValue::Bytes("DigestValue", &digest)});
}

void HandleDegist_Init(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Degist_Init").SessionOneMeansNone());
  const std::string digest_method = frame.in().Bytes("DigestMethod");
  // Stays 0 when no adapter ran or the adapter set no handle, and the client then receives the
  // text "0".
  int32_t handle = 0;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.DigestInit(session, &handle, digest_method);
  });
  // Formatted only after Run, which is when the handle gets its value. It travels as decimal text
  // because ReadDigestHandle parses text in the later steps, and it needs a named variable because
  // the output keeps its address.
  const std::string handle_text = FormatString("%ld", static_cast<long>(handle));
  frame.Reply(reply, ReplyOrder::kStatusFirst,
              {OutputValue::Text("DigestHandle", &handle_text)});
}

// These handlers keep no digest state between requests: the client carries the handle from
// Degist_Init through each Degist_Update to Degist_Final.
void HandleDegist_Update(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Degist_Update"));
  const std::string& data = frame.in().Bytes("DigestData");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.DigestUpdate(session, ReadDigestHandle(frame), data);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}

void HandleDegist_Final(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("Degist_Final"));
  std::string digest;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.DigestFinal(session, ReadDigestHandle(frame), &digest);
  });
  // Digest sends DigestValue after the status whatever the result. Here it comes first and only on
  // success: code 0 gives DigestValue, StatusCode, StatusMsg, and code -1 gives just the last two.
  frame.Reply(reply, ReplyOrder::kOutputsFirst, {OutputValue::Bytes("DigestValue", &digest)});
}
