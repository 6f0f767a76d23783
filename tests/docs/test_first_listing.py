"""What the guide and the method reference say happens before the first
listing of the providers, and the log lines the guide's troubleshooting
points to, against a server hosting SoftSeal."""

import tempfile
import unittest

from docs_harness import SOFTSEAL_LIB, Server

NOT_SUPPORTED = 250539758


class FirstListingTest(unittest.TestCase):
    def setUp(self):
        store = tempfile.TemporaryDirectory(prefix="kxoes-docs-store-")
        self.addCleanup(store.cleanup)
        self.server = Server(plugins={"sealV4/softseal": SOFTSEAL_LIB},
                             env={"KXOES_SOFTSEAL_STORE": store.name}).start()
        self.addCleanup(self.server.cleanup)
        self.addCleanup(self.server.stop)
        self.rpc = self.server.proxy()

    def test_default_answers_for_softseal_until_the_first_listing(self):
        name = {"OESName": "SoftSeal"}
        [opened] = self.rpc.OpenSession(name)
        self.assertEqual(opened, {"StatusCode": 0, "StatusMsg": "", "Session": "1"})
        [login] = self.rpc.Login(dict(name, Session="1", PassWord="whatever"))
        self.assertEqual(login, {"StatusCode": NOT_SUPPORTED, "StatusMsg": ""})
        self.assertNotIn("OESPlugin: SoftSeal", self.server.log())

        self.assertIn(b'"SoftSeal"', self.rpc.GetOESPlugins()[0])
        [opened] = self.rpc.OpenSession(name)
        [login] = self.rpc.Login(dict(name, Session=opened["Session"], PassWord="whatever"))
        self.assertNotIn(login["StatusCode"], (0, NOT_SUPPORTED))   # SoftSeal's wrong PIN
        self.assertIn("OESPlugin: SoftSeal", self.server.log())
        self.assertNotIn("No Find OESName", self.server.log())

    def test_an_unlisted_name_in_close_oes_plugin_gets_no_find_oesname(self):
        [closed] = self.rpc.CloseOESPlugin({"OESName": "Sofseal"})
        self.assertEqual(closed, {"StatusCode": -1, "StatusMsg": "No Find OESName: Sofseal"})


if __name__ == "__main__":
    unittest.main()
