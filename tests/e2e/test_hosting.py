"""Seal libraries in plug-in hosts: a library that crashes, hangs or leaks
costs one reply, not the server.

FixtureFaulty's OESV4_Sign crashes, hangs or leaks when the seal id says so
(tests/fixtures/hosting/sign_faults.h); FixtureBystander is a well-behaved
provider beside it.
"""

import json
import os
import re
import signal
import socket
import threading
import time
import unittest

from harness import WINDOWS, Server, alive

FAULTY = os.environ.get("KX_FIXTURE_FAULTY", "")
BYSTANDER = os.environ.get("KX_FIXTURE_BYSTANDER", "")
CRASH_ON_LOAD = os.environ.get("KX_FIXTURE_CRASH_ON_LOAD", "")
HOST_FAILED = 0x0EEEEEF2
HOST_TIMEOUT = 0x0EEEEEF3
UNKNOWN_HANDLE = 0x0EEEEEF0
SIGN = dict(DocProperty=b"dp", DigestData=b"dg", SignTime=b"t", SignMethod=b"m")


@unittest.skipUnless(FAULTY and BYSTANDER, "KX_FIXTURE_FAULTY/KX_FIXTURE_BYSTANDER are not set")
class HostingTest(unittest.TestCase):
    def start(self, conf=""):
        server = Server(plugins={"sealV4/faulty": FAULTY, "sealV4/bystander": BYSTANDER},
                        conf=conf)
        self.addCleanup(server.cleanup)
        self.addCleanup(server.stop)
        server.start()
        proxy = server.proxy()
        proxy.GetOESPlugins()
        return server, proxy

    def sign(self, proxy, seal_id, session=0, provider="FixtureFaulty"):
        [reply] = proxy.Sign(dict(SIGN, OESName=provider, Session=session, SealID=seal_id))
        return reply

    def assert_call_lines_precede(self, log, ended):
        # The lines the host wrote before it died are logged, before the
        # line that says it ended.
        end = log.index(ended)
        self.assertGreater(log.rfind("OESV4_Sign first begin", 0, end), 0, log)
        self.assertEqual(log.find("OESV4_Sign first begin", end), -1, log)

    def open_session(self, proxy, provider="FixtureFaulty"):
        [reply] = proxy.OpenSession({"OESName": provider})
        self.assertEqual(reply["StatusCode"], 0)
        return reply["Session"]

    @unittest.skipUnless(CRASH_ON_LOAD, "KX_FIXTURE_CRASH_ON_LOAD is not set")
    def test_a_library_that_crashes_while_loading_is_skipped(self):
        server = Server(plugins={"sealV4/bad": CRASH_ON_LOAD, "sealV4/bystander": BYSTANDER})
        self.addCleanup(server.cleanup)
        self.addCleanup(server.stop)
        server.start()
        [listing] = server.proxy().GetOESPlugins()
        self.assertEqual(json.loads(listing), {"0": "Default", "1": "FixtureBystander"})
        # "crashed (signal 11)"; a sanitised build's host exits instead.  Windows'
        # loader catches a crash in a DLL's start-up and fails the load with
        # the exception's code.
        name = re.escape(os.path.basename(CRASH_ON_LOAD))
        self.assertRegex(server.log(),
                         name + r"\S* fail, errorcode=" if WINDOWS else
                         name + r" (crashed \(signal|ended \(exit code).* while loading it; skipped")
        self.assertEqual(self.sign(server.proxy(), b"S1", 0, "FixtureBystander")["StatusCode"], 0)

    def test_every_library_runs_in_a_host_of_its_own(self):
        server, proxy = self.start()
        self.assertEqual(len(server.plugin_hosts()), 2)
        self.assertEqual(self.sign(proxy, b"S1")["StatusCode"], 0)

    def test_a_crash_costs_one_reply_and_the_sessions_of_its_host(self):
        server, proxy = self.start()
        old = self.open_session(proxy)
        reply = self.sign(proxy, b"crash", old)
        self.assertEqual(reply["StatusCode"], HOST_FAILED)
        self.assertIn("during Sign", reply["StatusMsg"])  # "crashed (signal 11)" unsanitised
        self.assertIn(os.path.basename(FAULTY), reply["StatusMsg"])
        self.assertIn("started again", reply["StatusMsg"])
        self.assertIn(reply["StatusMsg"], server.log())
        self.assert_call_lines_precede(server.log(), reply["StatusMsg"])

        # The next call starts a new host; the old session is refused
        # rather than reaching it, even though the new host hands out the
        # same session value again.
        self.assertEqual(self.sign(proxy, b"S1")["StatusCode"], 0)
        reply = self.sign(proxy, b"S1", old)
        self.assertEqual(reply["StatusCode"], UNKNOWN_HANDLE)
        self.assertIn("ended", reply["StatusMsg"])
        new = self.open_session(proxy)
        self.assertNotEqual(new, old)
        self.assertEqual(self.sign(proxy, b"S1", new)["StatusCode"], 0)
        self.assertEqual(self.sign(proxy, b"S1", 0, "FixtureBystander")["StatusCode"], 0)

    def test_a_digest_handle_of_an_ended_host_is_refused(self):
        _, proxy = self.start()

        def call(method, **values):
            return getattr(proxy, method)(dict(values, OESName="FixtureFaulty", Session=0))[0]

        old = call("Degist_Init", DigestMethod=b"SM3")["DigestHandle"]
        self.assertEqual(self.sign(proxy, b"crash")["StatusCode"], HOST_FAILED)
        new = call("Degist_Init", DigestMethod=b"SM3")["DigestHandle"]
        self.assertNotEqual(new, old)
        reply = call("Degist_Update", DigestHandle=old, DigestData=b"x")
        self.assertEqual(reply["StatusCode"], UNKNOWN_HANDLE)
        self.assertIn("ended", reply["StatusMsg"])
        self.assertEqual(call("Degist_Update", DigestHandle=new, DigestData=b"x")["StatusCode"], 0)

    def test_a_hung_call_ends_at_its_deadline_while_others_are_answered(self):
        server, proxy = self.start("FixtureFaulty.CallTimeout=2\n")
        [host] = [pid for pid in server.plugin_hosts()
                  if "faulty" in open("/proc/%d/maps" % pid).read()]
        hung = {}

        def call_hanging_sign():
            started = time.time()
            hung["reply"] = self.sign(server.proxy(), b"hang")
            hung["elapsed"] = time.time() - started

        thread = threading.Thread(target=call_hanging_sign)
        thread.start()
        time.sleep(0.3)
        started = time.time()
        self.assertEqual(self.sign(proxy, b"S1", 0, "FixtureBystander")["StatusCode"], 0)
        self.assertNotEqual(self.sign(proxy, b"S1", 0, "NoSuchProvider")["StatusCode"], 0)
        self.assertLess(time.time() - started, 1)
        thread.join()

        self.assertEqual(hung["reply"]["StatusCode"], HOST_TIMEOUT)
        self.assertIn("within 2 s", hung["reply"]["StatusMsg"])
        self.assertGreaterEqual(hung["elapsed"], 1.9)
        self.assertLess(hung["elapsed"], 5)
        self.assertFalse(alive(host))
        self.assert_call_lines_precede(server.log(), hung["reply"]["StatusMsg"])
        self.assertEqual(self.sign(proxy, b"S1")["StatusCode"], 0)

    def test_a_host_over_its_memory_limit_is_recycled(self):
        server, proxy = self.start("FixtureFaulty.MemoryLimitMB=100\n")
        before = set(server.plugin_hosts())
        # Each sign calls the export twice: 128 MiB per reply.
        self.assertEqual(self.sign(proxy, b"S1")["StatusCode"], 0)
        self.assertEqual(set(server.plugin_hosts()), before)
        self.assertEqual(self.sign(proxy, b"leak")["StatusCode"], 0)  # passes the limit
        self.assertIn("more than its limit of 100 MiB", server.log())
        self.assertEqual(len(server.plugin_hosts()), 1)  # the bystander's
        self.assertEqual(self.sign(proxy, b"S1")["StatusCode"], 0)
        self.assertEqual(len(server.plugin_hosts()), 2)

    def test_no_host_outlives_a_killed_server(self):
        server, _ = self.start()
        hosts = server.plugin_hosts()
        self.assertEqual(len(hosts), 2)
        server.stop(signal.SIGKILL)
        deadline = time.time() + 5
        while time.time() < deadline and any(alive(pid) for pid in hosts):
            time.sleep(0.05)
        self.assertFalse(any(alive(pid) for pid in hosts))

    def test_a_terminated_server_ends_a_hung_host_at_its_drain_deadline(self):
        server, proxy = self.start("DrainTimeout=1\n")
        hosts = server.plugin_hosts()
        hung = {}

        def call_hanging_sign():
            hung["reply"] = self.sign(server.proxy(), b"hang")

        thread = threading.Thread(target=call_hanging_sign)
        thread.start()
        time.sleep(0.3)
        started = time.time()
        self.assertEqual(server.stop(timeout=10), 0)
        self.assertGreaterEqual(time.time() - started, 0.9)
        self.assertLess(time.time() - started, 5)
        thread.join()
        # The call whose host was ended still gets its whole reply.
        self.assertEqual(hung["reply"]["StatusCode"], HOST_FAILED)
        self.assertIn("was ended during Sign: the server is shutting down", server.log())
        self.assertFalse(any(alive(pid) for pid in hosts))

    def test_calls_in_flight_at_sigterm_get_their_whole_replies(self):
        server, _ = self.start("DrainTimeout=10\n")
        calls = [("FixtureFaulty", b"slow")] * 4 + [("FixtureBystander", b"S1")] * 12
        replies = [None] * len(calls)

        def call(i, provider, seal_id):
            try:
                replies[i] = self.sign(server.proxy(), seal_id, provider=provider)["StatusCode"]
            except Exception as error:  # a reply cut short or lost
                replies[i] = error

        threads = [threading.Thread(target=call, args=(i,) + c) for i, c in enumerate(calls)]
        for thread in threads:
            thread.start()
        time.sleep(0.3)  # the slow signs take 2 s, one after another
        self.assertEqual(server.stop(timeout=15), 0)
        for thread in threads:
            thread.join()
        self.assertEqual(replies, [0] * len(calls))
        self.assertIn("Server ShutDown", server.output())
        with self.assertRaises(OSError):  # nothing listens any more
            socket.create_connection(("127.0.0.1", server.port), timeout=1).close()

    def test_a_stopped_server_unloads_every_library_in_its_host(self):
        server, _ = self.start()
        hosts = server.plugin_hosts()
        self.assertEqual(server.stop(), 0)
        self.assertEqual(server.log().count("UnLoad oes success: "), 2)
        self.assertFalse(any(alive(pid) for pid in hosts))


if __name__ == "__main__":
    unittest.main()
