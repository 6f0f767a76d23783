"""Seal libraries in folders whose names are not ASCII, served in a plug-in
host and in the server itself.

FixtureStdcall is an OESV4 fixture whose exports take their arguments in
the seal libraries' calling convention (__stdcall on 32-bit Windows): an
output made of every input in order shows each argument arrived in its
place.
"""

import json
import os
import unittest

from harness import Server, reported_path
from test_fixture_v4 import derived

FIXTURE = os.environ.get("KX_FIXTURE_STDCALL", "")
PROVIDER = "FixtureStdcall"
FOLDER = "sealV4/印章"


@unittest.skipUnless(FIXTURE, "KX_FIXTURE_STDCALL is not set")
class NonAsciiFolderTest(unittest.TestCase):
    def test_a_library_below_a_chinese_folder_name_loads_and_answers(self):
        for isolation in ("process", "none"):
            with self.subTest(isolation=isolation):
                server = Server(plugins={FOLDER: FIXTURE}, conf="Isolation=%s\n" % isolation)
                with server:
                    proxy = server.proxy()
                    [listing] = proxy.GetOESPlugins()
                    self.assertEqual(json.loads(listing), {"0": "Default", "1": PROVIDER})
                    [opened] = proxy.OpenSession({"OESName": PROVIDER})
                    self.assertEqual(opened["StatusCode"], 0)
                    [reply] = proxy.Sign({"OESName": PROVIDER, "Session": opened["Session"],
                                          "SealID": b"S1", "DocProperty": b"dp",
                                          "DigestData": b"d\x00g"})
                    self.assertEqual(reply, {"StatusCode": 0, "StatusMsg": "",
                                             "SignatureValue": derived(
                                                 "SIG", [b"S1", b"dp", b"d\x00g"], True)})
                    library = os.path.join(server.dir, "plugins", FOLDER,
                                           os.path.basename(FIXTURE))
                    self.assertIn("Load success", server.log())
                    self.assertIn(reported_path(library), server.log())


if __name__ == "__main__":
    unittest.main()
