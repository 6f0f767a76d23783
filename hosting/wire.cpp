/*
 * Turns values and records into bytes and back. Records made of texts go through a table of member
 * pointers that PutFields and GetFields both walk, so one table fixes the order for both
 * directions. Everything read passes through Take or View, which check the bytes left and set the
 * reader's lasting failure flag. The bytes carry no field names or type tags, so Put and Get must
 * agree on order and type, also between separately built processes.
 */
#include "hosting/wire.h"

#include <cstring>

namespace {

// The text fields of each record, in the order they travel.
constexpr std::string SealInfo::*kSealInfoFields[] = {
    &SealInfo::SealID,       &SealInfo::Version,        &SealInfo::VenderID,
    &SealInfo::SealData,     &SealInfo::SealType,       &SealInfo::SealName,
    &SealInfo::SealSignCertList, &SealInfo::ValidStart, &SealInfo::ValidEnd,
    &SealInfo::CreateDate,   &SealInfo::SealSignCert,   &SealInfo::SealSignMethod,
    &SealInfo::SealSignature, &SealInfo::AuthCert,      &SealInfo::AuthDate,
    &SealInfo::AuthSignMethod, &SealInfo::AuthValue};
// SignInfo and RawSignInfo send these fields too, so a change here alters three records.
constexpr std::string TimeStampInfo::*kTimeStampInfoFields[] = {
    &TimeStampInfo::TS_TimeInfo, &TimeStampInfo::TS_SignCert,  &TimeStampInfo::TS_Content,
    &TimeStampInfo::TS_DigestAlg, &TimeStampInfo::TS_Policy, &TimeStampInfo::TS_SignValue};
// SignInfo's own fields only; those of its bases are sent ahead of them.
constexpr std::string SignInfo::*kSignInfoFields[] = {
    &SignInfo::SignMethod,   &SignInfo::SignValue,   &SignInfo::SignTime, &SignInfo::DigestValue,
    &SignInfo::DigestMethod, &SignInfo::DocProperty, &SignInfo::SignCert, &SignInfo::SignVersion};
constexpr std::string RawSignInfo::*kRawSignInfoFields[] = {
    &RawSignInfo::SignMethod,   &RawSignInfo::SignValue, &RawSignInfo::SignTime,
    &RawSignInfo::DigestValue,  &RawSignInfo::DigestMethod, &RawSignInfo::SignCert,
    &RawSignInfo::SignVersion};
constexpr std::string SignRequest::*kSignRequestFields[] = {
    &SignRequest::SealID,   &SignRequest::DocProperty, &SignRequest::DigestData,
    &SignRequest::SignTime, &SignRequest::SignMethod,  &SignRequest::BMData1,
    &SignRequest::BMData2,  &SignRequest::BMData3};
// VerifyOnline is no text, so it can't stand in this table; Put and Get handle it after these
// fields.
constexpr std::string VerifyRequest::*kVerifyRequestFields[] = {
    &VerifyRequest::SealData,   &VerifyRequest::DocProperty,    &VerifyRequest::DigestData,
    &VerifyRequest::SignMethod, &VerifyRequest::SignTime,       &VerifyRequest::SignatureValue,
    &VerifyRequest::PKCS1Param, &VerifyRequest::BMData1,        &VerifyRequest::BMData2,
    &VerifyRequest::BMData3,    &VerifyRequest::VerifyOutput};

// N comes from the table itself, so a new row needs no count changed.
template <typename Record, size_t N>
void PutFields(WireWriter& out, const Record& record, std::string Record::*const (&fields)[N]) {
  for (std::string Record::*field : fields) out.Text(record.*field);
}

// Stops at the first failure, leaving the fields before it already overwritten: a record is usable
// only when this returns true.
template <typename Record, size_t N>
bool GetFields(WireReader& in, Record* record, std::string Record::*const (&fields)[N]) {
  for (std::string Record::*field : fields) {
    if (!in.Text(&(record->*field))) return false;
  }
  return true;
}

}  // namespace

void WireWriter::I32(int32_t value) {
  // Shifting the unsigned value gives the same bytes on any machine: 258 goes out as 02 01 00 00,
  // -1 as four FF.
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void WireWriter::I64(int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void WireWriter::Bytes(const void* data, size_t length) {
  // The prefix is signed and View refuses a negative one, so a text can hold at most 2^31 - 1
  // bytes. "abc" becomes 03 00 00 00 61 62 63; an empty text is just four zero bytes.
  I32(static_cast<int32_t>(length));
  out_.append(static_cast<const char*>(data), length);
}

bool WireReader::Take(void* out, size_t length) {
  // Compares with the bytes left instead of moving next_ first, so no pointer past the end is
  // formed. On failure out is untouched and ok_ stays false for good.
  if (!ok_ || static_cast<size_t>(end_ - next_) < length) return ok_ = false;
  std::memcpy(out, next_, length);
  next_ += length;
  return true;
}

bool WireReader::U8(uint8_t* value) { return Take(value, 1); }

bool WireReader::I32(int32_t* value) {
  unsigned char bytes[4];
  if (!Take(bytes, sizeof(bytes))) return false;
  uint32_t bits = 0;
  // Starts from the last byte, the highest: 02 01 00 00 builds 0, 0, 1, then 0x102 = 258.
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  *value = static_cast<int32_t>(bits);
  return true;
}

bool WireReader::I64(int64_t* value) {
  unsigned char bytes[8];
  if (!Take(bytes, sizeof(bytes))) return false;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  *value = static_cast<int64_t>(bits);
  return true;
}

// Copies out of the view, so the text outlives the reader's buffer.
bool WireReader::Text(std::string* value) {
  std::string_view view;
  if (!View(&view)) return false;
  value->assign(view.data(), view.size());
  return true;
}

bool WireReader::View(std::string_view* value) {
  int32_t length = 0;
  if (!I32(&length)) return false;
  // The sign is tested before the cast, which would turn -1 into a huge size. The four length
  // bytes are already consumed by now, but the failed flag stops any later read from starting at
  // the wrong place.
  if (length < 0 || static_cast<size_t>(end_ - next_) < static_cast<size_t>(length)) {
    return ok_ = false;
  }
  *value = std::string_view(next_, static_cast<size_t>(length));
  next_ += length;
  return true;
}

void Put(WireWriter& out, int32_t value) { out.I32(value); }
void Put(WireWriter& out, int64_t value) { out.I64(value); }
// One byte, unlike the integers. A const char* argument would also choose this overload, since
// pointer to bool beats building a std::string; wrap literals in a string or string_view.
void Put(WireWriter& out, bool value) { out.U8(value ? 1 : 0); }
void Put(WireWriter& out, const std::string& value) { out.Text(value); }
// Same bytes as the std::string overload, so either kind of Get can read it.
void Put(WireWriter& out, std::string_view value) { out.Bytes(value.data(), value.size()); }
void Put(WireWriter& out, const SealInfo& value) { PutFields(out, value, kSealInfoFields); }
void Put(WireWriter& out, const TimeStampInfo& value) {
  PutFields(out, value, kTimeStampInfoFields);
}
void Put(WireWriter& out, const SignInfo& value) {
  // The casts select the bases' overloads; without them the call would choose this function again.
  // The record is 17 + 6 + 8 = 31 texts, so 124 bytes when all are empty.
  Put(out, static_cast<const SealInfo&>(value));
  Put(out, static_cast<const TimeStampInfo&>(value));
  PutFields(out, value, kSignInfoFields);
}
void Put(WireWriter& out, const RawSignInfo& value) {
  Put(out, static_cast<const TimeStampInfo&>(value));
  PutFields(out, value, kRawSignInfoFields);
}
void Put(WireWriter& out, const SignRequest& value) { PutFields(out, value, kSignRequestFields); }
void Put(WireWriter& out, const VerifyRequest& value) {
  PutFields(out, value, kVerifyRequestFields);
  Put(out, value.VerifyOnline);
}
// Mixes texts and integers, so no table covers it: a change here must be repeated in its Get.
void Put(WireWriter& out, const ImageEntry& value) {
  out.Text(value.ImageType);
  out.Text(value.ImageData);
  out.I32(value.width);
  out.I32(value.height);
}

bool Get(WireReader& in, int32_t* value) { return in.I32(value); }
bool Get(WireReader& in, int64_t* value) { return in.I64(value); }
bool Get(WireReader& in, bool* value) {
  uint8_t byte = 0;
  // On failure *value keeps its old content; otherwise any nonzero byte reads as true.
  if (!in.U8(&byte)) return false;
  *value = byte != 0;
  return true;
}
bool Get(WireReader& in, std::string* value) { return in.Text(value); }
bool Get(WireReader& in, std::string_view* value) { return in.View(value); }
bool Get(WireReader& in, SealInfo* value) { return GetFields(in, value, kSealInfoFields); }
bool Get(WireReader& in, TimeStampInfo* value) {
  return GetFields(in, value, kTimeStampInfoFields);
}
bool Get(WireReader& in, SignInfo* value) {
  // && runs left to right, which keeps the reads in Put's order: seal, time stamp, own fields.
  return Get(in, static_cast<SealInfo*>(value)) && Get(in, static_cast<TimeStampInfo*>(value)) &&
         GetFields(in, value, kSignInfoFields);
}
bool Get(WireReader& in, RawSignInfo* value) {
  return Get(in, static_cast<TimeStampInfo*>(value)) && GetFields(in, value, kRawSignInfoFields);
}
bool Get(WireReader& in, SignRequest* value) { return GetFields(in, value, kSignRequestFields); }
bool Get(WireReader& in, VerifyRequest* value) {
  // The overload follows VerifyOnline's type, as in Put, so both sides use the same width.
  return GetFields(in, value, kVerifyRequestFields) && Get(in, &value->VerifyOnline);
}
bool Get(WireReader& in, ImageEntry* value) {
  return in.Text(&value->ImageType) && in.Text(&value->ImageData) && in.I32(&value->width) &&
         in.I32(&value->height);
}
