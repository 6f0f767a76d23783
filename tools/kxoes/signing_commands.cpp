// kxoes sign, verify, sign-info

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/file_digest.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/reply_format.h"
#include "tools/kxoes/reply_values.h"

namespace kxoes {

namespace {

// Shared by sign, verify and sign-info. The field signature_file is an input of the last two,
// while output is where sign writes. The raw flag selects RawSign in one command and
// GetRawSignInfo in another, and verify leaves it false.
struct SigningOptions {
  LoginOptions login;
  std::string document;     // digested through the provider
  std::string digest_file;  // or a digest made elsewhere
  FileDigestOptions digest;
  std::string seal_id;
  std::string doc_property;
  std::string sign_time;
  std::string sign_method;
  bool raw = false;
  std::string signature_file;
  bool online = false;
  std::string output;
  bool json = false;
};

// Gives sign and verify the same two ways to name a digest. Both are optional to the parser;
// DocumentDigest enforces that exactly one is given.
void AddDigestSourceOptions(CLI::App* command, SigningOptions* options) {
  command->add_option("document", options->document,
                      "Document file; the provider digests it in chunks");
  command->add_option("--digest-file", options->digest_file,
                      "Take the digest from this file instead of digesting a document");
  AddFileDigestOptions(command, &options->digest);
}

std::string DocumentDigest(ProviderSession* session, const SigningOptions& options) {
  // Equal emptiness means both or neither were given. A document alone compares false with true
  // and passes; both together compare false with false and are refused.
  if (options.document.empty() == options.digest_file.empty()) {
    throw CliError(kExitUsage, "give either a document or --digest-file");
  }
  // The file's bytes are the digest as they stand, with no hexadecimal or base64 decoding, and the
  // digest options have no effect on them.
  if (!options.digest_file.empty()) return ReadWholeFile(options.digest_file);
  // The caller's options are constant, so progress is switched on in a copy.
  FileDigestOptions digest = options.digest;
  digest.progress = true;
  return DigestFile(session, options.document, digest);
}

int Sign(ProviderSession* session, const SigningOptions& options) {
  // Comes first so that a missing or doubled digest source is refused before the provider is asked
  // for a time or a method.
  const std::string digest = DocumentDigest(session, options);
  IRPCParams request = session->NewRequest();
  request.AddKeyValue("SealID", IRPCValue::Bytes(options.seal_id));
  request.AddKeyValue("DocProperty", IRPCValue::Bytes(options.doc_property));
  request.AddKeyValue("DigestData", IRPCValue::Bytes(digest));
  // Providers that sign with a given time and algorithm get their own.
  request.AddKeyValue("SignTime", IRPCValue::Bytes(!options.sign_time.empty()
                                                       ? options.sign_time
                                                       : session->OptionalOutput(
                                                             "GetSignDateTime", "SignTime")));
  // As with the time above, the provider is asked just when the option is empty, so giving both
  // options spares both extra calls.
  request.AddKeyValue("SignMethod", IRPCValue::Bytes(!options.sign_method.empty()
                                                         ? options.sign_method
                                                         : session->OptionalOutput(
                                                               "GetSignMethod", "SignMethod")));
  // One name serves the call and the error text. The request is the same for both methods.
  const std::string method = options.raw ? "RawSign" : "Sign";
  const std::string signature = ReplyBytes(session->CallChecked(method, request), "SignatureValue");
  // A reply can count as success and still lack "SignatureValue", which ReplyBytes turns into an
  // empty text. Checking before the write keeps an existing output file from being replaced by an
  // empty one.
  if (signature.empty()) throw CliError(kExitFailed, method + " gave an empty signature");
  WriteWholeFile(options.output, signature);
  ReportStream(options.output) << "Signed with seal " << options.seal_id << ": "
                               << signature.size() << " bytes written to "
                               << OutputName(options.output) << "\n";
  return kExitOk;
}

// Works in three steps: ask GetSignInfo what the signature records, compute the digest with the
// recorded algorithm, then send both to Verify. The order matters because each step uses the
// result of the one before.
int Verify(ProviderSession* session, const SigningOptions& options) {
  const std::string signature = ReadWholeFile(options.signature_file);
  // What the signature says of itself fills the request for providers that
  // want it; a provider that cannot say still gets digest and signature.
  IRPCParams info_request = session->NewRequest();
  info_request.AddKeyValue("SignatureValue", IRPCValue::Bytes(signature));
  IRPCParams info = session->Call("GetSignInfo", info_request);
  // Drops whatever a failed reply carried. Every later ReplyBytes on info then gives an empty
  // text, so the digest method falls back to its default and the copied request fields are empty.
  if (!ReadStatus(info).ok()) info.Clear();

  SigningOptions digest_options = options;
  // A --digest-method on the command line beats the recorded one. If neither exists the method
  // stays empty, and DigestFile is called without a choice made here.
  if (digest_options.digest.method.empty()) {
    digest_options.digest.method = ReplyBytes(info, "DigestMethod");
  }
  // Must stay after GetSignInfo: a document digested with another algorithm than the signer's
  // would not match the signature.
  const std::string digest = DocumentDigest(session, digest_options);

  IRPCParams request = session->NewRequest();
  request.AddKeyValue("VerifyOnline", IRPCValue::Int(options.online ? 1 : 0));
  // Fields the signature did not yield are sent as empty values instead of being left out, so the
  // request has the same seven keys in the same order whatever info holds.
  request.AddKeyValue("SignTime", IRPCValue::Bytes(ReplyBytes(info, "SignTime")));
  request.AddKeyValue("DigestData", IRPCValue::Bytes(digest));
  request.AddKeyValue("SealData", IRPCValue::Bytes(ReplyBytes(info, "SealData")));
  request.AddKeyValue("DocProperty", IRPCValue::Bytes(ReplyBytes(info, "DocProperty")));
  request.AddKeyValue("SignMethod", IRPCValue::Bytes(ReplyBytes(info, "SignMethod")));
  request.AddKeyValue("SignatureValue", IRPCValue::Bytes(signature));
  // Plain Call, so that a failed status gets the wording below and not the general "Verify failed"
  // text.
  const ReplyStatus status = ReadStatus(session->Call("Verify", request));
  if (!status.ok()) {
    throw CliError(kExitFailed, "the signature is NOT valid: " + DescribeStatus(status));
  }

  std::cout << "Signature valid";
  // Seal and time come from the earlier GetSignInfo reply, not from Verify. Each is left out when
  // empty, so the line can be as short as "Signature valid".
  const std::string seal = ReplyBytes(info, "SealID");
  const std::string time = ReplyBytes(info, "SignTime");
  if (!seal.empty()) std::cout << ", seal " << seal;
  if (!time.empty()) std::cout << ", signed " << time;
  std::cout << "\n";
  return kExitOk;
}

int ShowSignInfo(ProviderSession* session, const SigningOptions& options) {
  IRPCParams request = session->NewRequest();
  // The raw form names its input differently.
  request.AddKeyValue(options.raw ? "SignValue" : "SignatureValue",
                      IRPCValue::Bytes(ReadWholeFile(options.signature_file)));
  // The method must change together with the input key above: "SignValue" goes with
  // GetRawSignInfo, "SignatureValue" with GetSignInfo.
  const IRPCParams reply =
      session->CallChecked(options.raw ? "GetRawSignInfo" : "GetSignInfo", request);
  std::cout << (options.json ? FormatRecordJson(reply) : FormatRecord(reply));
  return kExitOk;
}

}  // namespace

void AddSigningCommands(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  auto options = std::make_shared<SigningOptions>();
  CLI::App* sign = app->add_subcommand(
      "sign", "Sign a document (or a digest) with a seal; always logs in");
  AddDigestSourceOptions(sign, options.get());
  sign->add_option("-s,--seal", options->seal_id, "Seal identifier")->required();
  sign->add_option("-o,--output", options->output,
                   "File to write the signature to ('-': standard output)")
      ->required();
  sign->add_option("--doc-property", options->doc_property, "Document property to sign with");
  sign->add_option("--sign-time", options->sign_time,
                   "Signing time (default: the provider's GetSignDateTime)");
  sign->add_option("--sign-method", options->sign_method,
                   "Signing algorithm (default: the provider's GetSignMethod)");
  sign->add_flag("--raw", options->raw, "Use RawSign instead of Sign");
  // The true goes with "always logs in" in the help text; verify and sign-info pass false.
  AddSessionCommand(sign, global, options, true, Sign, commands);

  CLI::App* verify = app->add_subcommand(
      "verify", "Verify a signature against a document (or a digest)");
  AddDigestSourceOptions(verify, options.get());
  // Replaces the shared description, because verify has one more default to try.
  // AddDigestSourceOptions has to run first, since get_option throws for an option not yet added.
  verify->get_option("--digest-method")
      ->description("Digest algorithm (default: the DigestMethod the signature records, else "
                    "what the provider's GetDigestMethod names)");
  verify->add_option("-S,--signature", options->signature_file, "Signature file")->required();
  verify->add_flag("--online", options->online, "Ask the provider to verify online");
  AddSessionCommand(verify, global, options, false, Verify, commands);

  CLI::App* info = app->add_subcommand("sign-info", "Show what a signature holds");
  info->add_option("signature", options->signature_file, "Signature file")->required();
  info->add_flag("--raw", options->raw, "Use GetRawSignInfo instead of GetSignInfo");
  AddJsonFlag(info, &options->json);
  AddSessionCommand(info, global, options, false, ShowSignInfo, commands);
}

}  // namespace kxoes
