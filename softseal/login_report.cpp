/*
 * Collects what one PIN did to each seal in three lists, then boils them down to one result code
 * and one line of text. The recording methods only append, in whatever order the seals are tried,
 * and the order shows in the text. Code and Message read the lists without changing them. With
 * nothing recorded the answer is a plain wrong PIN.
 */
#include "softseal/login_report.h"

#include "softseal/errors.h"

namespace softseal {

namespace {

std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out;
  // The ids a and b give 'a', 'b'; an empty list gives an empty string.
  for (const std::string& id : ids) out += (out.empty() ? "'" : ", '") + id + "'";
  return out;
}

}  // namespace

void LoginReport::WrongPin(const std::string& seal_id, int count, int limit) {
  wrong_.push_back({seal_id, count, limit});
}

void LoginReport::Locked(const std::string& seal_id) { locked_.push_back(seal_id); }

void LoginReport::NotRecorded(const std::string& seal_id, const std::string& error) {
  not_recorded_.push_back("'" + seal_id + "' (" + error + ")");
}

int32_t LoginReport::Code() const {
  if (!locked_.empty()) return kErrSealLocked;
  return not_recorded_.empty() ? kErrWrongPin : kErrInternal;
}

std::string LoginReport::Message() const {
  std::string message = "SoftSeal: ";
  if (!locked_.empty()) {
    message += "seal " + JoinIds(locked_) +
               " locked after too many wrong PINs in a row; no PIN is tried on it, the right one "
               "neither, until it is unlocked with kxoes-mkseal unlock";
    if (!wrong_.empty()) message += "; the PIN unlocks no other seal key in the store";
  } else {
    message += "wrong PIN: it unlocks no seal key in the store";
  }
  if (!wrong_.empty()) {
    message += "; wrong PINs in a row:";
    bool now_locked = false;
    for (size_t i = 0; i < wrong_.size(); ++i) {
      const Count& c = wrong_[i];
      message += (i == 0 ? " '" : ", '") + c.seal_id + "' " + std::to_string(c.count) + " of " +
                 std::to_string(c.limit);
      // Marks a seal that this attempt itself brought to its limit, such as 5 of 5; seals that
      // were locked beforehand are in locked_ instead.
      if (c.count >= c.limit) {
        message += " (now locked)";
        now_locked = true;
      }
    }
    if (now_locked) message += "; a locked seal is unlocked with kxoes-mkseal unlock";
  }
  if (!not_recorded_.empty()) {
    message += "; not tried, as its wrong PINs cannot be counted:";
    for (size_t i = 0; i < not_recorded_.size(); ++i) message += (i == 0 ? " " : ", ") + not_recorded_[i];
  }
  return message;
}

}  // namespace softseal
