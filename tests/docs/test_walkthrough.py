"""The user guide's walk-through and the README's examples, run as written
in a throwaway tree beside a server started the way ./scripts/run.sh starts
it. Only the server's address differs: the walk-through reaches it through
KXOES_SERVER, which the guide tells the reader about; the README's literal
default address is replaced by the test's port."""

import glob
import re
import unittest

from docs_harness import RunShTree, fenced_blocks, read_doc, section

WALK_THROUGH = "## Walk-through: sign and verify with SoftSeal"
DEFAULT_ADDRESS = "127.0.0.1:9000"


def text(result):
    return result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")


class DocsInATreeTest(unittest.TestCase):
    def setUp(self):
        self.tree = RunShTree()
        self.addCleanup(self.tree.close)

    def assert_no_pin_shown(self, output, pin_files):
        shown = output + self.tree.read("server-console.txt") + \
            self.tree.read("build", "KxOESServer.log")
        for pin_file in pin_files:
            pin = self.tree.read(*pin_file).strip()
            self.assertNotIn(pin, shown, pin_file)

    def test_walk_through_works_beside_the_run_sh_server(self):
        [(language, script)] = fenced_blocks(section(read_doc("docs/user-guide.md"),
                                                     WALK_THROUGH))[:1]
        self.assertEqual(language, "sh")
        self.assertIsNone(re.search(r"^\s*\S*KxOESServer\b", script, re.M),
                          "the walk-through must not start a server of its own")

        result = self.tree.run(["bash", "-c", "set -euo pipefail\n" + script])
        output = text(result)
        self.assertEqual(result.returncode, 0, output)
        for expected in ["SoftSeal", "PNG picture", "Signature valid, seal demo",
                         "Signature valid, seal my-seal", "the signature is NOT valid",
                         "exit status 1"]:
            self.assertIn(expected, output)
        self.assertRegex(output, r"SealID\s+my-seal")   # sign-info of the new seal's signature
        # The new seal went into the store of run.sh's server, beside the demo seal.
        seals = self.tree.run(["build/kxoes", "seals"], check=True).stdout.decode().split()
        self.assertEqual(seals, ["demo", "my-seal"])
        [own_pin] = glob.glob(self.tree.path("tmp", "*", "my-seal.pin"))
        self.assert_no_pin_shown(output, [("build", "demo-seal-pin.txt"), (own_pin,)])

    def test_readme_examples_sign_and_verify(self):
        blocks = fenced_blocks(read_doc("README.md"))
        [python] = [body for language, body in blocks if language == "python"]
        [kxoes] = [body for language, body in blocks if language == "sh" and "kxoes" in body]
        python = python.replace(DEFAULT_ADDRESS, "127.0.0.1:%d" % self.tree.port)
        result = self.tree.run(["python3", "-c", python])
        self.assertEqual(result.returncode, 0, text(result))
        self.assertIn("SoftSeal", text(result))
        self.assertTrue(text(result).rstrip().endswith("[{'StatusCode': 0, 'StatusMsg': ''}]"),
                        text(result))

        result = self.tree.run(["bash", "-c", "set -euo pipefail\n" + kxoes])
        self.assertEqual(result.returncode, 0, text(result))
        self.assertIn("Signature valid, seal demo", text(result))
        self.assert_no_pin_shown(text(result), [("build", "demo-seal-pin.txt")])


if __name__ == "__main__":
    unittest.main()
