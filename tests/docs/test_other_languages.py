"""docs/protocol.md's "Calling from other languages": each example file is
shown verbatim in the page and signs and verifies with the demo seal through
the real server; a failing call stops it with the method's name; and what
the page says a number sent for "Session" gets is what the server answers."""

import os
import unittest
import xmlrpc.client

from docs_harness import REPO, RunShTree, fenced_blocks, read_doc, section

SECTION = "## Calling from other languages"
# (language of the page's block, example file, how it is run)
EXAMPLES = [
    ("python", "sign_verify.py", ["python3"]),
    ("sh", "sign_verify.sh", ["sh"]),
    ("perl", "sign_verify.pl", ["perl"]),
]


class OtherLanguagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = RunShTree()
        cls.page = section(read_doc("docs/protocol.md"), SECTION)

    @classmethod
    def tearDownClass(cls):
        cls.tree.close()

    def run_example(self, command, name, **env):
        path = os.path.join(REPO, "docs", "examples", name)
        saved = dict(self.tree.env)
        self.tree.env.update(env)
        try:
            return self.tree.run(command + [path])
        finally:
            self.tree.env = saved

    def test_each_example_is_shown_verbatim_and_signs_and_verifies(self):
        shown = fenced_blocks(self.page)
        pin = self.tree.read("build", "demo-seal-pin.txt").strip()
        for language, name, command in EXAMPLES:
            with self.subTest(example=name):
                with open(os.path.join(REPO, "docs", "examples", name)) as f:
                    self.assertIn((language, f.read()), shown)
                result = self.run_example(command, name)
                output = (result.stdout + result.stderr).decode("utf-8", "replace")
                self.assertEqual(result.returncode, 0, output)
                self.assertIn("verified", output)
                self.assertNotIn(pin, output)

    def test_a_failing_call_stops_each_example_with_its_method_and_status(self):
        cases = [({"SEAL_ID": "no-such-seal"}, "Sign: 10007"),
                 ({"PIN_FILE": os.path.join(REPO, "README.md")}, "Login: 10005")]
        for language, name, command in EXAMPLES:
            for env, message in cases:
                with self.subTest(example=name, env=env):
                    result = self.run_example(command, name, **env)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(message, result.stderr.decode("utf-8", "replace"))
                    self.assertNotIn(b"verified", result.stdout)

    def test_a_session_sent_as_a_number_gets_what_the_page_says(self):
        pin = self.tree.read("build", "demo-seal-pin.txt").strip()
        with xmlrpc.client.ServerProxy("http://%s/RPC2" % self.tree.env["KXOES_SERVER"]) as rpc:
            rpc.GetOESPlugins()
            [opened] = rpc.OpenSession({"OESName": "SoftSeal"})
            [login] = rpc.Login({"OESName": "SoftSeal", "Session": int(opened["Session"]),
                                 "PassWord": pin})
        self.assertEqual(login["StatusCode"], 10003)
        said = 'SoftSeal answers 10003, "%s"' % login["StatusMsg"]
        self.assertIn(said, " ".join(self.page.split()))


if __name__ == "__main__":
    unittest.main()
