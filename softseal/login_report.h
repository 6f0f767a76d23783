// What a login that unlocked no seal answers: the code and the session's
// message, from what the attempt did to each seal's count of wrong PINs.
// The message is the trace of the attempt in the host's log (hosts log a
// library's failure messages), so it names seals and counts, never the PIN.

#ifndef KXOES_SOFTSEAL_LOGIN_REPORT_H_
#define KXOES_SOFTSEAL_LOGIN_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace softseal {

class LoginReport {
 public:
  // The PIN was tried on the seal and did not open it; count is the seal's
  // count of wrong PINs in a row after this attempt.
  void WrongPin(const std::string& seal_id, int count, int limit);
  // The seal was locked, so the PIN was not tried on it.
  void Locked(const std::string& seal_id);
  // The seal's count could not be read or written, so the PIN was not tried.
  void NotRecorded(const std::string& seal_id, const std::string& error);

  // kErrSealLocked when a locked seal may be the one the PIN is for, else
  // kErrInternal when a seal could not be tried, else kErrWrongPin.
  int32_t Code() const;
  std::string Message() const;

 private:
  struct Count {
    std::string seal_id;
    int count;
    int limit;
  };
  std::vector<Count> wrong_;
  std::vector<std::string> locked_;
  std::vector<std::string> not_recorded_;
};

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_LOGIN_REPORT_H_
