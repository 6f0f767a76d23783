"""What a new user meets at the command line of kxoes and kxoes-mkseal: the
server address forms, standard output as a file, file errors with their
reasons, --version, the PIN sources, --json, the hints on empty or missing
seal lists; a row per behaviour."""

import hashlib
import json
import os
import subprocess
import tempfile
import unittest

from kxoes_helpers import (MKSEAL, PIN, SEAL_ID, SOFTSEAL_LIB, Server, SoftSealServerTest,
                           free_port, kxoes, softseal_missing)

VERSION = os.environ.get("KX_VERSION", "")


def text(output):
    return output.decode(errors="replace")


class KxoesWithoutServerTest(unittest.TestCase):
    """Rows that end before any call: the port is closed, so reaching the
    server would give exit code 3."""

    def test_rows(self):
        port = free_port()
        rows = [
            # arguments, exit code, stream, text
            (["--version"], 0, "stdout", "kxoes %s\n" % VERSION),
            (["--server", "nope", "providers"], 2, "stderr",
             "kxoes: not a server address: 'nope'"),
            (["--server", "ftp://localhost:%d/RPC2" % port, "providers"], 2, "stderr",
             "not a server address"),
            (["--server", "https://localhost:%d/RPC2" % port, "providers"], 3, "stderr",
             "no answer from the server at https://localhost:%d/RPC2" % port),
            (["--token-file", "/nonexistent/token", "providers"], 2, "stderr",
             "cannot read /nonexistent/token"),
            (["--server", "localhost:%d" % port, "providers"], 3, "stderr",
             "no answer from the server at localhost:%d" % port),
            (["--server", "http://localhost:%d/RPC2" % port, "providers"], 3, "stderr",
             "no answer from the server"),
            (["seals", "--pin-file", "pin.txt", "--pin-env", "PIN"], 2, "stderr",
             "kxoes: --pin-file excludes --pin-env"),
            (["sign", "doc", "-s", "x", "-o", "y", "--login", "--pin-file", "f"], 2, "stderr",
             "kxoes: --login excludes --pin-file"),
            (["nosuchcommand"], 2, "stderr", "kxoes: "),
        ]
        for args, code, stream, expected in rows:
            with self.subTest(args=args):
                result = kxoes(port, *args)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(expected, text(getattr(result, stream)))


class KxoesWithSoftSealTest(SoftSealServerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.document = os.path.join(cls.work.name, "doc.txt")
        with open(cls.document, "wb") as f:
            f.write(b"a document\n")
        cls.signature = os.path.join(cls.work.name, "doc.sig")
        result = kxoes(cls.server, "sign", cls.document, "-s", SEAL_ID, "-o", cls.signature,
                       "--pin-file", cls.pin_file)
        assert result.returncode == 0, result

    def test_rows(self):
        missing = self.path("missing.pdf")
        empty_pin = self.write("empty-pin.txt", b"")
        blank_line_pin = self.write("blank-pin.txt", b"\n" + PIN.encode() + b"\n")
        port = self.server.port
        rows = [
            # arguments, environment, exit code, stream, text
            (["--server", "localhost:%d" % port, "seals"], None, 0, "stdout", "demo\n"),
            (["--server", "http://localhost:%d/RPC2" % port, "seals"], None, 0, "stdout",
             "demo\n"),
            (["--server", "http://127.0.0.1:%d/" % port, "seals"], None, 0, "stdout", "demo\n"),
            (["seals", "--user-id", "bob"], None, 1, "stderr",
             "kxoes: SoftSeal has no per-user seal list"),
            (["digest", missing], None, 2, "stderr",
             "kxoes: cannot read %s: No such file or directory" % missing),
            (["digest", self.work.name], None, 2, "stderr",
             "cannot read %s: Is a directory" % self.work.name),
            (["sign-info", missing], None, 2, "stderr",
             "cannot read %s: No such file or directory" % missing),
            (["verify", self.document, "-S", missing], None, 2, "stderr",
             "cannot read %s: No such file or directory" % missing),
            (["cert", SEAL_ID, "-o", "/no/such/dir/c.der"], None, 2, "stderr",
             "cannot write /no/such/dir/c.der: No such file or directory"),
            (["seals", "--pin-file", empty_pin], None, 2, "stderr",
             "kxoes: the PIN file %s is empty" % empty_pin),
            (["seals", "--pin-file", blank_line_pin], None, 2, "stderr",
             "the PIN file %s has an empty first line" % blank_line_pin),
            (["seals", "--pin-env", "KX_EMPTY_PIN"], {"KX_EMPTY_PIN": ""}, 2, "stderr",
             "the environment variable KX_EMPTY_PIN is empty"),
            (["sign", missing, "-s", SEAL_ID, "-o", self.path("x.sig"), "--pin-file",
              self.pin_file], None, 2, "stderr", "cannot read %s: No such file" % missing),
        ]
        for args, env, code, stream, expected in rows:
            with self.subTest(args=args):
                result = kxoes(self.server, *args, env=env)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(expected, text(getattr(result, stream)))
                self.assertNotIn("timestamps", text(result.stderr))

    def test_output_to_standard_output(self):
        with self.server.proxy() as proxy:
            [cert] = proxy.GetCert({"OESName": "SoftSeal", "Session": "0", "CertID": SEAL_ID})
        with open(self.document, "rb") as f:
            sha256 = hashlib.sha256(f.read()).digest()
        rows = [
            # arguments, check of the bytes on standard output, report on standard error
            (["cert", SEAL_ID, "-o", "-"], lambda out: out == cert["SignCert"],
             "Certificate demo: %d bytes written to standard output" % len(cert["SignCert"])),
            (["seal-image", SEAL_ID, "-o", "-"], lambda out: out.startswith(b"\x89PNG"),
             "written to standard output"),
            (["digest", self.document, "-m", "SHA256", "-o", "-"], lambda out: out == sha256,
             sha256.hex() + "  " + self.document),
            (["sign", self.document, "-s", SEAL_ID, "-o", "-", "--pin-file", self.pin_file],
             lambda out: len(out) > 100, "Signed with seal demo"),
        ]
        for args, check, report in rows:
            with self.subTest(args=args[0]):
                result = kxoes(self.server, *args)
                self.assertEqual(result.returncode, 0, result)
                self.assertTrue(check(result.stdout), result.stdout[:80])
                self.assertIn(report, text(result.stderr))
        # What sign wrote to standard output is a signature that verifies.
        signature = self.write("stdout.sig", kxoes(self.server, *rows[-1][0]).stdout)
        self.assertIn("Signature valid", self.run_ok("verify", self.document, "-S", signature))

    def test_json_parses_for_every_listing_and_info_command(self):
        rows = [
            (["providers"], lambda v: [p["name"] for p in v] == ["Default", "SoftSeal"]),
            (["seals"], lambda v: v == [SEAL_ID]),
            (["certs"], lambda v: v == [SEAL_ID]),
            (["seal-info", SEAL_ID], lambda v: v["SealID"] == SEAL_ID),
            (["sign-info", self.signature], lambda v: v["SealID"] == SEAL_ID),
        ]
        for args, check in rows:
            with self.subTest(command=args[0]):
                value = json.loads(self.run_ok(*args, "--json"))
                self.assertTrue(check(value), value)


class EmptyStoreTest(unittest.TestCase):
    def test_seals_says_where_the_store_is(self):
        missing = softseal_missing()
        if missing:
            self.skipTest(missing)
        with tempfile.TemporaryDirectory(prefix="kxoes-empty-") as store, \
                Server(plugins={"sealV4/softseal": SOFTSEAL_LIB},
                       env={"KXOES_SOFTSEAL_STORE": store}) as server:
            result = kxoes(server, "seals")
            library_dir = os.path.join(server.dir, "plugins", "sealV4", "softseal")
            self.assertEqual((result.returncode, result.stdout), (0, b""), result)
            for expected in ("kxoes: SoftSeal lists no seals",
                             "KXOES_SOFTSEAL_STORE in the server's environment",
                             library_dir + "/plugin.ini", library_dir + "/seals",
                             "kxoes-mkseal --store"):
                self.assertIn(expected, text(result.stderr))
            result = kxoes(server, "seals", "--json")
            self.assertEqual(json.loads(result.stdout), [])


class MksealTest(unittest.TestCase):
    def setUp(self):
        missing = softseal_missing()
        if missing:
            self.skipTest(missing)
        self.work = tempfile.TemporaryDirectory(prefix="kxoes-mkseal-")
        self.addCleanup(self.work.cleanup)

    def path(self, name):
        return os.path.join(self.work.name, name)

    def mkseal(self, *args):
        # A PIN is piped in on every row: without a terminal it must be ignored.
        env = dict(os.environ)
        env.pop("KXOES_SOFTSEAL_STORE", None)
        return subprocess.run([MKSEAL] + list(args), input=(PIN + "\n" + PIN + "\n").encode(),
                              capture_output=True, env=env, timeout=60)

    def test_rows(self):
        store = self.path("store")
        pin_file = self.path("pin.txt")
        empty = self.path("empty.txt")
        with open(pin_file, "w") as f:
            f.write(PIN + "\n")
        open(empty, "w").close()
        seal = ["--store", store, "--name", "Test Seal"]
        rows = [
            # arguments, exit code, stream, text
            (["--version"], 0, "stdout", "kxoes-mkseal %s\n" % VERSION),
            (["--name", "x", "--bogus"], 2, "stderr", "kxoes-mkseal: "),
            (["--store", store], 2, "stderr", "kxoes-mkseal: --name is required"),
            (["--name", "x", "--pin-file", pin_file], 2, "stderr", "kxoes-mkseal: give --store"),
            (seal, 2, "stderr",
             "kxoes-mkseal: standard input is not a terminal, so there is nobody to ask; "
             "give --pin-file FILE or --pin-env NAME"),
            (seal + ["--pin-file", empty], 2, "stderr", "kxoes-mkseal: %s is empty" % empty),
            (seal + ["--pin-file", self.path("nope.txt")], 2, "stderr", "kxoes-mkseal: "),
            (seal + ["--pin-file", pin_file, "--pin-env", "X"], 2, "stderr",
             "kxoes-mkseal: --pin-file excludes --pin-env"),
            (seal + ["--pin-file", pin_file, "--algorithm", "rsa"], 2, "stderr",
             "kxoes-mkseal: unknown algorithm 'rsa'"),
            (seal + ["--pin-file", pin_file, "--id", "bad id"], 2, "stderr",
             "kxoes-mkseal: invalid seal identifier"),
            (seal + ["--pin-file", pin_file, "--id", "one"], 0, "stdout", "Created seal 'one'"),
            (seal + ["--pin-file", pin_file, "--id", "one"], 2, "stderr",
             "kxoes-mkseal: a seal named 'one' already exists"),
        ]
        for args, code, stream, expected in rows:
            with self.subTest(args=args):
                result = self.mkseal(*args)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(expected, text(getattr(result, stream)))
        # Only the one good row made a seal; the piped PIN made none.
        self.assertEqual(os.listdir(store), ["one"])


if __name__ == "__main__":
    unittest.main()
