/*
 * Builds and compares parameter lists, talks raw TCP to a loopback port, and runs a server on a
 * background thread for the length of a test. RunningServer takes a port from FreeLoopbackPort,
 * listens on it and hands Serve to its own thread, which StopAndWait joins. RawConnection gathers
 * received bytes in one buffer: Fill extends it and ReadResponse cuts whole responses off its
 * front. The PrintTo overloads let googletest show values and params in failure messages.
 */
#include "tests/irpc/irpc_test_util.h"

#include <gtest/gtest.h>

#include "support/platform.h"

namespace irpc_test {


IRPCParams MakeParams(std::initializer_list<IRPCParams::Entry> entries) {
  IRPCParams params;
  for (const IRPCParams::Entry& entry : entries) {
    if (entry.keyed) {
      params.AddKeyValue(entry.key, entry.value);
    } else {
      params.AddValue(entry.value);
    }
  }
  return params;
}

// Compares position by position, so the same entries in another order differ. An unkeyed entry
// also differs from one keyed with an empty string.
bool SameParams(const IRPCParams& a, const IRPCParams& b) {
  if (a.Count() != b.Count()) return false;
  for (size_t i = 0; i < a.Count(); ++i) {
    const IRPCParams::Entry& x = a.entries()[i];
    const IRPCParams::Entry& y = b.entries()[i];
    if (x.keyed != y.keyed || x.key != y.key || x.value != y.value) return false;
  }
  return true;
}

int FreeLoopbackPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io);
  boost::system::error_code error;
  probe.open(boost::asio::ip::tcp::v4(), error);
  // Binding to port 0 makes the system pick a free port. The probe closes on return, so the port
  // is only likely to be free afterwards; 0 reports an error.
  if (!error) probe.bind({boost::asio::ip::address_v4::loopback(), 0}, error);
  return error ? 0 : probe.local_endpoint(error).port();
}

RawConnection::RawConnection(int port) : socket_(io_) {
  boost::system::error_code error;
  socket_.connect({boost::asio::ip::address_v4::loopback(), static_cast<uint16_t>(port)}, error);
  EXPECT_FALSE(error) << error.message();
  if (!error) platform::SetTransferTimeLimit(socket_.native_handle(), 10000);
}

RawConnection::~RawConnection() = default;

void RawConnection::Send(const std::string& bytes) {
  platform::SendAll(socket_.native_handle(), bytes.data(), bytes.size());
}

bool RawConnection::Fill() {
  char buf[65536];
  const int64_t n = platform::ReceiveWithin(socket_.native_handle(), buf, sizeof(buf));
  if (n <= 0) return false;
  buffered_.append(buf, static_cast<size_t>(n));
  return true;
}

std::string RawConnection::ReadResponse() {
  size_t header_end;
  while ((header_end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) return "";
  }
  header_end += 4;
  size_t length = 0;
  const size_t at = buffered_.find("Content-Length: ");
  // A match past the header end belongs to a body or a later response and is ignored. Without the
  // header the length stays 0, so an interim "100 Continue" comes back as headers alone. The 16
  // skips "Content-Length: ".
  if (at != std::string::npos && at < header_end) length = std::stoul(buffered_.substr(at + 16));
  while (buffered_.size() < header_end + length) {
    if (!Fill()) return "";
  }
  std::string response = buffered_.substr(0, header_end + length);
  // Bytes beyond this response stay buffered for the next call, which pipelined replies depend on.
  buffered_.erase(0, header_end + length);
  return response;
}

std::string RawConnection::ReadAll() {
  while (Fill()) {
  }
  return std::move(buffered_);
}

std::string RawExchange(int port, const std::string& request) {
  RawConnection connection(port);
  connection.Send(request);
  return connection.ReadAll();
}

RunningServer::RunningServer(const IServerOptions& options) : server_(CreateServer(options)) {}

RunningServer::~RunningServer() {
  StopAndWait();
  DestroyServer(server_);
}

void RunningServer::StopAndWait() {
  server_->Stop();
  // Stop has to come first, since Serve holds the thread until then. The joinable check covers a
  // server that never started and the destructor's second call after a test has stopped the server
  // itself.
  if (serving_.joinable()) serving_.join();
}

void RunningServer::Start(const std::string& host) {
  // Another process may take the port between the probe and Listen.
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    const int port = FreeLoopbackPort();
    // Host "[::1]" with port 9100 gives "[::1]:9100"; an empty host gives just "9100".
    const std::string address = (host.empty() ? "" : host + ":") + std::to_string(port);
    if (server_->Listen(address.c_str())) {
      port_ = port;
      address_ = address;
    }
  }
  // On failure this returns from Start, so no thread is started for a server that is not
  // listening.
  ASSERT_NE(port_, 0) << "no free loopback port on " << host;
  serving_ = std::thread([this] { server_->Serve(); });
}

}  // namespace irpc_test

void PrintTo(const IRPCValue& value, std::ostream* os) {
  switch (value.kind()) {
    case IRPCValue::Kind::kText:
      *os << "Text(" << testing::PrintToString(value.bytes()) << ")";
      break;
    case IRPCValue::Kind::kBytes:
      if (value.bytes().size() > 64) {
        *os << "Bytes(" << value.bytes().size() << " bytes)";
      } else {
        *os << "Bytes(" << testing::PrintToString(value.bytes()) << ")";
      }
      break;
    case IRPCValue::Kind::kInt:
      *os << "Int(" << value.GetInt() << ")";
      break;
    case IRPCValue::Kind::kBool:
      *os << "Bool(" << value.GetBool() << ")";
      break;
    case IRPCValue::Kind::kList:
      *os << "List[";
      for (const IRPCValue& item : value.items()) {
        PrintTo(item, os);
        *os << " ";
      }
      *os << "]";
      break;
    case IRPCValue::Kind::kOther:
      *os << "Other";
      break;
  }
}

void PrintTo(const IRPCParams& params, std::ostream* os) {
  *os << "{";
  for (const IRPCParams::Entry& entry : params.entries()) {
    if (entry.keyed) *os << entry.key << "=";
    PrintTo(entry.value, os);
    *os << "; ";
  }
  *os << "}";
}
