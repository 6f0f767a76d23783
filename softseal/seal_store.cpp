/*
 * Reads and writes seals as folders of small files. Load parses seal.json, gathers the other files
 * and checks that they fit together before it hands out a Seal; Add writes the same files to a
 * work folder and renames that into place. MetadataText is the counterpart of ParseMetadata and
 * also supplies the bytes that the seal signature covers, so the two must change together.
 * SealStore keeps only the folder path, so each call looks at the disk again.
 */
#include "softseal/seal_store.h"

#include <json/json.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

#include "softseal/os.h"
#include "softseal/ossl.h"
#include "softseal/png_image.h"
#include "softseal/text_util.h"

namespace softseal {

namespace {

constexpr int kFormat = 1;
// Older readers ignore members they do not know, so the limit is an
// optional member and the format stays 1.
constexpr char kPinAttemptLimitKey[] = "pinAttemptLimit";
constexpr int kPrivateFolderMode = 0700;
constexpr int kPublicFileMode = 0644;
constexpr int kPrivateFileMode = 0600;

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
    return std::string();
  }
  return HexEncode(std::string_view(reinterpret_cast<char*>(digest), len));
}

std::string DerToPem(const std::string& der) {
  X509Ptr cert = CertificateFromDer(der);
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!cert || !out || PEM_write_bio_X509(out.get(), cert.get()) != 1) return std::string();
  return BioContents(out.get());
}

// DER of the single certificate in a PEM file; empty when there is none.
std::string PemToDer(const std::string& pem) {
  BioPtr in = MemoryBio(pem);
  X509Ptr cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  return cert ? CertificateDer(cert.get()) : std::string();
}

// Fills seal as it goes, so a false return can leave it partly set; Load therefore passes a local
// one.
bool ParseMetadata(const std::string& text, Seal* seal, std::string* cert_sha256) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isObject()) {
    return false;
  }
  const Json::Value& format = root["format"];
  if (!format.isInt() || format.asInt() != kFormat) return false;
  for (const char* key : {"name", "type", "algorithm", "created", "certSha256"}) {
    if (!root[key].isString()) return false;
  }
  seal->name = root["name"].asString();
  seal->type = root["type"].asString();
  seal->created = root["created"].asString();
  *cert_sha256 = root["certSha256"].asString();
  // A missing limit leaves 0 in the seal, which means the default. A limit outside 1 to 100 makes
  // the whole record invalid and is not clamped.
  if (root.isMember(kPinAttemptLimitKey)) {
    const Json::Value& limit = root[kPinAttemptLimitKey];
    if (!limit.isInt() || limit.asInt() < 1 || limit.asInt() > kMaxPinAttemptLimit) return false;
    seal->pin_attempt_limit = limit.asInt();
  }
  return ParseAlgorithmName(root["algorithm"].asString(), &seal->algorithm);
}

}  // namespace

// Rebuilds the text from the fields, since Load does not keep the bytes it read. JsonCpp orders
// object members by key, so the order of the assignments here does not matter, but a change to the
// indentation, the UTF-8 setting or the final newline would give bytes that existing signatures do
// not match.
std::string Seal::MetadataText() const {
  Json::Value root(Json::objectValue);
  root["format"] = kFormat;
  root["name"] = name;
  root["type"] = type;
  root["algorithm"] = AlgorithmName(algorithm);
  root["created"] = created;
  root["certSha256"] = Sha256Hex(cert_der);
  // Written only when set: adding the default of 5 to a record without a limit would change its
  // signed bytes.
  if (pin_attempt_limit > 0) root[kPinAttemptLimitKey] = pin_attempt_limit;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

std::string Seal::SignedContent() const { return MetadataText() + image_png; }

bool IsValidSealId(const std::string& id) {
  // Refusing a leading dot rules out "." and "..", and also keeps the ".new-" work folders of Add
  // from being taken for seals.
  if (id.empty() || id.size() > 64 || id[0] == '.') return false;
  for (unsigned char c : id) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

SealStore::SealStore(std::string folder) : folder_(std::move(folder)) {}

std::vector<std::string> SealStore::ListIds() const {
  std::vector<std::string> ids;
  for (const std::string& name : os::ListSubfolders(folder_)) {
    if (IsValidSealId(name)) ids.push_back(name);
  }
  return ids;
}

// Everything is collected in a local Seal and moved out at the end, so the caller's seal changes
// only on kOk. The private key stays encrypted and the seal signature is loaded but not verified
// here.
SealStore::LoadResult SealStore::Load(const std::string& id, Seal* seal) const {
  const std::string dir = SealFolder(id);
  // The identifier is checked before the disk is touched; the path built above is plain text until
  // then.
  if (!IsValidSealId(id) || !os::IsFolder(dir)) return LoadResult::kNotFound;
  Seal loaded;
  loaded.id = id;
  std::string metadata, cert_pem, cert_sha256;
  if (!os::ReadFile(dir + "/seal.json", &metadata) ||
      !ParseMetadata(metadata, &loaded, &cert_sha256) ||
      !os::ReadFile(dir + "/seal.png", &loaded.image_png) ||
      !os::ReadFile(dir + "/cert.pem", &cert_pem) ||
      !os::ReadFile(dir + "/key.pem", &loaded.key_pem) ||
      !os::ReadFile(dir + "/seal.sig", &loaded.seal_signature)) {
    return LoadResult::kDamaged;
  }
  loaded.cert_der = PemToDer(cert_pem);
  std::string issuer_pem;
  // An issuer.pem that cannot be read counts as absent, as for a self-signed seal; one that is
  // read but holds no certificate makes the seal damaged.
  if (os::ReadFile(dir + "/issuer.pem", &issuer_pem)) {
    loaded.issuer_cert_der = PemToDer(issuer_pem);
    if (loaded.issuer_cert_der.empty()) return LoadResult::kDamaged;
  }
  int32_t width = 0, height = 0;
  // The hash ties cert.pem to seal.json, so swapping the certificate alone is noticed. It is taken
  // over the DER, so PEM line breaks do not matter. The picture's size is read only to see that it
  // can be.
  if (loaded.cert_der.empty() || Sha256Hex(loaded.cert_der) != cert_sha256 ||
      !PngSize(loaded.image_png, &width, &height)) {
    return LoadResult::kDamaged;
  }
  *seal = std::move(loaded);
  return LoadResult::kOk;
}

bool SealStore::Add(const Seal& seal, std::string* error) const {
  if (!IsValidSealId(seal.id)) {
    *error = "invalid seal identifier '" + seal.id + "' (use letters, digits, '.', '_', '-')";
    return false;
  }
  const std::string final_dir = SealFolder(seal.id);
  if (os::IsFolder(final_dir)) {
    *error = "a seal named '" + seal.id + "' already exists in " + folder_;
    return false;
  }
  // Both certificates are converted before anything is written, so bad input leaves no folder
  // behind.
  const std::string cert_pem = DerToPem(seal.cert_der);
  const std::string issuer_pem =
      seal.issuer_cert_der.empty() ? std::string() : DerToPem(seal.issuer_cert_der);
  if (cert_pem.empty() || (!seal.issuer_cert_der.empty() && issuer_pem.empty())) {
    *error = "the seal's certificates cannot be encoded";
    return false;
  }
  // Lies inside the store so that the rename stays within one parent folder.
  const std::string work_dir = folder_ + "/.new-" + seal.id;
  os::RemoveFlatFolder(work_dir);  // left by an interrupted run
  if (!os::MakeFolder(work_dir, kPrivateFolderMode)) {
    *error = "cannot create " + work_dir;
    return false;
  }
  const std::string metadata = seal.MetadataText();
  struct File {
    const char* name;
    const std::string& contents;
    int mode;
  };
  const File files[] = {
      {"seal.json", metadata, kPublicFileMode},
      {"seal.png", seal.image_png, kPublicFileMode},
      {"cert.pem", cert_pem, kPublicFileMode},
      {"key.pem", seal.key_pem, kPrivateFileMode},
      {"seal.sig", seal.seal_signature, kPublicFileMode},
  };
  bool ok = true;
  // After the first failure the remaining files are skipped, because ok stops the evaluation.
  for (const File& f : files) ok = ok && os::WriteFile(work_dir + "/" + f.name, f.contents, f.mode);
  if (!issuer_pem.empty()) ok = ok && os::WriteFile(work_dir + "/issuer.pem", issuer_pem, kPublicFileMode);
  // The rename is the step that makes the seal visible to ListIds and Load; until then a failure
  // only costs the work folder.
  if (!ok || !os::RenameFolder(work_dir, final_dir)) {
    os::RemoveFlatFolder(work_dir);
    *error = "cannot write the seal into " + folder_;
    return false;
  }
  return true;
}

}  // namespace softseal
