/*
 * Builds the TLS contexts for both ends of a connection. Each maker sets the protocol limits, then
 * loads its files through an error code, so that a bad file ends in a null result and a message in
 * *error, which is left alone on success. ServerTlsFilesError runs the server maker just to learn
 * that message.
 */
#include "irpc/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "irpc/server.h"

namespace {

namespace ssl = boost::asio::ssl;

// OpenSSL's reason when it has one (it says which file and why), else
// the error's own text.
std::string Reason(const boost::system::error_code& error) {
  const std::string text = error.message();
  return text.empty() ? "unknown error" : text;
}

}  // namespace

std::unique_ptr<ssl::context> MakeServerTlsContext(const std::string& certificate_file,
                                                   const std::string& private_key_file,
                                                   std::string* error) {
  if (certificate_file.empty() || private_key_file.empty()) {
    *error = "both a certificate file and a private key file are needed";
    return nullptr;
  }
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::single_dh_use);
  // The options above leave TLS 1.0 and 1.1 open; this closes them.
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  boost::system::error_code failure;
  // The server's own certificate must come first in the file, any intermediates after it.
  context->use_certificate_chain_file(certificate_file, failure);
  if (failure) {
    *error = "cannot use the certificate file " + certificate_file + ": " + Reason(failure);
    return nullptr;
  }
  context->use_private_key_file(private_key_file, ssl::context::pem, failure);
  if (failure) {
    *error = "cannot use the private key file " + private_key_file + ": " + Reason(failure);
    return nullptr;
  }
  // Compares the key with the certificate held in the context, so both must be loaded by now.
  if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
    // The failed check leaves entries in this thread's OpenSSL error queue, where a later,
    // unrelated call could take them for its own failure.
    ERR_clear_error();
    *error = "the private key " + private_key_file + " does not belong to the certificate " +
             certificate_file;
    return nullptr;
  }
  return context;
}

std::unique_ptr<ssl::context> MakeClientTlsContext(const std::string& ca_file, std::string* error) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  // Without this, OpenSSL's client default completes the handshake even when the certificate fails
  // verification.
  context->set_verify_mode(ssl::verify_peer);
  boost::system::error_code failure;
  if (ca_file.empty()) {
    context->set_default_verify_paths(failure);
  } else {
    context->load_verify_file(ca_file, failure);
  }
  if (failure) {
    *error = ca_file.empty()
                 ? "cannot use the system's certificate authorities: " + Reason(failure)
                 : "cannot use the certificate authorities of " + ca_file + ": " + Reason(failure);
    return nullptr;
  }
  return context;
}

// Empty when the files work. The trial context is freed at once, so nothing loaded here is kept.
std::string ServerTlsFilesError(const std::string& certificate_file,
                                const std::string& private_key_file) {
  std::string error;
  return MakeServerTlsContext(certificate_file, private_key_file, &error) ? std::string() : error;
}
