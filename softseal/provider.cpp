/*
 * Serves sessions that log in with a PIN, sign and verify digests, and describe the seals in the
 * store. Login puts the keys a PIN opens into the session, and Sign takes them from there; digests
 * made here are remembered per session, so that Sign and Verify can tell which method made a
 * digest. Sessions and open digests are shared state under mu_. Login and Sign release mu_ for
 * their slow work and look the session up again afterwards, since it may be gone by then. Seals
 * are read from the store when needed and not kept, apart from the unlocked keys.
 */
#include "softseal/provider.h"

#include <json/json.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <vector>

#include "softseal/cms_signature.h"
#include "softseal/digest_method.h"
#include "softseal/errors.h"
#include "softseal/key_file.h"
#include "softseal/login_report.h"
#include "softseal/os.h"
#include "softseal/pin_attempts.h"
#include "softseal/png_image.h"
#include "softseal/seal_store.h"
#include "softseal/store_location.h"
#include "softseal/time_text.h"

namespace softseal {

namespace {

// Callers may abandon sessions and digests; beyond these counts the least
// recently used one is dropped.
constexpr size_t kMaxSessions = 4096;
constexpr size_t kMaxDigests = 4096;
// Digests a session remembers: enough for a client that digests a few
// documents before signing them.
constexpr size_t kMadeDigestsPerSession = 8;

const char kUserNameParam[] = "usr.UserName";
const char kSealFormatVersion[] = "1";
const char kSignatureFormatVersion[] = "1";
const char kVendorId[] = "SoftSeal";
const char kImageType[] = "PNG";

// The folder is resolved on each call, so no store object is shared between threads or kept across
// requests.
SealStore CurrentStore() { return SealStore(ResolveStoreFolder()); }

int32_t LoadSeal(const std::string& seal_id, Seal* seal) {
  // Told apart from an unknown seal: it is usually a client that sent the
  // identifier in a form that did not reach the library.
  if (seal_id.empty()) return kErrEmptySealId;
  switch (CurrentStore().Load(seal_id, seal)) {
    case SealStore::LoadResult::kOk: return kOk;
    case SealStore::LoadResult::kNotFound: return kErrSealNotFound;
    case SealStore::LoadResult::kDamaged: return kErrSealDamaged;
  }
  return kErrInternal;
}

// The algorithm of the key in a certificate; false for other key types.
bool CertAlgorithm(const std::string& der, SealAlgorithm* algorithm) {
  // X509_get0_pubkey lends the key without passing ownership, so cert must live until
  // AlgorithmOfKey returns.
  X509Ptr cert = CertificateFromDer(der);
  return cert && AlgorithmOfKey(X509_get0_pubkey(cert.get()), algorithm);
}

// Checks both certificates before it fills info, so a damaged seal leaves info untouched. The
// seal's signer is the issuer if the seal has one, else the seal's own certificate; sign_cert and
// sign_method follow that choice.
int32_t DescribeSeal(const Seal& seal, SealDescription* info) {
  X509Ptr cert = CertificateFromDer(seal.cert_der);
  const std::string& seal_signer = seal.issuer_cert_der.empty() ? seal.cert_der : seal.issuer_cert_der;
  SealAlgorithm seal_signer_algorithm;
  if (!cert || !CertAlgorithm(seal_signer, &seal_signer_algorithm)) return kErrSealDamaged;
  info->version = kSealFormatVersion;
  info->vender_id = kVendorId;
  info->seal_type = seal.type;
  info->seal_name = seal.name;
  // Plain concatenation works as a list because each DER certificate carries its own length;
  // without an issuer it holds one certificate.
  info->cert_list = seal.cert_der + seal.issuer_cert_der;
  info->create_date = seal.created;
  info->valid_start = Asn1TimeText(X509_get0_notBefore(cert.get()));
  info->valid_end = Asn1TimeText(X509_get0_notAfter(cert.get()));
  info->sign_cert = seal_signer;
  info->sign_method = AlgorithmSignatureOid(seal_signer_algorithm);
  info->signature = seal.seal_signature;
  return kOk;
}

int32_t DescribePicture(const Seal& seal, Picture* picture) {
  if (!PngSize(seal.image_png, &picture->width, &picture->height)) return kErrSealDamaged;
  picture->png = seal.image_png;
  return kOk;
}

std::string Base64(const std::string& bytes) {
  // EVP_EncodeBlock also writes a terminating zero that its result does not count, hence the extra
  // byte. For 4 input bytes the buffer has 4 * (6 / 3) + 1 = 9 bytes, n is 8, and the resize below
  // drops the zero.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool IsKnownParam(std::string_view name) { return name == kUserNameParam; }

bool ParseJsonObject(std::string_view text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), root, nullptr) && root->isObject();
}

size_t DigestSize(const EVP_MD* md) { return static_cast<size_t>(EVP_MD_get_size(md)); }

// Why a digest is not the signed one, as far as the methods tell: recorded
// is the signature's method, given the one the digest was made with (each
// may be unknown).  Empty when nothing more than the code's text is known.
std::string ExplainDigestMismatch(const EVP_MD* recorded, const EVP_MD* given,
                                  const std::string& digest) {
  if (recorded == nullptr) return std::string();
  const std::string method = DigestName(recorded);
  const std::string prefix = "SoftSeal: verification failed: ";
  // The methods are compared before the lengths because equal lengths prove nothing: SHA-256 and
  // SM3 both give 32 bytes, and only this test tells them apart.
  if (given != nullptr && EVP_MD_get_type(given) != EVP_MD_get_type(recorded)) {
    return prefix + "the digest given was made with " + DigestName(given) +
           ", but the signature was made over a " + method + " digest of the document; digest it with " +
           method + " and verify again";
  }
  if (digest.size() != DigestSize(recorded)) {
    return prefix + "the digest given has " + std::to_string(digest.size()) +
           " bytes, but the signature was made over a " + method + " digest of the document (" +
           std::to_string(DigestSize(recorded)) + " bytes); digest it with " + method + " and verify again";
  }
  return prefix + "the digest given is not the one that was signed; the signature was made over a " +
         method + " digest of the document, so if the document was digested with " + method +
         ", it is not the document that was signed";
}

}  // namespace

Provider::Provider() : sessions_(kMaxSessions), digests_(kMaxDigests) {
  // Initialise OpenSSL before this object's destructor is registered, so
  // at process exit the destructor runs before OpenSSL's own cleanup.
  OPENSSL_init_crypto(os::OpensslInitOptions(), nullptr);
  // Without randomness the tags are merely predictable; they never leave
  // the process.
  RAND_bytes(pin_tag_key_, sizeof(pin_tag_key_));
}

Provider::~Provider() = default;

int32_t Provider::OpenSession(int32_t* session) {
  // Random numbers, so a client cannot easily name another client's session;
  // 0 and 1 mean "no library session" to callers.
  std::lock_guard<std::mutex> lock(mu_);
  // The number is checked and inserted under one lock, so two callers cannot get the same session.
  // The loop is bounded, so a run of unusable numbers ends in kErrInternal instead of holding the
  // lock for good.
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t r = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof(r)) != 1) return kErrInternal;
    // The mask clears the sign bit, so the candidate is never negative.
    const int32_t candidate = static_cast<int32_t>(r & INT32_MAX);
    if (candidate < 2 || sessions_.Contains(candidate)) continue;
    sessions_.Insert(candidate, Session());
    *session = candidate;
    return kOk;
  }
  return kErrInternal;
}

int32_t Provider::CloseSession(int32_t session) {
  std::lock_guard<std::mutex> lock(mu_);
  return sessions_.Erase(session) ? kOk : kErrUnknownSession;
}

// Null when the key does not open, which Login counts as a wrong PIN whatever the reason. The
// entry is shared, so a Sign already running keeps its key alive even if the session is logged out
// or dropped meanwhile.
std::shared_ptr<const Provider::UnlockedSeal> Provider::OpenKey(const Seal& seal, std::string_view pin) {
  PkeyPtr key = OpenSealKey(seal.key_pem, seal.cert_der, seal.algorithm, pin);
  if (!key) return nullptr;
  auto entry = std::make_shared<UnlockedSeal>();
  entry->key = std::move(key);
  entry->cert = CertificateFromDer(seal.cert_der);
  if (!seal.issuer_cert_der.empty()) entry->issuer = CertificateFromDer(seal.issuer_cert_der);
  entry->algorithm = seal.algorithm;
  return entry;
}

// A keyed hash lets a session recognise the PIN that failed last without keeping the PIN itself.
// Empty if the HMAC fails; Login then matches it with nothing, so the attempt is counted as a new
// one.
std::string Provider::PinTag(std::string_view pin) const {
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), pin_tag_key_, sizeof(pin_tag_key_), reinterpret_cast<const unsigned char*>(pin.data()),
           pin.size(), tag, &len) == nullptr) {
    return std::string();
  }
  return std::string(reinterpret_cast<char*>(tag), len);
}

// Tries the PIN on every seal that loads and is not locked, and unlocks all those it opens. The
// work has three stages: reset the session under mu_, count and try without it, then store the
// outcome under mu_ again. A login that opens no seal still ends the previous login, as its keys
// are dropped at the start.
int32_t Provider::Login(int32_t session, std::string_view pin) {
  const std::string pin_tag = PinTag(pin);
  std::set<std::string> counted_before;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Session* s = sessions_.Find(session);
    if (s == nullptr) return kErrUnknownSession;
    s->unlocked.clear();
    s->pending.reset();
    // CRYPTO_memcmp needs equal lengths, so the sizes are compared first. A match means this
    // session's last failed login used the same PIN, and its attempts are already counted.
    if (!pin_tag.empty() && s->failed_pin_tag.size() == pin_tag.size() &&
        CRYPTO_memcmp(s->failed_pin_tag.data(), pin_tag.data(), pin_tag.size()) == 0) {
      counted_before = s->failed_pin_counted;
    }
  }
  // Key derivation is slow on purpose; it runs without the lock.  Each
  // attempt is counted before the PIN is tried (PinAttempts::Begin).
  const SealStore store = CurrentStore();
  const std::vector<std::string> ids = store.ListIds();
  if (ids.empty()) return kErrNoSeals;
  std::map<std::string, std::shared_ptr<const UnlockedSeal>> unlocked;
  struct Tried {
    std::string id;
    PinAttempts attempts;
    bool counted;  // by this login; else by the failed one it repeats
  };
  std::vector<Tried> tried;
  LoginReport report;
  for (const std::string& id : ids) {
    Seal seal;
    // A seal that cannot be loaded is passed over, so one damaged seal does not keep the others
    // from opening.
    if (store.Load(id, &seal) != SealStore::LoadResult::kOk) continue;
    Tried t{id, PinAttempts(store.SealFolder(id), seal.PinAttemptLimit()), counted_before.count(id) == 0};
    int count = 0;
    std::string error;
    // A repeat of the failed PIN only reads the count. If a wrong PIN took seals A and B from 0 to
    // 1, sending it again in the same session leaves both at 1, while another wrong PIN takes them
    // to 2. Reading still finds a locked seal, so a repeat does not get round the limit.
    const PinAttempts::Result result = t.counted ? t.attempts.Begin(&count, &error) : t.attempts.Read(&count, &error);
    if (result == PinAttempts::Result::kLocked) {
      report.Locked(id);
      continue;
    }
    if (result == PinAttempts::Result::kFailed) {
      report.NotRecorded(id, error);
      continue;
    }
    if (std::shared_ptr<const UnlockedSeal> entry = OpenKey(seal, pin)) {
      unlocked.emplace(id, std::move(entry));
    } else {
      report.WrongPin(id, count, t.attempts.limit());
    }
    // Locked seals and those whose count could not be recorded never get here, so the steps below
    // touch only seals the PIN was tried on.
    tried.push_back(std::move(t));
  }
  if (unlocked.empty()) {
    std::lock_guard<std::mutex> lock(mu_);
    // The earlier pointer cannot be reused: the session may have been closed or dropped while mu_
    // was free.
    Session* s = sessions_.Find(session);
    if (s == nullptr) return kErrUnknownSession;
    s->failure_code = report.Code();
    s->failure_message = report.Message();
    s->failed_pin_tag = pin_tag;
    // For a repeated PIN the earlier set is extended; for a new PIN it is empty, so the record
    // starts afresh with the seals just tried. A seal that was counted before but is locked now
    // stays in the set.
    s->failed_pin_counted = std::move(counted_before);
    for (const Tried& t : tried) s->failed_pin_counted.insert(t.id);
    return s->failure_code;
  }
  // The right PIN clears a seal's count; for the other seals this was no
  // wrong PIN.  A count that cannot be changed stays too high, never too low.
  std::string ignored;
  // With a PIN that opens A but not B, Begin raised both counts; A is cleared and B goes from 3
  // back to 2. A seal that was only read has nothing to take back. The counts are settled before
  // the session is looked up, so they are right even if it is gone.
  for (const Tried& t : tried) {
    if (unlocked.count(t.id) > 0) {
      t.attempts.Clear(&ignored);
    } else if (t.counted) {
      t.attempts.TakeBack(&ignored);
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  Session* s = sessions_.Find(session);
  if (s == nullptr) return kErrUnknownSession;
  s->unlocked = std::move(unlocked);
  s->failure_code = kOk;
  s->failed_pin_tag.clear();
  s->failed_pin_counted.clear();
  return kOk;
}

// Drops the keys and the kept signature but not the record of a failed PIN, so logging out does
// not make the same wrong PIN count twice.
int32_t Provider::Logout(int32_t session) {
  std::lock_guard<std::mutex> lock(mu_);
  Session* s = sessions_.Find(session);
  if (s == nullptr) return kErrUnknownSession;
  s->unlocked.clear();
  s->pending.reset();
  return kOk;
}

std::string Provider::ParamNames() { return kUserNameParam; }

// Only checks that the parameters are known; no value is stored. If value is a JSON object, its
// members decide, each a known name with a string value, and {} passes too. Any other value needs
// at least one known name in name.
int32_t Provider::SetExtendParam(int32_t session, std::string_view name, std::string_view value) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!sessions_.Contains(session)) return kErrUnknownSession;
  }
  // The name may be a zero-separated list, as OESV4_GetParamNameList gives it.
  bool named = false;
  size_t start = 0;
  while (start <= name.size()) {
    // find gives npos for the last part, which min turns into the end of the text. Empty parts are
    // skipped, so "usr.UserName" followed by two zero bytes still counts as one name.
    const size_t end = std::min(name.find('\0', start), name.size());
    if (end > start) {
      if (!IsKnownParam(name.substr(start, end - start))) return kErrUnknownParameter;
      named = true;
    }
    start = end + 1;
  }
  Json::Value root;
  if (ParseJsonObject(value, &root)) {
    for (const std::string& member : root.getMemberNames()) {
      if (!IsKnownParam(member) || !root[member].isString()) return kErrUnknownParameter;
    }
    return kOk;
  }
  return named ? kOk : kErrUnknownParameter;
}

// Each identifier is followed by a zero byte, the last one too. Seals that do not load are left
// out, and a store with none that load gives an empty text and kOk.
int32_t Provider::SealList(std::string* ids) {
  const SealStore store = CurrentStore();
  ids->clear();
  for (const std::string& id : store.ListIds()) {
    Seal seal;
    if (store.Load(id, &seal) != SealStore::LoadResult::kOk) continue;
    ids->append(id);
    ids->push_back('\0');
  }
  return kOk;
}

int32_t Provider::SealInfo(const std::string& seal_id, SealDescription* info) {
  Seal seal;
  const int32_t rc = LoadSeal(seal_id, &seal);
  return rc != kOk ? rc : DescribeSeal(seal, info);
}

int32_t Provider::SealImage(const std::string& seal_id, Picture* picture) {
  Seal seal;
  const int32_t rc = LoadSeal(seal_id, &seal);
  return rc != kOk ? rc : DescribePicture(seal, picture);
}

// The result is a JSON array with a single element, as a seal has one picture.
int32_t Provider::ImageList(const std::string& seal_id, std::string* json) {
  Picture picture;
  const int32_t rc = SealImage(seal_id, &picture);
  if (rc != kOk) return rc;
  Json::Value image(Json::objectValue);
  image["imageData"] = Base64(picture.png);
  image["imageType"] = kImageType;
  image["width"] = picture.width;
  image["height"] = picture.height;
  Json::Value list(Json::arrayValue);
  list.append(image);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  *json = Json::writeString(builder, list);
  return kOk;
}

int32_t Provider::Certificate(const std::string& seal_id, std::string* der) {
  Seal seal;
  const int32_t rc = LoadSeal(seal_id, &seal);
  if (rc == kOk) *der = seal.cert_der;
  return rc;
}

// Makes a signature once and keeps it in the session until SignatureDelivered, so a caller that
// asks first for the size and then for the bytes gets the same signature both times. Any
// difference in the request makes a new signature, which replaces the kept one.
int32_t Provider::Sign(int32_t session, const SignRequest& request, std::string* signature) {
  std::shared_ptr<const UnlockedSeal> unlocked;
  const EVP_MD* digest_method = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Session* s = sessions_.Find(session);
    if (s == nullptr) return kErrUnknownSession;
    // Signing again could give other bytes or another length, because SM2 signatures contain a
    // random part.
    if (s->pending && s->pending->request == request) {
      *signature = s->pending->value;
      return kOk;
    }
    auto it = s->unlocked.find(request.seal_id);
    // Copying the shared pointer keeps the key alive after mu_ is released, when Logout or Login
    // may clear the map.
    if (it != s->unlocked.end()) unlocked = it->second;
    digest_method = MethodOfDigest(session, request.digest);
  }
  if (request.digest.empty()) return kErrInvalidArgument;
  if (!unlocked) {
    // The seal is loaded only to pick the error: an empty, unknown or damaged seal gets its own
    // code, and only a usable one gives kErrNotLoggedIn.
    Seal seal;
    const int32_t rc = LoadSeal(request.seal_id, &seal);
    return rc != kOk ? rc : kErrNotLoggedIn;
  }
  // X509_cmp_current_time gives -1 for a time that is not after now, 1 for a later one and 0 on
  // error. Comparing with the exact values makes an unreadable date refuse the signature as well.
  if (X509_cmp_current_time(X509_get0_notBefore(unlocked->cert.get())) != -1 ||
      X509_cmp_current_time(X509_get0_notAfter(unlocked->cert.get())) != 1) {
    return kErrSealNotValidNow;
  }
  // These are borrowed pointers, valid as long as unlocked is in scope; issuer is null for a seal
  // without one.
  SigningKey key;
  key.key = unlocked->key.get();
  key.cert = unlocked->cert.get();
  key.issuer = unlocked->issuer.get();
  key.algorithm = unlocked->algorithm;
  // Without a digest made here, the seal's own method is the best guess, as
  // long as the digest's length allows it.
  if (digest_method == nullptr && request.digest.size() == DigestSize(AlgorithmDigest(key.algorithm))) {
    digest_method = AlgorithmDigest(key.algorithm);
  }
  std::string value = MakeCmsSignature(key, request.digest, digest_method, request.doc_property,
                                       request.names_seal ? request.seal_id : std::string());
  if (value.empty()) return kErrSignFailed;
  std::lock_guard<std::mutex> lock(mu_);
  Session* s = sessions_.Find(session);
  // If the session ended during signing, the new signature is discarded and the caller gets
  // nothing.
  if (s == nullptr) return kErrUnknownSession;
  s->pending.reset(new PendingSignature{request, value});
  *signature = std::move(value);
  return kOk;
}

// Ends the life of the kept signature, so the next equal request is signed anew. An unknown
// session is ignored.
void Provider::SignatureDelivered(int32_t session) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Session* s = sessions_.Find(session)) s->pending.reset();
}

// Finds the seal a signature names and checks that its certificate is, byte for byte, the
// signer's. With kErrSignerNotSeal the seal has been loaded all the same, so callers must go by
// the code and not by the filled seal.
int32_t Provider::SealOfSignature(const SignatureFacts& facts, Seal* seal) {
  if (!facts.names_seal) return kErrNoSealInSignature;
  const int32_t rc = LoadSeal(facts.seal_id, seal);
  if (rc != kOk) return rc;
  return seal->cert_der == facts.signer_der ? kOk : kErrSignerNotSeal;
}

// Works without a known session too; the session only adds a more exact message for ErrorMessage.
// An earlier failure is reset first, so its text cannot be shown for this result.
int32_t Provider::Verify(int32_t session, const std::string& digest, const std::string& signature) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (Session* s = sessions_.Find(session)) s->failure_code = kOk;
  }
  SignatureFacts facts;
  switch (VerifyCmsSignature(signature, digest, &facts)) {
    case SignatureCheck::kValid: break;
    case SignatureCheck::kMalformed: return kErrMalformedSignature;
    case SignatureCheck::kDigestMismatch: {
      std::lock_guard<std::mutex> lock(mu_);
      Session* s = sessions_.Find(session);
      if (s == nullptr) return kErrDigestMismatch;
      // MethodOfDigest needs mu_, which is held here; it gives null for a digest this session did
      // not make or no longer remembers.
      s->failure_message = ExplainDigestMismatch(facts.digest_method, MethodOfDigest(session, digest), digest);
      // Without a message the code stays kOk, and ErrorMessage then falls back to the general
      // text.
      if (!s->failure_message.empty()) s->failure_code = kErrDigestMismatch;
      return kErrDigestMismatch;
    }
    case SignatureCheck::kBadSignature: return kErrBadSignature;
    case SignatureCheck::kCertNotValidAtSignTime: return kErrCertNotValidAtSignTime;
  }
  // A seal of this store must have signed with its own certificate; seals
  // of other stores cannot be judged here.
  Seal seal;
  const int32_t rc = SealOfSignature(facts, &seal);
  // A signature that names no seal, or one this store does not have, stays valid; only a named
  // seal with another certificate fails it.
  return rc == kErrSignerNotSeal ? rc : kOk;
}

// Takes no digest, so kOk means the signature could be read, not that it fits a document.
int32_t Provider::SignatureInfo(const std::string& signature, SignatureDescription* info) {
  SignatureFacts facts;
  if (!ReadCmsSignature(signature, &facts)) return kErrMalformedSignature;
  info->sign_version = kSignatureFormatVersion;
  info->seal_id = facts.seal_id;
  info->sign_time = FormatLocalTime(facts.sign_time);
  info->digest = facts.digest;
  info->doc_property = facts.doc_property;
  info->sign_cert = facts.signer_der;
  info->sign_method = facts.sign_method_oid;
  info->sign_value = facts.sign_value;
  if (facts.digest_method != nullptr) info->digest_method = DigestName(facts.digest_method);
  Seal seal;
  if (SealOfSignature(facts, &seal) == kOk) return DescribeSeal(seal, &info->seal);
  // Not a seal of this store: report what the signature itself carries.
  info->seal.cert_list = facts.signer_der;
  return kOk;
}

int32_t Provider::SignatureImage(const std::string& signature, Picture* picture) {
  SignatureFacts facts;
  if (!ReadCmsSignature(signature, &facts)) return kErrMalformedSignature;
  Seal seal;
  const int32_t rc = SealOfSignature(facts, &seal);
  return rc != kOk ? rc : DescribePicture(seal, picture);
}

// An unknown session still gets its digest; RememberDigest merely has nowhere to note the method.
int32_t Provider::Digest(int32_t session, std::string_view method, std::string_view data,
                         std::string* digest) {
  const EVP_MD* md = DigestByName(method);
  if (md == nullptr) return kErrUnknownDigestMethod;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return kErrInternal;
  digest->assign(reinterpret_cast<char*>(out), len);
  std::lock_guard<std::mutex> lock(mu_);
  RememberDigest(session, *digest, md);
  return kOk;
}

// Starts a digest that DigestUpdate feeds and DigestFinal ends. The session number is kept
// unchecked and serves only to note the finished digest there.
int32_t Provider::DigestInit(int32_t session, std::string_view method, int32_t* handle) {
  const EVP_MD* md = DigestByName(method);
  if (md == nullptr) return kErrUnknownDigestMethod;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return kErrInternal;
  std::lock_guard<std::mutex> lock(mu_);
  // Handles count up from 1 and skip any still in use after wrapping.
  do {
    last_digest_handle_ = last_digest_handle_ == INT32_MAX ? 1 : last_digest_handle_ + 1;
  } while (digests_.Contains(last_digest_handle_));
  digests_.Insert(last_digest_handle_, OpenDigest{std::move(ctx), md, session});
  *handle = last_digest_handle_;
  return kOk;
}

int32_t Provider::DigestUpdate(int32_t handle, std::string_view data) {
  // mu_ stays held while hashing, since another call could otherwise erase the context or drop it
  // as least recently used.
  std::lock_guard<std::mutex> lock(mu_);
  OpenDigest* open = digests_.Find(handle);
  if (open == nullptr) return kErrUnknownDigestHandle;
  return EVP_DigestUpdate(open->ctx.get(), data.data(), data.size()) == 1 ? kOk : kErrInternal;
}

int32_t Provider::DigestFinal(int32_t handle, bool size_only, std::string* digest) {
  std::lock_guard<std::mutex> lock(mu_);
  OpenDigest* open = digests_.Find(handle);
  if (open == nullptr) return kErrUnknownDigestHandle;
  if (size_only) {
    // Asking for the size gives that many zero bytes, 32 for SHA-256, and leaves the digest open
    // for more data or the real call.
    digest->assign(static_cast<size_t>(EVP_MD_CTX_get_size(open->ctx.get())), '\0');
    return kOk;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const bool ok = EVP_DigestFinal_ex(open->ctx.get(), out, &len) == 1;
  // Erase destroys the entry that open points to, so what is needed later is copied first. The
  // handle is used up even if finishing failed, as the context cannot be continued.
  const EVP_MD* md = open->md;
  const int32_t session = open->session;
  digests_.Erase(handle);
  if (!ok) return kErrInternal;
  digest->assign(reinterpret_cast<char*>(out), len);
  RememberDigest(session, *digest, md);
  return kOk;
}

std::string Provider::DateTime() { return FormatLocalTime(std::time(nullptr)); }

// The session's own message is used only when code is the failure it last recorded; any other code
// gets the general text.
std::string Provider::ErrorMessage(int32_t session, int32_t code) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    Session* s = sessions_.Find(session);
    if (s != nullptr && s->failure_code == code && code != kOk) return s->failure_message;
  }
  // The qualifier is needed because the member function hides the free function of the same name.
  const char* known = softseal::ErrorMessage(code);
  return known != nullptr ? std::string(known) : "SoftSeal: unknown error code " + std::to_string(code);
}

// The algorithm shared by the session's unlocked seals or, if there are none, by all seals that
// load from the store. The set folds equal values: two SM2 seals leave one entry, which is
// returned, while a mixture or no seal at all gives SM2. The store is read after mu_ is released.
SealAlgorithm Provider::SessionAlgorithm(int32_t session) {
  std::set<SealAlgorithm> algorithms;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (Session* s = sessions_.Find(session)) {
      for (const auto& entry : s->unlocked) algorithms.insert(entry.second->algorithm);
    }
  }
  if (algorithms.empty()) {
    const SealStore store = CurrentStore();
    for (const std::string& id : store.ListIds()) {
      Seal seal;
      if (store.Load(id, &seal) == SealStore::LoadResult::kOk) algorithms.insert(seal.algorithm);
    }
  }
  return algorithms.size() == 1 ? *algorithms.begin() : SealAlgorithm::kSm2;
}

std::string Provider::SignMethod(int32_t session) {
  return AlgorithmSignatureOid(SessionAlgorithm(session));
}

std::string Provider::DigestMethod(int32_t session) {
  return DigestName(AlgorithmDigest(SessionAlgorithm(session)));
}

// The caller must hold mu_. The newest digest goes to the front, and the ninth pushes out the
// oldest.
void Provider::RememberDigest(int32_t session, const std::string& value, const EVP_MD* md) {
  Session* s = sessions_.Find(session);
  if (s == nullptr) return;
  // The two calls of the output protocol make the same digest twice.
  for (auto it = s->made.begin(); it != s->made.end(); ++it) {
    // Without removing the earlier entry, four documents digested in two calls each would fill all
    // eight places.
    if (it->value == value) {
      s->made.erase(it);
      break;
    }
  }
  s->made.push_front(MadeDigest{value, md});
  if (s->made.size() > kMadeDigestsPerSession) s->made.pop_back();
}

// The caller must hold mu_. Null means the method is unknown, not that the digest is wrong.
const EVP_MD* Provider::MethodOfDigest(int32_t session, const std::string& value) {
  Session* s = sessions_.Find(session);
  if (s == nullptr) return nullptr;
  for (const MadeDigest& made : s->made) {
    if (made.value == value) return made.md;
  }
  return nullptr;
}

}  // namespace softseal
