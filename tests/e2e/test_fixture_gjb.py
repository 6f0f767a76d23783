"""All forty methods against the OES GJB fixture library, found by discovery.

The fixture derives every output from its inputs (tests/fixtures/
fixture_values.h): tag(input1|input2...) with a zero and a 0xFF byte before
")" for binary outputs, so a value in the wrong place shows as a mismatch.
The generation has no sessions: the server hands out session "1".
"""

import json
import os
import shutil
import unittest

from harness import Server

FIXTURE = os.environ.get("KX_FIXTURE_OESGJB", "")
PROVIDER = "FixtureGJB5"
NS = 250539758
OK = {"StatusCode": 0, "StatusMsg": ""}
MARK = b"\x00\xff"
BINARY_FIELDS = {"SealSignCertList", "SealSignCert", "SealSignature", "DigestValue", "SignCert",
                 "SignValue", "TS_SignCert", "TS_SignValue"}
SEAL_KEYS = ["SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName", "SealType",
             "SealSignCertList", "CreateDate", "SealSignCert", "SealSignMethod", "SealSignature",
             "AuthCert", "AuthDate", "AuthSignMethod", "SealData"]
# What "OES_GetSealInfoEx" reports; the rest of a seal's values stay empty.
SEAL_INFO_EX_KEYS = set(SEAL_KEYS) - {"SealSignature", "SealData"}


def derived(tag, inputs, binary):
    body = tag.encode() + b"(" + b"|".join(
        i if isinstance(i, bytes) else i.encode() for i in inputs)
    return body + (MARK if binary else b"") + b")"


def field(name, given):
    return derived(name, [given], name in BINARY_FIELDS)


@unittest.skipUnless(FIXTURE, "KX_FIXTURE_OESGJB is not set")
class FixtureGjbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(plugins={"seal/fixture": FIXTURE}).start()
        cls.proxy = cls.server.proxy()
        [listing] = cls.proxy.GetOESPlugins()
        assert json.loads(listing) == {"0": "Default", "1": PROVIDER}, listing
        reply = cls.proxy.OpenSession({"OESName": PROVIDER})
        cls.session = reply[0]["Session"]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.cleanup()

    def call(self, method, **values):
        return getattr(self.proxy, method)(dict(values, OESName=PROVIDER, Session=self.session))

    def ok(self, reply, **outputs):
        self.assertEqual(reply, [dict(OK, **outputs)])
        self.assertEqual(list(reply[0]), ["StatusCode", "StatusMsg"] + list(outputs))

    # --- administration -------------------------------------------------

    def test_no_session_of_its_own(self):
        self.assertEqual(self.session, "1")

    def test_info_describes_the_library(self):
        [items] = self.proxy.GetOESInfo()
        self.assertEqual(len(items), 1)
        info = json.loads(items[0])
        self.assertEqual(info["OESName"], PROVIDER)
        self.assertEqual(info["Company"], "Fixture Company")
        self.assertEqual(info["OESVersion"], "5")
        self.assertTrue(info["OESPath"].endswith("/plugins/seal/fixture/" +
                                                 os.path.basename(FIXTURE)))

    def test_has_func_probes_the_exports(self):
        self.assertEqual(self.proxy.HasFunc("OES_VerifyEx", {"OESName": PROVIDER}), [True])
        self.assertEqual(self.proxy.HasFunc("OESV4_Sign", {"OESName": PROVIDER}), [False])

    def test_error_message_comes_from_the_library(self):
        reply = self.proxy.GetErrorMessage(
            {"OESName": PROVIDER, "Session": self.session, "StatusCode": 5})
        self.assertEqual(reply, [{"StatusMsg": "ERR(5)"}])

    def test_start_and_close_a_second_copy(self):
        copy = os.path.join(self.server.dir, "copy", os.path.basename(FIXTURE))
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(FIXTURE, copy)
        self.assertEqual(self.proxy.StartOESPlugin({"OESPluginPath": copy}), [{"StatusCode": 0}])
        [listing] = self.proxy.GetOESPlugins()
        [renamed] = [n for n in json.loads(listing).values() if n.startswith(PROVIDER + "_")]
        self.assertEqual(self.proxy.CloseOESPlugin({"OESName": renamed}), [OK])
        [listing] = self.proxy.GetOESPlugins()
        self.assertNotIn(renamed, json.loads(listing).values())
        self.assertEqual(self.proxy.ShutDownServer(), [])

    # --- sessions --------------------------------------------------------

    def test_sessions_and_login(self):
        for method, extra in (("Login", {"PassWord": "secret", "usr.UserName": "alice"}),
                              ("Logout", {}), ("CloseSession", {})):
            with self.subTest(method):
                self.ok(self.call(method, **extra))
        self.assertNotIn("secret", self.server.log())
        self.assertNotIn("alice", self.server.log())
        self.assertNotIn("secret", self.server.output())

    # --- seals -----------------------------------------------------------

    def test_seal_list(self):
        self.assertEqual(self.call("GetSealList"), [OK, ["GJBSEAL1", "GJBSEAL2"]])

    def test_seal_data(self):
        self.ok(self.call("GetSeal", SealID=b"S1"), SealData=derived("SEALDATA", [b"S1"], True))

    def test_pictures_are_typed_from_their_bytes(self):
        self.ok(self.call("GetSealImage", SealData=b"DATA", RegFlag=3),
                SealPictureData=derived("GIFSEAL", [b"DATA", b"3"], True), SealPictureType="GIF",
                SealPictureHeight=3, SealPictureWidth=4)
        self.ok(self.call("GetSignImage", SignatureValue=b"sv", RegFlag=2),
                SealPictureData=derived("BMSIGN", [b"sv", b"2"], True), SealPictureType="BMP",
                SealPictureHeight=2, SealPictureWidth=2)

    def test_seal_info_from_seal_data_and_from_a_signature(self):
        # A signature value is not passed on: the library reads empty seal data.
        for values, given in (({"SealData": b"sd\x00"}, b"sd\x00"),
                              ({"SignatureValue": b"sv"}, b"")):
            with self.subTest(values):
                reply = self.call("GetSealInfo", **values)
                self.assertEqual(list(reply[0]), SEAL_KEYS + ["StatusCode", "StatusMsg"])
                expected = {k: field(k, given) if k in SEAL_INFO_EX_KEYS else b""
                            for k in SEAL_KEYS}
                self.assertEqual(reply, [dict(expected, **OK)])

    def test_cancel_seal(self):
        self.ok(self.call("CancelSeal", SignatureValue=b"sv"))

    # --- signing and digests ---------------------------------------------

    def test_sign_and_raw_sign_reach_their_own_exports(self):
        inputs = dict(SealID=b"S1", DocProperty=b"dp", DigestData=b"d\x00g", SignTime=b"t",
                      SignMethod=b"m")
        self.ok(self.call("Sign", **inputs),
                SignatureValue=derived("SIG", [b"S1", b"dp", b"d\x00g", b"m", b"t"], True))
        self.ok(self.call("RawSign", **inputs),
                SignatureValue=derived("RAWSIG", [b"d\x00g"], True))

    def test_verify(self):
        self.ok(self.call("Verify", SealData=b"seal", DigestData=b"dg", SignatureValue=b"sv",
                          VerifyOnline=1))

    def test_method_texts(self):
        self.ok(self.call("GetSignDateTime"), SignTime="2024-05-06 07:08:09")
        self.ok(self.call("GetSignMethod"), SignMethod="GJBSIGNMETHOD")
        self.ok(self.call("GetDigestMethod"), DigestMethod="GJBDIGESTMETHOD")

    def test_one_shot_digest(self):
        self.ok(self.call("Digest", DigestMethod=b"SM3", DigestData=b"abc"),
                DigestValue=derived("DIGEST", [b"SM3", b"abc"], True))

    def test_digest_in_steps(self):
        [init] = self.call("Degist_Init", DigestMethod=b"SM3")
        self.assertEqual((init["StatusCode"], init["StatusMsg"]), (0, ""))
        handle = init["DigestHandle"]
        for chunk in (b"ab", b"\x00c"):
            self.ok(self.call("Degist_Update", DigestHandle=handle, DigestData=chunk))
        final = self.call("Degist_Final", DigestHandle=handle)
        self.assertEqual(final, [{"DigestValue": derived("FINAL", [b"SM3:ab\x00c"], True),
                                  "StatusCode": 0, "StatusMsg": ""}])
        # The handle is spent: a second final is refused and replies status only.
        again = self.call("Degist_Final", DigestHandle=handle)
        self.assertEqual(list(again[0]), ["StatusCode", "StatusMsg"])
        self.assertNotIn(again[0]["StatusCode"], (0, 1, 512))
        never = self.call("Degist_Update", DigestHandle="987654", DigestData=b"x")
        self.assertNotIn(never[0]["StatusCode"], (0, 1, 512))

    # --- signature information and certificates ----------------------------

    def test_sign_info(self):
        reply = self.call("GetSignInfo", SignatureValue=b"sv")
        self.assertEqual(len(reply), 1)
        self.assertEqual(len(reply[0]), 32)
        filled = {"SignVersion", "SealID", "Version", "VenderID", "SealType", "SealName",
                  "SealSignCertList", "ValidStart", "ValidEnd", "CreateDate", "SealSignCert",
                  "SealSignMethod", "SealSignature", "AuthDate", "AuthCert", "AuthSignMethod",
                  "SignTime", "DigestValue", "DocProperty", "SignCert", "SignMethod",
                  "SignValue"}
        for key, value in list(reply[0].items())[:30]:
            self.assertEqual(value, field(key, "sv") if key in filled else b"", key)
        self.assertEqual(list(reply[0])[-2:], ["StatusCode", "StatusMsg"])

    def test_certificate_is_the_signing_certificate(self):
        self.ok(self.call("GetCert", CertID="C1"), SignCert=derived("SIGNCERT", [], True))

    # --- what the generation lacks -----------------------------------------

    def test_methods_the_generation_lacks(self):
        cases = [
            ("CloseSession", {"Session": "5"}),
            ("GetUserSealList", {"UserID": "u"}),
            ("GetSealImage", {"SealID": b"S1", "RegFlag": 0}),
            ("GetSealInfo", {"SealID": "S1"}),
            ("GetImageListByID", {"CertID": "C1"}),
            ("GetCertList", {}),
            ("GetRawSignInfo", {"SignValue": b"sv"}),
            ("GetParamNameList", {}),
            ("SetExtendParam", {"ExtendParam": b"n", "ExtendParamValue": b"v"}),
            ("GetTimeStamp", {"DigestData": b"dg"}),
            ("GetTimeStampInfo", {"TimeStampValue": b"tv"}),
            ("VerifyTimeStamp", {"DigestData": b"dg", "TimeStampValue": b"tv"}),
            ("VerifyCertChains", {"SignCert": b"c", "SignTime": "t", "VerifyOnline": True}),
            ("VerifyCertCRL", {"SignCert": b"c", "SignTime": "t"}),
        ]
        for method, values in cases:
            with self.subTest(method):
                reply = getattr(self.proxy, method)(
                    dict({"OESName": PROVIDER, "Session": self.session}, **values))
                self.assertEqual(reply[0]["StatusCode"], NS)


if __name__ == "__main__":
    unittest.main()
