// kxoes certs, cert

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/reply_format.h"
#include "tools/kxoes/reply_values.h"

namespace kxoes {

namespace {

struct CertificateOptions {
  LoginOptions login;
  // Set only by "cert", as is output; json is set only by "certs".
  std::string cert_id;
  std::string output;
  bool json = false;
};

// An AddSessionCommand body: the session is already open, and WithSession closes it after the
// return. CallChecked stands between the reply and ReplyList, so a list is taken only from a reply
// it lets through.
int ListCertificates(ProviderSession* session, const CertificateOptions& options) {
  const std::vector<std::string> ids =
      ReplyList(session->CallChecked("GetCertList", session->NewRequest()));
  std::cout << (options.json ? FormatIdListJson(ids) : FormatIdList(ids));
  return kExitOk;
}

int SaveCertificate(ProviderSession* session, const CertificateOptions& options) {
  IRPCParams request = session->NewRequest();
  request.AddKeyValue("CertID", IRPCValue::Text(options.cert_id));
  const std::string cert = ReplyBytes(session->CallChecked("GetCert", request), "SignCert");
  // Written first, so the size is reported only once the write has returned.
  WriteWholeFile(options.output, cert);
  // The stream depends on the output name, since with "-" standard output carries the certificate
  // itself.
  ReportStream(options.output) << "Certificate " << options.cert_id << ": " << cert.size()
                               << " bytes written to " << OutputName(options.output) << "\n";
  return kExitOk;
}

}  // namespace

void AddCertificateCommands(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  // Both sub-commands bind to this one object, and the shared pointer in each registered command
  // keeps it alive until the run. They do not disturb each other because one command line selects
  // a single sub-command.
  auto options = std::make_shared<CertificateOptions>();

  CLI::App* certs = app->add_subcommand("certs", "List the provider's certificate identifiers");
  AddJsonFlag(certs, &options->json);
  // The false leaves logging in to the user's login options.
  AddSessionCommand(certs, global, options, false, ListCertificates, commands);

  CLI::App* cert = app->add_subcommand("cert", "Save a certificate to a file");
  cert->add_option("cert", options->cert_id, "Certificate identifier")->required();
  cert->add_option("-o,--output", options->output,
                   "File to write the certificate to ('-': standard output)")
      ->required();
  AddSessionCommand(cert, global, options, false, SaveCertificate, commands);
}

}  // namespace kxoes
