// TLS settings: the server's one context, made from the PEM files its
// options name and shared by every connection, and a client's.

#ifndef KXOES_IRPC_TLS_CONTEXT_H_
#define KXOES_IRPC_TLS_CONTEXT_H_

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

// TLS 1.2 and later, the certificate (chain) and its private key; null with
// *error saying what is wrong when a file cannot be read or used.
std::unique_ptr<boost::asio::ssl::context> MakeServerTlsContext(
    const std::string& certificate_file, const std::string& private_key_file, std::string* error);

// A client's: TLS 1.2 and later, and the server's certificate must chain to
// a certificate authority of ca_file (PEM), or of the system's store when
// ca_file is empty.  Null with *error when ca_file cannot be used.  The
// name the certificate must carry is checked per connection.
std::unique_ptr<boost::asio::ssl::context> MakeClientTlsContext(const std::string& ca_file,
                                                                std::string* error);

#endif  // KXOES_IRPC_TLS_CONTEXT_H_
