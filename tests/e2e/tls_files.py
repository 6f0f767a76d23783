"""A throwaway certificate authority and a server certificate it signed, made
with the openssl command for one test run (no private key is kept)."""

import os
import subprocess


def _openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, capture_output=True,
                   timeout=60)


def make_tls_files(folder, names="DNS:localhost,IP:127.0.0.1"):
    """Writes ca.pem, server.pem and server.key in folder for the names
    (by default localhost and 127.0.0.1); returns their paths (ca,
    certificate, key)."""
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=KxOESServer test CA", cwd=folder)
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost",
             cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=%s\n" % names)
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2",
             "-extfile", "server.ext", cwd=folder)
    os.remove(os.path.join(folder, "ca.key"))  # nothing else is ever signed with it
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))
