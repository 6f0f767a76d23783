/*
 * Turns the records filled by adapters into reply outputs. Each table pairs reply keys with record
 * fields, and BytesOutputs walks a table and makes one output per row, in row order. The outputs
 * point into the record instead of holding its values, so the record must stay alive and in place
 * until the reply is written.
 */
#include "rpc/handlers/record_outputs.h"

#include <cstddef>
#include <string>

namespace oes_rpc {
namespace {

// A reply key and the record field it carries.
template <typename Record>
struct FieldOutput {
  const char* key;
  // A pointer to a member: it names a field of the type, not of one object, so one constant table
  // serves every record.
  std::string Record::*field;
};

// N is deduced from the table, so a row added to a table reaches the reply with no count to
// update.
template <typename Record, size_t N>
Outputs BytesOutputs(const Record& record, const FieldOutput<Record> (&fields)[N]) {
  Outputs outputs;
  outputs.reserve(N);
  for (const FieldOutput<Record>& entry : fields) {
    // Takes the field's address within the caller's record; a temporary record would leave the
    // outputs dangling.
    outputs.push_back(OutputValue::Bytes(entry.key, &(record.*entry.field)));
  }
  return outputs;
}

const FieldOutput<SealInfo> kSealValues[] = {
    {"SealID", &SealInfo::SealID},
    {"VenderID", &SealInfo::VenderID},
    {"Version", &SealInfo::Version},
    {"ValidStart", &SealInfo::ValidStart},
    {"ValidEnd", &SealInfo::ValidEnd},
    {"SealName", &SealInfo::SealName},
    {"SealType", &SealInfo::SealType},
    {"SealSignCertList", &SealInfo::SealSignCertList},
    {"CreateDate", &SealInfo::CreateDate},
    {"SealSignCert", &SealInfo::SealSignCert},
    {"SealSignMethod", &SealInfo::SealSignMethod},
    {"SealSignature", &SealInfo::SealSignature},
    {"AuthCert", &SealInfo::AuthCert},
    {"AuthDate", &SealInfo::AuthDate},
    {"AuthSignMethod", &SealInfo::AuthSignMethod},
    {"SealData", &SealInfo::SealData},
};

const FieldOutput<SignInfo> kSignValues[] = {
    {"SignVersion", &SignInfo::SignVersion},
    {"SignMethod", &SignInfo::SignMethod},
    {"SignValue", &SignInfo::SignValue},
    {"SignTime", &SignInfo::SignTime},
    {"DigestValue", &SignInfo::DigestValue},
    {"DocProperty", &SignInfo::DocProperty},
    {"SignCert", &SignInfo::SignCert},
    {"DigestMethod", &SignInfo::DigestMethod},
};

// RawSignInfo has no document property.
const FieldOutput<RawSignInfo> kRawSignValues[] = {
    {"SignVersion", &RawSignInfo::SignVersion},
    {"SignMethod", &RawSignInfo::SignMethod},
    {"SignValue", &RawSignInfo::SignValue},
    {"SignTime", &RawSignInfo::SignTime},
    {"DigestValue", &RawSignInfo::DigestValue},
    {"SignCert", &RawSignInfo::SignCert},
    {"DigestMethod", &RawSignInfo::DigestMethod},
};

// The timestamp embedded in a signature.
const FieldOutput<TimeStampInfo> kEmbeddedTimeStampValues[] = {
    {"TS_TimeInfo", &TimeStampInfo::TS_TimeInfo},
    {"TS_SignCert", &TimeStampInfo::TS_SignCert},
    {"TS_SignValue", &TimeStampInfo::TS_SignValue},
    {"TS_DigestAlg", &TimeStampInfo::TS_DigestAlg},
    {"TS_Content", &TimeStampInfo::TS_Content},
    {"TS_Policy", &TimeStampInfo::TS_Policy},
};

// The same fields as the embedded table under partly different keys: TS_TimeInfo goes out as
// "SignTime" here. In a signature's reply "SignTime" and "SignCert" already carry the signature's
// own values.
const FieldOutput<TimeStampInfo> kStandAloneTimeStampValues[] = {
    {"DigestData", &TimeStampInfo::TS_Content},
    {"SignTime", &TimeStampInfo::TS_TimeInfo},
    {"SignCert", &TimeStampInfo::TS_SignCert},
    {"TS_Policy", &TimeStampInfo::TS_Policy},
    {"TS_DigestAlg", &TimeStampInfo::TS_DigestAlg},
    {"TS_SignValue", &TimeStampInfo::TS_SignValue},
};

}  // namespace

Outputs SealInfoOutputs(const SealInfo& info) { return BytesOutputs(info, kSealValues); }

Outputs SignInfoOutputs(const SignInfo& info) {
  // Seal values come first, then the signature's, then the timestamp's: 16 + 8 + 6 rows make 30
  // outputs.
  Outputs outputs = SealInfoOutputs(info);
  Append(&outputs, BytesOutputs(info, kSignValues));
  // The type is spelled out because info would suggest SignInfo and the table TimeStampInfo, and
  // deduction would fail; info is then taken as its TimeStampInfo part.
  Append(&outputs, BytesOutputs<TimeStampInfo>(info, kEmbeddedTimeStampValues));
  return outputs;
}

// No seal values here: 7 signature rows and 6 timestamp rows make 13 outputs.
Outputs RawSignInfoOutputs(const RawSignInfo& info) {
  Outputs outputs = BytesOutputs(info, kRawSignValues);
  Append(&outputs, BytesOutputs<TimeStampInfo>(info, kEmbeddedTimeStampValues));
  return outputs;
}

Outputs TimeStampInfoOutputs(const TimeStampInfo& info) {
  return BytesOutputs(info, kStandAloneTimeStampValues);
}

// Written out by hand because BytesOutputs handles only string fields sent as bytes, while this
// record mixes bytes, text and integers. These outputs point into picture too.
Outputs PictureOutputs(const ImageEntry& picture) {
  return {OutputValue::Bytes("SealPictureData", &picture.ImageData),
          OutputValue::Text("SealPictureType", &picture.ImageType),
          OutputValue::Int("SealPictureHeight", &picture.height),
          OutputValue::Int("SealPictureWidth", &picture.width)};
}

}  // namespace oes_rpc
