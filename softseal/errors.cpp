/*
 * Turns a result code into fixed English text through a single switch, without state or
 * allocation. The texts are string literals, so the pointer stays valid as long as the library is
 * loaded and must not be freed.
 */
#include "softseal/errors.h"

namespace softseal {

const char* ErrorMessage(int32_t code) {
  // Two codes given the same value would not compile, as case labels must differ. A new code
  // without a case does compile, but falls to the default and has no text.
  switch (code) {
    case kOk: return "SoftSeal: success";
    case kErrInvalidArgument: return "SoftSeal: invalid argument (negative length, or null data with a non-zero length)";
    // Deliver in exports.cpp sets every length before it returns this code, which is what the
    // second half of the text relies on.
    case kErrBufferTooSmall: return "SoftSeal: output buffer too small; the length now holds the size needed";
    case kErrUnknownSession: return "SoftSeal: unknown session; open one with OESV4_OpenSession";
    case kErrNotLoggedIn: return "SoftSeal: the seal's key is locked in this session; log in with the seal's PIN first";
    case kErrWrongPin: return "SoftSeal: wrong PIN: it unlocks no seal key in the store";
    case kErrNoSeals: return "SoftSeal: the seal store holds no seals";
    case kErrSealNotFound: return "SoftSeal: no seal with this identifier in the store";
    case kErrSealDamaged: return "SoftSeal: the seal's files in the store are missing or damaged";
    case kErrSealNotValidNow: return "SoftSeal: the seal's certificate is expired or not yet valid";
    case kErrSignFailed: return "SoftSeal: signing failed";
    case kErrMalformedSignature: return "SoftSeal: the signature value is not a SoftSeal CMS signature";
    // The text names two causes because SM3 and SHA-256 digests are both 32 bytes long, so a wrong
    // method cannot be told from a changed document by length.
    case kErrDigestMismatch: return "SoftSeal: verification failed: the digest given is not the one that was signed: the document differs, or it was digested with another method than the signature's (its sign information names it as DigestMethod)";
    case kErrBadSignature: return "SoftSeal: verification failed: the signature does not match its content";
    case kErrSignerNotSeal: return "SoftSeal: verification failed: the signer certificate is not the certificate of the named seal";
    case kErrCertNotValidAtSignTime: return "SoftSeal: verification failed: the signer certificate was not valid at the signing time";
    case kErrNoSealInSignature: return "SoftSeal: the signature names no seal (made by RawSign)";
    case kErrUnknownDigestMethod: return "SoftSeal: unknown digest method; use SM3 or SHA256";
    case kErrUnknownDigestHandle: return "SoftSeal: unknown digest handle (never issued, already finished or discarded)";
    case kErrUnknownParameter: return "SoftSeal: unknown extension parameter; see OESV4_GetParamNameList";
    case kErrInternal: return "SoftSeal: internal error";
    case kErrEmptySealId: return "SoftSeal: empty seal identifier (RPC clients send \"SealID\" as bytes; as text it does not reach the library)";
    case kErrSealLocked: return "SoftSeal: seal locked after too many wrong PINs in a row; no PIN is tried on it, the right one neither, until it is unlocked with kxoes-mkseal unlock";
    case kHostNotSupported: return "SoftSeal: not supported: SoftSeal offers no timestamps, certificate chain or revocation checks, seal cancellation, BM signing or images from seal data";
    // Callers must test for null before they build a std::string from the result.
    default: return nullptr;
  }
}

}  // namespace softseal
