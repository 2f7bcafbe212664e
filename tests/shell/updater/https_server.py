#!/usr/bin/python3
"""A loopback HTTPS file server for the updater's tests.

Serves the files of --root over TLS with a server certificate issued by a throw-away test
authority (made with openssl in --certs on first use; the authority is certs/ca.pem).
Prints "PORT <n>" once it listens. Paths under /truncated/ announce more bytes than they
send, to imitate a download cut short; paths under /slow/ arrive in small pieces over about a
second, so a page can show the download's progress; paths under /trickle/ arrive in 50 pieces
over about ten seconds, as a server holding a download open would send them. --tls1_1-only
serves TLS 1.1 and nothing newer (at OpenSSL's security level 0, which TLS 1.1 needs).
"""
import argparse
import http.server
import os
import ssl
import subprocess
import sys
import time
import warnings


def make_certificates(folder):
    ca_pem = os.path.join(folder, "ca.pem")
    if os.path.exists(ca_pem):
        return
    os.makedirs(folder, exist_ok=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.tmp", "-days", "30",
            "-subj", "/CN=Vexmar Updater Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.tmp", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "30", "-extfile", "server.ext")
    # Published last, so a reader that sees ca.pem finds the whole set.
    os.replace(os.path.join(folder, "ca.tmp"), ca_pem)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        for prefix, send in (("/truncated/", self._send_truncated), ("/slow/", self._send_slowly),
                             ("/trickle/", self._send_trickling)):
            if self.path.startswith(prefix):
                path = self.translate_path(self.path.replace(prefix, "/", 1))
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    self.send_error(404)
                    return
                send(data)
                self.close_connection = True
                return
        super().do_GET()

    def _send_truncated(self, data):
        self._send_head(len(data) * 2)
        self.wfile.write(data)
        self.wfile.flush()

    def _send_slowly(self, data):
        self._send_in_pieces(data, 20, 0.05)

    def _send_trickling(self, data):
        try:
            self._send_in_pieces(data, 50, 0.2)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as it should

    def _send_in_pieces(self, data, pieces, pause):
        self._send_head(len(data))
        step = max(1, -(-len(data) // pieces))
        for start in range(0, len(data), step):
            self.wfile.write(data[start:start + step])
            self.wfile.flush()
            time.sleep(pause)

    def _send_head(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls1_1-only", action="store_true")
    args = parser.parse_args()

    make_certificates(args.certs)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if args.tls1_1_only:
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_1
    context.load_cert_chain(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"))

    handler = lambda *a, **kw: Handler(*a, directory=args.root, **kw)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
