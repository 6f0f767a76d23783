"""All forty methods against the OESV4 fixture library, found by discovery.

The fixture derives every output from its inputs (tests/fixtures/
fixture_values.h): tag(input1|input2...) with a zero and a 0xFF byte before
")" for binary outputs, so a value in the wrong place shows as a mismatch.
"""

import json
import os
import unittest

from harness import Server

FIXTURE = os.environ.get("KX_FIXTURE_OESV4", "")
PROVIDER = "FixtureV4"
NS = 250539758
MARK = b"\x00\xff"
BINARY_FIELDS = {"SealSignCertList", "SealSignCert", "SealSignature", "DigestValue", "SignCert",
                 "SignValue", "TS_SignCert", "TS_SignValue"}


def derived(tag, inputs, binary):
    body = tag.encode() + b"(" + b"|".join(
        i if isinstance(i, bytes) else i.encode() for i in inputs)
    return body + (MARK if binary else b"") + b")"


def field(name, given):
    return derived(name, [given], name in BINARY_FIELDS)


def render_flag_json(flag):
    # jsoncpp's default stream writer
    return '{\n\t"RenderFlag" : %d\n}' % flag


@unittest.skipUnless(FIXTURE, "KX_FIXTURE_OESV4 is not set")
class FixtureV4Test(unittest.TestCase):
    CONF = None  # KxOESServer.conf text; None: the defaults (plug-in hosts)

    @classmethod
    def setUpClass(cls):
        cls.server = Server(plugins={"sealV4/fixture": FIXTURE}, conf=cls.CONF).start()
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

    # --- administration -------------------------------------------------

    def test_info_describes_the_library(self):
        [items] = self.proxy.GetOESInfo()
        self.assertEqual(len(items), 1)
        info = json.loads(items[0])
        self.assertEqual(list(info), ["Company", "OESName", "OESPath", "OESVersion"])
        self.assertEqual(info["OESName"], PROVIDER)
        self.assertEqual(info["Company"], "Fixture Company")
        self.assertEqual(info["OESVersion"], "4")
        self.assertTrue(info["OESPath"].endswith("/plugins/sealV4/fixture/" +
                                                 os.path.basename(FIXTURE)))

    def test_has_func_probes_the_exports(self):
        self.assertEqual(self.proxy.HasFunc("OESV4_Sign", {"OESName": PROVIDER}), [True])
        self.assertEqual(self.proxy.HasFunc("OES_Sign", {"OESName": PROVIDER}), [False])

    def test_error_message_comes_from_the_library(self):
        reply = self.proxy.GetErrorMessage(
            {"OESName": PROVIDER, "Session": self.session, "StatusCode": 5})
        self.assertEqual(reply, [{"StatusMsg": "ERR(5|%s)" % self.session}])

    def test_start_and_close_another_library(self):
        pro = FIXTURE.replace("fixture_oesv4/libfixture_oesv4", "fixture_oesv4_pro/libfixture_oesv4_pro")
        self.assertEqual(self.proxy.StartOESPlugin({"OESPluginPath": pro}), [{"StatusCode": 0}])
        [listing] = self.proxy.GetOESPlugins()
        self.assertIn("FixtureV4Pro", json.loads(listing).values())
        self.assertEqual(self.proxy.CloseOESPlugin({"OESName": "FixtureV4Pro"}),
                         [{"StatusCode": 0, "StatusMsg": ""}])
        [listing] = self.proxy.GetOESPlugins()
        self.assertNotIn("FixtureV4Pro", json.loads(listing).values())
        self.assertEqual(self.proxy.ShutDownServer(), [])

    # --- sessions --------------------------------------------------------

    def test_sessions_and_login(self):
        reply = self.proxy.OpenSession({"OESName": PROVIDER})
        session = reply[0]["Session"]
        self.assertGreater(int(session), int(self.session))
        for method, extra in (("Login", {"PassWord": "secret", "usr.UserName": "alice"}),
                              ("Logout", {}), ("CloseSession", {})):
            with self.subTest(method):
                reply = getattr(self.proxy, method)(dict(extra, OESName=PROVIDER, Session=session))
                self.ok(reply)
        self.assertNotIn("secret", self.server.log())
        self.assertNotIn("alice", self.server.log())
        self.assertNotIn("secret", self.server.output())

    # --- seals -----------------------------------------------------------

    def test_lists(self):
        s = self.session
        self.assertEqual(self.call("GetSealList"),
                         [{"StatusCode": 0, "StatusMsg": ""}, ["SEAL%sA" % s, "SEAL%sB" % s]])
        self.assertEqual(self.call("GetCertList"),
                         [{"StatusCode": 0, "StatusMsg": ""}, ["CERT%sA" % s, "CERT%sB" % s]])
        self.assertEqual(self.call("GetUserSealList", UserID="u")[0]["StatusCode"], NS)

    def test_seal_data_is_not_offered_by_v4(self):
        self.assertEqual(self.call("GetSeal", SealID=b"S1")[0]["StatusCode"], NS)

    def test_seal_image_by_id_and_by_data(self):
        self.ok(self.call("GetSealImage", SealID=b"S1", SealData=b"ignored", RegFlag=0),
                SealPictureData=derived("SEALIMGID", [b"S1"], True), SealPictureType="png",
                SealPictureHeight=int(self.session), SealPictureWidth=20)
        self.ok(self.call("GetSealImage", SealData=b"DATA", RegFlag=0),
                SealPictureData=derived("SEALIMG", [b"DATA"], True), SealPictureType="gif",
                SealPictureHeight=len(render_flag_json(0)), SealPictureWidth=4)
        self.ok(self.call("GetSignImage", SignatureValue=b"sv", RegFlag=3),
                SealPictureData=derived("SIGNIMG", [b"sv"], True), SealPictureType="bmp",
                SealPictureHeight=len(render_flag_json(3)), SealPictureWidth=2)

    def test_seal_info_by_id(self):
        reply = self.call("GetSealInfo", SealID="S1")
        keys = ["SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName",
                "SealType", "SealSignCertList", "CreateDate", "SealSignCert", "SealSignMethod",
                "SealSignature", "AuthCert", "AuthDate", "AuthSignMethod", "SealData"]
        expected = {k: (b"S1" if k == "SealID" else
                        b"" if k in ("AuthCert", "AuthDate", "AuthSignMethod", "SealData")
                        else field(k, "S1")) for k in keys}
        self.assertEqual(list(reply[0]), keys + ["StatusCode", "StatusMsg"])
        self.assertEqual(reply, [dict(expected, StatusCode=0, StatusMsg="")])

    def test_image_list_items_are_json(self):
        status, items = self.call("GetImageListByID", CertID="C1")
        self.assertEqual(status, {"StatusCode": 0, "StatusMsg": ""})
        self.assertEqual(len(items), 2)
        self.assertTrue(all(item.endswith("\n") for item in items))
        first, second = (json.loads(item) for item in items)
        self.assertEqual(list(first), ["ImageData", "ImageType", "height", "width"])
        self.assertEqual(first["ImageType"], "png")
        self.assertEqual((first["width"], first["height"]), (2, int(self.session)))
        self.assertEqual(second["ImageType"], "gif")
        self.assertEqual((second["width"], second["height"]), (30, 40))
        import base64
        self.assertEqual(base64.b64decode(first["ImageData"]), b"IMG1:C1")
        self.assertEqual(base64.b64decode(second["ImageData"]), b"IMG2:C1")

    def test_cancel_seal(self):
        self.ok(self.call("CancelSeal", SignatureValue=b"sv"))

    # --- signing and digests ---------------------------------------------

    def test_sign_and_raw_sign_reach_their_own_exports(self):
        inputs = dict(SealID=b"S1", DocProperty=b"dp", DigestData=b"d\x00g", SignTime=b"t",
                      SignMethod=b"m")
        self.ok(self.call("Sign", **inputs),
                SignatureValue=derived("SIG", [b"S1", b"dp", b"d\x00g"], True))
        self.ok(self.call("RawSign", **inputs),
                SignatureValue=derived("RAWSIG", [b"S1", b"dp", b"d\x00g"], True))

    def test_verify(self):
        self.ok(self.call("Verify", DigestData=b"dg", SignatureValue=b"sv", VerifyOnline=1))

    def test_method_texts(self):
        s = self.session
        self.ok(self.call("GetSignDateTime"), SignTime="TIME(%s)" % s)
        self.ok(self.call("GetSignMethod"), SignMethod="SIGNMETHOD(%s)" % s)
        self.ok(self.call("GetDigestMethod"), DigestMethod="DIGESTMETHOD(%s)" % s)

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

    # --- signature information ---------------------------------------------

    def test_sign_info(self):
        reply = self.call("GetSignInfo", SignatureValue=b"sv")
        self.assertEqual(len(reply), 1)
        self.assertEqual(len(reply[0]), 32)
        filled = {"SignVersion", "SealID", "Version", "VenderID", "SealType", "SealName",
                  "SealSignCertList", "ValidStart", "ValidEnd", "CreateDate", "SealSignCert",
                  "SealSignMethod", "SealSignature", "SignTime", "DigestValue", "DocProperty",
                  "SignCert", "SignMethod", "SignValue"}
        for key, value in list(reply[0].items())[:30]:
            self.assertEqual(value, field(key, "sv") if key in filled else b"", key)
        self.assertEqual(list(reply[0])[-2:], ["StatusCode", "StatusMsg"])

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

    # --- certificates, timestamps, extensions ------------------------------

    def test_certificate(self):
        self.ok(self.call("GetCert", CertID="C1"), SignCert=derived("CERT", [b"C1"], True))

    def test_timestamps(self):
        self.ok(self.call("GetTimeStamp", DigestData=b"dg"),
                TimeStampValue=derived("TS", [b"dg"], True))
        self.ok(self.call("GetTimeStampInfo", TimeStampValue=b"tv"),
                DigestData=field("TS_Content", "tv"), SignTime=field("TS_TimeInfo", "tv"),
                SignCert=field("TS_SignCert", "tv"), TS_Policy=b"", TS_DigestAlg=b"",
                TS_SignValue=b"")
        self.ok(self.call("VerifyTimeStamp", DigestData=b"dg", TimeStampValue=b"tv"))

    def test_certificate_checks(self):
        self.ok(self.call("VerifyCertChains", SignCert=b"c", SignTime="t", VerifyOnline=True),
                AuthCert=derived("CHAIN", [b"c", b"t", b"1"], True))
        self.ok(self.call("VerifyCertCRL", SignCert=b"c", SignTime="t"),
                AuthCert=derived("AUTH", [b"c"], True), LastUpdate="LAST(t)",
                NextUpdate="NEXT(c|t)")

    def test_extension_parameters(self):
        self.ok(self.call("GetParamNameList"),
                ExtendParam=b"usr.UserName\x00PARAM" + self.session.encode())
        self.ok(self.call("SetExtendParam", ExtendParam=b"n", ExtendParamValue=b"v"))


if __name__ == "__main__":
    unittest.main()
