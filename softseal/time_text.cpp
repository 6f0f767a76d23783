/*
 * Turns certificate times, which are in UTC, into local time text by way of time_t.
 */
#include "softseal/time_text.h"

#include "softseal/os.h"

namespace softseal {

std::string FormatLocalTime(std::time_t t) {
  const std::tm local = os::LocalTime(t);
  char text[64] = {0};
  const size_t n = std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &local);
  return std::string(text, n);
}

bool Asn1TimeToTime(const ASN1_TIME* value, std::time_t* t) {
  std::tm utc{};
  // The null test is needed because ASN1_TIME_to_tm takes null to mean the current time.
  if (value == nullptr || ASN1_TIME_to_tm(value, &utc) != 1) return false;
  *t = os::UtcToTime(utc);
  return true;
}

std::string Asn1TimeText(const ASN1_TIME* value) {
  std::time_t t = 0;
  return Asn1TimeToTime(value, &t) ? FormatLocalTime(t) : std::string();
}

}  // namespace softseal
