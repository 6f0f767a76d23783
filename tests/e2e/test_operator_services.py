"""What operators rely on: loading the providers at start-up, the
introspection methods, GET /health, and the configuration file of an
installed layout."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import xmlrpc.client

from harness import (SERVER_BINARY, Server, SharedServerTest, command, native_path,
                     open_and_log_in)

LIBRARY = os.environ.get("KX_SOFTSEAL_LIB", "")
MKSEAL = os.environ.get("KX_MKSEAL", "")
PIN = "operator pin %d" % os.getpid()
RPC_METHODS = [
    "GetOESPlugins", "GetOESInfo", "StartOESPlugin", "CloseOESPlugin", "ShutDownServer",
    "OpenSession", "CloseSession", "GetUserSealList", "GetSealList", "GetSeal",
    "GetSealImage", "GetSealInfo", "Sign", "Verify", "GetSignDateTime", "GetSignMethod",
    "GetDigestMethod", "Digest", "Degist_Init", "Degist_Update", "Degist_Final", "HasFunc",
    "GetImageListByID", "GetSignImage", "CancelSeal", "GetSignInfo", "GetCertList", "GetCert",
    "GetRawSignInfo", "RawSign", "Login", "Logout", "GetParamNameList", "SetExtendParam",
    "GetTimeStamp", "GetTimeStampInfo", "VerifyTimeStamp", "VerifyCertChains",
    "VerifyCertCRL", "GetErrorMessage",
]


def make_store():
    store = tempfile.mkdtemp(prefix="kxoes-store-")
    subprocess.run(command(MKSEAL, "--store", native_path(store), "--id", "opseal",
                           "--name", "Operator Seal", "--pin-env", "KX_TEST_PIN"),
                   env=dict(os.environ, KX_TEST_PIN=PIN),
                   check=True, stdout=subprocess.DEVNULL)
    return store


@unittest.skipUnless(LIBRARY and MKSEAL, "softseal or kxoes-mkseal not built")
class LoadAtStartupTest(unittest.TestCase):
    def test_a_provider_answers_straight_after_start_up(self):
        store = make_store()
        try:
            with Server(plugins={"sealV4/softseal": LIBRARY}, conf="LoadAtStartup=1\n",
                        env={"KXOES_SOFTSEAL_STORE": native_path(store)}) as server:
                proxy = server.proxy()
                open_and_log_in(self, proxy, "SoftSeal", PIN)
                out = server.output()
                # The listing ran, with its lines, before the server said it was up.
                listing = out.index("OES_XmlRpcEngine::GetOESPlugins")
                self.assertLess(listing, out.index("KXIRPC server init success"))
                self.assertEqual(out.count("OES_XmlRpcEngine::GetOESPlugins"), 1)
                self.assertIn("INFO\t", server.log())
                self.assertRegex(server.log(), r"INFO\t[^\n]* SoftSeal\n")
                # The listing a client asks for later answers as the first one did.
                [listed] = proxy.GetOESPlugins()
                self.assertIn("SoftSeal", json.loads(listed).values())
        finally:
            shutil.rmtree(store, ignore_errors=True)

    def test_without_the_key_nothing_is_loaded_before_the_first_listing(self):
        with Server(plugins={"sealV4/softseal": LIBRARY}) as server:
            self.assertNotIn("OES_XmlRpcEngine::GetOESPlugins", server.output())
            with urllib.request.urlopen(server.url("/health"), timeout=10) as reply:
                self.assertEqual(json.loads(reply.read())["providers"], [])


class IntrospectionTest(SharedServerTest):
    def test_list_methods_names_the_forty_and_the_system_methods(self):
        names = self.server.proxy().system.listMethods()
        self.assertEqual(names, RPC_METHODS + ["system.listMethods", "system.methodHelp"])
        # Served without joining the registration lines.
        self.assertEqual(self.server.output().count("register method:"), 40)
        self.assertNotIn("register method:system", self.server.output())

    def test_method_help_describes_every_method_in_one_line(self):
        proxy = self.server.proxy()
        for name in proxy.system.listMethods():
            with self.subTest(name=name):
                help_text = proxy.system.methodHelp(name)
                self.assertTrue(help_text)
                self.assertNotIn("\n", help_text)

    def test_method_help_of_an_unknown_method_is_a_fault(self):
        with self.assertRaises(xmlrpc.client.Fault) as raised:
            self.server.proxy().system.methodHelp("NoSuchMethod")
        self.assertEqual(raised.exception.faultCode, -32602)


class HealthTest(SharedServerTest):
    def test_health_answers_json_status(self):
        time.sleep(1.1)
        with urllib.request.urlopen(self.server.url("/health"), timeout=10) as reply:
            self.assertEqual(reply.status, 200)
            self.assertEqual(reply.headers.get_content_type(), "application/json")
            status = json.loads(reply.read())
        self.assertEqual(status["status"], "ok")
        self.assertEqual(status["providers"], [])
        self.assertEqual(status["providers_loaded"], 0)
        self.assertGreaterEqual(status["uptime_seconds"], 1)

    def test_other_gets_keep_answering_405(self):
        for path in ("/RPC2", "/", "/healthz"):
            with self.subTest(path=path):
                with self.assertRaises(urllib.error.HTTPError) as raised:
                    urllib.request.urlopen(self.server.url(path), timeout=10)
                self.assertEqual(raised.exception.code, 405)


class InstalledConfigurationTest(unittest.TestCase):
    """The server copied into a throwaway ROOT/usr/lib/kxoes-server/."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kxoes-root-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def start(self, prefix):
        folder = os.path.join(self.root, prefix, "lib", "kxoes-server")
        os.makedirs(folder, exist_ok=True)
        server = Server(scan=False)
        server.binary = os.path.join(folder, "KxOESServer")
        shutil.copy2(SERVER_BINARY, server.binary)
        server.start()
        server.proxy().GetOESPlugins()
        server.stop()
        self.addCleanup(server.cleanup)
        return server, folder

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def test_the_prefix_configuration_folder_is_read(self):
        cases = [("usr", "etc"), ("opt/kxoes", "opt/kxoes/etc")]
        for prefix, etc in cases:
            with self.subTest(prefix=prefix):
                self.write(os.path.join(self.root, etc, "kxoes-server", "KxOESServer.conf"),
                           "CheckUTF8=1\n")
                server, folder = self.start(prefix)
                with open(os.path.join(folder, "KxOESServer.log")) as f:
                    self.assertIn(" CheckUTF8\n", f.read())

    def test_a_file_beside_the_server_wins(self):
        self.write(os.path.join(self.root, "etc", "kxoes-server", "KxOESServer.conf"),
                   "CheckUTF8=1\n")
        self.write(os.path.join(self.root, "usr", "lib", "kxoes-server", "KxOESServer.conf"),
                   "CheckUTF8=0\n")
        server, folder = self.start("usr")
        with open(os.path.join(folder, "KxOESServer.log")) as f:
            self.assertNotIn(" CheckUTF8\n", f.read())


if __name__ == "__main__":
    unittest.main()
