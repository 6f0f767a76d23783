// The server's TLS settings: one context made from the PEM files the
// options name, shared by every connection.

#ifndef KXOES_IRPC_TLS_CONTEXT_H_
#define KXOES_IRPC_TLS_CONTEXT_H_

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

// TLS 1.2 and later, the certificate (chain) and its private key; null with
// *error saying what is wrong when a file cannot be read or used.
std::unique_ptr<boost::asio::ssl::context> MakeServerTlsContext(
    const std::string& certificate_file, const std::string& private_key_file, std::string* error);

#endif  // KXOES_IRPC_TLS_CONTEXT_H_
