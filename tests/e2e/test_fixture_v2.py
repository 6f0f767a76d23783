"""All forty methods against the OESV2 fixture library, found by discovery.

The fixture derives every output from its inputs (tests/fixtures/
fixture_values.h): tag(input1|input2...) with a zero and a 0xFF byte before
")" for binary outputs, so a value in the wrong place shows as a mismatch.
Libraries of this generation have no sessions of their own: "OpenSession"
hands out "1".
"""

import json
import os
import unittest

from harness import Server
from methods import METHODS

FIXTURE = os.environ.get("KX_FIXTURE_OESV2", "")
PROVIDER = "FixtureV2"
NS = 250539758
MARK = b"\x00\xff"
BINARY_FIELDS = {"SealSignCertList", "SealSignCert", "SealSignature", "DigestValue", "SignCert",
                 "SignValue", "TS_SignCert", "TS_SignValue"}
SEAL_KEYS = ["SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName", "SealType",
             "SealSignCertList", "CreateDate", "SealSignCert", "SealSignMethod", "SealSignature",
             "AuthCert", "AuthDate", "AuthSignMethod", "SealData"]
# What the library's seal information fills; the rest stays empty.
SEAL_FILLED = set(SEAL_KEYS[:11])
SIGN_KEYS = SEAL_KEYS + ["SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue",
                         "DocProperty", "SignCert", "DigestMethod", "TS_TimeInfo", "TS_SignCert",
                         "TS_SignValue", "TS_DigestAlg", "TS_Content", "TS_Policy"]
PICTURE_KEYS = ["SealPictureData", "SealPictureType", "SealPictureHeight", "SealPictureWidth"]


def derived(tag, inputs, binary):
    body = tag.encode() + b"(" + b"|".join(
        i if isinstance(i, bytes) else i.encode() for i in inputs)
    return body + (MARK if binary else b"") + b")"


def field(name, given):
    return derived(name, [given], name in BINARY_FIELDS)


def seal_fields(seal_data):
    return {k: field(k, seal_data) if k in SEAL_FILLED else b"" for k in SEAL_KEYS}


@unittest.skipUnless(FIXTURE, "KX_FIXTURE_OESV2 is not set")
class FixtureV2Test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(plugins={"seal": FIXTURE}).start()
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
        self.assertEqual(reply, [dict({"StatusCode": 0, "StatusMsg": ""}, **outputs)])
        self.assertEqual(list(reply[0]), ["StatusCode", "StatusMsg"] + list(outputs))

    # --- every method ------------------------------------------------------

    def test_every_method_answers(self):
        # Each data method's status: the library's answer, or not supported.
        handle = self.call("Degist_Init", DigestMethod=b"SM3")[0]["DigestHandle"]
        cases = {
            "OpenSession": ({}, 0), "CloseSession": ({}, 0), "GetUserSealList": ({}, 0),
            "GetSealList": ({}, 0), "GetSeal": ({"SealID": b"S"}, 0),
            "GetSealImage": ({"SealData": b"d", "RegFlag": 0}, 0), "GetSealInfo": ({}, 0),
            "Sign": ({}, 0), "Verify": ({}, 0), "GetSignDateTime": ({}, 0),
            "GetSignMethod": ({}, 0), "GetDigestMethod": ({}, 0), "Digest": ({}, 0),
            "Degist_Init": ({}, 0), "Degist_Update": ({"DigestHandle": handle}, 0),
            "Degist_Final": ({"DigestHandle": handle}, 0),
            "GetImageListByID": ({"CertID": "c"}, NS),
            "GetSignImage": ({"SignatureValue": b"s", "RegFlag": 0}, 0),
            "CancelSeal": ({}, 0), "GetSignInfo": ({}, 0), "GetCertList": ({}, NS),
            "GetCert": ({"CertID": "c"}, NS), "GetRawSignInfo": ({}, 0), "RawSign": ({}, 0),
            "Login": ({}, 0), "Logout": ({}, 0), "GetParamNameList": ({}, NS),
            "SetExtendParam": ({}, NS), "GetTimeStamp": ({}, NS), "GetTimeStampInfo": ({}, NS),
            "VerifyTimeStamp": ({}, NS),
            "VerifyCertChains": ({"SignCert": b"c", "SignTime": "t", "VerifyOnline": True}, NS),
            "VerifyCertCRL": ({"SignCert": b"c", "SignTime": "t"}, NS),
        }
        admin = {"GetOESPlugins", "GetOESInfo", "StartOESPlugin", "CloseOESPlugin",
                 "ShutDownServer", "HasFunc", "GetErrorMessage"}
        self.assertEqual(set(cases) | admin, set(METHODS))
        for method, (values, code) in cases.items():
            with self.subTest(method):
                reply = self.call(method, **values)
                self.assertEqual(reply[0]["StatusCode"], code)
                if code == NS:
                    # The library's own message for the code.
                    self.assertEqual(reply[0]["StatusMsg"], "ERR(%d)" % NS)

    # --- administration ----------------------------------------------------

    def test_info_describes_the_library(self):
        [items] = self.proxy.GetOESInfo()
        self.assertEqual(len(items), 1)
        info = json.loads(items[0])
        self.assertEqual(info["OESName"], PROVIDER)
        self.assertEqual(info["Company"], "Fixture Company")
        self.assertEqual(info["OESVersion"], "2")
        self.assertTrue(info["OESPath"].endswith("/plugins/seal/" + os.path.basename(FIXTURE)))

    def test_has_func_probes_the_exports(self):
        self.assertEqual(self.proxy.HasFunc("OES_Sign", {"OESName": PROVIDER}), [True])
        self.assertEqual(self.proxy.HasFunc("OESV4_Sign", {"OESName": PROVIDER}), [False])

    def test_error_message_comes_from_the_library(self):
        reply = self.proxy.GetErrorMessage(
            {"OESName": PROVIDER, "Session": self.session, "StatusCode": 5})
        self.assertEqual(reply, [{"StatusMsg": "ERR(5)"}])

    def test_start_and_close_another_library(self):
        minimal = FIXTURE.replace("fixture_oesv2/libfixture_oesv2",
                                  "fixture_oesv2_minimal/libfixture_oesv2_minimal")
        self.assertEqual(self.proxy.StartOESPlugin({"OESPluginPath": minimal}), [{"StatusCode": 0}])
        [listing] = self.proxy.GetOESPlugins()
        self.assertIn("FixtureV2Minimal", json.loads(listing).values())
        reply = self.proxy.Sign({"OESName": "FixtureV2Minimal", "Session": "1"})
        self.assertEqual(reply, [{"StatusCode": NS, "StatusMsg": "OES_GetErrMessage FunPtr Is NULL",
                                  "SignatureValue": b""}])
        self.assertEqual(self.proxy.CloseOESPlugin({"OESName": "FixtureV2Minimal"}),
                         [{"StatusCode": 0, "StatusMsg": ""}])
        [listing] = self.proxy.GetOESPlugins()
        self.assertNotIn("FixtureV2Minimal", json.loads(listing).values())
        self.assertEqual(self.proxy.ShutDownServer(), [])

    # --- sessions ----------------------------------------------------------

    def test_sessions_and_login(self):
        self.assertEqual(self.session, "1")
        self.ok(self.call("Login", **{"PassWord": "secret", "usr.UserName": "alice"}))
        self.ok(self.call("Logout"))
        self.ok(self.proxy.CloseSession({"OESName": PROVIDER, "Session": "7"}))
        for text in ("secret", "alice"):
            self.assertNotIn(text, self.server.log())
            self.assertNotIn(text, self.server.output())

    # --- seals ---------------------------------------------------------------

    def test_lists(self):
        self.assertEqual(self.call("GetSealList"),
                         [{"StatusCode": 0, "StatusMsg": ""}, ["SEALA", "SEALB"]])
        self.assertEqual(self.call("GetUserSealList", UserID="u"),
                         [{"StatusCode": 0, "StatusMsg": ""}, ["u:A", "u:B"]])

    def test_seal_data(self):
        self.ok(self.call("GetSeal", SealID=b"S\x001"),
                SealData=derived("SEAL", [b"S\x001"], True))

    def test_seal_and_sign_images(self):
        self.ok(self.call("GetSealImage", SealData=b"DATA", RegFlag=3),
                SealPictureData=derived("BM", [b"DATA"], True), SealPictureType="BMP",
                SealPictureHeight=3, SealPictureWidth=4)
        self.ok(self.call("GetSignImage", SignatureValue=b"sv", RegFlag=2),
                SealPictureData=derived("GIF", [b"sv"], True), SealPictureType="GIF",
                SealPictureHeight=2, SealPictureWidth=2)
        # By identifier: not offered by this generation.
        reply = self.call("GetSealImage", SealID=b"S1", SealData=b"DATA", RegFlag=0)
        self.assertEqual(reply[0]["StatusCode"], NS)
        self.assertEqual([reply[0][k] for k in PICTURE_KEYS], [b"", "", 0, 0])

    def test_seal_info_from_data_and_from_a_signature(self):
        reply = self.call("GetSealInfo", SealData=b"sd")
        self.assertEqual(list(reply[0]), SEAL_KEYS + ["StatusCode", "StatusMsg"])
        self.assertEqual(reply, [dict(seal_fields(b"sd"), StatusCode=0, StatusMsg="")])
        # A signature value is not used: the library is asked about empty seal data.
        reply = self.call("GetSealInfo", SignatureValue=b"sv")
        self.assertEqual(reply, [dict(seal_fields(b""), StatusCode=0, StatusMsg="")])
        self.assertEqual(self.call("GetSealInfo", SealID="S1")[0]["StatusCode"], NS)

    def test_cancel_seal(self):
        self.ok(self.call("CancelSeal", SignatureValue=b"sv"))

    # --- signing and digests -------------------------------------------------

    def test_sign_and_raw_sign_reach_their_own_exports(self):
        inputs = dict(SealID=b"S1", DocProperty=b"dp", DigestData=b"d\x00g", SignTime=b"t",
                      SignMethod=b"m")
        self.ok(self.call("Sign", **inputs),
                SignatureValue=derived("SIG", [b"S1", b"dp", b"d\x00g", b"m", b"t"], True))
        self.ok(self.call("RawSign", **inputs),
                SignatureValue=derived("RAWSIG", [b"S1", b"d\x00g"], True))

    def test_verify(self):
        self.ok(self.call("Verify", DigestData=b"dg", SignatureValue=b"sv", VerifyOnline=1))

    def test_method_texts(self):
        self.ok(self.call("GetSignDateTime"), SignTime="2024/01/02 03:04:05")
        self.ok(self.call("GetSignMethod"), SignMethod="SIGNMETHOD")
        self.ok(self.call("GetDigestMethod"), DigestMethod="DIGESTMETHOD")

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
        # A handle that was never issued is refused too.
        never = self.call("Degist_Update", DigestHandle="987654", DigestData=b"x")
        self.assertNotIn(never[0]["StatusCode"], (0, 1, 512))

    # --- signature information -----------------------------------------------

    def test_sign_info_reads_the_seal_from_its_seal_data(self):
        reply = self.call("GetSignInfo", SignatureValue=b"sv")
        self.assertEqual(list(reply[0]), SIGN_KEYS + ["StatusCode", "StatusMsg"])
        seal_data = field("SealData", b"sv")
        expected = seal_fields(seal_data)
        expected["SealData"] = seal_data
        for key in ("SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue",
                    "DocProperty", "SignCert"):
            expected[key] = field(key, b"sv")
        for key in SIGN_KEYS[len(SEAL_KEYS):]:
            expected.setdefault(key, b"")
        self.assertEqual(reply, [dict(expected, StatusCode=0, StatusMsg="")])

    def test_raw_sign_info(self):
        reply = self.call("GetRawSignInfo", SignValue=b"sv")
        keys = ["SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue", "SignCert",
                "DigestMethod", "TS_TimeInfo", "TS_SignCert", "TS_SignValue", "TS_DigestAlg",
                "TS_Content", "TS_Policy", "StatusCode", "StatusMsg"]
        self.assertEqual(list(reply[0]), keys)
        for key in keys[:6]:
            self.assertEqual(reply[0][key], field(key, "sv"), key)
        for key in keys[6:13]:
            self.assertEqual(reply[0][key], b"", key)


if __name__ == "__main__":
    unittest.main()
