// kxoes-mkseal: creates a seal in a SoftSeal seal store, or unlocks one
// that too many wrong PINs locked.
//
//   kxoes-mkseal --store DIR --name "Finance Dept." [--id ID] [--type TEXT]
//                [--algorithm sm2|p256] [--days N] [--image FILE.png]
//                [--pin-attempts N]
//                [--issuer-cert FILE --issuer-key FILE
//                 [--issuer-pin-file FILE | --issuer-pin-env NAME]]
//                [--pin-file FILE | --pin-env NAME]
//   kxoes-mkseal unlock --store DIR --id ID [--pin-file FILE | --pin-env NAME]
//
// Without --pin-file or --pin-env the PIN is asked for on the terminal,
// without echo.  Exit status: 0 done, 1 the seal could not be made (or the
// PIN does not open the seal to unlock), 2 bad usage or a file that cannot
// be read or written.

#include <CLI/CLI.hpp>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include "kx_version.h"
#include "softseal/key_file.h"
#include "softseal/os.h"
#include "softseal/pin_attempts.h"
#include "softseal/png_image.h"
#include "softseal/seal_store.h"
#include "softseal/text_util.h"
#include "softseal/time_text.h"
#include "tools/mkseal/certificate.h"
#include "tools/mkseal/secret_source.h"
#include "tools/mkseal/stamp_image.h"

namespace {

// Parses the command line and runs one of two commands. Creating a seal checks the name, store,
// identifier, picture, issuer files and PIN first, then makes a key pair, a certificate and a
// signature over the seal's content, and touches the store only at the end. Unlocking loads an
// existing seal, proves the PIN by opening the seal's key, and then clears the count of wrong
// PINs. Both commands work on their own copy of the parsed options and return the exit status.
// PINs and passphrases come through ReadSecret and are wiped after use.
constexpr size_t kMinPinLength = 6;
constexpr uint32_t kStampSize = 240;
constexpr char kStoreEnvVar[] = "KXOES_SOFTSEAL_STORE";
constexpr char kProgram[] = "kxoes-mkseal";

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Filled by the parser in main; fields it does not set keep the defaults here. An empty store, id
// or image makes MakeSeal pick one: the environment's folder, a random identifier or a drawn
// stamp. The option rules in main ensure that the two issuer paths are either both set or both
// empty.
struct Options {
  std::string store;
  std::string id;
  std::string name;
  std::string type = "Official seal";
  std::string algorithm = "sm2";
  long days = 3 * 365;
  int pin_attempts = softseal::kDefaultPinAttemptLimit;
  std::string image;
  std::string issuer_cert;
  std::string issuer_key;
  mkseal::SecretSource issuer_pin{"", "", "--issuer-pin-file", "--issuer-pin-env"};
  mkseal::SecretSource pin{"", "", "--pin-file", "--pin-env"};
};

struct UnlockOptions {
  std::string store;
  std::string id;
  mkseal::SecretSource pin{"", "", "--pin-file", "--pin-env"};
};

// Owns the issuer's certificate and key, so it must outlive the raw pointers that MakeSeal takes
// from it. Both stay null for a self-signed seal, and MakeSeal tests them for null to tell the two
// cases apart.
struct Issuer {
  softseal::X509Ptr cert;
  softseal::PkeyPtr key;
};

// Returns the code it was given, so that a caller can report and leave in one statement.
int Fail(ExitCode code, const std::string& message) {
  std::cerr << kProgram << ": " << message << std::endl;
  return code;
}

// The reason comes from errno, so call this straight after the failed read, before another library
// call can overwrite it.
std::string CannotRead(const std::string& path) {
  return "cannot read " + path + ": " + std::strerror(errno);
}

// OpenSSL hands its passphrase callback a single user pointer. This bundles what goes in (the
// source) with what must come back out (the reason for a failure).
struct PassphraseRequest {
  const mkseal::SecretSource* source;
  std::string error;
};

// OpenSSL calls this while parsing the issuer key, and only when that key is encrypted; a plain
// key never causes a prompt. The result is the passphrase's length, or -1 to make the parse fail.
int PassphraseCallback(char* buf, int size, int /*rwflag*/, void* user) {
  auto* request = static_cast<PassphraseRequest*>(user);
  std::string secret;
  // No second entry is asked for: the passphrase already exists, and a mistyped one shows up when
  // the key fails to decrypt.
  if (!mkseal::ReadSecret(*request->source, "Issuer key passphrase: ", false, &secret,
                          &request->error)) {
    return -1;
  }
  const int n = static_cast<int>(secret.size());
  // Refused rather than cut to fit, since a shortened passphrase would only fail later with a less
  // helpful message.
  if (n > size) {
    mkseal::WipeSecret(&secret);
    request->error = "the issuer key passphrase is too long";
    return -1;
  }
  // copy() adds no terminating null; OpenSSL goes by the returned length.
  secret.copy(buf, secret.size());
  mkseal::WipeSecret(&secret);
  return n;
}

// Reads both PEM files, parses them and checks that they belong together. On failure the issuer
// may be partly filled, so use it only after true.
bool LoadIssuer(const Options& options, Issuer* issuer, std::string* error) {
  std::string cert_pem, key_pem;
  for (const auto& [path, pem] : {std::make_pair(&options.issuer_cert, &cert_pem),
                                   std::make_pair(&options.issuer_key, &key_pem)}) {
    if (!softseal::os::ReadFile(*path, pem)) {
      *error = CannotRead(*path);
      return false;
    }
  }
  softseal::BioPtr cert_in = softseal::MemoryBio(cert_pem);
  softseal::BioPtr key_in = softseal::MemoryBio(key_pem);
  PassphraseRequest request{&options.issuer_pin, std::string()};
  issuer->cert.reset(PEM_read_bio_X509(cert_in.get(), nullptr, nullptr, nullptr));
  issuer->key.reset(PEM_read_bio_PrivateKey(key_in.get(), nullptr, PassphraseCallback, &request));
  // The wipe has to wait for the parse above, which reads the key from this text.
  mkseal::WipeSecret(&key_pem);
  // request.error is set only when the passphrase could not be obtained. A wrong passphrase or a
  // malformed file leaves it empty and gets the general message.
  if (!issuer->cert || !issuer->key) {
    *error = request.error.empty() ? "cannot load the issuer certificate or key" : request.error;
    return false;
  }
  // Compares the certificate's public key with the private key. With a mismatched pair, signatures
  // made by this key would not verify against the issuer certificate.
  if (X509_check_private_key(issuer->cert.get(), issuer->key.get()) != 1) {
    *error = "the issuer key does not belong to the issuer certificate";
    return false;
  }
  return true;
}

// Six random bytes become twelve hex digits, so an identifier has 5 + 12 = 17 characters, well
// under the limit of 64. Returns an empty string when the random generator fails.
std::string RandomSealId() {
  unsigned char bytes[6];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::string();
  return "seal-" + softseal::HexEncode(std::string_view(reinterpret_cast<char*>(bytes), sizeof(bytes)));
}

// Gives the bytes of the chosen picture file, or of a drawn stamp when no file is named.
bool SealImage(const Options& options, std::string* png, std::string* error) {
  if (options.image.empty()) {
    *png = mkseal::DrawStampPng(kStampSize);
  } else if (!softseal::os::ReadFile(options.image, png)) {
    *error = CannotRead(options.image);
    return false;
  }
  // Both sources pass through this check. The size itself is not used; only whether it can be read
  // from the data matters.
  int32_t width = 0, height = 0;
  if (!softseal::PngSize(*png, &width, &height)) {
    *error = "the seal picture is not a PNG image";
    return false;
  }
  return true;
}

// The store folder given, else the one of the environment; false when
// there is neither.
bool ChooseStore(std::string* store) {
  if (store->empty()) *store = softseal::os::GetEnv(kStoreEnvVar);
  return !store->empty();
}

std::string NoStoreMessage() { return "give --store (or set " + std::string(kStoreEnvVar) + ")"; }

// Takes the options by value because the store and identifier are filled in here when they were
// left out. The prompt for the PIN comes after the checks of the other input files, so nobody
// types a PIN twice only to learn that a picture or issuer file is unusable.
int MakeSeal(Options options) {
  // Not a required option to the parser: the unlock command has no name.
  if (options.name.empty()) return Fail(kExitUsage, "--name is required");
  if (!ChooseStore(&options.store)) return Fail(kExitUsage, NoStoreMessage());
  if (options.id.empty()) options.id = RandomSealId();
  if (!softseal::IsValidSealId(options.id)) {
    return Fail(kExitUsage, "invalid seal identifier '" + options.id + "' (letters, digits, '.', '_', '-'; at most 64)");
  }
  softseal::Seal seal;
  seal.id = options.id;
  seal.name = options.name;
  seal.type = options.type;
  seal.pin_attempt_limit = options.pin_attempts;
  if (!softseal::ParseAlgorithmName(options.algorithm, &seal.algorithm)) {
    return Fail(kExitUsage, "unknown algorithm '" + options.algorithm + "' (use sm2 or p256)");
  }
  std::string error;
  if (!SealImage(options, &seal.image_png, &error)) return Fail(kExitUsage, error);
  Issuer issuer;
  if (!options.issuer_cert.empty() && !LoadIssuer(options, &issuer, &error)) {
    return Fail(kExitUsage, error);
  }

  // confirm is true here because this PIN is being chosen: a typing mistake at the prompt would
  // encrypt the key under a PIN nobody knows.
  std::string pin;
  if (!mkseal::ReadSecret(options.pin, "PIN for the new seal: ", true, &pin, &error)) {
    return Fail(kExitUsage, error);
  }
  if (pin.size() < kMinPinLength) {
    mkseal::WipeSecret(&pin);
    return Fail(kExitUsage, "the PIN needs at least " + std::to_string(kMinPinLength) + " characters");
  }
  softseal::PkeyPtr key = softseal::GenerateKey(seal.algorithm);
  // A failed key generation skips this and leaves key_pem empty, so the one test below catches
  // both failures, after the PIN has been wiped.
  if (key) seal.key_pem = softseal::EncryptPrivateKey(key.get(), pin);
  mkseal::WipeSecret(&pin);
  if (seal.key_pem.empty()) return Fail(kExitFailed, "cannot generate and encrypt the seal key");

  mkseal::CertificateRequest request;
  request.subject_key = key.get();
  request.common_name = seal.name;
  request.validity_days = options.days;
  // Without an issuer both pointers are null, which asks MakeCertificate for a self-signed
  // certificate.
  request.issuer_cert = issuer.cert.get();
  request.issuer_key = issuer.key.get();
  softseal::X509Ptr cert = mkseal::MakeCertificate(request, &error);
  if (!cert) return Fail(kExitFailed, error);
  seal.cert_der = softseal::CertificateDer(cert.get());
  if (issuer.cert) seal.issuer_cert_der = softseal::CertificateDer(issuer.cert.get());
  seal.created = softseal::FormatLocalTime(std::time(nullptr));

  // The seal is signed by the same key that signed its certificate: the issuer's, or the seal's
  // own when self-signed.
  EVP_PKEY* seal_signer = issuer.key ? issuer.key.get() : key.get();
  // Taken from the signing key rather than from seal.algorithm, because the two may differ: an SM2
  // seal can have a P-256 issuer.
  softseal::SealAlgorithm seal_signer_algorithm;
  if (!softseal::AlgorithmOfKey(seal_signer, &seal_signer_algorithm)) {
    return Fail(kExitUsage, "the issuer key must be an SM2 or a P-256 key");
  }
  // Signing comes after the certificates and the creation time are filled in. A later change to a
  // field that SignedContent() covers would no longer match the signature.
  seal.seal_signature = softseal::SignData(seal_signer, seal_signer_algorithm, seal.SignedContent());
  if (seal.seal_signature.empty()) return Fail(kExitFailed, "cannot sign the seal");

  // First change on disk; a failure before this point leaves the store as it was. Mode 0755 lets
  // only the owner write to the folder.
  if (!softseal::os::MakeFolderPath(options.store, 0755)) {
    return Fail(kExitUsage, "cannot create the store folder " + options.store);
  }
  const softseal::SealStore store(options.store);
  if (!store.Add(seal, &error)) return Fail(kExitUsage, error);
  std::cout << "Created seal '" << seal.id << "' (" << seal.name << ", "
            << softseal::AlgorithmName(seal.algorithm) << ") in " << store.folder() << "/" << seal.id
            << std::endl;
  return kExitOk;
}

// Unlocking needs the seal's PIN: whoever can open the seal's key may let
// the server try PINs on it again.  The PIN is tried here, offline and
// uncounted; a user who can read key.pem could try PINs on it anyway.
int UnlockSeal(UnlockOptions options) {
  if (!ChooseStore(&options.store)) return Fail(kExitUsage, NoStoreMessage());
  const softseal::SealStore store(options.store);
  softseal::Seal seal;
  switch (store.Load(options.id, &seal)) {
    case softseal::SealStore::LoadResult::kOk: break;
    case softseal::SealStore::LoadResult::kNotFound:
      return Fail(kExitUsage, "no seal '" + options.id + "' in " + store.folder());
    case softseal::SealStore::LoadResult::kDamaged:
      return Fail(kExitUsage, "the files of seal '" + options.id + "' are missing or damaged");
  }
  const softseal::PinAttempts attempts(store.SealFolder(options.id), seal.PinAttemptLimit());
  int count = 0;
  std::string read_error;
  // Read before Clear, which resets the count, and used only to word the final message. A failed
  // read does not stop the command, so a seal with an unreadable count can still be unlocked.
  const softseal::PinAttempts::Result before = attempts.Read(&count, &read_error);

  std::string pin;
  std::string error;
  if (!mkseal::ReadSecret(options.pin, "PIN of the seal: ", false, &pin, &error)) {
    return Fail(kExitUsage, error);
  }
  // Only whether the key opens matters; the opened key is released at the end of this statement.
  const bool opens = softseal::OpenSealKey(seal.key_pem, seal.cert_der, seal.algorithm, pin) != nullptr;
  mkseal::WipeSecret(&pin);
  // Returning before Clear keeps a locked seal locked, and a wrong PIN here does not add to the
  // count.
  if (!opens) return Fail(kExitFailed, "the PIN does not open the key of seal '" + options.id + "'; it stays as it was");
  if (attempts.Clear(&error) != softseal::PinAttempts::Result::kOk) return Fail(kExitUsage, error);
  switch (before) {
    case softseal::PinAttempts::Result::kLocked:
      std::cout << "Unlocked seal '" << options.id << "' after " << count << " wrong PINs in a row" << std::endl;
      break;
    case softseal::PinAttempts::Result::kFailed:
      std::cout << "Unlocked seal '" << options.id << "' (its count of wrong PINs was unreadable: " << read_error
                << ")" << std::endl;
      break;
    case softseal::PinAttempts::Result::kOk:
      std::cout << "Seal '" << options.id << "' was not locked; its count of wrong PINs (" << count << " of "
                << attempts.limit() << ") starts again at 0" << std::endl;
      break;
  }
  return kExitOk;
}

// Shared by both commands, each with its own SecretSource. The parser keeps references to the
// fields, so pin must stay alive until parsing is done.
void AddPinSource(CLI::App* app, mkseal::SecretSource* pin) {
  auto* pin_file = app->add_option("--pin-file", pin->file, "File whose first line is the seal's PIN")
                       ->check(CLI::ExistingFile);
  auto* pin_env = app->add_option("--pin-env", pin->env_name, "Environment variable holding the seal's PIN");
  // CLI11 applies an exclusion in both directions, so one call is enough.
  pin_file->excludes(pin_env);
}

}  // namespace

int main(int argc, char** argv) {
  // Declared ahead of app because the options registered below write into these two objects during
  // app.parse.
  Options options;
  UnlockOptions unlock_options;
  CLI::App app{"Creates a seal (key pair, certificate, picture) in a SoftSeal seal store.\n"
               "\"kxoes-mkseal unlock\" unlocks a seal locked by too many wrong PINs.",
               kProgram};
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    return std::string(kProgram) + ": " + CLI::FailureMessage::simple(failed, error);
  });
  app.set_version_flag("--version", std::string(kProgram) + " " + KX_VERSION);
  app.footer("Without --pin-file or --pin-env the PIN is asked for on the terminal.\n"
             "Exit status: 0 done, 1 the seal could not be made (unlock: the PIN does not\n"
             "open the seal's key), 2 bad usage or a file that cannot be read or written.");
  app.add_option("--store", options.store, "Seal store folder (default: $KXOES_SOFTSEAL_STORE)");
  app.add_option("--id", options.id, "Seal identifier (default: random)");
  app.add_option("--name", options.name, "Seal name, also the certificate's common name (required)");
  app.add_option("--type", options.type, "Seal type text")->capture_default_str();
  app.add_option("--algorithm", options.algorithm, "sm2 (SM2/SM3) or p256 (ECDSA P-256/SHA-256)")
      ->capture_default_str();
  app.add_option("--days", options.days, "Certificate validity in days")
      ->capture_default_str()
      ->check(CLI::Range(1L, 36500L));
  app.add_option("--pin-attempts", options.pin_attempts,
                 "Wrong PINs in a row after which the seal locks (kept in its record)")
      ->capture_default_str()
      ->check(CLI::Range(1, softseal::kMaxPinAttemptLimit));
  app.add_option("--image", options.image, "PNG seal picture (default: a generated red stamp)")
      ->check(CLI::ExistingFile);
  auto* issuer_cert = app.add_option("--issuer-cert", options.issuer_cert,
                                     "PEM certificate of the issuer (default: self-signed)")
                          ->check(CLI::ExistingFile);
  auto* issuer_key = app.add_option("--issuer-key", options.issuer_key, "PEM private key of the issuer")
                         ->check(CLI::ExistingFile);
  // Unlike excludes, needs works one way, so it takes both calls to refuse a certificate without a
  // key and a key without a certificate.
  issuer_cert->needs(issuer_key);
  issuer_key->needs(issuer_cert);
  auto* issuer_pin_file = app.add_option("--issuer-pin-file", options.issuer_pin.file,
                                         "File whose first line is the issuer key's passphrase")
                              ->needs(issuer_key);
  auto* issuer_pin_env = app.add_option("--issuer-pin-env", options.issuer_pin.env_name,
                                        "Environment variable holding the issuer key's passphrase")
                             ->needs(issuer_key);
  issuer_pin_file->excludes(issuer_pin_env);
  AddPinSource(&app, &options.pin);

  CLI::App* unlock = app.add_subcommand(
      "unlock",
      "Unlocks a seal that too many wrong PINs in a row locked, given the seal's PIN; "
      "the server then tries PINs on it again");
  unlock->add_option("--store", unlock_options.store, "Seal store folder (default: $KXOES_SOFTSEAL_STORE)");
  unlock->add_option("--id", unlock_options.id, "Identifier of the seal to unlock")->required();
  AddPinSource(unlock, &unlock_options.pin);
  unlock->footer("Without --pin-file or --pin-env the PIN is asked for on the terminal.\n"
                 "Needs write access to the seal's folder in the store.");
  // Zero subcommands means creating a seal, which is why unlock is optional here.
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with code 0. Its other codes, such as 106 for a
    // missing required option, are folded into 2 to keep the documented exit statuses.
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  return unlock->parsed() ? UnlockSeal(unlock_options) : MakeSeal(options);
}
