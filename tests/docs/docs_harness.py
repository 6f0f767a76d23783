"""What the docs tests share: the fenced blocks of a doc section, and a
throwaway source tree laid out as ./scripts/run.sh leaves it, with its
server running on a free loopback port."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Server, free_port  # noqa: E402  (the path is set just above)

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SERVER_BINARY = os.environ.get("KX_SERVER_BINARY", "")
KXOES = os.environ.get("KXOES", "")
MKSEAL = os.environ.get("KX_MKSEAL", "")
SOFTSEAL_LIB = os.environ.get("KX_SOFTSEAL_LIB", "")


def read_doc(name):
    with open(os.path.join(REPO, name), encoding="utf-8") as f:
        return f.read()


def section(text, heading):
    """The text under the heading line `heading`, up to the next heading of
    the same or a higher level."""
    level = len(heading) - len(heading.lstrip("#"))
    lines = text.splitlines(keepends=True)
    start = lines.index(heading + "\n") + 1
    end, in_code = start, False
    while end < len(lines):
        in_code ^= lines[end].startswith("```")   # a "# " line in a code block is no heading
        match = re.match(r"(#+) ", lines[end])
        if match and not in_code and len(match.group(1)) <= level:
            break
        end += 1
    return "".join(lines[start:end])


def fenced_blocks(text):
    """[(language, body)] of the ``` blocks in text, in order."""
    return [(m.group(1), m.group(2))
            for m in re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)]


class RunShTree:
    """A copy of the source tree's build/ as ./scripts/run.sh leaves it: the
    server, the tools, SoftSeal with its plugin.ini, and the demo seal made by
    the real scripts/make-demo-seal.sh. Its server is started the way run.sh
    starts it (./build/KxOESServer from the top of the tree), on a free port.
    HOME and TMPDIR point into the throwaway folder, and KXOES_SERVER at the
    server, for every command run in it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kxoes-docs-")
        self.build = os.path.join(self.root, "build")
        softseal = os.path.join(self.build, "plugins", "sealV4", "softseal")
        os.makedirs(softseal)
        # A copy, not a link: the server looks for its plug-ins beside itself.
        shutil.copy2(SERVER_BINARY, os.path.join(self.build, "KxOESServer"))
        shutil.copy2(KXOES, os.path.join(self.build, "kxoes"))
        shutil.copy2(MKSEAL, os.path.join(self.build, "kxoes-mkseal"))
        library_dir = os.path.dirname(SOFTSEAL_LIB)
        for name in (os.path.basename(SOFTSEAL_LIB), "plugin.ini"):
            shutil.copy2(os.path.join(library_dir, name), softseal)
        for folder in ("home", "tmp"):
            os.makedirs(os.path.join(self.root, folder))
        self.port = free_port()
        self.env = dict(os.environ, HOME=os.path.join(self.root, "home"),
                        TMPDIR=os.path.join(self.root, "tmp"), OESV2_HOME="", OES_HOME="",
                        KXOES_SERVER="127.0.0.1:%d" % self.port)
        self.env.pop("KXOES_SOFTSEAL_STORE", None)
        self.run(["bash", os.path.join(REPO, "scripts", "make-demo-seal.sh"), "build"],
                 check=True)
        # free_port() only found the port free: another test may take it
        # first, and then the server is started again on another.
        for _ in range(5):
            self.server_out = open(os.path.join(self.root, "server-console.txt"), "wb")
            self.server = subprocess.Popen(["./build/KxOESServer", "-Port=%d" % self.port],
                                           cwd=self.root, env=self.env, stdout=self.server_out,
                                           stderr=subprocess.STDOUT)
            if self._wait_ready():
                return
            self.server_out.close()
            self.port = free_port()
            self.env["KXOES_SERVER"] = "127.0.0.1:%d" % self.port
        console = self.read("server-console.txt")
        self.close()
        raise RuntimeError("the server found every port taken:\n" + console)

    def _wait_ready(self, timeout=20.0):
        """True once this server (not another on its port) listens; False
        when its port was taken."""
        deadline = time.time() + timeout
        listening = "KXIRPC server init success: port %d" % self.port
        while time.time() < deadline:
            console = self.read("server-console.txt")
            if listening in console:
                return True
            if self.server.poll() is not None:
                if "Address already in use" in console:
                    return False
                break
            time.sleep(0.05)
        console = self.read("server-console.txt")
        self.close()
        raise RuntimeError("the server did not start:\n" + console)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def run(self, args, stdin=None, check=False, timeout=300):
        return subprocess.run(args, cwd=self.root, env=self.env, input=stdin,
                              capture_output=True, check=check, timeout=timeout)

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server_out.close()
        shutil.rmtree(self.root, ignore_errors=True)
