"""Signs a digest with a SoftSeal seal and verifies the signature.

    KXOES_SERVER=127.0.0.1:9000 PIN_FILE=build/demo-seal-pin.txt SEAL_ID=demo \
        python3 docs/examples/sign_verify.py
"""
import hashlib
import os
import sys
import xmlrpc.client

server = os.environ.get("KXOES_SERVER", "127.0.0.1:9000")
pin_file = os.environ.get("PIN_FILE", "build/demo-seal-pin.txt")
seal_id = os.environ.get("SEAL_ID", "demo")

# use_builtin_types: bytes values go out and come back as Python bytes (base64 on the wire).
rpc = xmlrpc.client.ServerProxy("http://%s/RPC2" % server, use_builtin_types=True)


def check(method, reply):
    if reply["StatusCode"] not in (0, 1, 512):
        sys.exit("%s: %d %s" % (method, reply["StatusCode"], reply["StatusMsg"]))
    return reply


rpc.GetOESPlugins()                                     # the first listing loads the providers
[opened] = rpc.OpenSession({"OESName": "SoftSeal"})
base = {"OESName": "SoftSeal", "Session": opened["Session"]}   # text, exactly as returned

with open(pin_file) as f:
    pin = f.readline().rstrip("\n")
check("Login", rpc.Login(dict(base, PassWord=pin))[0])  # text

digest = hashlib.sha256(b"I agree.\n").digest()
[signed] = rpc.Sign(dict(base, SealID=seal_id.encode(), DigestData=digest))  # both bytes
check("Sign", signed)
[verified] = rpc.Verify(dict(base, DigestData=digest, SignatureValue=signed["SignatureValue"]))
check("Verify", verified)
print("signature of %d bytes verified" % len(signed["SignatureValue"]))

rpc.Logout(base)
rpc.CloseSession(base)
