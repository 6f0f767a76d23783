"""The server process and its XML-RPC transport, seen from outside."""

import http.client
import os
import re
import signal
import socket
import threading
import time
import unittest
import xmlrpc.client

from harness import Server, SharedServerTest, free_port, reported_path
from methods import METHODS


def post(server, body, path="/RPC2", method="POST"):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    conn.request(method, path, body=body, headers={"Content-Type": "text/xml"})
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, data


def fault_code(data):
    try:
        xmlrpc.client.loads(data)
    except xmlrpc.client.Fault as fault:
        return fault.faultCode
    return None


class RunningServerTest(SharedServerTest):

    def test_forty_methods_are_registered_in_order(self):
        lines = re.findall(r"register method:(\S+)\n", self.server.output())
        self.assertEqual(lines, METHODS)
        proxy = self.server.proxy()
        for name in METHODS:
            try:
                getattr(proxy, name)()
            except xmlrpc.client.Fault as fault:
                self.assertNotEqual(fault.faultCode, -32601, name)

    def test_shutdown_is_answered_empty_and_serving_goes_on(self):
        proxy = self.server.proxy()
        self.assertEqual(proxy.ShutDownServer(), [])
        self.assertEqual(len(proxy.GetOESPlugins()), 1)

    def test_fault_codes(self):
        cases = [
            ("unknown method",
             b"<?xml version='1.0'?><methodCall><methodName>NoSuch</methodName>"
             b"<params/></methodCall>", -32601),
            ("malformed xml", b"<methodCall><methodName>GetOESPlugins</methodName>", -32700),
            ("not a methodCall", b"<?xml version='1.0'?><hello/>", -32600),
            ("bad base64",
             b"<methodCall><methodName>GetSeal</methodName><params><param><value><struct>"
             b"<member><name>SealID</name><value><base64>@@@</base64></value></member>"
             b"</struct></value></param></params></methodCall>", -32602),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                status, data = post(self.server, body)
                self.assertEqual(status, 200)
                self.assertEqual(fault_code(data), code)
        # The server is still serving after every fault.
        self.assertEqual(self.server.proxy().ShutDownServer(), [])

    def test_other_http_methods_get_405(self):
        status, _ = post(self.server, None, method="GET")
        self.assertEqual(status, 405)

    def test_oversized_body_is_refused_before_it_is_sent(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
            s.sendall(b"POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
                      b"Content-Length: 1099511627776\r\n\r\n")
            reply = s.recv(4096)
        self.assertTrue(reply.startswith(b"HTTP/1.1 413"), reply)

    def test_console_lines_come_in_order(self):
        out = self.server.output()
        expected = ["Hello KxOESServer! \n", "argc: 3\n", "argv[0] ", "argv[1] -Port=",
                    "argv[2] -ScanOES=Disable\n", "IRPC Port: %d\n" % self.server.port,
                    "CurPath: ", "LogConf: ", "WorkPath: ", "register method:GetOESPlugins\n",
                    "register method:GetErrorMessage\n",
                    "KXIRPC server init success: port %d" % self.server.port]
        position = 0
        for text in expected:
            found = out.find(text, position)
            self.assertGreaterEqual(found, 0, "%r missing after %d in:\n%s" % (text, position, out))
            position = found + len(text)

    def test_log_file_starts_with_the_engine_lines(self):
        log = self.server.log()
        lines = log.splitlines()
        self.assertRegex(lines[0], r"^INFO\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} "
                                   r"KxOESServer build: \w{3} [ \d]\d \d{4}$")
        self.assertTrue(lines[1].endswith(" CurPath: " + reported_path(self.server.dir) + "/"),
                        lines[1])
        self.assertTrue(lines[2].endswith(" Starting IRPC server port. %d" % self.server.port),
                        lines[2])


class LifecycleTest(unittest.TestCase):
    def test_termination_signals_end_the_server_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig):
                server = Server(scan=False).start()
                try:
                    server.proxy().GetOESPlugins()
                    started = time.time()
                    self.assertEqual(server.stop(sig), 0)
                    self.assertLess(time.time() - started, 10)
                    self.assertIn("Server ShutDown\n", server.output())
                    self.assertIn("Shutdown IRPC server port. %d" % server.port, server.log())
                finally:
                    server.cleanup()

    def test_trace_lines_of_concurrent_clients_are_all_written_whole(self):
        # Requests running together share writes of their trace lines; by
        # the time the server has stopped every line must be out, whole.
        clients, calls = 16, 40
        server = Server(scan=False).start()
        try:
            failures = []

            def call_many():
                try:
                    proxy = server.proxy()
                    for _ in range(calls):
                        proxy.GetSealList({"OESName": "Default", "Session": "1"})
                except Exception as e:  # reported by the test's own thread
                    failures.append(e)

            threads = [threading.Thread(target=call_many) for _ in range(clients)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(failures, [])
            self.assertEqual(server.stop(), 0)
            out = server.output()
            self.assertEqual(out.count("OES_XmlRpcEngine::GetSealList"), clients * calls)
            self.assertEqual(out.count("OES_XmlRpcEngine::GetSealList\n"), clients * calls)
            self.assertTrue(out.endswith("Server ShutDown\n"), out[-200:])
        finally:
            server.cleanup()

    def test_listen_failure_ends_with_error_line_and_nonzero_exit(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            for text in (str(port), "not-a-port", "70000"):
                with self.subTest(port=text):
                    server = Server(args=["-Port=" + text, "-ScanOES=0"]).start(wait=False)
                    try:
                        self.assertNotEqual(server.wait_exit(), 0)
                        out = server.output()
                        self.assertIn("KXIRPC server init error: port " + text, out)
                        self.assertIn("Server ShutDown\n", out)
                        self.assertIn("register method:GetErrorMessage\n", out)
                        self.assertIn("Shutdown IRPC server port. " + text, server.log())
                    finally:
                        server.cleanup()

    def test_port_and_switches_come_from_the_configuration_file(self):
        port = free_port()
        server = Server(args=[], conf="# settings\nPort = %d\nCheckUTF8=1\n" % port)
        server.port = port
        server.start()
        try:
            self.assertIn("IRPC Port: %d\n" % port, server.output())
            self.assertIn(" CheckUTF8\n", server.log())
        finally:
            server.stop()
            server.cleanup()


if __name__ == "__main__":
    unittest.main()
