#!/usr/bin/env python3
"""Loopback HTTP and HTTPS servers for the HTTP client tests.

Prints "READY <http port> <https port>" once both listen on 127.0.0.1, then
serves until its standard input closes. The HTTPS server uses a self-signed
certificate made at start-up, which a verifying client must refuse."""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PORTS = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.reply(302, b"moved", [("Location", location)])

    def do_GET(self):
        path, _, query = self.path.partition("?")
        http_port = PORTS["http"]
        if path == "/plain":
            self.reply(200, b"hello")
        elif path == "/echo":
            lines = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.reply(200, lines.encode())
        elif path == "/missing":
            self.reply(404, b"missing page")
        elif path == "/status/999":
            self.reply(999, b"odd")
        elif path == "/redirect/same":
            self.redirect("/echo")
        elif path == "/redirect/cross":
            self.redirect("http://localhost:%d/echo" % http_port)
        elif path == "/redirect/chain":
            n = int(query.partition("=")[2] or "0")
            self.redirect("/redirect/chain?n=%d" % (n - 1) if n > 0 else "/plain")
        elif path == "/redirect/file":
            self.redirect("file:///etc/hostname")
        elif path == "/redirect/https":
            self.redirect("https://127.0.0.1:%d/plain" % PORTS["https"])
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(60)
            self.close_connection = True
        elif path == "/slow":
            # 2 MB over about 2 s in steady steps: slower in all than any stall limit.
            # "step_ms" spaces the steps further for a test that must end long before the peer.
            step_ms = int(urllib.parse.parse_qs(query).get("step_ms", ["100"])[0])
            self.send_response(200)
            self.send_header("Content-Length", str(20 * 100000))
            self.end_headers()
            for _ in range(20):
                self.wfile.write(b"s" * 100000)
                self.wfile.flush()
                time.sleep(step_ms / 1000)
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"t" * 500)
            self.close_connection = True
        elif path == "/oversized-announced":
            self.send_response(200)
            self.send_header("Content-Length", str(32 * 1024 * 1024 + 1))
            self.end_headers()
            self.wfile.write(b"o" * 1000)
            self.close_connection = True
        elif path == "/oversized-stream":
            # No length: the body runs until the connection closes.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"o" * (1 << 20)
            try:
                for _ in range(33):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
        else:
            self.reply(404, b"no such peer path")


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with tempfile.TemporaryDirectory() as folder:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*make_certificate(folder))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    PORTS["http"] = plain.server_address[1]
    PORTS["https"] = secure.server_address[1]
    print("READY %d %d" % (PORTS["http"], PORTS["https"]), flush=True)
    sys.stdin.read()  # until the test closes our input
    os._exit(0)


if __name__ == "__main__":
    main()
