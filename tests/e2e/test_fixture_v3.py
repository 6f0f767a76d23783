"""All forty methods against the OESAPI (OESV3) fixture libraries.

One server finds both fixtures in its "plugins/seal" folders: the old-form
library (with OES_GetSignDateTime; signing takes the sign time) and the
new-form one (without; the server answers its own local time).  The fixtures
derive every output from its inputs (tests/fixtures/common/fixture_values.h):
tag(input1|input2...) with a zero and a 0xFF byte before ")" for binary
outputs, so a value in the wrong place shows as a mismatch.  The libraries
have no sessions: every provider is served under session "1".
"""

import json
import os
import time
import unittest

from harness import Server

OLD = os.environ.get("KX_FIXTURE_OESAPI_OLD", "")
NEW = os.environ.get("KX_FIXTURE_OESAPI_NEW", "")
NS = 250539758
MARK = b"\x00\xff"
BINARY_FIELDS = {"SealSignCertList", "SealSignCert", "SealSignature", "DigestValue", "SignCert",
                 "SignValue", "TS_SignCert", "TS_SignValue"}
SERVER = None


def derived(tag, inputs, binary):
    body = tag.encode() + b"(" + b"|".join(
        i if isinstance(i, bytes) else i.encode() for i in inputs)
    return body + (MARK if binary else b"") + b")"


def field(name, given):
    return derived(name, [given], name in BINARY_FIELDS)


def setUpModule():
    global SERVER
    if OLD and NEW:
        SERVER = Server(plugins={"seal/old": OLD, "seal/new": NEW}).start()


def tearDownModule():
    if SERVER is not None:
        SERVER.stop()
        SERVER.cleanup()


class OesapiCases:
    """The tests of one provider; subclasses name it and its form."""

    PROVIDER = None
    FOLDER = None
    LIBRARY = None
    OLD_FORM = None

    @classmethod
    def setUpClass(cls):
        cls.proxy = SERVER.proxy()
        [listing] = cls.proxy.GetOESPlugins()
        names = sorted(json.loads(listing).values())
        assert names == ["Default", "FixtureV3New", "FixtureV3Old"], listing

    def call(self, method, **values):
        return getattr(self.proxy, method)(dict(values, OESName=self.PROVIDER, Session="1"))

    def ok(self, reply, **outputs):
        self.assertEqual(reply, [dict({"StatusCode": 0, "StatusMsg": ""}, **outputs)])
        self.assertEqual(list(reply[0]), ["StatusCode", "StatusMsg"] + list(outputs))

    def not_supported(self, reply):
        # The library's own message for the code is fetched for the reply.
        self.assertEqual(reply[0]["StatusCode"], NS)
        self.assertEqual(reply[0]["StatusMsg"], "ERR(%d)" % NS)

    # --- administration ---------------------------------------------------

    def test_info_describes_the_library(self):
        [items] = self.proxy.GetOESInfo()
        infos = {info["OESName"]: info for info in map(json.loads, items)}
        info = infos[self.PROVIDER]
        self.assertEqual(info["Company"], "Fixture Company")
        self.assertEqual(info["OESVersion"], "3")
        self.assertTrue(info["OESPath"].endswith("/plugins/seal/%s/%s" % (
            self.FOLDER, os.path.basename(self.LIBRARY))), info["OESPath"])

    def test_has_func_probes_the_exports(self):
        name = {"OESName": self.PROVIDER}
        self.assertEqual(self.proxy.HasFunc("OES_Sign", name), [True])
        self.assertEqual(self.proxy.HasFunc("OESV4_Sign", name), [False])
        self.assertEqual(self.proxy.HasFunc("OES_GetSignDateTime", name), [self.OLD_FORM])

    def test_error_message_comes_from_the_library(self):
        reply = self.proxy.GetErrorMessage(
            {"OESName": self.PROVIDER, "Session": "1", "StatusCode": 5})
        self.assertEqual(reply, [{"StatusMsg": "ERR(5)"}])

    # --- sessions -----------------------------------------------------------

    def test_sessions_and_login(self):
        self.ok(self.proxy.OpenSession({"OESName": self.PROVIDER}), Session="1")
        self.ok(self.call("Login", PassWord="v3secret", **{"usr.UserName": "v3alice"}))
        self.ok(self.call("Logout"))
        self.ok(self.call("CloseSession"))
        for text in (SERVER.log(), SERVER.output()):
            self.assertNotIn("v3secret", text)
            self.assertNotIn("v3alice", text)

    # --- seals ----------------------------------------------------------------

    def test_seal_list(self):
        self.assertEqual(self.call("GetSealList"),
                         [{"StatusCode": 0, "StatusMsg": ""}, ["SEALA", "SEALB"]])
        self.assertEqual(self.call("GetUserSealList", UserID="u")[1], [])
        self.not_supported(self.call("GetUserSealList", UserID="u"))

    def test_seal_data_is_empty(self):
        self.ok(self.call("GetSeal", SealID=b"S1"), SealData=b"")

    def test_seal_image_only_by_id(self):
        self.ok(self.call("GetSealImage", SealID=b"S\x001", SealData=b"ignored", RegFlag=3),
                SealPictureData=derived("SEALIMG", [b"S\x001"], True), SealPictureType="png",
                SealPictureHeight=4, SealPictureWidth=30)
        self.not_supported(self.call("GetSealImage", SealData=b"DATA", RegFlag=0))

    def test_seal_info_only_from_a_signature(self):
        reply = self.call("GetSealInfo", SignatureValue=b"sv")
        keys = ["SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName",
                "SealType", "SealSignCertList", "CreateDate", "SealSignCert", "SealSignMethod",
                "SealSignature", "AuthCert", "AuthDate", "AuthSignMethod", "SealData"]
        unfilled = {"SealSignCertList", "SealSignMethod", "SealSignature", "AuthCert", "AuthDate",
                    "AuthSignMethod", "SealData"}
        expected = {k: b"" if k in unfilled else field(k, "sv") for k in keys}
        self.assertEqual(list(reply[0]), keys + ["StatusCode", "StatusMsg"])
        self.assertEqual(reply, [dict(expected, StatusCode=0, StatusMsg="")])
        self.not_supported(self.call("GetSealInfo", SealID="S1"))
        self.not_supported(self.call("GetSealInfo", SealData=b"data"))

    def test_cancel_seal(self):
        self.ok(self.call("CancelSeal", SignatureValue=b"sv"))

    # --- signing and digests ----------------------------------------------------

    def test_sign_takes_the_sign_time_in_the_old_form_only(self):
        inputs = [b"S1", b"dp", b"d\x00g"] + ([b"t"] if self.OLD_FORM else [])
        self.ok(self.call("Sign", SealID=b"S1", DocProperty=b"dp", DigestData=b"d\x00g",
                          SignTime=b"t", SignMethod=b"m"),
                SignatureValue=derived("SIG", inputs, True))
        self.not_supported(self.call("RawSign", SealID=b"S1", DigestData=b"d"))

    def test_verify(self):
        self.ok(self.call("Verify", DigestData=b"dg", SignatureValue=b"sv", SignTime=b"t",
                          VerifyOnline=1))

    def test_method_texts(self):
        [reply] = self.call("GetSignDateTime")
        self.assertEqual((reply["StatusCode"], reply["StatusMsg"]), (0, ""))
        if self.OLD_FORM:
            self.assertEqual(reply["SignTime"], "TIME(%s)" % self.PROVIDER)
        else:
            self.assertRegex(reply["SignTime"], r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}Z$")
            stamp = time.mktime(time.strptime(reply["SignTime"], "%Y/%m/%d %H:%M:%SZ"))
            self.assertLess(abs(stamp - time.time()), 120)
        self.ok(self.call("GetSignMethod"), SignMethod="")
        self.ok(self.call("GetDigestMethod"), DigestMethod="DIGESTMETHOD(%s)" % self.PROVIDER)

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
        # The handle is spent, and one that was never issued is refused too.
        again = self.call("Degist_Final", DigestHandle=handle)
        self.assertNotIn(again[0]["StatusCode"], (0, 1, 512))
        never = self.call("Degist_Update", DigestHandle="987654", DigestData=b"x")
        self.assertNotIn(never[0]["StatusCode"], (0, 1, 512))

    # --- signature information -----------------------------------------------------

    def test_sign_image(self):
        self.ok(self.call("GetSignImage", SignatureValue=b"sv\x00", RegFlag=1),
                SealPictureData=derived("SIGNIMG", [b"sv\x00"], True), SealPictureType="bmp",
                SealPictureHeight=9, SealPictureWidth=3)

    def test_sign_info(self):
        reply = self.call("GetSignInfo", SignatureValue=b"sv")
        self.assertEqual(len(reply), 1)
        self.assertEqual(len(reply[0]), 32)
        filled = {"SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName",
                  "SealType", "CreateDate", "SealSignCert", "SignVersion", "SignValue",
                  "SignTime", "DigestValue", "DocProperty", "SignCert"}
        for key, value in list(reply[0].items())[:30]:
            self.assertEqual(value, field(key, "sv") if key in filled else b"", key)
        self.assertEqual(list(reply[0])[-2:], ["StatusCode", "StatusMsg"])
        self.assertEqual(reply[0]["StatusCode"], 0)

    # --- what the generation lacks -------------------------------------------------

    def test_methods_the_generation_lacks(self):
        for method, values in (
                ("GetImageListByID", dict(CertID="C1")),
                ("GetCertList", {}),
                ("GetCert", dict(CertID="C1")),
                ("GetRawSignInfo", dict(SignValue=b"sv")),
                ("GetParamNameList", {}),
                ("SetExtendParam", dict(ExtendParam=b"n", ExtendParamValue=b"v")),
                ("GetTimeStamp", dict(DigestData=b"dg")),
                ("GetTimeStampInfo", dict(TimeStampValue=b"tv")),
                ("VerifyTimeStamp", dict(DigestData=b"dg", TimeStampValue=b"tv")),
                ("VerifyCertChains", dict(SignCert=b"c", SignTime="t", VerifyOnline=True)),
                ("VerifyCertCRL", dict(SignCert=b"c", SignTime="t"))):
            with self.subTest(method):
                self.not_supported(self.call(method, **values))


@unittest.skipUnless(OLD and NEW, "KX_FIXTURE_OESAPI_OLD or KX_FIXTURE_OESAPI_NEW is not set")
class OldFormTest(OesapiCases, unittest.TestCase):
    PROVIDER = "FixtureV3Old"
    FOLDER = "old"
    LIBRARY = OLD
    OLD_FORM = True


@unittest.skipUnless(OLD and NEW, "KX_FIXTURE_OESAPI_OLD or KX_FIXTURE_OESAPI_NEW is not set")
class NewFormTest(OesapiCases, unittest.TestCase):
    PROVIDER = "FixtureV3New"
    FOLDER = "new"
    LIBRARY = NEW
    OLD_FORM = False


@unittest.skipUnless(OLD and NEW, "KX_FIXTURE_OESAPI_OLD or KX_FIXTURE_OESAPI_NEW is not set")
class AdministrationTest(unittest.TestCase):

    def test_start_and_close_another_library(self):
        proxy = SERVER.proxy()
        other = OLD.replace("fixture_oesapi_old/libfixture_oesapi_old",
                            "fixture_oesapi_no_seal_info/libfixture_oesapi_no_seal_info")
        self.assertEqual(proxy.StartOESPlugin({"OESPluginPath": other}), [{"StatusCode": 0}])
        [listing] = proxy.GetOESPlugins()
        self.assertIn("FixtureV3NoSealInfo", json.loads(listing).values())
        # Without OES_GetSealInfo the signature's own fields come, but not the status.
        reply = proxy.GetSignInfo({"OESName": "FixtureV3NoSealInfo", "Session": "1",
                                   "SignatureValue": b"sv"})
        self.assertEqual(reply[0]["StatusCode"], NS)
        self.assertEqual(proxy.CloseOESPlugin({"OESName": "FixtureV3NoSealInfo"}),
                         [{"StatusCode": 0, "StatusMsg": ""}])
        [listing] = proxy.GetOESPlugins()
        self.assertNotIn("FixtureV3NoSealInfo", json.loads(listing).values())
        self.assertEqual(proxy.ShutDownServer(), [])


if __name__ == "__main__":
    unittest.main()
