// Result codes of the SoftSeal exports and their messages.

#ifndef KXOES_SOFTSEAL_ERRORS_H_
#define KXOES_SOFTSEAL_ERRORS_H_

#include <cstdint>

namespace softseal {

// 0 is success.  The values avoid 1 and 512, which callers of seal libraries
// give meanings of their own.
constexpr int32_t kOk = 0;
constexpr int32_t kErrInvalidArgument = 10001;
constexpr int32_t kErrBufferTooSmall = 10002;
constexpr int32_t kErrUnknownSession = 10003;
constexpr int32_t kErrNotLoggedIn = 10004;
constexpr int32_t kErrWrongPin = 10005;
constexpr int32_t kErrNoSeals = 10006;
constexpr int32_t kErrSealNotFound = 10007;
constexpr int32_t kErrSealDamaged = 10008;
constexpr int32_t kErrSealNotValidNow = 10009;
constexpr int32_t kErrSignFailed = 10010;
constexpr int32_t kErrMalformedSignature = 10011;
constexpr int32_t kErrDigestMismatch = 10012;
constexpr int32_t kErrBadSignature = 10013;
constexpr int32_t kErrSignerNotSeal = 10014;
constexpr int32_t kErrCertNotValidAtSignTime = 10015;
constexpr int32_t kErrNoSealInSignature = 10016;
constexpr int32_t kErrUnknownDigestMethod = 10017;
constexpr int32_t kErrUnknownDigestHandle = 10018;
constexpr int32_t kErrUnknownParameter = 10019;
constexpr int32_t kErrInternal = 10020;
constexpr int32_t kErrEmptySealId = 10021;
constexpr int32_t kErrSealLocked = 10022;

// Not ours: the code hosts answer for an export a library lacks.  Hosts
// ask the library for its text too, so it has a message here.
constexpr int32_t kHostNotSupported = 0x0EEEEEEE;

// Message for a code this library returns (or kHostNotSupported); null for
// any other value.
const char* ErrorMessage(int32_t code);

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_ERRORS_H_
