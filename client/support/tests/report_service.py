#!/usr/bin/env python3
"""A problem-report service for the tests: HTTPS on a loopback address,
records every request it receives and answers as its control file says.

Prints the bound port on its first line of standard output. Request n is
written to <record>.<n>.json (method, path, headers in order, body length)
and its body to <record>.<n>.body, each through a rename, so that a reader
never sees half a file.

The control file (JSON, read at every request) maps a path to an answer:
{"status": 200, "body": "text", "file": "path of a body", "delay_ms": 0}.
A key ending in "*" matches every path that begins with the rest. Paths
without an answer get 404.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time

BODY_MAX = 64 * 1024 * 1024


class Service(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_handler(args):
    lock = threading.Lock()
    state = {"count": 0}

    def write_atomic(path, data):
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)

    def answer_for(path):
        try:
            with open(args.control, "rb") as f:
                control = json.loads(f.read() or b"{}")
        except (OSError, ValueError):
            control = {}
        if path in control:
            return control[path]
        for key, value in control.items():
            if key.endswith("*") and path.startswith(key[:-1]):
                return value
        return {"status": 404, "body": ""}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length < 0 or length > BODY_MAX:
                self.send_error(413)
                return
            body = self.rfile.read(length) if length else b""
            path = self.path.split("?", 1)[0]
            with lock:
                state["count"] += 1
                n = state["count"]
            record = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "length": len(body),
            }
            base = "%s.%d" % (args.record, n)
            write_atomic(base + ".body", body)
            write_atomic(base + ".json", json.dumps(record).encode())
            answer = answer_for(path)
            delay = answer.get("delay_ms", 0)
            if delay:
                time.sleep(delay / 1000.0)
            if "file" in answer:
                with open(answer["file"], "rb") as f:
                    data = f.read()
            else:
                data = answer.get("body", "").encode()
            try:
                self.send_response(answer.get("status", 200))
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            except (ssl.SSLError, OSError):
                pass

        do_GET = handle_any
        do_POST = handle_any
        do_PUT = handle_any

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--record", required=True)
    ap.add_argument("--control", required=True)
    args = ap.parse_args()

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)

    srv = Service((args.addr, 0), make_handler(args))
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
