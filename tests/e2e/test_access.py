"""Who may call: HTTPS with a test CA, the access token (missing, wrong,
right; Basic and Bearer), a listen address beyond loopback, and the policy of
the administration methods.  Through Python's xmlrpc.client and kxoes."""

import base64
import http.client
import json
import os
import shutil
import socket
import ssl
import stat
import subprocess
import tempfile
import unittest
import xmlrpc.client

from harness import WINDOWS, Server, command, reported_path
from tls_files import make_tls_files

KXOES = os.environ.get("KXOES", "")
FIXTURE = os.environ.get("KX_FIXTURE_OESV4", "")
TOKEN = "e2e-token-%d-0123456789abcdef" % os.getpid()


def kxoes(*args, env=None):
    full_env = {name: value for name, value in os.environ.items()
                if name not in ("KXOES_SERVER", "KXOES_TOKEN_FILE", "KXOES_CACERT")}
    full_env.update(env or {})
    return subprocess.run(command(KXOES, *args), capture_output=True, env=full_env, timeout=60)


def write_token(folder, token=TOKEN, mode=0o600):
    path = os.path.join(folder, "token")
    with open(path, "w") as f:
        f.write(token + "\n")
    os.chmod(path, mode)
    return path


def providers(proxy):
    """The JSON text of GetOESPlugins (a stream value)."""
    value = proxy.GetOESPlugins()[0]
    return (value.data if isinstance(value, xmlrpc.client.Binary) else value).decode()


def status(reply):
    """StatusCode and StatusMsg of a reply (a struct, or its values in a list)."""
    merged = {}
    for value in (reply if isinstance(reply, list) else [reply]):
        if isinstance(value, dict):
            merged.update(value)
    return merged.get("StatusCode"), merged.get("StatusMsg", "")


def post(port, headers):
    """A GetOESPlugins call with the given headers; the response."""
    body = xmlrpc.client.dumps((), "GetOESPlugins").encode()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("POST", "/RPC2", body, dict(headers, **{"Content-Type": "text/xml"}))
    response = connection.getresponse()
    response.read()
    connection.close()
    return response


class SecretsStayOut:
    """Checks, after each test, that the token reached neither log nor console."""

    def assertNoSecret(self, server, secret):
        self.assertNotIn(secret, server.log())
        self.assertNotIn(secret, server.output())


class TlsTest(unittest.TestCase, SecretsStayOut):
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="kxoes-tls-")
        cls.ca, cls.cert, cls.key = make_tls_files(cls.files)
        cls.server = Server(scan=False, conf="TLSCertificate=%s\nTLSPrivateKey=%s\n"
                            % (cls.cert, cls.key)).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()
        shutil.rmtree(cls.files, ignore_errors=True)

    def https_proxy(self, host="localhost"):
        context = ssl.create_default_context(cafile=self.ca)
        return xmlrpc.client.ServerProxy("https://%s:%d/RPC2" % (host, self.server.port),
                                         context=context)

    def test_python_client_calls_over_https(self):
        for host in ("localhost", "127.0.0.1"):
            with self.subTest(host=host):
                self.assertIn("Default", providers(self.https_proxy(host)))

    def test_untrusted_certificate_is_refused_by_the_client(self):
        proxy = xmlrpc.client.ServerProxy("https://localhost:%d/RPC2" % self.server.port,
                                          context=ssl.create_default_context())
        with self.assertRaises(ssl.SSLCertVerificationError):
            proxy.GetOESPlugins()

    def test_plain_http_is_not_served(self):
        with self.assertRaises((ConnectionError, http.client.HTTPException, OSError)):
            self.server.proxy().GetOESPlugins()
        # The server goes on serving HTTPS.
        self.assertIn("Default", providers(self.https_proxy()))

    def tls_socket(self):
        context = ssl.create_default_context(cafile=self.ca)
        raw = socket.create_connection(("127.0.0.1", self.server.port), timeout=15)
        return context.wrap_socket(raw, server_hostname="localhost")

    def read_replies(self, connection, count):
        """The status lines of count replies read from connection."""
        data = b""
        statuses = []
        while len(statuses) < count:
            head, sep, rest = data.partition(b"\r\n\r\n")
            if sep:
                status_line = head.split(b"\r\n")[0]
                length = 0
                for line in head.split(b"\r\n")[1:]:
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value)
                if len(rest) >= length:
                    statuses.append(status_line)
                    data = rest[length:]
                    continue
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
        return statuses

    def test_transport_over_tls(self):
        call = xmlrpc.client.dumps(("x" * (3 * 1024 * 1024),), "GetOESPlugins").encode()
        request = (b"POST /RPC2 HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\n"
                   b"Content-Length: %d\r\n\r\n" % len(call)) + call
        with self.subTest("keep-alive, pipelined, large bodies"):
            with self.tls_socket() as connection:
                connection.sendall(request + request)
                self.assertEqual(self.read_replies(connection, 2), [b"HTTP/1.1 200 OK"] * 2)
                connection.sendall(request)
                self.assertEqual(self.read_replies(connection, 1), [b"HTTP/1.1 200 OK"])
        with self.subTest("100-continue"):
            head, _, body = request.partition(b"\r\n\r\n")
            with self.tls_socket() as connection:
                connection.sendall(head + b"\r\nExpect: 100-continue\r\n\r\n")
                self.assertEqual(self.read_replies(connection, 1), [b"HTTP/1.1 100 Continue"])
                connection.sendall(body)
                self.assertEqual(self.read_replies(connection, 1), [b"HTTP/1.1 200 OK"])
        with self.subTest("a request that stops halfway is answered 408"):
            with self.tls_socket() as connection:
                connection.sendall(request[:30])  # the headers get 5 s
                self.assertEqual(self.read_replies(connection, 1),
                                 [b"HTTP/1.1 408 Request Timeout"])

    @unittest.skipUnless(KXOES, "kxoes is not built (KXOES)")
    def test_kxoes_calls_over_https_with_the_ca_file(self):
        url = "https://localhost:%d/RPC2" % self.server.port
        done = kxoes("--server", url, "--cacert", self.ca, "call", "GetOESPlugins")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"bytes(", done.stdout)
        untrusted = kxoes("--server", url, "call", "GetOESPlugins")
        self.assertEqual(untrusted.returncode, 3, untrusted.stderr)

    @unittest.skipUnless(KXOES, "kxoes is not built (KXOES)")
    def test_kxoes_refuses_a_certificate_for_another_name(self):
        files = tempfile.mkdtemp(prefix="kxoes-tls-")
        try:
            ca, cert, key = make_tls_files(files, names="DNS:elsewhere.example")
            with Server(scan=False, conf="TLSCertificate=%s\nTLSPrivateKey=%s\n"
                        % (cert, key)) as server:
                for host in ("localhost", "127.0.0.1"):
                    with self.subTest(host=host):
                        refused = kxoes("--server", "https://%s:%d/RPC2" % (host, server.port),
                                        "--cacert", ca, "call", "GetOESPlugins")
                        self.assertEqual(refused.returncode, 3, refused.stderr)
                        self.assertIn(b"certificate verify failed", refused.stderr)
        finally:
            shutil.rmtree(files, ignore_errors=True)


class TokenTest(unittest.TestCase, SecretsStayOut):
    """RequireToken=1 on loopback, with a token file the server writes."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server(scan=False, conf="RequireToken=1\n").start()
        cls.token_file = os.path.join(cls.server.dir, "KxOESServer.token")
        with open(cls.token_file) as f:
            cls.token = f.read().strip()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()

    @unittest.skipIf(WINDOWS, "Windows files have no group or mode bits")
    def test_token_file_without_its_group_stays_private(self):
        with Server(scan=False, conf="RequireToken=1\nTokenGroup=no-such-group-kx\n") as server:
            self.assertIn("TokenGroup: cannot give", server.output())
            self.assertIn("no-such-group-kx", server.log())
            token_file = os.path.join(server.dir, "KxOESServer.token")
            self.assertEqual(stat.S_IMODE(os.stat(token_file).st_mode), 0o640)
            self.assertEqual(os.stat(token_file).st_gid, os.getgid())

    @unittest.skipIf(WINDOWS, "Windows files have no mode bits")
    def test_token_file_is_written_for_owner_and_group_only(self):
        mode = stat.S_IMODE(os.stat(self.token_file).st_mode)
        self.assertEqual(mode, 0o640)
        self.assertRegex(self.token, r"^[0-9a-f]{64}$")

    def test_missing_and_wrong_credentials_get_401(self):
        wrong = base64.b64encode(b"user:not-the-token").decode()
        cases = {
            "missing": {},
            "wrong basic": {"Authorization": "Basic " + wrong},
            "wrong bearer": {"Authorization": "Bearer not-the-token"},
            "token as user name": {"Authorization": "Basic " +
                                   base64.b64encode((self.token + ":x").encode()).decode()},
            "malformed": {"Authorization": "Basic %%%"},
        }
        for name, headers in cases.items():
            with self.subTest(name):
                response = post(self.server.port, headers)
                self.assertEqual(response.status, 401)
                challenges = response.msg.get_all("WWW-Authenticate")
                self.assertTrue(any(c.startswith("Basic realm=") for c in challenges))
                self.assertTrue(any(c.startswith("Bearer") for c in challenges))
        log = self.server.log()
        self.assertIn("Refused request from 127.0.0.1:", log)
        self.assertIn("no access token", log)
        self.assertIn("wrong access token", log)
        self.assertNoSecret(self.server, self.token)

    def test_right_token_as_basic_password_or_bearer(self):
        proxy = xmlrpc.client.ServerProxy("http://anyone:%s@127.0.0.1:%d/RPC2"
                                          % (self.token, self.server.port))
        self.assertIn("Default", providers(proxy))
        response = post(self.server.port, {"Authorization": "Bearer " + self.token})
        self.assertEqual(response.status, 200)
        self.assertNoSecret(self.server, self.token)

    def test_python_client_without_token_sees_401(self):
        with self.assertRaises(xmlrpc.client.ProtocolError) as raised:
            self.server.proxy().GetOESPlugins()
        self.assertEqual(raised.exception.errcode, 401)

    def test_health_needs_the_token_too(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        connection.request("GET", "/health")
        self.assertEqual(connection.getresponse().status, 401)
        connection.close()

    @unittest.skipUnless(KXOES, "kxoes is not built (KXOES)")
    def test_kxoes_with_and_without_token_file(self):
        server = "127.0.0.1:%d" % self.server.port
        done = kxoes("--server", server, "--token-file", self.token_file, "call", "GetOESPlugins")
        self.assertEqual(done.returncode, 0, done.stderr)
        by_env = kxoes("--server", server, "call", "GetOESPlugins",
                       env={"KXOES_TOKEN_FILE": self.token_file})
        self.assertEqual(by_env.returncode, 0, by_env.stderr)
        refused = kxoes("--server", server, "call", "GetOESPlugins")
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"--token-file", refused.stderr)
        missing = kxoes("--server", server, "--token-file", "/nonexistent/token", "providers")
        self.assertEqual(missing.returncode, 2)
        for run in (done, by_env, refused):
            self.assertNotIn(self.token.encode(), run.stdout + run.stderr)
        self.assertNoSecret(self.server, self.token)


class StartUpTest(unittest.TestCase):
    """What the server refuses to start with, and the remote listen address."""

    def start_refused(self, conf, args=None, files=None):
        server = Server(scan=False, conf=conf, args=args)
        try:
            for name, (text, mode) in (files or {}).items():
                path = os.path.join(server.dir, name)
                with open(path, "w") as f:
                    f.write(text)
                os.chmod(path, mode)
            server.start(wait=False)
            code = server.wait_exit()
            return code, server.output(), server.log()
        finally:
            server.cleanup()

    def test_non_loopback_without_tls_is_refused(self):
        code, output, log = self.start_refused("", args=["-Port=0.0.0.0:%d" % 9])
        self.assertNotEqual(code, 0)
        refusal = [line for line in output.splitlines() if line.startswith("Not starting:")]
        self.assertEqual(len(refusal), 1, output)
        self.assertIn("TLSCertificate", refusal[0])
        self.assertIn("TLSPrivateKey", refusal[0])
        self.assertIn(refusal[0], log)

    def test_unusable_settings_are_refused(self):
        cases = {
            "missing certificate": ("TLSCertificate=/nonexistent.pem\nTLSPrivateKey=/x.key\n",
                                    {}, "TLSCertificate"),
            "token file others may read": ("RequireToken=1\nTokenFile=open.token\n",
                                           {"open.token": (TOKEN + "\n", 0o644)}, "chmod o-rwx"),
            "token too short": ("AdminRequiresToken=1\nTokenFile=short.token\n",
                                {"short.token": ("abc\n", 0o600)}, "16 characters"),
        }
        for name, (conf, files, expected) in cases.items():
            with self.subTest(name):
                if WINDOWS and expected == "chmod o-rwx":
                    self.skipTest("Windows files have no mode bits")
                code, output, _ = self.start_refused(conf, files=files)
                self.assertNotEqual(code, 0)
                self.assertIn("Not starting:", output)
                self.assertIn(expected, output)
                self.assertNotIn(TOKEN, output)

    def test_non_loopback_with_tls_requires_the_token(self):
        files = tempfile.mkdtemp(prefix="kxoes-tls-")
        try:
            ca, cert, key = make_tls_files(files)
            token_file = write_token(files)
            server = Server(scan=False, conf="TLSCertificate=%s\nTLSPrivateKey=%s\nTokenFile=%s\n"
                            % (cert, key, token_file))
            server.args = ["-Port=0.0.0.0:%d" % server.port]
            with server:
                context = ssl.create_default_context(cafile=ca)
                anonymous = xmlrpc.client.ServerProxy(
                    "https://localhost:%d/RPC2" % server.port, context=context)
                with self.assertRaises(xmlrpc.client.ProtocolError) as raised:
                    anonymous.GetOESPlugins()
                self.assertEqual(raised.exception.errcode, 401)
                proxy = xmlrpc.client.ServerProxy(
                    "https://kx:%s@localhost:%d/RPC2" % (TOKEN, server.port), context=context)
                self.assertIn("Default", providers(proxy))
                if KXOES:
                    done = kxoes("--server", "https://localhost:%d" % server.port, "--cacert", ca,
                                 "--token-file", token_file, "call", "GetOESPlugins")
                    self.assertEqual(done.returncode, 0, done.stderr)
                self.assertNotIn(TOKEN, server.log() + server.output())
        finally:
            shutil.rmtree(files, ignore_errors=True)


@unittest.skipUnless(FIXTURE, "the OESV4 fixture library is not built (KX_FIXTURE_OESV4)")
class AdminPolicyTest(unittest.TestCase):
    """"StartOESPlugin", "CloseOESPlugin" and "ShutDownServer" under the policy."""

    def setUp(self):
        self.outside = tempfile.mkdtemp(prefix="kxoes-outside-")
        self.outside_library = os.path.join(self.outside, "libfixture.so")
        shutil.copy2(FIXTURE, self.outside_library)

    def tearDown(self):
        shutil.rmtree(self.outside, ignore_errors=True)

    def started(self, conf):
        server = Server(conf=conf)
        inside = os.path.join(server.dir, "plugins", "sealV4", "extra")
        os.makedirs(inside)
        self.inside_library = os.path.join(inside, "libfixture.so")
        shutil.copy2(FIXTURE, self.inside_library)
        return server

    def loaded_paths(self, proxy):
        return [json.loads(text)["OESPath"] for text in proxy.GetOESInfo()[0]]

    def test_without_options_any_path_loads(self):
        with self.started("") as server:
            proxy = server.proxy()
            self.assertEqual(status(proxy.StartOESPlugin({"OESPluginPath":
                                                          self.outside_library}))[0], 0)
            self.assertIn(self.outside_library, self.loaded_paths(proxy))
            self.assertEqual(proxy.ShutDownServer(), [])

    def test_roots_refuse_outside_and_accept_inside(self):
        with self.started("RestrictStartOESPlugin=1\n") as server:
            proxy = server.proxy()
            link = os.path.join(os.path.dirname(self.inside_library), "link.so")
            os.symlink(self.outside_library, link)
            escape = os.path.join(os.path.dirname(self.inside_library), "..", "..", "..", "..",
                                  os.path.relpath(self.outside_library, "/"))
            for path in (self.outside_library, link, escape, "/nonexistent/lib.so"):
                with self.subTest(path=path):
                    code, message = status(proxy.StartOESPlugin({"OESPluginPath": path}))
                    self.assertEqual(code, -1)
                    self.assertIn("plug-in roots", message)
            self.assertIn("StartOESPlugin refused: %s is not a file below a plug-in root"
                          % self.outside_library, server.log())
            self.assertEqual(status(proxy.StartOESPlugin({"OESPluginPath":
                                                          self.inside_library}))[0], 0)
            paths = self.loaded_paths(proxy)
            self.assertIn(reported_path(os.path.realpath(self.inside_library)), paths)
            self.assertNotIn(self.outside_library, paths)

    def test_configured_roots_replace_the_scanned_folders(self):
        with self.started("RestrictStartOESPlugin=1\nPluginRoots=%s\n" % self.outside) as server:
            proxy = server.proxy()
            self.assertEqual(status(proxy.StartOESPlugin({"OESPluginPath":
                                                          self.outside_library}))[0], 0)
            self.assertEqual(status(proxy.StartOESPlugin({"OESPluginPath":
                                                          self.inside_library}))[0], -1)

    def test_admin_methods_need_the_token_when_asked(self):
        folder = tempfile.mkdtemp(prefix="kxoes-token-")
        try:
            token_file = write_token(folder)
            with self.started("AdminRequiresToken=1\nTokenFile=%s\n" % token_file) as server:
                anonymous = server.proxy()
                self.assertIn("Default", providers(anonymous))  # the rest stays open
                calls = {
                    "StartOESPlugin": {"OESPluginPath": self.inside_library},
                    "CloseOESPlugin": {"OESName": "Default"},
                    "ShutDownServer": {},
                }
                for method, request in calls.items():
                    with self.subTest(method=method):
                        code, message = status(getattr(anonymous, method)(request))
                        self.assertEqual(code, -1)
                        self.assertIn("access token", message)
                        self.assertIn("%s refused for 127.0.0.1:" % method, server.log())
                authorized = xmlrpc.client.ServerProxy("http://kx:%s@127.0.0.1:%d/RPC2"
                                                       % (TOKEN, server.port))
                self.assertEqual(status(authorized.StartOESPlugin(calls["StartOESPlugin"]))[0], 0)
                self.assertEqual(status(authorized.CloseOESPlugin(calls["CloseOESPlugin"]))[0], 0)
                self.assertEqual(authorized.ShutDownServer({}), [])
                self.assertNotIn(TOKEN, server.log() + server.output())
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
