// Times as SoftSeal shows them: local time, "%Y/%m/%d %H:%M:%S".

#ifndef KXOES_SOFTSEAL_TIME_TEXT_H_
#define KXOES_SOFTSEAL_TIME_TEXT_H_

#include <ctime>
#include <string>

#include <openssl/asn1.h>

namespace softseal {

std::string FormatLocalTime(std::time_t t);
// False when the value cannot be read.
bool Asn1TimeToTime(const ASN1_TIME* value, std::time_t* t);
// Empty when the value cannot be read.
std::string Asn1TimeText(const ASN1_TIME* value);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_TIME_TEXT_H_
