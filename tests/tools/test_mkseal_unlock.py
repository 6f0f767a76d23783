"""kxoes-mkseal's PIN attempt limit and its unlock command: a seal is locked
through the library itself (loaded with ctypes, as a host would), then
unlocked from the command line; a row per behaviour."""

import ctypes
import json
import os
import subprocess
import tempfile
import unittest

from kxoes_helpers import MKSEAL, PIN, SOFTSEAL_LIB, softseal_missing

WRONG_PIN, LOCKED = 10005, 10022


class MksealUnlockTest(unittest.TestCase):
    def setUp(self):
        missing = softseal_missing()
        if missing:
            self.skipTest(missing)
        self.work = tempfile.TemporaryDirectory(prefix="kxoes-unlock-")
        self.addCleanup(self.work.cleanup)
        self.store = os.path.join(self.work.name, "store")
        self.env = dict(os.environ, KX_TEST_PIN=PIN, KX_WRONG_PIN="not-the-pin",
                        KXOES_SOFTSEAL_STORE=self.store)

    def mkseal(self, *args):
        return subprocess.run([MKSEAL] + list(args), capture_output=True, env=self.env,
                              stdin=subprocess.DEVNULL, timeout=60)

    def login(self, pin):
        """One login through the library in a fresh session."""
        if os.environ.get("KX_SANITIZED"):
            # An instrumented library cannot be loaded into this Python.
            self.skipTest("the sanitizer build's library needs its runtime loaded first")
        os.environ["KXOES_SOFTSEAL_STORE"] = self.store
        lib = ctypes.CDLL(SOFTSEAL_LIB)
        session = ctypes.c_int32()
        self.assertEqual(lib.OESV4_OpenSession(ctypes.byref(session)), 0)
        data = pin.encode()
        rc = lib.OESV4_Login(session, data, len(data))
        lib.OESV4_CloseSession(session)
        return rc

    def test_limit_recorded_at_creation(self):
        rows = [(["--pin-attempts", "0"], 2), (["--pin-attempts", "101"], 2),
                (["--pin-attempts", "x"], 2), (["--pin-attempts", "3"], 0)]
        for extra, code in rows:
            with self.subTest(extra=extra):
                result = self.mkseal("--id", "limited", "--name", "Limited", "--pin-env",
                                     "KX_TEST_PIN", *extra)
                self.assertEqual(result.returncode, code, result)
        with open(os.path.join(self.store, "limited", "seal.json")) as f:
            self.assertEqual(json.load(f)["pinAttemptLimit"], 3)

    def test_unlock_rows(self):
        self.assertEqual(self.mkseal("--id", "demo", "--name", "Demo", "--pin-env", "KX_TEST_PIN",
                                     "--pin-attempts", "2").returncode, 0)
        unlock = ["unlock", "--id", "demo"]
        rows = [
            (["unlock"], 2, "stderr", "kxoes-mkseal: --id is required"),
            (["unlock", "--id", "nope", "--pin-env", "KX_TEST_PIN"], 2, "stderr",
             "kxoes-mkseal: no seal 'nope' in " + self.store),
            (unlock, 2, "stderr", "standard input is not a terminal"),
            (unlock + ["--pin-env", "KX_WRONG_PIN"], 1, "stderr",
             "kxoes-mkseal: the PIN does not open the key of seal 'demo'"),
            (unlock + ["--pin-env", "KX_TEST_PIN"], 0, "stdout",
             "Seal 'demo' was not locked; its count of wrong PINs (0 of 2) starts again at 0"),
            (["unlock", "--help"], 0, "stdout", "--pin-file"),
            (["--help"], 0, "stdout", "unlock"),
        ]
        for args, code, stream, expected in rows:
            with self.subTest(args=args):
                result = self.mkseal(*args)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(expected, getattr(result, stream).decode())

        self.assertEqual([self.login("wrong-%d" % i) for i in range(3)], [WRONG_PIN, WRONG_PIN, LOCKED])
        self.assertEqual(self.login(PIN), LOCKED)
        result = self.mkseal(*unlock, "--store", self.store, "--pin-env", "KX_TEST_PIN")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("Unlocked seal 'demo' after 2 wrong PINs in a row", result.stdout.decode())
        self.assertEqual(self.login(PIN), 0)
        for output in (result.stdout, result.stderr):
            self.assertNotIn(PIN, output.decode())


if __name__ == "__main__":
    unittest.main()
