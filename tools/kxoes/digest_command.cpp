// kxoes digest

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/file_digest.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/text_display.h"

namespace kxoes {

namespace {

struct DigestOptions {
  LoginOptions login;
  std::string file;
  FileDigestOptions digest;
  std::string output;
};

int Digest(ProviderSession* session, const DigestOptions& options) {
  // The options arrive const, so progress is switched on in a copy; FileDigestOptions leaves it
  // off by default.
  FileDigestOptions digest = options.digest;
  digest.progress = true;
  const std::string value = DigestFile(session, options.file, digest);
  // The file is written before the report line, so a failed write throws and no digest is
  // reported. With "-o -" the raw bytes go to standard output and the line below to standard
  // error, which keeps the two apart.
  if (!options.output.empty()) WriteWholeFile(options.output, value);
  ReportStream(options.output) << Hex(value) << "  " << options.file << "\n";
  return kExitOk;
}

}  // namespace

void AddDigestCommand(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  // CLI11 fills these fields when it parses, after this function has returned, so they cannot be
  // locals.
  auto options = std::make_shared<DigestOptions>();
  CLI::App* digest = app->add_subcommand(
      "digest", "Digest a file through the provider (Degist_Init, _Update, _Final)");
  digest->add_option("file", options->file, "File to digest")->required();
  digest->add_option("-o,--output", options->output,
                     "Also write the digest's bytes here ('-': standard output)");
  AddFileDigestOptions(digest, &options->digest);
  AddSessionCommand(digest, global, options, false, Digest, commands);
}

}  // namespace kxoes
