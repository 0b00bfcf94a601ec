#!/usr/bin/env python3
"""The endpoint's CA package server for the certificate tests: HTTPS on
ADDRESS:443 with the given certificate and key (TLS 1.2 or later), loopback
only. GET /newCA.tgz answers STATUS with the file BODY; in the mode "hang" a
request is read and never answered. Prints "listening" once it listens and
"request <path>" for each request, flushed, on standard output.

Usage: ca_package_server.py ADDRESS CERT KEY BODY STATUS MODE
"""
import http.server
import ssl
import sys
import threading

address, cert, key, body_path, status, mode = sys.argv[1:7]
if not address.startswith("127."):
    sys.exit("loopback addresses only")
with open(body_path, "rb") as f:
    body = f.read()
lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        say("request " + self.path)
        if mode == "hang":
            threading.Event().wait()
        if self.path != "/newCA.tgz":
            self.send_error(404)
            return
        self.send_response(int(status))
        self.send_header("Content-Type", "application/gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer((address, 443), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
say("listening")
server.serve_forever()
