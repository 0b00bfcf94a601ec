#!/usr/bin/env python3
"""A projection-code lookup server for the tests: TLS on a loopback address,
records the head of every request it receives and answers as told.

Prints the bound port on its first line of standard output. Each request head
is written to <record>.<n> (n from 1), through a rename, so that a reader
never sees half a file.
"""
import argparse
import os
import socket
import ssl
import sys
import time

HEAD_MAX = 16384


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < HEAD_MAX:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def wait_for_file(path, bound):
    end = time.monotonic() + bound
    while not os.path.exists(path) and time.monotonic() < end:
        time.sleep(0.01)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--record", required=True)
    ap.add_argument("--status", type=int, default=200)
    ap.add_argument("--body", default="")
    ap.add_argument("--silent", action="store_true", help="never answer")
    ap.add_argument("--hold", default="", help="answer only once this file exists")
    args = ap.parse_args()

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((args.addr, 0))
    srv.listen(8)
    print(srv.getsockname()[1], flush=True)

    count = 0
    while True:
        raw, _ = srv.accept()
        try:
            conn = ctx.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            raw.close()
            continue
        try:
            head = read_head(conn)
            if not head:
                continue
            count += 1
            path = "%s.%d" % (args.record, count)
            with open(path + ".tmp", "wb") as f:
                f.write(head)
            os.rename(path + ".tmp", path)
            if args.silent:
                while conn.recv(4096):
                    pass
                continue
            if args.hold:
                wait_for_file(args.hold, 60)
            body = args.body.encode()
            answer = b"HTTP/1.1 %d Answer\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
                args.status, len(body))
            conn.sendall(answer + body)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
