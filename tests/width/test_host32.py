"""A 64-bit server serves a 32-bit seal library through its 32-bit plug-in
host: the real server binary on a loopback port, called through Python's
standard xmlrpc.client.

The fixture libraries end each signature with their own width ("/32",
"/64"), so an answer shows which host served it.  Environment:
KX_SERVER_BINARY, KX_HOST32 (the 32-bit host), KX_FIXTURE_WIDTH32 and
KX_FIXTURE_WIDTH (the 32-bit and the tests' own-width fixture); a Windows
build's programs run through KX_EMULATOR (tests/e2e/harness.py).
"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

HOST32 = os.environ.get("KX_HOST32", "")
FIXTURE32 = os.environ.get("KX_FIXTURE_WIDTH32", "")
FIXTURE_OWN = os.environ.get("KX_FIXTURE_WIDTH", "")


class WidthServer(harness.Server):
    """The server with the 32-bit host beside it, or without."""

    def __init__(self, plugins, with_host32):
        super().__init__(plugins=plugins)
        if with_host32:
            shutil.copy2(HOST32, os.path.join(self.dir, os.path.basename(HOST32)))


def sign(proxy, provider):
    [opened] = proxy.OpenSession({"OESName": provider})
    [signed] = proxy.Sign({"OESName": provider, "Session": opened["Session"], "SealID": b"seal",
                           "DocProperty": b"doc", "DigestData": b"digest"})
    return opened, signed


@unittest.skipUnless(HOST32 and FIXTURE32, "no 32-bit host in this build")
class Host32Test(unittest.TestCase):
    def test_a_32_bit_library_answers_through_the_32_bit_host(self):
        plugins = {"sealV4/width32": FIXTURE32}
        if FIXTURE_OWN:
            plugins["sealV4/width"] = FIXTURE_OWN
        with WidthServer(plugins, with_host32=True) as server:
            proxy = server.proxy()
            [listed] = proxy.GetOESPlugins({})
            self.assertIn(b'"FixtureWidth32"', listed)
            opened, signed = sign(proxy, "FixtureWidth32")
            self.assertEqual(opened["StatusCode"], 0, server.log())
            self.assertEqual(signed["StatusCode"], 0, server.log())
            self.assertEqual(signed["SignatureValue"],
                             b"Sign(%s|seal|doc|digest)/32" % opened["Session"].encode())
            if FIXTURE_OWN:
                # A library of the server's width keeps the server's own host.
                _, own = sign(proxy, "FixtureWidth")
                self.assertEqual(own["SignatureValue"][-3:], b"/64")

    def test_without_the_32_bit_host_the_library_is_refused_by_name(self):
        with WidthServer({"sealV4/width32": FIXTURE32}, with_host32=False) as server:
            proxy = server.proxy()
            [listed] = proxy.GetOESPlugins({})
            self.assertNotIn(b"FixtureWidth32", listed)
            # Unknown to the registry: the default plug-in answers.
            [signed] = proxy.Sign({"OESName": "FixtureWidth32", "DigestData": b"d"})
            self.assertEqual(signed["StatusCode"], 250539758)
            refusal = "Load failed,Because: a 32-bit library needs %s beside the server" % (
                os.path.basename(HOST32))
            self.assertIn(refusal, server.log())
            self.assertIn(refusal, server.output())


if __name__ == "__main__":
    unittest.main()
