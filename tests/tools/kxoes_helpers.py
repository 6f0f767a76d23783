"""What the kxoes tests share: running kxoes, making a SoftSeal seal, and a
server hosting SoftSeal."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (  # noqa: E402  (the path is set just above)
    Server, SharedServerTest, free_port, redirect_service_token)

KXOES = os.environ.get("KXOES", "")
SOFTSEAL_LIB = os.environ.get("KX_SOFTSEAL_LIB", "")
MKSEAL = os.environ.get("KX_MKSEAL", "")
PIN = "demo-pin-4711"
SEAL_ID = "demo"


def kxoes(server, *args, stdin=None, env=None, timeout=120):
    """Runs kxoes against server (a harness Server or a port number)."""
    port = server if isinstance(server, int) else server.port
    full_env = dict(os.environ, **(env or {}))
    full_env.pop("KXOES_SERVER", None)
    return subprocess.run([KXOES, "--server", "127.0.0.1:%d" % port] + list(args),
                          input=stdin, capture_output=True, env=full_env, timeout=timeout)


def softseal_missing():
    if not (SOFTSEAL_LIB and os.path.exists(SOFTSEAL_LIB)):
        return "the SoftSeal library is not built (KX_SOFTSEAL_LIB)"
    if not (MKSEAL and os.path.exists(MKSEAL)):
        return "kxoes-mkseal is not built (KX_MKSEAL)"
    return None


def make_store(folder, seal_id=SEAL_ID, pin=PIN):
    """A SoftSeal seal store in folder holding one seal; returns the PIN file."""
    pin_file = os.path.join(folder, "pin.txt")
    with open(pin_file, "w") as f:
        f.write(pin + "\n")
    store = os.path.join(folder, "store")
    subprocess.run([MKSEAL, "--store", store, "--id", seal_id, "--name", "Demo Seal",
                    "--pin-file", pin_file], check=True, capture_output=True, timeout=60)
    return store, pin_file


class SoftSealServerTest(unittest.TestCase):
    """One server hosting SoftSeal with one seal, shared by the class."""

    @classmethod
    def setUpClass(cls):
        missing = softseal_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.work = tempfile.TemporaryDirectory(prefix="kxoes-tools-")
        cls.store, cls.pin_file = make_store(cls.work.name)
        cls.server = Server(plugins={"sealV4/softseal": SOFTSEAL_LIB},
                            env={"KXOES_SOFTSEAL_STORE": cls.store}).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()
        cls.work.cleanup()

    def path(self, name):
        return os.path.join(self.work.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def run_ok(self, *args, **kw):
        result = kxoes(self.server, *args, **kw)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode()

    def run_fails(self, code, message, *args, **kw):
        result = kxoes(self.server, *args, **kw)
        self.assertEqual(result.returncode, code, result)
        self.assertIn(message, result.stderr.decode(errors="replace"))
        return result
