#!/usr/bin/env python3
"""The endpoint's CA package server for the certificate tests: HTTPS on
ADDRESS:443 with the given certificate and key (TLS 1.2 or later), loopback
only. GET /newCA.tgz answers STATUS with the file BODY and its length, on a
connection kept open. Modes: "hang" reads a request and never answers;
"open" answers as an HTTP/1.0 server without a length and keeps the
connection open (as openssl s_server -WWW may); "short" says a length 10
bytes over the body and closes after the body; "trickle" says a length
1000 bytes over the body and sends one more byte a second; "silent" accepts TCP
connections and never says a word (no TLS). Prints "listening" once it
listens and "request <path>" for each request ("connection" for each
connection in the mode "silent"), flushed, on standard output.

Usage: ca_package_server.py ADDRESS CERT KEY BODY STATUS MODE
"""
import http.server
import socket
import ssl
import sys
import threading
import time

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
        if mode == "open":
            self.wfile.write(b"HTTP/1.0 " + status.encode() + b" ok\r\nContent-type: text/plain\r\n\r\n" + body)
            self.wfile.flush()
            threading.Event().wait()
        self.send_response(int(status))
        self.send_header("Content-Type", "application/gzip")
        extra = {"short": 10, "trickle": 1000}.get(mode, 0)
        self.send_header("Content-Length", str(len(body) + extra))
        self.end_headers()
        self.wfile.write(body)
        if mode == "trickle":
            for _ in range(extra):
                self.wfile.flush()
                time.sleep(1)
                self.wfile.write(b"x")
        if mode == "short":
            self.close_connection = True

    def log_message(self, *args):
        pass


if mode == "silent":
    listener = socket.create_server((address, 443))
    say("listening")
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        say("connection")

server = http.server.ThreadingHTTPServer((address, 443), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
say("listening")
server.serve_forever()
