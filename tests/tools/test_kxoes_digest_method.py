"""kxoes and SoftSeal agree on how a document is digested: the signature
records the method, sign-info shows it and verify uses it."""

import os
import subprocess
import unittest

from kxoes_helpers import MKSEAL, PIN, SEAL_ID, SoftSealServerTest

P256_SEAL = "p256"
P256_PIN = "p256-pin-0815"


class DigestMethodTest(SoftSealServerTest):
    """The store holds the SM2 seal "demo" and, with another PIN, a P-256
    seal: seals of both kinds, as after a newcomer made a second seal."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.p256_pin_file = os.path.join(cls.work.name, "p256-pin.txt")
        with open(cls.p256_pin_file, "w") as f:
            f.write(P256_PIN + "\n")
        subprocess.run([MKSEAL, "--store", cls.store, "--id", P256_SEAL, "--name", "P-256 Seal",
                        "--algorithm", "p256", "--pin-file", cls.p256_pin_file],
                       check=True, capture_output=True, timeout=60)

    def sign(self, document, seal, pin_file, *extra):
        signature = self.path("%s.%s.sig" % (os.path.basename(document), seal))
        self.run_ok("sign", document, "-s", seal, "-o", signature, "--pin-file", pin_file, *extra)
        return signature

    def test_a_signature_made_with_sha256_verifies_without_saying_so_again(self):
        document = self.write("doc.txt", b"the newcomer's document\n")
        signature = self.sign(document, P256_SEAL, self.p256_pin_file, "-m", "SHA256")
        self.assertIn("Signature valid, seal p256", self.run_ok("verify", document, "-S", signature))
        self.assertRegex(self.run_ok("sign-info", signature), r"(?m)^DigestMethod +SHA256$")
        self.assertRegex(self.run_ok("sign-info", "--raw", signature), r"(?m)^DigestMethod +SHA256$")

    def test_sign_without_a_method_uses_the_seals_own(self):
        document = self.write("own.txt", b"digested the seal's way\n")
        for seal, pin_file, method in ((P256_SEAL, self.p256_pin_file, "SHA256"),
                                       (SEAL_ID, self.pin_file, "SM3")):
            with self.subTest(seal=seal):
                signature = self.sign(document, seal, pin_file)
                self.assertRegex(self.run_ok("sign-info", signature),
                                 r"(?m)^DigestMethod +%s$" % method)
                self.run_ok("verify", document, "-S", signature)

    def test_a_wrong_digest_is_explained(self):
        document = self.write("explained.txt", b"signed as it is\n")
        signature = self.sign(document, P256_SEAL, self.p256_pin_file, "-m", "SHA256")
        changed = self.write("changed.txt", b"signed as it was not\n")
        cases = [
            ([document, "-m", "SM3"], "the digest given was made with SM3, but the signature "
                                      "was made over a SHA256 digest"),
            ([changed], "it is not the document that was signed"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_fails(1, message, "verify", *args, "-S", signature)
                self.assertIn(b"(status 10012)", result.stderr)

    def test_an_empty_seal_identifier_is_called_so(self):
        # A text value where bytes belong reaches the library as nothing.
        result = self.run_fails(1, "empty seal identifier", "call", "-p", "SoftSeal",
                                "GetSealImage", "SealID:text=" + P256_SEAL, "RegFlag:int=0")
        self.assertNotIn(PIN.encode(), result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
