// A second peer for the client benchmark: an echo served by xmlrpc-c's own
// HTTP server (Abyss), a widely used XML-RPC server library.  Every call of
// the method answers its parameters back as one array.  It runs as a child
// process: xmlrpc-c carries an XML parser exporting the same symbols as the
// one this project links, so the two cannot share a process.

#ifndef KXOES_BENCH_XMLRPC_C_ECHO_H_
#define KXOES_BENCH_XMLRPC_C_ECHO_H_

// Starts the echo program on a free loopback port, serving up to
// max_connections keep-alive connections at once, until the calling thread
// ends (the child is killed with its parent thread); returns the port, or 0.
int StartXmlrpcCEcho(const char* program, const char* method, unsigned int max_connections);

#endif  // KXOES_BENCH_XMLRPC_C_ECHO_H_
