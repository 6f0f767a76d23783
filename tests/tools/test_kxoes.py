"""kxoes against the real server: each command's main path and its errors,
the value kinds of "call", digests, and a sign/verify round trip with
SoftSeal."""

import base64
import hashlib
import json
import os
import pty
import re
import select
import subprocess
import tempfile
import threading
import unittest
import xmlrpc.client
import xmlrpc.server

from kxoes_helpers import (KXOES, PIN, SEAL_ID, Server, SharedServerTest, SoftSealServerTest,
                           free_port, kxoes)

class ServerDownTest(unittest.TestCase):
    def test_every_kind_of_command_says_the_server_does_not_answer(self):
        port = free_port()
        commands = [["providers"], ["seals"], ["digest", KXOES], ["call", "GetOESPlugins"],
                    ["sign", KXOES, "-s", "x", "-o", os.devnull, "--pin-env", "NOPE"]]
        for args in commands:
            with self.subTest(args=args[0]):
                result = kxoes(port, *args)
                self.assertEqual(result.returncode, 3)
                self.assertIn(b"no answer from the server at 127.0.0.1:%d" % port, result.stderr)

    def test_server_address_from_the_environment(self):
        port = free_port()
        env = dict(os.environ, KXOES_SERVER="127.0.0.1:%d" % port)
        result = subprocess.run([KXOES, "providers"], capture_output=True, env=env, timeout=60)
        self.assertEqual(result.returncode, 3)
        self.assertIn(b"127.0.0.1:%d" % port, result.stderr)


class UsageTest(unittest.TestCase):
    def test_help_for_every_command(self):
        commands = ["providers", "seals", "seal-info", "seal-image", "sign", "verify",
                    "sign-info", "certs", "cert", "digest", "call"]
        for command in [[]] + [[c] for c in commands]:
            with self.subTest(command=command):
                result = subprocess.run([KXOES] + command + ["--help"], capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"Usage: kxoes", result.stdout)

    def test_bad_usage_exits_2_before_any_call(self):
        port = free_port()  # nothing listens: reaching the server would give 3
        cases = [
            ["nosuchcommand"],
            ["sign", "doc", "-s", "demo"],            # no -o
            ["sign", "doc", "-s", "demo", "-o", "x", "--pin", PIN],  # no PIN option
            ["call", "Sign", "SealID"],               # not key=value
            ["call", "Sign", "N:int=x"],
            ["call", "Sign", "D:file=/no/such/file"],
            ["digest", "f", "--chunk-size", "0"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = kxoes(port, *args)
                self.assertEqual(result.returncode, 2, result)


class RecordingServer(xmlrpc.server.SimpleXMLRPCServer):
    """Records what arrives and answers with a reply of every kind."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), logRequests=False, use_builtin_types=True)
        self.calls = []

    def _dispatch(self, method, params):
        self.calls.append((method, params))
        return [{"StatusCode": 0, "StatusMsg": "fine"},
                ["seal-1", "two\nlines"], True, b"\x00\xffbytes", 7, 2.5]


class CallKindsTest(unittest.TestCase):
    """What "call" puts on the wire, seen by a recording XML-RPC server."""

    def setUp(self):
        self.server = RecordingServer()
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()
        self.port = self.server.server_address[1]

    def tearDown(self):
        self.server.shutdown()
        self.thread.join()
        self.server.server_close()

    def test_every_value_kind_reaches_the_wire(self):
        data = bytes(range(256))
        with tempfile.NamedTemporaryFile() as f:
            f.write(data)
            f.flush()
            result = kxoes(self.port, "call", "--no-preload", "AnyMethod", "=first",
                           "Text=a=b", "Bytes:bytes=raw", "Int:int=-5", "Bool:bool=true",
                           "B64:b64=AP8=", "File:file=" + f.name, ":int=9")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.server.calls, [("AnyMethod", (
            "first",
            {"Text": "a=b", "Bytes": b"raw", "Int": -5, "Bool": True, "B64": b"\x00\xff",
             "File": data},
            9))])

    def test_provider_option_adds_the_name_after_positional_values(self):
        result = kxoes(self.port, "-p", "X", "call", "--no-preload", "HasFunc", "=OES_Sign")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.server.calls, [("HasFunc", ("OES_Sign", {"OESName": "X"}))])

    def test_reply_is_printed_in_order_with_kinds(self):
        result = kxoes(self.port, "call", "--no-preload", "AnyMethod")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [line.split(None, 2) for line in result.stdout.decode().splitlines()]
        self.assertEqual(rows, [
            ["StatusCode", "int", "0"],
            ["StatusMsg", "text", '"fine"'],
            ["#2", "list(2)"],
            ["#2[0]", "text", '"seal-1"'],
            ["#2[1]", "text", '"two\\nlines"'],
            ["#3", "bool", "true"],
            ["#4", "bytes(7)", base64.b64encode(b"\x00\xffbytes").decode()],
            ["#5", "int", "7"],
            ["#6", "other"],
        ])


class DefaultOnlyTest(SharedServerTest):
    """A server without seal libraries: only the stand-in "Default"."""


    def test_providers_lists_default(self):
        result = kxoes(self.server, "providers", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout),
                         [{"name": "Default", "version": 0, "company": "", "path": ""}])

    def test_commands_need_a_provider(self):
        for args in (["seals"], ["-p", "Nope", "seals"], ["certs", "-p", "Nope"],
                     ["call", "-p", "Nope", "GetSealList"],
                     ["call", "GetSealList", "OESName=Nope"]):
            with self.subTest(args=args):
                result = kxoes(self.server, *args)
                self.assertEqual(result.returncode, 4, result)
                self.assertTrue(b"no such provider 'Nope'" in result.stderr or
                                b"hosts no provider" in result.stderr, result.stderr)

    def test_failed_status_exits_1_with_the_reply_printed(self):
        result = kxoes(self.server, "call", "-p", "Default", "GetSealList")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout, rb"(?m)^StatusCode +int +250539758$")
        self.assertIn(b"GetSealList failed: the provider does not offer this operation "
                      b"(status 250539758)", result.stderr)
        result = kxoes(self.server, "-p", "Default", "seals")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"GetSealList failed", result.stderr)

    def test_fault_exits_1(self):
        result = kxoes(self.server, "call", "NoSuchMethod")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"fault -32601", result.stderr)

    def test_replies_without_status_succeed(self):
        for args, expected in ((["ShutDownServer"], b""),
                               (["HasFunc", "=OES_Sign", "OESName=Default"], b"#0  bool  false"),
                               (["GetOESPlugins"], b"#0  bytes(")):
            with self.subTest(method=args[0]):
                result = kxoes(self.server, "call", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(expected, result.stdout)


class SoftSealCommandsTest(SoftSealServerTest):
    def test_providers(self):
        table = self.run_ok("providers")
        self.assertRegex(table, r"\nSoftSeal +4 +KxOES +/\S+/plugins/sealV4/softseal/")
        listed = json.loads(self.run_ok("providers", "--json"))
        self.assertEqual([p["name"] for p in listed], ["Default", "SoftSeal"])

    def test_seal_queries(self):
        self.assertEqual(self.run_ok("seals"), SEAL_ID + "\n")
        self.assertRegex(self.run_ok("-p", "SoftSeal", "seal-info", SEAL_ID),
                         r"(?m)^SealName +Demo Seal$")
        self.run_fails(1, "GetSealInfo failed: SoftSeal: ", "seal-info", "nope")
        self.run_fails(2, "seal-info needs a seal identifier", "seal-info")

    def test_seal_image_and_cert_files_are_byte_exact(self):
        request = {"OESName": "SoftSeal", "Session": "0"}
        with self.server.proxy() as proxy:
            picture = proxy.GetSealImage(dict(request, RegFlag=0, SealID=SEAL_ID.encode()))[0]
            cert = proxy.GetCert(dict(request, CertID=SEAL_ID))[0]

        out = self.run_ok("seal-image", SEAL_ID, "-o", self.path("seal.png"))
        self.assertIn("PNG picture 240x240", out)
        self.run_ok("cert", SEAL_ID, "-o", self.path("cert.der"))
        self.assertEqual(self.run_ok("certs"), SEAL_ID + "\n")
        saved = self.path("saved")
        self.run_ok("call", "-p", "SoftSeal", "--session", "GetSealImage", "RegFlag:int=0",
                    "SealID:bytes=" + SEAL_ID, "--save-bytes", saved)
        for path, expected in ((self.path("seal.png"), picture["SealPictureData"]),
                               (self.path("cert.der"), cert["SignCert"]),
                               (os.path.join(saved, "SealPictureData.bin"),
                                picture["SealPictureData"])):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected, path)
        self.run_fails(1, "GetCert failed", "cert", "nope", "-o", self.path("no.der"))
        self.run_fails(2, "cannot write", "cert", SEAL_ID, "-o", "/no/such/dir/c.der")

    def test_digest_equals_the_one_shot_digest(self):
        data = os.urandom(300_000)
        document = self.write("doc.bin", data)
        empty = self.write("empty.bin", b"")
        for method in ("SM3", "SHA256"):
            for name, content in ((document, data), (empty, b"")):
                with self.subTest(method=method, size=len(content)):
                    with self.server.proxy() as proxy:
                        [one_shot] = proxy.Digest({"OESName": "SoftSeal", "Session": "0",
                                                   "DigestMethod": method.encode(),
                                                   "DigestData": content})
                    self.assertEqual(one_shot["StatusCode"], 0)
                    # Small chunks: many Degist_Update calls.
                    result = kxoes(self.server, "digest", name, "-m", method,
                                   "--chunk-size", "65536", "-o", self.path("digest.bin"))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode(),
                                     one_shot["DigestValue"].hex() + "  " + name + "\n")
                    self.assertEqual(result.stderr, b"")  # no progress bar into a pipe
                    with open(self.path("digest.bin"), "rb") as f:
                        self.assertEqual(f.read(), one_shot["DigestValue"])
        self.assertIn(hashlib.sha256(data).hexdigest(),
                      self.run_ok("digest", document, "-m", "SHA256"))
        self.run_fails(1, "Degist_Init failed", "digest", document, "-m", "MD5")
        self.run_fails(2, "cannot read", "digest", self.path("missing"))

    def test_progress_bar_on_a_terminal(self):
        document = self.write("big.bin", os.urandom(1 << 20))
        master, slave = pty.openpty()
        try:
            proc = subprocess.Popen([KXOES, "--server", "127.0.0.1:%d" % self.server.port,
                                     "digest", document, "--chunk-size", "65536"],
                                    stdout=subprocess.PIPE, stderr=slave)
            os.close(slave)
            slave = None
            shown = b""
            for _ in range(1000):  # bounded: until the bar ends or the pty closes
                ready, _, _ = select.select([master], [], [], 10)
                if not ready:
                    break
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            proc.communicate(timeout=60)
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertEqual(proc.returncode, 0)
        self.assertIn(b"100%", shown)
        self.assertRegex(shown, rb"\r\[#+\.*\] \d+%")

    def test_call_every_kind_against_softseal(self):
        data = b"call kinds \x00\xff"
        expected = hashlib.sha256(data).digest()
        for value in ("DigestData:b64=" + base64.b64encode(data).decode(),
                      "DigestData:file=" + self.write("kinds.bin", data)):
            with self.subTest(value=value.split("=")[0]):
                out = self.run_ok("call", "-p", "SoftSeal", "Digest", value,
                                  "DigestMethod:bytes=SHA256", "Session=0")
                self.assertRegex(out, r"DigestValue +bytes\(32\) +" +
                                 re.escape(base64.b64encode(expected).decode()))
        self.assertIn("#0  bool  true",
                      self.run_ok("call", "HasFunc", "=OESV4_Sign", "OESName=SoftSeal"))
        self.assertIn("#0  bool  false",
                      self.run_ok("call", "-p", "SoftSeal", "HasFunc", ":text=OESV4_Nothing"))
        message = self.run_ok("call", "-p", "SoftSeal", "GetErrorMessage", "StatusCode:int=10005")
        self.assertIn("PIN", message)


class SignVerifyTest(SoftSealServerTest):
    def sign(self, document, output, *login, stdin=None, env=None):
        return kxoes(self.server, "sign", document, "-s", SEAL_ID, "-o", output, *login,
                     stdin=stdin, env=env)

    def test_round_trip_with_every_pin_source(self):
        document = self.write("contract.txt", b"the contract\n" * 1000)
        sources = {
            "file": (["--pin-file", self.pin_file], None, None),
            "env": (["--pin-env", "KX_TEST_PIN"], None, {"KX_TEST_PIN": PIN}),
            "prompt": ([], (PIN + "\n").encode(), None),
        }
        for name, (login, stdin, env) in sources.items():
            with self.subTest(pin=name):
                signature = self.path("contract.%s.sig" % name)
                result = self.sign(document, signature, *login, stdin=stdin, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"Signed with seal demo", result.stdout)
                self.assertNotIn(PIN.encode(), result.stdout + result.stderr)
                self.assertIn("Signature valid, seal demo",
                              self.run_ok("verify", document, "-S", signature))
                self.assertRegex(self.run_ok("sign-info", signature), r"(?m)^SealID +demo$")

        signature = self.path("contract.file.sig")
        tampered = self.write("tampered.txt", b"the contract\n" * 999)
        self.run_fails(1, "the signature is NOT valid: SoftSeal: ", "verify", tampered,
                       "-S", signature)
        self.run_fails(1, "GetSignInfo failed", "sign-info", document)
        self.assertNotIn(PIN, self.server.output() + self.server.log())

    def test_digest_file_and_raw_sign(self):
        digest = hashlib.sha256(b"made elsewhere").digest()
        digest_file = self.write("digest.bin", digest)
        signature = self.path("raw.sig")
        result = kxoes(self.server, "sign", "--digest-file", digest_file, "-s", SEAL_ID,
                       "-o", signature, "--raw", "--pin-file", self.pin_file)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.run_ok("verify", "--digest-file", digest_file, "-S", signature)
        self.run_fails(2, "give either a document or --digest-file", "verify", "-S", signature)

    def test_login_failures(self):
        document = self.write("doc.txt", b"x")
        wrong = self.write("wrong-pin.txt", b"not-the-pin\n")
        cases = [
            (["--pin-file", wrong], None, None, 1, "Login failed: SoftSeal: "),
            (["--pin-env", "KX_UNSET_PIN_VARIABLE"], None, None, 2, "is not set"),
            ([], b"", None, 2, "no PIN was typed"),
        ]
        for login, stdin, env, code, message in cases:
            with self.subTest(login=login):
                result = self.sign(document, self.path("no.sig"), *login, stdin=stdin, env=env)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(message.encode(), result.stderr)
        self.assertFalse(os.path.exists(self.path("no.sig")))
        self.run_fails(1, "Sign failed", "sign", document, "-s", "nope", "-o",
                       self.path("no.sig"), "--pin-file", self.pin_file)

    def test_call_with_a_logged_in_session(self):
        digest = hashlib.sha256(b"by call").digest()
        digest_b64 = base64.b64encode(digest).decode()
        saved = self.path("call-sign")
        self.run_ok("call", "-p", "SoftSeal", "--session", "--pin-file", self.pin_file, "Sign",
                    "SealID:bytes=" + SEAL_ID, "DigestData:b64=" + digest_b64,
                    "--save-bytes", saved)
        signature = os.path.join(saved, "SignatureValue.bin")
        self.run_ok("call", "-p", "SoftSeal", "Verify", "DigestData:b64=" + digest_b64,
                    "SignatureValue:file=" + signature)
        # Without a login the provider refuses, and the exit code says so.
        result = kxoes(self.server, "call", "-p", "SoftSeal", "--session", "Sign",
                       "SealID:bytes=" + SEAL_ID, "DigestData:b64=" + digest_b64)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Sign failed: SoftSeal: ", result.stderr)

    def test_every_session_is_closed(self):
        def count(word):
            return self.server.output().count("OES_XmlRpcEngine::%s\n" % word)

        opened, closed = count("OpenSession"), count("CloseSession")
        document = self.write("s.txt", b"s")
        wrong = self.write("wrong.txt", b"nope-nope\n")
        for args in (["seals"], ["seal-info", "nope"], ["digest", document],
                     ["sign", document, "-s", SEAL_ID, "-o", self.path("s.sig"),
                      "--pin-file", wrong],
                     ["sign", document, "-s", SEAL_ID, "-o", self.path("s.sig"),
                      "--pin-file", self.pin_file],
                     ["call", "-p", "SoftSeal", "--session", "GetSealList"]):
            kxoes(self.server, *args)
        self.assertGreater(count("OpenSession"), opened)
        self.assertEqual(count("OpenSession") - opened, count("CloseSession") - closed)


if __name__ == "__main__":
    unittest.main()
