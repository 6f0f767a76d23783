"""The forty RPC method names, in registration order."""

METHODS = [
    "GetOESPlugins", "GetOESInfo", "StartOESPlugin", "CloseOESPlugin", "ShutDownServer",
    "OpenSession", "CloseSession", "GetUserSealList", "GetSealList", "GetSeal",
    "GetSealImage", "GetSealInfo", "Sign", "Verify", "GetSignDateTime",
    "GetSignMethod", "GetDigestMethod", "Digest", "Degist_Init", "Degist_Update",
    "Degist_Final", "HasFunc", "GetImageListByID", "GetSignImage", "CancelSeal",
    "GetSignInfo", "GetCertList", "GetCert", "GetRawSignInfo", "RawSign",
    "Login", "Logout", "GetParamNameList", "SetExtendParam", "GetTimeStamp",
    "GetTimeStampInfo", "VerifyTimeStamp", "VerifyCertChains", "VerifyCertCRL",
    "GetErrorMessage",
]
