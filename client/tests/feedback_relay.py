#!/usr/bin/env python3
"""A lossy loopback relay that is also an RTP receiver of its own (RFC 3550,
RFC 4585), standing between a media sender and the endpoint's media sink.

Every datagram carries a multiplex id of --mux-len bytes in front of its RTP
or RTCP. The sender's RTP of the watched payload type (--payload-type) is
dropped at random (--loss percent, seeded) or in a burst; what passes is
received here and forwarded to the sink. As a receiver the relay

  * asks for every missing sequence number with a generic NACK (RTPFB,
    PT 205, FMT 1, FCI items of PID and BLP) as soon as the gap shows,
    again after each ask interval while it stays missing, up to --asks times;
  * sends a receiver report (PT 201) every --report-ms, with SDES CNAME;
  * asks for a key picture once the picture is broken and again every
    --pli-ms while it stays broken: a picture loss indication (PSFB, PT 206,
    FMT 1), or a full intra request (FMT 4, RFC 5104) when told so.

Every feedback packet is a compound: RR, SDES (CNAME), then the feedback
message (RFC 4585 3.1). It goes to the address the stream's RTP comes from
(the sender's streams may leave from sockets of their own), behind the
multiplex id of the stream's RTP with the RTCP bit (bit 0) set. What the
sink sends back is counted and dropped: the sender hears only this receiver.

Commands, one a line on standard input:
  loss P        random loss of P percent from now on
  burst MS      drop every watched RTP packet for MS milliseconds from the
                next one; prints "burst-end T" (time.monotonic) when it ends
  nack 0|1      ask for missing packets (1, the default) or not
  key pli|fir|none
                how a key picture is asked for (pli, the default), or not
                at all (a stream without pictures)
  broken        the picture is broken (the sink says so): PLI now and on
  whole T       a picture that decodes was shown at monotonic time T: the
                picture is whole again if it broke before T
  zoveve SSRC V from now on also a ZovEVE receiver of version V for the
                stream SSRC: per block of 50 sequence numbers of the packets
                that came on their own, a short RTCP APP report ("S") of its
                loss and run table, behind the RR and SDES
  stats         prints one line "stats {json}"
  quit
Prints "port N" once bound.
"""
import argparse
import json
import random
import select
import socket
import struct
import sys
import time

RTCP_SR = 200
RTCP_RR = 201
RTCP_SDES = 202
RTCP_APP = 204
RTCP_RTPFB = 205
RTCP_PSFB = 206
FMT_NACK = 1
FMT_PLI = 1
FMT_FIR = 4
CNAME = b"relay@127.0.0.1"
OWN_SSRC = 0x52465852
NTP_EPOCH = 2208988800


def rtcp_header(count, ptype, body_len):
    # Length in 32-bit words minus one, the header included.
    return struct.pack("!BBH", 0x80 | count, ptype, (4 + body_len) // 4 - 1)


def sdes_cname():
    item = struct.pack("!BB", 1, len(CNAME)) + CNAME
    chunk = struct.pack("!I", OWN_SSRC) + item + b"\x00"
    chunk += b"\x00" * (-len(chunk) % 4)
    return rtcp_header(1, RTCP_SDES, len(chunk)) + chunk


def seq_after(a, b):
    """Sequence number a is after b (modulo 2^16)."""
    return a != b and ((a - b) & 0xFFFF) < 0x8000


class ZovEveBlocks:
    """The receive measurement of a ZovEVE receiver: the sequence numbers
    of one stream in blocks of 50 (a block starts at a multiple of 50),
    each finished block condensed into a loss and run table."""

    BLOCK = 50

    def __init__(self, version, seq):
        self.version = version
        self.start = ((seq + self.BLOCK) % 0x10000) // self.BLOCK * self.BLOCK
        self.seen = set()

    def put(self, seq):
        """Takes one arrival; the table of the block it ended, or None."""
        table = None
        if not seq_after(self.start, seq) and ((seq - self.start) & 0xFFFF) >= self.BLOCK:
            table = self.table()
            self.start = ((self.start + self.BLOCK) % 0x10000) // self.BLOCK * self.BLOCK
            self.seen = set()
        if not seq_after(self.start, seq) and len(self.seen) < 69:
            self.seen.add(seq)
        return table

    def table(self):
        """(end sequence, loss[10], run[10]) with (count, per mille) entries."""
        loss = [[0, 0] for _ in range(10)]
        run = [[0, 0] for _ in range(10)]

        def add(half, length):
            entry = half[min(length, 10) - 1]
            entry[0] += 1
            entry[1] += length * 20

        offsets = sorted(((q - self.start) & 0xFFFF for q in self.seen), reverse=True)
        offsets = [o for o in offsets if o < self.BLOCK]
        if offsets:
            if offsets[0] < self.BLOCK - 1:
                add(loss, self.BLOCK - 1 - offsets[0])
            length = 1
            for higher, lower in zip(offsets, offsets[1:]):
                if higher - lower == 1:
                    length += 1
                    continue
                add(run, length)
                add(loss, higher - lower - 1)
                length = 1
            add(run, length)
            if offsets[-1] > 0:
                add(loss, offsets[-1])
        return (self.start + self.BLOCK - 1) & 0xFFFF, loss, run

    def report(self, ssrc, table, delay=20):
        """The short APP report of a table, in the compact encoding of a
        version of 27 or above, subtype the version."""
        end, loss, run = table
        words = []

        def item(kind, index, entry):
            if entry[0] != 0:
                words.append(kind << 30 | (index & 7) << 27 | (entry[0] & 0x1FFF) << 14 | entry[1] & 0x3FFF)

        for i in (0, 1):
            item(0, i, loss[i])
            item(1, i, run[i])
        item(0, 2, [sum(e[0] for e in loss[2:]), sum(e[1] for e in loss[2:])])
        item(1, 2, [sum(e[0] for e in run[2:]), sum(e[1] for e in run[2:])])
        words.append(0x80000000 | (delay & 0xFF) << 22 | (end & 0xFFFF) << 6)
        data = b"".join(struct.pack("<I", w) for w in words)
        head = 0x80000000 | (self.version & 31) << 24 | RTCP_APP << 16 | (len(data) >> 2) + 2
        return struct.pack("!II", head, ssrc) + b"S\x00\x00\x00" + data


class Stream:
    """What the receiver keeps of one sender SSRC."""

    def __init__(self, ssrc, mux, seq, now, addr):
        self.ssrc = ssrc
        self.mux = mux
        self.addr = addr  # where the stream's RTP comes from
        self.base = seq
        self.highest = (1 << 16) + seq  # extended, with room below the first
        self.first = self.highest
        self.received = 0
        self.expected_prior = 0
        self.received_prior = 0
        self.missing = {}  # extended number -> [since, first ask, last ask, asks]
        self.nacked = {}  # extended number -> time of the first ask
        self.delays = []  # ms from the first ask to the arrival
        self.transit = None
        self.jitter = 0.0
        self.lsr = 0
        self.sr_at = None
        self.zoveve = None  # a ZovEveBlocks once told

    def extend(self, seq):
        step = (seq - (self.highest & 0xFFFF) + 0x8000) % 0x10000 - 0x8000
        return self.highest + step


class Relay:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.loss = 0.0
        self.burst_ms = 0
        self.burst_until = None
        self.nack_on = True
        self.fir = False
        self.key_asks = True
        self.fir_seq = 0
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind((args.address, 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind((args.address, 0))
        self.target = (args.address, args.target_port)
        self.streams = {}
        self.broken_since = None
        self.last_pli = None
        self.last_report = time.monotonic()
        self.zoveve = {}  # SSRC -> version, for streams told
        self.c = dict(forwarded=0, dropped=0, burst_dropped=0, nacks=0, nacked=0, plis=0,
                      reports=0, sink_feedback=0, late=0, duplicates=0, given_up=0,
                      srs=0, bad=0, zoveve_reports=0, zoveve_lost=0)

    # ---- the sender's datagrams ----

    def from_sender(self, data, addr, now):
        n = self.args.mux_len
        if len(data) < n + 12 or (data[n] >> 6) != 2:
            self.c["bad"] += 1
            self.forward(data)
            return
        mux = int.from_bytes(data[:n], "big") if n else 0
        body = data[n:]
        if 200 <= body[1] <= 206:
            self.read_rtcp(body, now)
            self.forward(data)
            return
        ptype = body[1] & 0x7F
        seq, _ts, ssrc = struct.unpack("!HII", body[2:12])
        if ptype != self.args.payload_type:
            self.forward(data)
            return
        if self.burst_ms and self.burst_until is None:
            self.burst_until = now + self.burst_ms / 1000.0
            self.burst_ms = 0
        if self.burst_until is not None:
            if now < self.burst_until:
                self.c["burst_dropped"] += 1
                return
            print("burst-end %.6f" % self.burst_until, flush=True)
            self.burst_until = None
        if self.loss > 0 and self.rng.random() * 100.0 < self.loss:
            self.c["dropped"] += 1
            return
        self.receive(ssrc, mux, seq, _ts, now, addr)
        self.forward(data)

    def forward(self, data):
        self.back.sendto(data, self.target)
        self.c["forwarded"] += 1

    def read_rtcp(self, body, now):
        at = 0
        while at + 8 <= len(body):
            if (body[at] >> 6) != 2:
                return
            size = 4 * (struct.unpack("!H", body[at + 2:at + 4])[0] + 1)
            if at + size > len(body):
                return
            if body[at + 1] == RTCP_SR and size >= 28:
                ssrc, hi, lo = struct.unpack("!III", body[at + 4:at + 16])
                self.c["srs"] += 1
                s = self.streams.get(ssrc)
                if s is not None:
                    s.lsr = ((hi & 0xFFFF) << 16) | (lo >> 16)
                    s.sr_at = now
            at += size

    # ---- receiving ----

    def receive(self, ssrc, mux, seq, ts, now, addr):
        s = self.streams.get(ssrc)
        if s is None:
            s = self.streams[ssrc] = Stream(ssrc, mux, seq, now, addr)
            s.received = 1
            return
        s.addr = addr
        ext = s.extend(seq)
        if ext > s.highest:
            for gap in range(s.highest + 1, ext):
                s.missing[gap] = [now, None, None, 0]
            s.highest = ext
        elif ext in s.missing:
            asked = s.nacked.get(ext)
            if asked is not None:
                s.delays.append((now - asked) * 1000.0)
        else:
            self.c["late" if ext < s.first else "duplicates"] += 1
            return
        if ext in s.missing:
            del s.missing[ext]
        s.received += 1
        if ext not in s.nacked:
            self.measure(s, seq, now)
        # RFC 3550 A.8, over the packets that came on their own.
        if ext not in s.nacked:
            arrival = int(now * 90000) & 0xFFFFFFFF
            transit = (arrival - ts) & 0xFFFFFFFF
            if s.transit is not None:
                d = (transit - s.transit + 0x80000000) % 0x100000000 - 0x80000000
                s.jitter += (abs(d) - s.jitter) / 16.0
            s.transit = transit

    def measure(self, s, seq, now):
        version = self.zoveve.get(s.ssrc)
        if version is None:
            return
        if s.zoveve is None:
            s.zoveve = ZovEveBlocks(version, seq)
            return
        table = s.zoveve.put(seq)
        if table is not None:
            self.send_compound(s, s.zoveve.report(s.ssrc, table), now)
            self.c["zoveve_reports"] += 1
            self.c["zoveve_lost"] += sum(v for _, v in table[1]) * ZovEveBlocks.BLOCK // 1000

    # ---- feedback ----

    def report_block(self, s, now):
        expected = s.highest - s.first + 1
        lost = expected - s.received
        exp_int = expected - s.expected_prior
        rec_int = s.received - s.received_prior
        s.expected_prior = expected
        s.received_prior = s.received
        lost_int = exp_int - rec_int
        fraction = 0 if exp_int == 0 or lost_int <= 0 else min(255, (lost_int << 8) // exp_int)
        lost = max(-0x800000, min(0x7FFFFF, lost)) & 0xFFFFFF
        dlsr = 0 if s.sr_at is None else int((now - s.sr_at) * 65536)
        ext_highest = (s.highest - (1 << 16)) & 0xFFFFFFFF
        return struct.pack("!IIIIII", s.ssrc, (fraction << 24) | lost, ext_highest, int(s.jitter),
                           s.lsr if s.sr_at is not None else 0, dlsr & 0xFFFFFFFF)

    def rr(self, s, now):
        block = self.report_block(s, now)
        return rtcp_header(1, RTCP_RR, 4 + len(block)) + struct.pack("!I", OWN_SSRC) + block

    def send_compound(self, s, packet, now):
        n = self.args.mux_len
        prefix = (s.mux | 1).to_bytes(n, "big") if n else b""
        self.front.sendto(prefix + self.rr(s, now) + sdes_cname() + packet, s.addr)

    def ask(self, s, now):
        interval = self.args.ask_ms / 1000.0
        due = []
        for ext, m in sorted(s.missing.items()):
            if m[3] >= self.args.asks or (m[2] is not None and now - m[2] < interval):
                continue
            if m[1] is None:
                m[1] = now
                s.nacked[ext] = now
                self.c["nacked"] += 1
            m[2] = now
            m[3] += 1
            due.append(ext)
        items = []
        for ext in due:
            if items and 0 < ext - items[-1][0] <= 16:
                items[-1][1] |= 1 << (ext - items[-1][0] - 1)
            else:
                items.append([ext, 0])
        for i in range(0, len(items), 32):
            part = items[i:i + 32]
            fci = b"".join(struct.pack("!HH", pid & 0xFFFF, blp) for pid, blp in part)
            body = struct.pack("!II", OWN_SSRC, s.ssrc) + fci
            self.send_compound(s, rtcp_header(FMT_NACK, RTCP_RTPFB, len(body)) + body, now)
            self.c["nacks"] += 1

    def give_up(self, s, now):
        limit = self.args.give_up_ms / 1000.0
        for ext in [e for e, m in s.missing.items() if now - m[0] >= limit or not self.nack_on]:
            del s.missing[ext]
            self.c["given_up"] += 1
            if self.broken_since is None:
                self.broken_since = now

    def tick(self, now):
        for s in self.streams.values():
            if self.nack_on:
                self.ask(s, now)
            self.give_up(s, now)
            if self.key_asks and self.broken_since is not None and (
                    self.last_pli is None or now - self.last_pli >= self.args.pli_ms / 1000.0):
                if self.fir:
                    # The media source field is 0; the FCI names the sender.
                    body = struct.pack("!IIIB3x", OWN_SSRC, 0, s.ssrc, self.fir_seq)
                    self.fir_seq = (self.fir_seq + 1) & 0xFF
                    self.c["firs"] = self.c.get("firs", 0) + 1
                    packet = rtcp_header(FMT_FIR, RTCP_PSFB, len(body)) + body
                else:
                    body = struct.pack("!II", OWN_SSRC, s.ssrc)
                    packet = rtcp_header(FMT_PLI, RTCP_PSFB, len(body)) + body
                self.send_compound(s, packet, now)
                self.last_pli = now
                self.c["plis"] += 1
            if now - self.last_report >= self.args.report_ms / 1000.0:
                self.send_compound(s, b"", now)
                self.c["reports"] += 1
        if now - self.last_report >= self.args.report_ms / 1000.0:
            self.last_report = now

    def stats(self):
        out = dict(self.c)
        delays = []
        nacked = 0
        for s in self.streams.values():
            delays += s.delays
            nacked += len(s.nacked)
        delays.sort()
        out["nacked_packets"] = nacked
        out["arrived"] = len(delays)
        out["within_200ms"] = sum(1 for d in delays if d <= 200.0)
        out["median_ms"] = delays[len(delays) // 2] if delays else -1
        out["p95_ms"] = delays[min(len(delays) - 1, (len(delays) * 95) // 100)] if delays else -1
        out["broken"] = self.broken_since is not None
        return out

    def command(self, line):
        words = line.split()
        if not words:
            return True
        if words[0] == "loss":
            self.loss = float(words[1])
        elif words[0] == "burst":
            self.burst_ms = int(words[1])
        elif words[0] == "nack":
            self.nack_on = words[1] == "1"
        elif words[0] == "key":
            self.fir = words[1] == "fir"
            self.key_asks = words[1] != "none"
        elif words[0] == "broken":
            if self.broken_since is None:
                self.broken_since = time.monotonic()
        elif words[0] == "whole":
            if self.broken_since is not None and float(words[1]) > self.broken_since:
                self.broken_since = None
        elif words[0] == "zoveve":
            self.zoveve[int(words[1])] = int(words[2])
        elif words[0] == "stats":
            print("stats " + json.dumps(self.stats()), flush=True)
        elif words[0] == "quit":
            return False
        return True

    def run(self):
        print("port %d" % self.front.getsockname()[1], flush=True)
        poller = select.poll()
        for f in (self.front, self.back, sys.stdin):
            poller.register(f, select.POLLIN)
        pending = b""
        while True:
            for fd, _ in poller.poll(5):
                if fd == self.front.fileno():
                    data, addr = self.front.recvfrom(65536)
                    self.from_sender(data, addr, time.monotonic())
                elif fd == self.back.fileno():
                    self.back.recvfrom(65536)
                    self.c["sink_feedback"] += 1
                else:
                    chunk = sys.stdin.buffer.read1(4096)
                    if not chunk:
                        return
                    pending += chunk
                    while b"\n" in pending:
                        line, pending = pending.split(b"\n", 1)
                        if not self.command(line.decode()):
                            return
            self.tick(time.monotonic())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--address", required=True)
    ap.add_argument("--target-port", type=int, required=True)
    ap.add_argument("--mux-len", type=int, default=2)
    ap.add_argument("--payload-type", type=int, default=96)
    ap.add_argument("--seed", type=int, default=139)
    ap.add_argument("--asks", type=int, default=5)
    ap.add_argument("--ask-ms", type=int, default=60)
    ap.add_argument("--give-up-ms", type=int, default=600)
    ap.add_argument("--report-ms", type=int, default=500)
    ap.add_argument("--pli-ms", type=int, default=500)
    Relay(ap.parse_args()).run()


if __name__ == "__main__":
    main()
