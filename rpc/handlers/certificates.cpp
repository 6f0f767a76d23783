// Certificates, timestamps and extended parameters.

#include <string>

#include "rpc/handlers/frame.h"
#include "rpc/handlers/record_outputs.h"
#include "rpc/service.h"

using namespace oes_rpc;

namespace {

// The certificate and signing time that VerifyCertChains and VerifyCertCRL
// check; read only once an adapter was found.
struct CertificateToCheck {
  // Reads both values from the request as soon as it is constructed, so the place where an object
  // is created decides when they are read.
  explicit CertificateToCheck(const RequestReader& in)
      : sign_cert(in.Bytes("SignCert")), sign_time(in.Text("SignTime")) {}

  // Read as bytes, while the signing time below is read as text.
  std::string sign_cert;
  std::string sign_time;
};

}  // namespace

// The list follows the status in every reply: it is empty after a failure, and on success each
// identifier is echoed to the console and checked for UTF-8.
void HandleGetCertList(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetCertList").LogFailures());
  ServeTextList(
      frame,
      [](CRF_OESPlugin& adapter, int32_t session, CertList* certs) {
        // ServeTextList passes the address of its own std::vector<std::string> here, so CertList
        // has to stay compatible with that type.
        return adapter.GetCertList(session, certs);
      },
      reply);
}

void HandleGetCert(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetCert"));
  const std::string cert_id = frame.in().Text("CertID");
  // Declared outside the operation because the output below holds its address: it must live until
  // Reply has written the answer. It stays empty when no adapter was found.
  std::string cert;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.GetCert(session, cert_id, &cert);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, {OutputValue::Bytes("SignCert", &cert)});
}

void HandleGetTimeStamp(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  // kBegin writes the "Begin" line only; the closing "End" line belongs to kBeginEnd.
  Frame frame(service, request, FrameRules("GetTimeStamp").WithTrace(Trace::kBegin));
  const std::string digest = frame.in().Bytes("DigestData");
  std::string timestamp;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.GetTimeStamp(session, digest, &timestamp);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst,
              {OutputValue::Bytes("TimeStampValue", &timestamp)});
}

void HandleGetTimeStampInfo(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetTimeStampInfo"));
  const std::string timestamp = frame.in().Bytes("TimeStampValue");
  // TimeStampInfoOutputs stores pointers into this record, so it has to outlive the call to Reply.
  TimeStampInfo info;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.GetTimeStampInfo(session, timestamp, &info);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, TimeStampInfoOutputs(info));
}

// There is no output besides the status: the adapter's return code is itself the verdict, and a
// failure code brings the adapter's message with it.
void HandleVerifyTimeStamp(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("VerifyTimeStamp"));
  const std::string digest = frame.in().Bytes("DigestData");
  const std::string timestamp = frame.in().Bytes("TimeStampValue");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.VerifyTimeStamp(session, digest, timestamp);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}

void HandleVerifyCertChains(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request,
              FrameRules("VerifyCertChains").LogFailures("OESV4_VerifyCertChains"));
  // Read before the lookup, unlike the certificate and time, which are read inside the operation.
  const bool verify_online = frame.in().Bool("VerifyOnline");
  std::string auth_cert;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    const CertificateToCheck checked(frame.in());
    return adapter.VerifyCertChains(session, checked.sign_cert, checked.sign_time,
                                    verify_online, &auth_cert);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, {OutputValue::Bytes("AuthCert", &auth_cert)});
}

// Works like VerifyCertChains but has no online switch, and returns two update times besides the
// certificate.
void HandleVerifyCertCRL(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("VerifyCertCRL").LogFailures("OESV4_VerifyCertCRL"));
  std::string auth_cert;
  std::string last_update;
  std::string next_update;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    const CertificateToCheck checked(frame.in());
    return adapter.VerifyCertCRL(session, checked.sign_cert, checked.sign_time, &auth_cert,
                                 &last_update, &next_update);
  });
  // The certificate goes out as bytes and the two times as text. All three strings are local to
  // this function and are passed by address.
  frame.Reply(reply, ReplyOrder::kStatusFirst,
              {OutputValue::Bytes("AuthCert", &auth_cert),
               OutputValue::Text("LastUpdate", &last_update),
               OutputValue::Text("NextUpdate", &next_update)});
}

// Needs no frame of its own: ServeQuery calls the member function with the session and one string,
// then sends that string under "ExtendParam". SetExtendParam reads a parameter's name from the
// same key.
void HandleGetParamNameList(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  ServeQuery(service, request, reply, FrameRules("GetParamNameList"),
             &CRF_OESPlugin::GetParamNameList, &OutputValue::Bytes, "ExtendParam");
}

void HandleSetExtendParam(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("SetExtendParam").WithTrace(Trace::kBegin));
  // Both name and value are read as bytes and before the lookup, so they are read even when no
  // adapter is found.
  const std::string name = frame.in().Bytes("ExtendParam");
  const std::string value = frame.in().Bytes("ExtendParamValue");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.SetExtendParam(session, name, value);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}
