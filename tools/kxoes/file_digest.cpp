/*
 * Opens and measures the file before anything is asked of the provider, then starts a digest there
 * and sends the chunks under the handle that came back. The same finishing call serves both
 * endings: after the last chunk its reply carries the value, and after a CliError it only ends the
 * digest, its own outcome being dropped. The progress bar follows the bytes the provider has
 * accepted, not those merely read.
 */
#include "tools/kxoes/file_digest.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "support/platform.h"
#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/progress_bar.h"
#include "tools/kxoes/reply_values.h"

namespace kxoes {

namespace {

IRPCParams FinishDigest(ProviderSession* session, const std::string& handle) {
  IRPCParams request = session->NewRequest();
  request.AddKeyValue("DigestHandle", IRPCValue::Text(handle));
  return session->CallChecked("Degist_Final", request);
}

}  // namespace

std::string DigestFile(ProviderSession* session, const std::string& path,
                       const FileDigestOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CannotRead(path, errno);
  std::error_code error;
  // The size serves the bar only, as the loop below reads to the end of the file whatever it says;
  // still, a path whose size cannot be told is refused here.
  const uint64_t total = std::filesystem::file_size(path, error);
  if (error) throw CannotRead(path, error.value());

  IRPCParams init = session->NewRequest();
  init.AddKeyValue("DigestMethod",
                   IRPCValue::Bytes(!options.method.empty()
                                        ? options.method
                                        : session->OptionalOutput("GetDigestMethod", "DigestMethod")));
  const std::string handle = ReplyBytes(session->CallChecked("Degist_Init", init), "DigestHandle");

  // A bar only where someone watches, and only when there is something to
  // wait for.
  const bool draw = options.progress && total > options.chunk_size &&
                    platform::IsTerminal(platform::StdStream::kErr);
  ProgressBar bar(draw ? &std::cerr : nullptr, total);
  // chunk_size must be at least 1, since a read of zero bytes succeeds without getting nearer the
  // end.
  std::vector<char> chunk(options.chunk_size);
  uint64_t done = 0;
  try {
    // The last, short read fails but still leaves bytes to send. With 1 MiB chunks, a 2.5 MiB file
    // gives two full reads, a failed one with gcount() 524288, then one with 0 that ends the loop.
    // An empty file sends no update.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           in.gcount() > 0) {
      IRPCParams update = session->NewRequest();
      update.AddKeyValue("DigestHandle", IRPCValue::Text(handle));
      update.AddKeyValue("DigestData", IRPCValue::Bytes(std::string(chunk.data(), in.gcount())));
      session->CallChecked("Degist_Update", update);
      done += static_cast<uint64_t>(in.gcount());
      bar.Update(done);
    }
    bar.Finish();
    // The loop ends alike at the end of the file and on a read error; bad() tells them apart.
    // Thrown inside the try, the error also ends the provider's digest.
    if (in.bad()) throw CannotRead(path, errno);
  } catch (const CliError&) {
    // Let the provider drop the digest in progress.
    try {
      // A second failure here is swallowed so that the first one, the real cause, is what the
      // caller sees.
      FinishDigest(session, handle);
    } catch (const CliError&) {
    }
    throw;
  }
  // Outside the try, so a failed finish is not followed by another on the same handle.
  return ReplyBytes(FinishDigest(session, handle), "DigestValue");
}

}  // namespace kxoes
