"""The bundled SoftSeal provider through the real server and xmlrpc.client.

A temporary seal store gets one SM2 and one P-256 seal made by
kxoes-mkseal; the server finds the library by its ordinary discovery.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import unittest

from harness import WINDOWS, Server, command, native_path

LIBRARY = os.environ.get("KX_SOFTSEAL_LIB", "")
MKSEAL = os.environ.get("KX_MKSEAL", "")
PROVIDER = "SoftSeal"
SUCCESS = (0, 1, 512)


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    width, height = struct.unpack(">II", data[16:24])
    return width, height


def openssl_digest(algorithm, data):
    out = subprocess.run(["openssl", "dgst", "-" + algorithm, "-binary"], input=data,
                         stdout=subprocess.PIPE, check=True)
    return out.stdout


def flip_bit(data, index):
    return data[:index] + bytes([data[index] ^ 0x01]) + data[index + 1:]


@unittest.skipUnless(LIBRARY and MKSEAL, "softseal or kxoes-mkseal not built")
class SoftSealTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.store = tempfile.mkdtemp(prefix="kxoes-store-")
        cls.pin = "correct horse %d" % os.getpid()
        env = dict(os.environ, KX_TEST_PIN=cls.pin)
        for seal_id, algorithm in (("sm2seal", "sm2"), ("p256seal", "p256")):
            subprocess.run(command(MKSEAL, "--store", native_path(cls.store), "--id", seal_id,
                                   "--name", "Test " + seal_id, "--algorithm", algorithm,
                                   "--pin-env", "KX_TEST_PIN"), env=env, check=True,
                           stdout=subprocess.DEVNULL)
        cls.server = Server(plugins={"sealV4/softseal": LIBRARY},
                            env={"KXOES_SOFTSEAL_STORE": native_path(cls.store)}).start()
        cls.proxy = cls.server.proxy()
        cls.proxy.GetOESPlugins()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()
        shutil.rmtree(cls.store, ignore_errors=True)

    def open_session(self, pin=None):
        [reply] = self.proxy.OpenSession({"OESName": PROVIDER})
        self.assertEqual(reply["StatusCode"], 0)
        session = reply["Session"]
        self.assertNotIn(session, ("0", "1"))
        self.addCleanup(self.proxy.CloseSession, {"OESName": PROVIDER, "Session": session})
        if pin is not None:
            [login] = self.proxy.Login({"OESName": PROVIDER, "Session": session, "PassWord": pin})
            self.assertEqual(login, {"StatusCode": 0, "StatusMsg": ""})
        return session

    def request(self, session, **values):
        return dict(values, OESName=PROVIDER, Session=session)

    def sign(self, session, seal_id, digest, doc=b"doc property"):
        [reply] = self.proxy.Sign(self.request(session, SealID=seal_id.encode(),
                                               DocProperty=doc, DigestData=digest))
        return reply

    def verify(self, session, digest, signature):
        [reply] = self.proxy.Verify(self.request(session, DigestData=digest,
                                                 SignatureValue=signature))
        return reply

    def test_provider_is_listed(self):
        [info] = self.proxy.GetOESInfo()
        self.assertTrue(any('"OESName" : "SoftSeal"' in item for item in info), info)

    def test_wrong_pin_fails_with_a_clear_message(self):
        session = self.open_session()
        [reply] = self.proxy.Login(self.request(session, PassWord="wrong"))
        self.assertNotIn(reply["StatusCode"], SUCCESS)
        self.assertTrue(reply["StatusMsg"])
        self.assertIn("PIN", reply["StatusMsg"].upper())

    def test_seal_list_info_and_image(self):
        session = self.open_session(self.pin)
        status, seals = self.proxy.GetSealList(self.request(session))
        self.assertEqual(status["StatusCode"], 0)
        self.assertEqual(sorted(seals), ["p256seal", "sm2seal"])
        [info] = self.proxy.GetSealInfo(self.request(session, SealID="sm2seal"))
        self.assertEqual(info["StatusCode"], 0)
        self.assertEqual(info["SealID"], b"sm2seal")
        self.assertIn(b"Test sm2seal", info["SealName"])
        self.assertTrue(info["SealSignCert"].startswith(b"\x30"))  # DER certificate
        [image] = self.proxy.GetSealImage(self.request(session, SealID=b"sm2seal", RegFlag=0))
        self.assertEqual(image["StatusCode"], 0)
        self.assertEqual(png_size(image["SealPictureData"]),
                         (image["SealPictureWidth"], image["SealPictureHeight"]))

    def test_sign_and_verify_with_both_algorithms(self):
        session = self.open_session(self.pin)
        digest = hashlib.sha256(b"contract text").digest()
        for seal_id in ("sm2seal", "p256seal"):
            with self.subTest(seal=seal_id):
                signed = self.sign(session, seal_id, digest)
                self.assertEqual(signed["StatusCode"], 0, signed["StatusMsg"])
                signature = signed["SignatureValue"]
                self.assertEqual(self.verify(session, digest, signature)["StatusCode"], 0)
                tampered_digest = self.verify(session, flip_bit(digest, 5), signature)
                self.assertNotIn(tampered_digest["StatusCode"], SUCCESS)
                self.assertTrue(tampered_digest["StatusMsg"])
                tampered_signature = self.verify(session, digest,
                                                 flip_bit(signature, len(signature) - 10))
                self.assertNotIn(tampered_signature["StatusCode"], SUCCESS)

    def test_sign_info_matches_the_seal(self):
        session = self.open_session(self.pin)
        digest = hashlib.sha256(b"invoice").digest()
        signature = self.sign(session, "sm2seal", digest)["SignatureValue"]
        [info] = self.proxy.GetSignInfo(self.request(session, SignatureValue=signature))
        self.assertEqual(info["StatusCode"], 0, info["StatusMsg"])
        self.assertEqual(len(info), 32)
        self.assertEqual(info["SealID"], b"sm2seal")
        self.assertEqual(info["DigestValue"], digest)
        [seal] = self.proxy.GetSealInfo(self.request(session, SealID="sm2seal"))
        self.assertEqual(info["SignCert"], seal["SealSignCert"])
        self.assertTrue(info["SignTime"])

    def test_sign_without_login_fails(self):
        session = self.open_session()
        reply = self.sign(session, "sm2seal", b"\x01" * 32)
        self.assertNotIn(reply["StatusCode"], SUCCESS)
        self.assertEqual(reply["SignatureValue"], b"")
        self.assertTrue(reply["StatusMsg"])

    def test_digests_equal_openssl(self):
        session = self.open_session()
        data = os.urandom(100000) + b"\x00tail"
        for method, algorithm in ((b"SM3", "sm3"), (b"sha256", "sha256")):
            with self.subTest(method=method):
                expected = openssl_digest(algorithm, data)
                [one_shot] = self.proxy.Digest(self.request(session, DigestMethod=method,
                                                            DigestData=data))
                self.assertEqual(one_shot["StatusCode"], 0)
                self.assertEqual(one_shot["DigestValue"], expected)
                [init] = self.proxy.Degist_Init(self.request(session, DigestMethod=method))
                handle = init["DigestHandle"]
                for start in range(0, len(data), 33333):
                    [update] = self.proxy.Degist_Update(self.request(
                        session, DigestHandle=handle, DigestData=data[start:start + 33333]))
                    self.assertEqual(update["StatusCode"], 0)
                [final] = self.proxy.Degist_Final(self.request(session, DigestHandle=handle))
                self.assertEqual(final["DigestValue"], expected)

    def test_unknown_digest_method_fails_clearly(self):
        session = self.open_session()
        [reply] = self.proxy.Digest(self.request(session, DigestMethod=b"MD4", DigestData=b"x"))
        self.assertNotIn(reply["StatusCode"], SUCCESS)
        self.assertTrue(reply["StatusMsg"])

    def test_cms_made_by_openssl_verifies(self):
        session = self.open_session(self.pin)
        digest = hashlib.sha256(b"signed elsewhere").digest()
        seal = os.path.join(self.store, "p256seal")
        work = tempfile.mkdtemp(prefix="kxoes-cms-")
        self.addCleanup(shutil.rmtree, work, True)
        content = os.path.join(work, "digest.bin")
        with open(content, "wb") as f:
            f.write(digest)
        signed = subprocess.run(
            ["openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER",
             "-md", "sha256", "-in", content, "-signer", os.path.join(seal, "cert.pem"),
             "-inkey", os.path.join(seal, "key.pem"), "-passin", "env:KX_TEST_PIN"],
            env=dict(os.environ, KX_TEST_PIN=self.pin), stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(self.verify(session, digest, signed)["StatusCode"], 0)
        self.assertNotIn(self.verify(session, flip_bit(digest, 0), signed)["StatusCode"], SUCCESS)

    def test_bad_input_gets_clear_errors(self):
        session = self.open_session(self.pin)
        digest = hashlib.sha256(b"x").digest()
        good = self.sign(session, "sm2seal", digest)["SignatureValue"]
        for name, signature in (("empty", b""), ("truncated", good[:len(good) // 2]),
                                ("random", os.urandom(300)), ("zeros", bytes(64))):
            with self.subTest(signature=name):
                reply = self.verify(session, digest, signature)
                self.assertNotIn(reply["StatusCode"], SUCCESS)
                self.assertTrue(reply["StatusMsg"])
                [info] = self.proxy.GetSignInfo(self.request(session, SignatureValue=signature))
                self.assertEqual(list(info), ["StatusCode", "StatusMsg"])
                self.assertNotIn(info["StatusCode"], SUCCESS)
        for name, reply in (("empty digest", self.sign(session, "sm2seal", b"")),
                            ("unknown seal", self.sign(session, "no-such-seal", digest)),
                            ("never opened session",
                             self.proxy.Sign(dict(OESName=PROVIDER, Session="424242",
                                                  SealID=b"sm2seal", DigestData=digest))[0])):
            with self.subTest(name):
                self.assertNotIn(reply["StatusCode"], SUCCESS)
                self.assertTrue(reply["StatusMsg"])
        # Still serving.
        self.assertEqual(self.proxy.ShutDownServer(), [])

    @unittest.skipIf(os.environ.get("KX_SANITIZED"), "sanitizers keep memory of their own")
    @unittest.skipIf(WINDOWS, "guards glibc's per-thread arenas; a wine process's resident "
                              "size is mostly wine's own")
    def test_memory_stays_near_its_working_set_under_concurrent_logins(self):
        # Key derivation takes large buffers on every login thread; they must
        # go back when freed instead of piling up in per-thread arenas.
        def resident_mb():
            pids = [self.server.proc.pid] + self.server.plugin_hosts()
            total = 0
            for pid in pids:
                with open("/proc/%d/status" % pid) as status:
                    total += sum(int(line.split()[1]) for line in status
                                 if line.startswith("VmRSS:"))
            return total // 1024

        def login_once():
            proxy = self.server.proxy()
            [reply] = proxy.OpenSession({"OESName": PROVIDER})
            session = reply["Session"]
            [login] = proxy.Login({"OESName": PROVIDER, "Session": session,
                                   "PassWord": self.pin})
            results.append(login["StatusCode"])
            proxy.CloseSession({"OESName": PROVIDER, "Session": session})

        results = []
        threads = [threading.Thread(target=login_once) for _ in range(64)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, [0] * 64)
        self.assertLess(resident_mb(), 200)

    def test_pin_never_reaches_log_or_console(self):
        self.open_session(self.pin)
        self.assertNotIn(self.pin, self.server.log())
        self.assertNotIn(self.pin, self.server.output())


@unittest.skipUnless(LIBRARY and MKSEAL, "softseal or kxoes-mkseal not built")
class SoftSealPinLockoutTest(unittest.TestCase):
    """Wrong PINs in a row lock the seal until kxoes-mkseal unlocks it; a
    store and server of its own, so the other tests' seals stay open."""

    LOCKED = 10022
    WRONG_PIN = 10005

    def setUp(self):
        self.store = tempfile.mkdtemp(prefix="kxoes-lockout-")
        self.addCleanup(shutil.rmtree, self.store, ignore_errors=True)
        self.pin = "lockout pin %d" % os.getpid()
        self.env = dict(os.environ, KX_TEST_PIN=self.pin)
        subprocess.run(command(MKSEAL, "--store", native_path(self.store), "--id", "guarded",
                               "--name", "Guarded", "--pin-env", "KX_TEST_PIN"),
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        self.server = Server(plugins={"sealV4/softseal": LIBRARY},
                             env={"KXOES_SOFTSEAL_STORE": native_path(self.store)}).start()
        self.addCleanup(self.server.cleanup)
        self.addCleanup(self.server.stop)
        self.proxy = self.server.proxy()
        self.proxy.GetOESPlugins()

    def login(self, pin, **extra):
        [opened] = self.proxy.OpenSession({"OESName": PROVIDER})
        session = opened["Session"]
        [reply] = self.proxy.Login(dict(extra, OESName=PROVIDER, Session=session, PassWord=pin))
        self.proxy.CloseSession({"OESName": PROVIDER, "Session": session})
        return reply["StatusCode"], reply["StatusMsg"]

    def test_sixth_wrong_pin_locked_until_unlocked(self):
        wrong_pins = ["guess number %d" % i for i in range(6)]
        # With a user name the server logs in twice with the same PIN: one attempt.
        code, message = self.login(wrong_pins[0], **{"usr.UserName": "alice"})
        self.assertEqual(code, self.WRONG_PIN, message)
        self.assertIn("'guarded' 1 of 5", message)
        for i, pin in enumerate(wrong_pins[1:5], start=2):
            code, message = self.login(pin)
            self.assertEqual(code, self.WRONG_PIN, message)
            self.assertIn("'guarded' %d of 5" % i, message)
        self.assertIn("(now locked)", message)
        code, message = self.login(wrong_pins[5])
        self.assertEqual(code, self.LOCKED, message)
        self.assertIn("kxoes-mkseal unlock", message)
        code, message = self.login(self.pin)
        self.assertEqual(code, self.LOCKED, message)

        unlocked = subprocess.run(command(MKSEAL, "unlock", "--store", native_path(self.store),
                                          "--id", "guarded", "--pin-env", "KX_TEST_PIN"),
                                  env=self.env,
                                  capture_output=True, text=True)
        self.assertEqual(unlocked.returncode, 0, unlocked)
        self.assertEqual(self.login(self.pin), (0, ""))

        # Each wrong attempt left its trace in the log, and no PIN did.
        log, console = self.server.log(), self.server.output()
        self.assertIn("wrong PINs in a row: 'guarded' 3 of 5", log)
        for pin in wrong_pins + [self.pin]:
            for text in (log, console, unlocked.stdout, unlocked.stderr):
                self.assertNotIn(pin, text)


if __name__ == "__main__":
    unittest.main()
