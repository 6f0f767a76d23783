"""Starts the real server binary for end-to-end tests.

Each server runs from a copy of the binary in a temporary folder, so that the
plug-in folders beside it are the test's own, on a free loopback port.

A cross build's programs (KxOESServer.exe) run through the emulator the build
names in KX_EMULATOR (wine, as a command line); run() and native_path() hide
the difference from the tests.
"""

import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import time
import warnings
import xmlrpc.client

# Proxies are left to the garbage collector; their sockets are not a leak of the server.
warnings.simplefilter("ignore", ResourceWarning)

SERVER_BINARY = os.environ.get("KX_SERVER_BINARY", "")
EMULATOR = shlex.split(os.environ.get("KX_EMULATOR", ""))
WINDOWS = SERVER_BINARY.lower().endswith(".exe")
SERVER_NAME = "KxOESServer.exe" if WINDOWS else "KxOESServer"
# How much longer a server past its stop time is given before it counts as
# hung (see Server.stop).
SLOW_EXIT_GRACE_S = 60.0


def command(program, *args):
    """The command line that runs one of the build's programs."""
    return EMULATOR + [program] + list(args)


def native_path(path):
    """path as the build's programs name it: under wine a Windows path on
    drive Z:, which a wine prefix maps to the root folder."""
    if not WINDOWS:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def reported_path(path):
    """path as the server writes it in its log: the Windows build writes
    native paths with forward slashes."""
    return native_path(path).replace("\\", "/")


def console_text(data):
    """A program's console output as text; Windows ends its lines with CR LF."""
    text = data.decode("utf-8", "replace")
    return text.replace("\r\n", "\n") if WINDOWS else text


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def redirect_service_token(conf_path, token_file):
    """Points the installed service's KxOESServer.conf at token_file: its
    own token folder is one only systemd makes."""
    with open(conf_path) as f:
        conf = f.read()
    with open(conf_path, "w") as f:
        f.write(conf.replace("TokenFile=/run/kxoes-server/token", "TokenFile=" + token_file))


def open_and_log_in(test, proxy, provider, pin):
    """Opens a session on provider and logs in with pin, asserting on test
    that both succeed; returns the session."""
    [opened] = proxy.OpenSession({"OESName": provider})
    test.assertEqual(opened["StatusCode"], 0)
    [login] = proxy.Login({"OESName": provider, "Session": opened["Session"], "PassWord": pin})
    test.assertEqual(login["StatusCode"], 0, login)
    return opened["Session"]


def process_states():
    """{pid: (parent pid, state, command line)} of the machine's processes."""
    states = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        states[int(entry)] = (int(fields[1]), fields[0], cmdline)
    return states


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def platform_signal(sig):
    """The Unix signal that asks for what sig asks of a Linux server.  A
    Windows program knows no SIGTERM: wine turns SIGINT into the console's
    Ctrl+C, the event the server ends on (SIGTERM would end wine at once)."""
    return signal.SIGINT if WINDOWS and sig == signal.SIGTERM else sig


class Server:
    """A running KxOESServer; use as a context manager."""

    def __init__(self, plugins=None, args=None, env=None, scan=True, conf=None):
        # plugins: {"sealV4/name": "/path/to/lib.so"} -> copied with a plugin.ini
        self.dir = tempfile.mkdtemp(prefix="kxoes-e2e-")
        self.binary = os.path.join(self.dir, SERVER_NAME)
        shutil.copy2(SERVER_BINARY, self.binary)
        for folder, library in (plugins or {}).items():
            target = os.path.join(self.dir, "plugins", folder)
            os.makedirs(target, exist_ok=True)
            shutil.copy2(library, target)
            with open(os.path.join(target, "plugin.ini"), "w") as ini:
                ini.write("PluinLib1=%s\n" % os.path.basename(library))
        if conf is not None:
            with open(os.path.join(self.dir, "KxOESServer.conf"), "w") as f:
                f.write(conf)
        self.port = free_port()
        self.args = args if args is not None else (
            ["-Port=%d" % self.port] + ([] if scan else ["-ScanOES=Disable"]))
        self.env = dict(os.environ, **(env or {}))
        self.env.setdefault("OESV2_HOME", "")
        self.env.setdefault("OES_HOME", "")
        self.env["TMPDIR"] = self.dir
        if WINDOWS:
            self.env["TMP"] = self.env["TEMP"] = native_path(self.dir)
        self.out_path = os.path.join(self.dir, "stdout.txt")
        self.proc = None
        self.returncode = None

    def port_argument(self):
        """The position of the -Port= argument naming self.port, or None."""
        for i, arg in enumerate(self.args):
            if re.fullmatch(r"-Port=(.*:)?%d" % self.port, arg):
                return i
        return None

    def start(self, wait=True):
        # free_port() only found the port free: another test's server or
        # client may take it before this server binds it.  A server that
        # finds its port taken is started again on another.
        for _ in range(5):
            self.out = open(self.out_path, "wb")
            self.proc = subprocess.Popen(command(self.binary, *self.args), cwd=self.dir,
                                         env=self.env,
                                         stdout=self.out, stderr=subprocess.STDOUT)
            if not wait or self.wait_ready():
                return self
            self.out.close()
            position = self.port_argument()
            old = self.port
            self.port = free_port()
            self.args[position] = self.args[position][:-len(str(old))] + str(self.port)
        raise RuntimeError("server found every port taken:\n" + self.output())

    def wait_ready(self, timeout=20.0):
        """True once this server, not another one on its port, listens; False
        when its port was taken and the arguments name it (so another may be
        tried)."""
        deadline = time.time() + timeout
        listening = re.compile(r"KXIRPC server init success: port (\S*:)?%d(?!\d)" % self.port)
        while time.time() < deadline:
            output = self.output()
            if listening.search(output):
                return True
            if self.proc.poll() is not None:
                if "Address already in use" in output and self.port_argument() is not None:
                    return False
                raise RuntimeError("server exited early:\n" + output)
            time.sleep(0.05)
        raise RuntimeError("server did not start:\n" + self.output())

    def proxy(self, builtin_types=True):
        # builtin_types: base64 values arrive as bytes rather than Binary.
        return xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.port,
                                         use_builtin_types=builtin_types)

    def url(self, path="/RPC2"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def output(self):
        try:
            with open(self.out_path, "rb") as f:
                return console_text(f.read())
        except OSError:
            return ""

    def log(self):
        try:
            with open(os.path.join(self.dir, "KxOESServer.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self, sig=signal.SIGTERM, timeout=15.0):
        if self.proc is None or self.returncode is not None:
            return self.returncode
        if self.proc.poll() is None:
            self.proc.send_signal(platform_signal(sig))
        try:
            self.returncode = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            # A server past its time is looked at, then given a while more:
            # twice in full sanitizer runs on a loaded machine a server took
            # longer than 15 s to end after printing "Server ShutDown", its
            # threads already gone.  What the tasks are doing tells a slow
            # exit from a hang; only a hang fails the test.
            tasks = self.task_states()
            try:
                self.returncode = self.proc.wait(timeout=SLOW_EXIT_GRACE_S)
                sys.stderr.write("server %d took over %.0f s to stop; its tasks then:\n%s\n"
                                 % (self.proc.pid, timeout, tasks))
            except subprocess.TimeoutExpired:
                stacks = self.thread_stacks()
                self.proc.kill()
                self.returncode = self.proc.wait()
                raise RuntimeError("server did not stop on signal %d\n%s\n%s\n--- output:\n"
                                   "%s\n--- log:\n%s" % (sig, tasks, stacks,
                                                          self.output()[-4000:],
                                                          self.log()[-4000:]))
        finally:
            self.out.close()
        return self.returncode

    def plugin_hosts(self):
        """Process ids of this server's plug-in hosts.  Under wine a child
        is no child of the server's Unix process; it is known by the
        server's binary on its command line."""
        if not WINDOWS:
            return [pid for pid, (parent, state, _) in process_states().items()
                    if parent == self.proc.pid and state != "Z"]
        binary = native_path(self.binary)
        return [pid for pid, (_, state, cmdline) in process_states().items()
                if binary in cmdline and pid != self.proc.pid and state != "Z"]

    def task_states(self):
        # Each thread's state and the kernel function it sleeps in.
        lines = []
        folder = "/proc/%d/task" % self.proc.pid
        try:
            for task in sorted(os.listdir(folder)):
                try:
                    with open(os.path.join(folder, task, "stat")) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                    with open(os.path.join(folder, task, "wchan")) as f:
                        wchan = f.read().strip()
                    lines.append("task %s: state %s, waiting in %s" % (task, fields[0], wchan))
                except OSError:
                    continue
        except OSError as error:
            return "(no task list: %s)" % error
        return "\n".join(lines) or "(no tasks left)"

    def thread_stacks(self):
        # Where a server that hangs is stuck, when a debugger is at hand.
        gdb = shutil.which("gdb")
        if gdb is None:
            return "(no gdb for the threads' stacks)"
        try:
            return subprocess.run([gdb, "-p", str(self.proc.pid), "-batch", "-ex",
                                   "thread apply all bt"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=60).stdout.decode(
                                      "utf-8", "replace")
        except (OSError, subprocess.TimeoutExpired) as error:
            return "(gdb failed: %s)" % error

    def wait_exit(self, timeout=15.0):
        self.returncode = self.proc.wait(timeout=timeout)
        self.out.close()
        return self.returncode

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        try:
            self.stop()
        finally:
            self.cleanup()
        return False


class SharedServerTest(unittest.TestCase):
    """A test case whose tests share one server, started with SERVER_OPTIONS."""

    SERVER_OPTIONS = {"scan": False}

    @classmethod
    def setUpClass(cls):
        cls.server = Server(**cls.SERVER_OPTIONS).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()
