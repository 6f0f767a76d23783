"""The installed tree: "cmake --install" into a temporary prefix, then the
installed server, run from its own path, finds the bundled provider beside
itself and serves it to the installed kxoes."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from kxoes_helpers import Server, make_store, redirect_service_token, softseal_missing

BUILD_DIR = os.environ.get("KX_BUILD_DIR", "")
CMAKE = os.environ.get("KX_CMAKE", "cmake")


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = softseal_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.prefix = tempfile.mkdtemp(prefix="kxoes-install-")
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, capture_output=True, timeout=300)
        cls.server_dir = os.path.join(cls.prefix, "lib", "kxoes-server")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_layout(self):
        for path, check in ((("bin", "kxoes"), os.X_OK), (("bin", "kxoes-mkseal"), os.X_OK),
                            ((self.server_dir, "KxOESServer"), os.X_OK),
                            ((self.server_dir, "plugins", "seal"), os.R_OK),
                            ((self.server_dir, "plugins", "sealV4", "softseal", "plugin.ini"),
                             os.R_OK),
                            (("share", "doc", "KxOESServer", "user-guide.md"), os.R_OK),
                            (("share", "bash-completion", "completions", "kxoes"), os.R_OK),
                            (("share", "bash-completion", "completions", "kxoes-mkseal"),
                             os.R_OK)):
            with self.subTest(path=path):
                self.assertTrue(os.access(self.installed(*path), check))
        with open(self.installed("lib", "systemd", "system", "kxoes-server.service")) as f:
            unit = f.read()
        self.assertIn("\nExecStart=%s -Port=127.0.0.1:9000 -ScanOES=1 %%L/kxoes-server\n"
                      % self.installed(self.server_dir, "KxOESServer"), unit)
        self.assertIn("\nDynamicUser=yes\n", unit)
        self.assertIn("\nKillSignal=SIGTERM\n", unit)

    def complete(self, tool, *words):
        """What the installed completion offers for the words typed so far
        (the last one being completed)."""
        function = {"kxoes": "_kxoes", "kxoes-mkseal": "_kxoes_mkseal"}[tool]
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); %s; '
                  'printf "%%s\\n" "${COMPREPLY[@]}"' % function)
        result = subprocess.run(
            ["bash", "--norc", "-c", script, "bash",
             self.installed("share", "bash-completion", "completions", tool), tool] + list(words),
            capture_output=True, timeout=60, check=True)
        return set(result.stdout.decode().split())

    def test_completion(self):
        rows = [
            ("kxoes", ["se"], {"seals", "seal-info", "seal-image"}),
            ("kxoes", ["--server", "9000", "sign", "--pin-"], {"--pin-file", "--pin-env"}),
            ("kxoes", ["digest", "f", "-m", ""], {"SM3", "SHA256"}),
            ("kxoes", ["--ver"], {"--version"}),
            ("kxoes-mkseal", ["--algorithm", ""], {"sm2", "p256"}),
            ("kxoes-mkseal", ["--pin-"], {"--pin-file", "--pin-env", "--pin-attempts"}),
            ("kxoes-mkseal", ["un"], {"unlock"}),
            ("kxoes-mkseal", ["unlock", "--id", "demo", "--pin-"], {"--pin-file", "--pin-env"}),
        ]
        for tool, words, expected in rows:
            with self.subTest(words=words):
                self.assertEqual(self.complete(tool, *words), expected)

    def test_completion_knows_every_command_and_option(self):
        def help_text(*args):
            return subprocess.run(list(args) + ["--help"], capture_output=True, timeout=60,
                                  check=True).stdout.decode()

        def options(help_output):
            return set(re.findall(r"(?m)(?:^  |,)(--?[\w-]+)", help_output))

        kxoes = self.installed("bin", "kxoes")
        top = help_text(kxoes)
        commands = re.findall(r"(?m)^  ([a-z-]+) {2,}", top.split("Subcommands:")[1])
        self.assertEqual(self.complete("kxoes", ""), set(commands))
        self.assertEqual(self.complete("kxoes", "-"), options(top))
        for command in commands:
            with self.subTest(command=command):
                self.assertLessEqual(options(help_text(kxoes, command)),
                                     self.complete("kxoes", command, "-"))
        mkseal = self.installed("bin", "kxoes-mkseal")
        self.assertEqual(options(help_text(mkseal)), self.complete("kxoes-mkseal", "-"))
        self.assertEqual(options(help_text(mkseal, "unlock")),
                         self.complete("kxoes-mkseal", "unlock", "-"))

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
    def test_unit_passes_systemd_checks(self):
        result = subprocess.run(
            ["systemd-analyze", "verify",
             self.installed("lib", "systemd", "system", "kxoes-server.service")],
            capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_installed_server_serves_the_bundled_provider(self):
        work = tempfile.mkdtemp(prefix="kxoes-install-run-")
        try:
            store, _ = make_store(work)
            # The harness's folder holds the log and crash reports; the server
            # itself runs from the installed path, not from a copy.
            redirect_service_token(
                self.installed("etc", "kxoes-server", "KxOESServer.conf"),
                os.path.join(work, "token"))
            server = Server(env={"KXOES_SOFTSEAL_STORE": store})
            server.binary = self.installed(self.server_dir, "KxOESServer")
            server.args = ["-Port=%d" % server.port, "-ScanOES=1", server.dir]
            with server:
                with server.proxy() as proxy:
                    [plugins] = proxy.GetOESPlugins()
                self.assertIn(b'"SoftSeal"', plugins)
                installed_kxoes = [self.installed("bin", "kxoes"), "--server",
                                   "127.0.0.1:%d" % server.port, "seals"]
                result = subprocess.run(installed_kxoes, capture_output=True, timeout=60)
                self.assertEqual(result.stdout, b"demo\n", result.stderr)
                self.assertIn("LibraryFile: " + self.installed(
                    self.server_dir, "plugins", "sealV4", "softseal"), server.output())
                self.assertEqual(server.stop(), 0)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
