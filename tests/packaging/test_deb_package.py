"""The .deb: built by CPack, unpacked with dpkg -x into a throwaway root,
and the installed server started from there."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest
import xmlrpc.client

from harness import Server, open_and_log_in, redirect_service_token

CPACK = os.environ.get("KX_CPACK", "")
BUILD_DIR = os.environ.get("KX_BUILD_DIR", "")
PIN = "package pin %d" % os.getpid()


@unittest.skipUnless(CPACK and BUILD_DIR and shutil.which("dpkg"), "cpack or dpkg missing")
class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kxoes-deb-")
        subprocess.run([CPACK, "-G", "DEB", "-B", os.path.join(cls.work, "out")],
                       cwd=BUILD_DIR, check=True, stdout=subprocess.DEVNULL)
        [cls.deb] = glob.glob(os.path.join(cls.work, "out", "kxoes-server_*.deb"))
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def installed(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def test_the_package_holds_the_installed_layout(self):
        for path in ("/usr/lib/kxoes-server/KxOESServer",
                     "/usr/lib/kxoes-server/plugins/sealV4/softseal/plugin.ini",
                     "/usr/bin/kxoes", "/usr/bin/kxoes-mkseal",
                     "/usr/lib/systemd/system/kxoes-server.service",
                     "/etc/kxoes-server/KxOESServer.conf",
                     "/usr/share/doc/KxOESServer/softseal.md",
                     "/usr/share/doc/KxOESServer/user-guide.md",
                     "/usr/share/man/man8/KxOESServer.8",
                     "/usr/share/man/man1/kxoes.1",
                     "/usr/share/man/man1/kxoes-mkseal.1"):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(self.installed(path)))
        with open(self.installed("/usr/lib/systemd/system/kxoes-server.service")) as f:
            self.assertIn("ExecStart=/usr/lib/kxoes-server/KxOESServer ", f.read())
        with open(self.installed("/usr/share/man/man8/KxOESServer.8")) as f:
            self.assertIn("LOGFOLDER", f.read())

    def test_the_control_data_names_the_package_and_its_configuration(self):
        control = os.path.join(self.work, "control")
        subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True)
        with open(os.path.join(control, "control")) as f:
            fields = f.read()
        self.assertIn("Package: kxoes-server\n", fields)
        self.assertRegex(fields, r"\nDepends: .*liblog4cpp")
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read().split(), ["/etc/kxoes-server/KxOESServer.conf"])

    def test_the_installed_server_loads_its_providers_and_answers(self):
        store = os.path.join(self.work, "store")
        subprocess.run([self.installed("/usr/bin/kxoes-mkseal"), "--store", store, "--id",
                        "pkgseal", "--name", "Package Seal", "--pin-env", "KX_TEST_PIN"],
                       env=dict(os.environ, KX_TEST_PIN=PIN), check=True,
                       stdout=subprocess.DEVNULL)
        server = Server(env={"KXOES_SOFTSEAL_STORE": store})
        server.binary = self.installed("/usr/lib/kxoes-server/KxOESServer")
        # The group kxoes may not exist here: the token file then keeps ours.
        token_file = os.path.join(self.work, "token")
        redirect_service_token(self.installed("/etc/kxoes-server/KxOESServer.conf"), token_file)
        with server:
            proxy = server.proxy()
            # /etc/kxoes-server/KxOESServer.conf turns LoadAtStartup on.
            session = open_and_log_in(self, proxy, "SoftSeal", PIN)
            status, seals = proxy.GetSealList({"OESName": "SoftSeal", "Session": session})
            self.assertEqual(seals, ["pkgseal"])
            # The administration methods need the token there.
            [refused] = proxy.ShutDownServer({})
            self.assertEqual(refused["StatusCode"], -1)
            with open(token_file) as f:
                token = f.read().strip()
            authorized = xmlrpc.client.ServerProxy("http://kx:%s@127.0.0.1:%d/RPC2"
                                                   % (token, server.port))
            self.assertEqual(authorized.ShutDownServer({}), [])


if __name__ == "__main__":
    unittest.main()
