"""Every data method answered by the default plug-in, with its reply shape.

Until a client lists the plug-ins nothing is loaded, so every provider name
reaches the default plug-in: not supported (250539758) for almost everything.
"""

import unittest

from harness import SharedServerTest

NS = 250539758
NAME = {"OESName": "AnyProvider"}
PICTURE = {"SealPictureData": b"", "SealPictureType": "", "SealPictureHeight": 0,
           "SealPictureWidth": 0}
SEAL_KEYS = ["SealID", "VenderID", "Version", "ValidStart", "ValidEnd", "SealName", "SealType",
             "SealSignCertList", "CreateDate", "SealSignCert", "SealSignMethod", "SealSignature",
             "AuthCert", "AuthDate", "AuthSignMethod", "SealData"]
SIGN_KEYS = SEAL_KEYS + ["SignVersion", "SignMethod", "SignValue", "SignTime", "DigestValue",
                         "DocProperty", "SignCert", "DigestMethod", "TS_TimeInfo", "TS_SignCert",
                         "TS_SignValue", "TS_DigestAlg", "TS_Content", "TS_Policy"]


def status(code, msg="", **outputs):
    return [dict({"StatusCode": code, "StatusMsg": msg}, **outputs)]


def empty_bytes(keys):
    return {k: b"" for k in keys}


# (method, params, expected reply; a list reply is [status struct, items])
CASES = [
    ("OpenSession", [NAME], status(0, Session="1")),
    ("CloseSession", [dict(NAME, Session="5")], status(NS)),
    ("CloseSession", [dict(NAME, Session="1")], status(0)),
    ("GetUserSealList", [dict(NAME, UserID="u")], status(NS) + [[]]),
    ("GetSealList", [NAME], status(NS) + [[]]),
    ("GetSeal", [dict(NAME, SealID=b"s")], status(0, SealData=b"")),
    ("GetSealImage", [dict(NAME, RegFlag=0)], status(NS, **PICTURE)),
    ("GetSealImage", [dict(NAME, RegFlag=0, SealData=b"d")], status(-1, **PICTURE)),
    ("GetSealInfo", [NAME], [dict(empty_bytes(SEAL_KEYS), StatusCode=0, StatusMsg="")]),
    ("Sign", [dict(NAME, DigestData=b"d")], status(NS, SignatureValue=b"")),
    ("RawSign", [dict(NAME, DigestData=b"d")], status(NS, SignatureValue=b"")),
    ("Verify", [dict(NAME, VerifyOnline=1)], status(NS)),
    ("GetSignDateTime", [NAME], status(NS, SignTime="")),
    ("GetSignMethod", [NAME], status(NS, SignMethod="")),
    ("GetDigestMethod", [NAME], status(NS, DigestMethod="")),
    ("Digest", [dict(NAME, DigestMethod=b"SM3", DigestData=b"abc")], status(NS, DigestValue=b"")),
    ("Degist_Init", [dict(NAME, DigestMethod=b"SM3")], status(NS, DigestHandle="0")),
    ("Degist_Update", [dict(NAME, DigestHandle="3", DigestData=b"x")], status(NS)),
    ("Degist_Final", [dict(NAME, DigestHandle="3")], status(NS)),
    ("GetImageListByID", [dict(NAME, CertID="c")], status(NS) + [[]]),
    ("GetSignImage", [dict(NAME, RegFlag=1, SignatureValue=b"s")], status(-1, **PICTURE)),
    ("CancelSeal", [dict(NAME, SignatureValue=b"s")], status(NS)),
    ("GetSignInfo", [dict(NAME, SignatureValue=b"s")],
     [dict(empty_bytes(SIGN_KEYS), StatusCode=0, StatusMsg="")]),
    ("GetRawSignInfo", [dict(NAME, SignValue=b"s")], status(NS)),
    ("GetCertList", [NAME], status(NS) + [[]]),
    ("GetCert", [dict(NAME, CertID="c")], status(NS, SignCert=b"")),
    ("Login", [dict(NAME, PassWord="p")], status(NS)),
    ("Logout", [NAME], status(NS)),
    ("GetParamNameList", [NAME], status(NS, ExtendParam=b"")),
    ("SetExtendParam", [dict(NAME, ExtendParam=b"n", ExtendParamValue=b"v")], status(NS)),
    ("GetTimeStamp", [dict(NAME, DigestData=b"d")], status(NS, TimeStampValue=b"")),
    ("GetTimeStampInfo", [dict(NAME, TimeStampValue=b"t")],
     status(NS, **empty_bytes(["DigestData", "SignTime", "SignCert", "TS_Policy",
                               "TS_DigestAlg", "TS_SignValue"]))),
    ("VerifyTimeStamp", [dict(NAME, DigestData=b"d", TimeStampValue=b"t")], status(NS)),
    ("VerifyCertChains", [dict(NAME, SignCert=b"c", SignTime="t", VerifyOnline=True)],
     status(NS, AuthCert=b"")),
    ("VerifyCertCRL", [dict(NAME, SignCert=b"c", SignTime="t")],
     status(NS, AuthCert=b"", LastUpdate="", NextUpdate="")),
    ("GetErrorMessage", [dict(NAME, Session="1", StatusCode=NS)], [{"StatusMsg": ""}]),
    ("HasFunc", ["OES_Sign", NAME], [False]),
    ("StartOESPlugin", [{"OESPluginPath": "/nonexistent/lib.so"}], [{"StatusCode": 0}]),
]


class DefaultPluginTest(SharedServerTest):

    def test_every_data_method_before_any_listing(self):
        proxy = self.server.proxy()
        for method, params, expected in CASES:
            with self.subTest(method=method, params=params):
                reply = getattr(proxy, method)(*params)
                self.assertEqual(reply, expected)
                if isinstance(expected[0], dict):  # member order is part of the reply
                    self.assertEqual(list(reply[0].keys()), list(expected[0].keys()))

    def test_listing_and_closing(self):
        proxy = self.server.proxy()
        self.assertEqual(proxy.GetOESPlugins(), [b'{\n\t"0" : "Default"\n}'])
        self.assertEqual(proxy.GetOESInfo(), [[]])
        self.assertEqual(proxy.CloseOESPlugin({"OESName": "default"}),
                         status(-1, "No Find OESName: default"))
        self.assertEqual(proxy.CloseOESPlugin({"OESName": "Default"}), status(0))
        # The default plug-in comes back when it is needed next.
        self.assertEqual(proxy.GetSealList(NAME), status(NS) + [[]])


if __name__ == "__main__":
    unittest.main()
