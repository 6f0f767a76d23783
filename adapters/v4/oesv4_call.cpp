/*
 * Runs library exports in one call or in two and carries byte outputs from the library to the
 * caller's strings. In a two-call exchange the same callable runs twice against one OutputBuffers:
 * the first run fills in lengths, Allocate turns them into buffers, the second run fills those,
 * and LengthsFit must pass before CopyToDestinations writes to the strings. Failures come back as
 * return codes, and a nonzero library result also goes to GetErrMessage.
 */
#include "adapters/v4/oesv4_call.h"

#include <algorithm>
#include <cstring>

#include "adapters/v4/oesv4_plugin.h"
#include "support/text.h"

// The parameter has already been moved from when the counts are taken, so they come from the
// member, which the class declares first.
OutputBuffers::OutputBuffers(std::vector<std::string*> destinations, Sizing sizing)
    : destinations_(std::move(destinations)),
      sizing_(sizing),
      lengths_(destinations_.size(), 0),
      capacities_(destinations_.size(), 0),
      storage_(destinations_.size()) {}

bool OutputBuffers::Allocate(int32_t* bad) {
  // The lengths are all checked before a buffer is sized, so a negative one leaves buf() returning
  // null.
  for (int32_t length : lengths_) {
    if (length < 0) {
      *bad = length;
      return false;
    }
  }
  const size_t extra = sizing_ == Sizing::kWithZeroByte ? 1 : 0;
  for (size_t i = 0; i < lengths_.size(); ++i) {
    // The capacity leaves out the extra byte: a reported 5 gives 6 zeroed bytes but a capacity of
    // 5, so a later length of 6 is refused.
    capacities_[i] = static_cast<size_t>(lengths_[i]);
    storage_[i].assign(capacities_[i] + extra, 0);
  }
  allocated_ = true;
  return true;
}

bool OutputBuffers::LengthsFit(int32_t* bad) const {
  for (size_t i = 0; i < lengths_.size(); ++i) {
    if (lengths_[i] < 0 || static_cast<size_t>(lengths_[i]) > capacities_[i]) {
      *bad = lengths_[i];
      return false;
    }
  }
  return true;
}

size_t OutputBuffers::Readable(size_t i) const {
  if (lengths_[i] <= 0) return 0;
  return std::min(static_cast<size_t>(lengths_[i]), capacities_[i]);
}

std::string OutputBuffers::Bytes(size_t i) const {
  return std::string(reinterpret_cast<const char*>(storage_[i].data()), Readable(i));
}

// Ignores the reported length; reading stops at the first zero byte or at the end of the storage.
std::string OutputBuffers::Text(size_t i) const {
  const char* data = reinterpret_cast<const char*>(storage_[i].data());
  return std::string(data, strnlen(data, storage_[i].size()));
}

void OutputBuffers::CopyToDestinations() const {
  for (size_t i = 0; i < destinations_.size(); ++i) {
    if (destinations_[i] != nullptr) *destinations_[i] = Bytes(i);
  }
}

int32_t CRF_OESV4Plugin::NotSupported(const char* name) const {
  Logf(kLogError, "%s is NULL", name);
  return kOesNotSupported;
}

void CRF_OESV4Plugin::CheckUTF8(const std::string& text) const {
  if (!IsValidUTF8(text)) Logf(kLogError, "%s Is Not Valid UTF-8 String", text.c_str());
}

// session is a reference, so GetErrMessage sees a value that the call itself stored in the
// caller's variable.
int32_t CRF_OESV4Plugin::CallOnce(const int32_t& session, const OneCallNames& names,
                                  const std::function<int32_t()>& call) {
  // Indexed by Bracket, so the order must match the enum.
  static const char* const kBegin[] = {"", " begin", " first begin"};
  static const char* const kEnd[] = {"", " end", " first end"};
  if (names.bracket != OneCallNames::kNoLines) {
    Logf(kLogInfo, "%s%s", names.log, kBegin[names.bracket]);
  }
  const int32_t result = call();
  if (names.bracket != OneCallNames::kNoLines) {
    Logf(kLogInfo, "%s%s", names.log, kEnd[names.bracket]);
  }
  if (result != 0) GetErrMessage(session, result, names.error);
  return result;
}

int32_t CRF_OESV4Plugin::CallTwice(int32_t session, const TwoCallNames& names,
                                   OutputBuffers* outputs,
                                   const std::function<int32_t()>& call) {
  Logf(kLogInfo, "%s first begin", names.first);
  if (!names.after_first_begin.empty()) Log(kLogInfo, names.after_first_begin);
  int32_t result = call();
  if (names.first_end_line) Logf(kLogInfo, "%s first end", names.first);
  if (result != 0) {
    GetErrMessage(session, result, names.error);
    return result;
  }

  // A length the library should never report: nothing of it is read.
  int32_t bad = 0;
  if (!outputs->Allocate(&bad)) {
    Logf(kLogError, "%s reported an output length out of range: %d", names.error, bad);
    return kBadOutputLength;
  }

  Logf(kLogInfo, "%s second begin", names.second);
  result = call();
  Logf(kLogInfo, "%s second end", names.second);
  if (result != 0) {
    GetErrMessage(session, result, names.error);
    return result;
  }
  if (!outputs->LengthsFit(&bad)) {
    Logf(kLogError, "%s reported an output length out of range: %d", names.error, bad);
    return kBadOutputLength;
  }
  outputs->CopyToDestinations();
  return 0;
}
