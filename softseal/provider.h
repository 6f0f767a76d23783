// The SoftSeal provider behind the OESV4 exports: sessions and their
// unlocked seal keys, the seal store, signatures and digests.  Every method
// returns an ErrorCode and is safe to call from any thread.
//
// Login state belongs to one session: a PIN unlocks the keys of the seals
// it decrypts, for that session only, until Logout, CloseSession or a new
// Login.  Reading seals, signatures and digests needs no login.
//
// A login that unlocks no seal counts one wrong PIN for every seal it was
// tried on; a seal whose count reaches its limit is locked, and no PIN is
// tried on it until kxoes-mkseal unlocks it (pin_attempts.h).  A login that
// unlocks some seals clears their counts and does not count against the
// others (seals may have different PINs).

#ifndef KXOES_SOFTSEAL_PROVIDER_H_
#define KXOES_SOFTSEAL_PROVIDER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "softseal/bounded_table.h"
#include "softseal/ossl.h"
#include "softseal/seal_algorithm.h"

namespace softseal {

struct Seal;
struct SignatureFacts;

// The eleven seal values of OESV4_GetSealInfoById, in its order.
struct SealDescription {
  std::string version;
  std::string vender_id;
  std::string seal_type;
  std::string seal_name;
  std::string cert_list;     // DER certificates laid end to end
  std::string create_date;
  std::string valid_start;
  std::string valid_end;
  std::string sign_cert;     // DER of the certificate that signed the seal
  std::string sign_method;   // dotted OID
  std::string signature;
};

// What OESV4_GetSignInfo / OESV4_GetRawSignInfo report.
struct SignatureDescription {
  std::string sign_version;
  std::string seal_id;
  SealDescription seal;      // empty unless the seal is in the store
  std::string sign_time;
  std::string digest;
  std::string doc_property;
  std::string sign_cert;     // DER
  std::string sign_method;   // dotted OID
  std::string sign_value;    // the SignerInfo's signature bytes
  std::string digest_method; // "SM3" or "SHA256"; empty when not recorded
};

struct Picture {
  std::string png;
  int32_t width = 0;
  int32_t height = 0;
};

struct SignRequest {
  std::string seal_id;
  std::string doc_property;
  std::string digest;
  bool names_seal = true;  // false for RawSign

  bool operator==(const SignRequest& o) const {
    return seal_id == o.seal_id && doc_property == o.doc_property && digest == o.digest &&
           names_seal == o.names_seal;
  }
};

class Provider {
 public:
  Provider();
  ~Provider();
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  int32_t OpenSession(int32_t* session);
  int32_t CloseSession(int32_t session);
  int32_t Login(int32_t session, std::string_view pin);
  int32_t Logout(int32_t session);
  // Names the extension parameters SetExtendParam accepts, zero-separated.
  static std::string ParamNames();
  // Accepts "usr.UserName", either as name and plain value or as a JSON
  // object value holding it; seals are not bound to users, so the value is
  // checked and not kept.
  int32_t SetExtendParam(int32_t session, std::string_view name, std::string_view value);

  // Zero-terminated identifiers laid end to end.
  int32_t SealList(std::string* ids);
  int32_t SealInfo(const std::string& seal_id, SealDescription* info);
  int32_t SealImage(const std::string& seal_id, Picture* picture);
  // JSON array holding the seal's picture (imageData in Base64).
  int32_t ImageList(const std::string& seal_id, std::string* json);
  int32_t Certificate(const std::string& seal_id, std::string* der);

  // The signature is remembered for the session until SignatureDelivered,
  // and a call with the same request returns it again: the two calls of the
  // output protocol must see one signature, not two of different lengths.
  //
  // It records the digest method of the document: the one this session
  // made the digest with, else the seal's own when the digest has that
  // method's length, else none.
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature);
  void SignatureDelivered(int32_t session);
  // A digest that is not the signed one is explained, for the session's
  // next ErrorMessage, by the method the signature records and, when this
  // session made the digest, the method it was made with.
  int32_t Verify(int32_t session, const std::string& digest, const std::string& signature);
  int32_t SignatureInfo(const std::string& signature, SignatureDescription* info);
  int32_t SignatureImage(const std::string& signature, Picture* picture);

  // Digests made for a session are remembered with their method (the last
  // few), so that Sign and Verify know how a digest was made.
  int32_t Digest(int32_t session, std::string_view method, std::string_view data,
                 std::string* digest);
  int32_t DigestInit(int32_t session, std::string_view method, int32_t* handle);
  int32_t DigestUpdate(int32_t handle, std::string_view data);
  // With size_only the digest stays open and only its length is given.
  int32_t DigestFinal(int32_t handle, bool size_only, std::string* digest);

  // The message for a code: the session's explanation of its last failure
  // when it had this code, else the code's own text.
  std::string ErrorMessage(int32_t session, int32_t code);

  // Current local time, "%Y/%m/%d %H:%M:%S".
  static std::string DateTime();
  // Neither call names a seal, so they answer for the seals the session has
  // unlocked, or before a login for all seals of the store: the algorithm
  // these share, or SM2 (the default kind) when they differ or are none.
  std::string SignMethod(int32_t session);
  std::string DigestMethod(int32_t session);

 private:
  struct UnlockedSeal {
    PkeyPtr key;
    X509Ptr cert;
    X509Ptr issuer;
    SealAlgorithm algorithm;
  };
  struct PendingSignature {
    SignRequest request;
    std::string value;
  };
  struct MadeDigest {
    std::string value;
    const EVP_MD* md;
  };
  struct Session {
    std::map<std::string, std::shared_ptr<const UnlockedSeal>> unlocked;
    std::unique_ptr<PendingSignature> pending;
    std::deque<MadeDigest> made;  // newest first
    int32_t failure_code = 0;
    std::string failure_message;
    // The last failed login's PIN as a tag (PinTag) and the seals it was
    // counted against.  Hosts given a user name log in twice with the same
    // PIN; the repeat is tried on those seals without counting again.
    std::string failed_pin_tag;
    std::set<std::string> failed_pin_counted;
  };
  struct OpenDigest {
    MdCtxPtr ctx;
    const EVP_MD* md;
    int32_t session;
  };

  // The seal's key when pin decrypts it; null otherwise.
  static std::shared_ptr<const UnlockedSeal> OpenKey(const Seal& seal, std::string_view pin);
  // A keyed hash of a PIN, under a random key of this process, so that a
  // session can recognise a repeated PIN without keeping it.
  std::string PinTag(std::string_view pin) const;

  // The seal named by a signature, when it is in the store and its
  // certificate is the signer's.
  int32_t SealOfSignature(const SignatureFacts& facts, Seal* seal);
  SealAlgorithm SessionAlgorithm(int32_t session);
  // Both under mu_.
  void RememberDigest(int32_t session, const std::string& value, const EVP_MD* md);
  const EVP_MD* MethodOfDigest(int32_t session, const std::string& value);

  unsigned char pin_tag_key_[32] = {};
  std::mutex mu_;
  BoundedTable<Session> sessions_;
  BoundedTable<OpenDigest> digests_;
  int32_t last_digest_handle_ = 0;
};

}  // namespace softseal

#endif  // KXOES_SOFTSEAL_PROVIDER_H_
