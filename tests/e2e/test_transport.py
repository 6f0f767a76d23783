"""The HTTP transport against hostile and careless clients, through raw
sockets: each case is followed by a normal call, which must succeed."""

import socket
import threading
import time
import unittest
import xmlrpc.client

from harness import Server

CALL = xmlrpc.client.dumps((), "GetOESPlugins").encode()


def post(body, headers=None, length=True):
    lines = ["POST /RPC2 HTTP/1.1", "Host: 127.0.0.1", "Content-Type: text/xml"]
    if length:
        lines.append("Content-Length: %d" % len(body))
    lines += headers or []
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def read_response(sock, buffered=b""):
    """One response (status, headers text, body) and the bytes after it;
    status is None when the server closed first."""
    data = buffered
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, "", b"", b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    head = head.decode("latin-1")
    length = 0
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.lower() == "content-length":
            length = int(value)
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return int(head.split()[1]), head, rest[:length], rest[length:]


def trickle(sock, data, seconds):
    """Sends data one byte a second until the server answers or closes."""
    sock.settimeout(1.0)
    deadline = time.time() + seconds
    for byte in data:
        try:
            sock.sendall(bytes([byte]))
            answer = sock.recv(65536)  # times out while the server waits
            return answer
        except socket.timeout:
            pass
        except OSError:
            return b""
        if time.time() > deadline:
            break
    return b""


def status_of(answer):
    return int(answer.split()[1]) if answer.startswith(b"HTTP/1.1 ") else None


class TransportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(scan=False).start()

    @classmethod
    def tearDownClass(cls):
        code = cls.server.stop()
        cls.server.cleanup()
        assert code == 0, code

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=15)
        self.addCleanup(sock.close)
        return sock

    def normal_call(self):
        [plugins] = self.server.proxy().GetOESPlugins()
        self.assertIn("Default", plugins.decode() if isinstance(plugins, bytes) else plugins)

    # Each case returns the statuses the server answered, in order.
    def slow_headers(self, sock):
        answer = trickle(sock, post(CALL), 12)
        return [status_of(answer)]

    def slow_body(self, sock):
        request = post(CALL)
        head, body = request.split(b"\r\n\r\n", 1)
        sock.sendall(head + b"\r\n\r\n")
        return [status_of(trickle(sock, body, 12))]

    def pipelined_three(self, sock):
        names = [b"First", b"Second", b"Third"]
        sock.sendall(b"".join(post(xmlrpc.client.dumps((), n.decode()).encode()) for n in names))
        statuses, rest = [], b""
        for name in names:
            status, _, body, rest = read_response(sock, rest)
            statuses.append(status)
            self.assertIn(b"no such method: " + name, body)  # answered in order
        return statuses

    def gzip_body(self, sock):
        sock.sendall(post(CALL, ["Content-Encoding: gzip"]))
        return [read_response(sock)[0]]

    def header_flood(self, sock):
        flood = ["X-Filler-%d: x" % i for i in range(20000)]
        try:
            sock.sendall(post(CALL, flood))
        except OSError:
            pass  # the server may close before taking every header
        return [read_response(sock)[0]]

    def bad_length(self, sock):
        sock.sendall(post(CALL, ["Content-Length: abc"], length=False))
        return [read_response(sock)[0]]

    def two_lengths(self, sock):
        sock.sendall(post(CALL, ["Content-Length: %d" % (len(CALL) + 1)]))
        return [read_response(sock)[0]]

    def long_method_name(self, sock):
        sock.sendall(post(xmlrpc.client.dumps((), "m" * (10 << 20)).encode()))
        status, _, body, _ = read_response(sock)
        self.assertLess(len(body), 1024)
        self.assertIn(b"mmmm...", body)
        return [status]

    def idle_connection(self, sock):
        started = time.time()
        closed = sock.recv(1) == b""
        # Closed after the keep-alive time (1 s); the bound leaves room for
        # a machine loaded by the other suites running beside this one.
        self.assertLess(time.time() - started, 10)
        return ["closed" if closed else "open"]

    def test_hostile_and_careless_clients(self):
        cases = [
            ("slow headers", self.slow_headers, [408]),
            ("slow body", self.slow_body, [408]),
            ("pipelined three", self.pipelined_three, [200, 200, 200]),
            ("gzip body", self.gzip_body, [415]),
            ("header flood", self.header_flood, [431]),
            ("bad Content-Length", self.bad_length, [400]),
            ("two Content-Lengths", self.two_lengths, [400]),
            ("long method name", self.long_method_name, [200]),
            ("idle connection", self.idle_connection, ["closed"]),
        ]
        for name, case, expected in cases:
            with self.subTest(name):
                sock = self.connect()
                # The slow cases hold their connection while another client
                # is served.
                side_errors = []

                def side_call():
                    try:
                        self.normal_call()
                    except Exception as error:  # reported below
                        side_errors.append(error)

                side = threading.Thread(target=side_call)
                side.start()
                self.assertEqual(case(sock), expected)
                side.join()
                self.assertEqual(side_errors, [])
                self.normal_call()


if __name__ == "__main__":
    unittest.main()
