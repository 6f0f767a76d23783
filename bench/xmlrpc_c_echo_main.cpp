// The xmlrpc-c echo program: bench_xmlrpc_c_echo METHOD MAX_CONNECTIONS
// prints the loopback port it listens on, then serves until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

namespace {

// A call with parameters 7 and "a" gets the array [7, "a"]; a call with none gets an empty array.
class EchoMethod : public xmlrpc_c::method {
 public:
  void execute(const xmlrpc_c::paramList& params, xmlrpc_c::value* result) override {
    std::vector<xmlrpc_c::value> values;
    for (unsigned int i = 0; i < params.size(); ++i) values.push_back(params[i]);
    *result = xmlrpc_c::value_array(values);
  }
};

// A bound loopback socket on a port the kernel picks.
int BindFreePort(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves port 0, which makes bind pick a free port; getsockname must follow
  // bind to learn which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  // The early exits print nothing, so a parent reading stdout sees end of file instead of a port.
  if (argc != 3) return 2;
  const unsigned int max_connections = static_cast<unsigned int>(std::atoi(argv[2]));
  int port = 0;
  const int fd = BindFreePort(&port);
  if (fd < 0) return 1;
  xmlrpc_c::registry registry;
  registry.addMethod(argv[1], new EchoMethod);
  // The server keeps a plain pointer to registry, which therefore has to outlive it.
  // keepaliveMaxConn limits the calls carried by one connection, not the number of connections.
  xmlrpc_c::serverAbyss server(xmlrpc_c::serverAbyss::constrOpt()
                                   .registryP(&registry)
                                   .socketFd(fd)
                                   .maxConn(max_connections)
                                   .maxConnBacklog(max_connections)
                                   .keepaliveTimeout(60)
                                   .keepaliveMaxConn(1000000));
  std::printf("%d\n", port);
  // Stdout on a pipe is fully buffered, and run() keeps serving, so without this flush the parent
  // would wait for the port indefinitely.
  std::fflush(stdout);
  server.run();
  return 0;
}
