"""Seeds of the targets of the client's and the stand-in's newer readers:
the CA package, the slave log line and the stand-in's WAV reader.

The certificates were made once with openssl (EC P-256, valid for a
century): a CA, a server certificate for 127.0.0.1 it signed, and a
self-signed certificate that is no CA.
"""
import base64
import gzip
import io
import math
import struct
import tarfile

from seed_table import seed

CA_PEM = b"""-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIULmWh8KEuropfuXxxrLzPI2pfsBcwCgYIKoZIzj0EAwIw
GjEYMBYGA1UEAwwPRnV6eiBQYWNrYWdlIENBMCAXDTI3MDEwMjA0NDg1NFoYDzIx
MjYxMjA5MDQ0ODU0WjAaMRgwFgYDVQQDDA9GdXp6IFBhY2thZ2UgQ0EwWTATBgcq
hkjOPQIBBggqhkjOPQMBBwNCAARFhtS4LGA9ssFx6tkpuWAJk7ZmWdqnzejOreBJ
HjVC82jbkkhx8FSQxIzbx9C1FLttX2p1vKwcpJQXDz2/5rWCo2MwYTAdBgNVHQ4E
FgQUvk0NbuVJWb+c3u/OPdzEGuXTw0owHwYDVR0jBBgwFoAUvk0NbuVJWb+c3u/O
PdzEGuXTw0owDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAQYwCgYIKoZI
zj0EAwIDSAAwRQIgSedLejDr6WOPXK7XVFESvPw/v/UBh1bK+N19RbORQGACIQCj
MTj70nlW2LwdJBm3uthU5sBRvFbHCYMzG1bRRgPngA==
-----END CERTIFICATE-----
"""
LEAF_PEM = b"""-----BEGIN CERTIFICATE-----
MIIBsjCCAVmgAwIBAgIUH7fzLmZwUdoJXuXBh+r2Ql0iz+EwCgYIKoZIzj0EAwIw
GjEYMBYGA1UEAwwPRnV6eiBQYWNrYWdlIENBMCAXDTI3MDEwMjA0NDg1NFoYDzIx
MjUwNzI3MDQ0ODU0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIB
BggqhkjOPQMBBwNCAAQ1vlM3w3GHLNHPHqCc8c6ibjyxTwV9qSRGcpwSKwM0/4jW
ysEusd8vgiaYTrKuyanqZBI8+Yrg/WAoRRiKZWCqo4GAMH4wCQYDVR0TBAIwADAL
BgNVHQ8EBAMCB4AwEwYDVR0lBAwwCgYIKwYBBQUHAwEwDwYDVR0RBAgwBocEfwAA
ATAdBgNVHQ4EFgQUMauQ4xLhbepaaeVfhqHuHs67oDowHwYDVR0jBBgwFoAUvk0N
buVJWb+c3u/OPdzEGuXTw0owCgYIKoZIzj0EAwIDRwAwRAIgYv+KNipMV3O0AEkg
xC7uXSCntX5WGahZpnj3dwx2Dc4CIFmc78whugAIh2tauY4HnjL+Fd/KExfS/TSY
ap8UvliE
-----END CERTIFICATE-----
"""
NOT_CA_PEM = b"""-----BEGIN CERTIFICATE-----
MIIBeTCCASCgAwIBAgIUYz++GXTFHj36Rtw+R6LVKRJYz/gwCgYIKoZIzj0EAwIw
EzERMA8GA1UEAwwITm90IEEgQ0EwIBcNMjcwMTAyMDQ0ODU0WhgPMjEyNjEyMDkw
NDQ4NTRaMBMxETAPBgNVBAMMCE5vdCBBIENBMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAENb5TN8NxhyzRzx6gnPHOom48sU8FfakkRnKcEisDNP+I1srBLrHfL4Im
mE6yrsmp6mQSPPmK4P1gKEUYimVgqqNQME4wHQYDVR0OBBYEFDGrkOMS4W3qWmnl
X4ah7h7Ou6A6MB8GA1UdIwQYMBaAFDGrkOMS4W3qWmnlX4ah7h7Ou6A6MAwGA1Ud
EwEB/wQCMAAwCgYIKoZIzj0EAwIDRwAwRAIgFfcJ6+8MopiK5rxac6WBeVQNMt/9
/IuoZ35dY6KAjSICIA95LLWdtPMaOTa+1BaK/CStqWVL5sFLn00WB6QT5Wln
-----END CERTIFICATE-----
"""


def der(pem):
    body = b"".join(line for line in pem.splitlines() if not line.startswith(b"-----"))
    return base64.b64decode(body)


# ---- CA package: a 16-bit length and the presented certificate, then the package ----
def member(name, data=b"", kind=tarfile.REGTYPE, link="", mode=0o644):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.mtime = 0
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    return info, data


def tar(members, compress=True):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for info, data in members:
            t.addfile(info, io.BytesIO(data) if info.type == tarfile.REGTYPE else None)
    body = raw.getvalue()
    return gzip.compress(body, mtime=0) if compress else body


def package(members, leaf=LEAF_PEM, compress=True):
    presented = der(leaf) if leaf else b""
    return struct.pack("<H", len(presented)) + presented + tar(members, compress)


seed("ca_package_fuzz", "good", package([member("newCA/", kind=tarfile.DIRTYPE, mode=0o755),
                                         member("newCA/ca.pem", CA_PEM)]))
seed("ca_package_fuzz", "two-certs-one-file", package([member("all.pem", NOT_CA_PEM + CA_PEM)]))
seed("ca_package_fuzz", "not-ca-only", package([member("a/b/c/notca.pem", NOT_CA_PEM)]))
seed("ca_package_fuzz", "other-leaf", package([member("ca.pem", CA_PEM)], leaf=NOT_CA_PEM))
seed("ca_package_fuzz", "no-leaf", package([member("ca.pem", CA_PEM)], leaf=None))
seed("ca_package_fuzz", "plain-tar", package([member("ca.pem", CA_PEM)], compress=False))
seed("ca_package_fuzz", "symlink", package([member("ca.pem", CA_PEM),
                                            member("link", kind=tarfile.SYMTYPE, link="/etc/passwd")]))
seed("ca_package_fuzz", "hardlink", package([member("ca.pem", CA_PEM),
                                             member("hard", kind=tarfile.LNKTYPE, link="ca.pem")]))
seed("ca_package_fuzz", "dot-dot", package([member("../ca.pem", CA_PEM)]))
seed("ca_package_fuzz", "absolute", package([member("/tmp/ca.pem", CA_PEM)]))
seed("ca_package_fuzz", "fifo", package([member("pipe", kind=tarfile.FIFOTYPE)]))
seed("ca_package_fuzz", "file-then-folder", package([member("x", b"x"), member("x/ca.pem", CA_PEM)]))
seed("ca_package_fuzz", "cut", package([member("ca.pem", CA_PEM * 4)])[:700])
seed("ca_package_fuzz", "garbage", struct.pack("<H", 0) + b"\x1f\x8b\x08\x00" + bytes(60))


# ---- slave log line: a form byte, then a record (even) or the slave's log call (odd) ----
def record(level, line, name, text):
    return struct.pack("<II", level, line) + name.ljust(72, b"\0")[:72] + text.ljust(1024, b"\0")[:1024]


def slave_call(level, line, name, text):
    return b"\x01" + struct.pack("<BHB", level, line, len(name)) + name + text


seed("aud_slave_log_fuzz", "record", b"\x00" + record(3, 77, b"auds_dev.cpp", b"[cpu:1]capture started"))
seed("aud_slave_log_fuzz", "record-unterminated", b"\x00" + record(1, 5, b"f" * 72, b"x" * 1024))
seed("aud_slave_log_fuzz", "record-no-file", b"\x00" + record(9, 0, b"", b"text without a file"))
seed("aud_slave_log_fuzz", "record-short", b"\x00" + record(2, 1, b"a.cpp", b"short")[:1103])
seed("aud_slave_log_fuzz", "record-long", b"\x00" + record(2, 1, b"a.cpp", b"long") + b"\0")
seed("aud_slave_log_fuzz", "empty", b"\x00")
seed("aud_slave_log_fuzz", "call", slave_call(2, 120, b"audio/engine/dec/auds_dectask.cpp", b"decode site 3 ready"))
seed("aud_slave_log_fuzz", "call-long-name", slave_call(3, 1, b"d/" + b"n" * 80, b"refused"))
seed("aud_slave_log_fuzz", "call-long-text", slave_call(1, 2, b"x.cpp", b"t" * 1020))
seed("aud_slave_log_fuzz", "call-percent", slave_call(1, 3, b"win\\path\\p.cpp", b"%s%n%x 100%"))


# ---- WAV reader: a file's bytes ----
def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def fmt(tag=1, channels=1, rate=48000, bits=16, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra)


def pcm(frames, channels=1):
    return b"".join(struct.pack("<h", int(8000 * math.sin(i / 7.0 + c))) for i in range(frames)
                    for c in range(channels))


def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


seed("endpoint_wav_fuzz", "mono", wave(fmt(), chunk(b"data", pcm(1500))))
seed("endpoint_wav_fuzz", "stereo", wave(fmt(channels=2), chunk(b"data", pcm(1000, 2))))
seed("endpoint_wav_fuzz", "extensible", wave(fmt(tag=0xFFFE, extra=struct.pack("<H", 22) + bytes(22)),
                                             chunk(b"data", pcm(200))))
seed("endpoint_wav_fuzz", "list-odd", wave(chunk(b"LIST", b"INFOx"), fmt(), chunk(b"data", pcm(100))))
seed("endpoint_wav_fuzz", "odd-data", wave(fmt(channels=2), chunk(b"data", pcm(10, 2) + b"\x01\x02\x03")))
seed("endpoint_wav_fuzz", "data-first", wave(chunk(b"data", pcm(10)), fmt()))
seed("endpoint_wav_fuzz", "overrun", wave(fmt(), b"data" + struct.pack("<I", 1 << 31) + pcm(10)))
seed("endpoint_wav_fuzz", "short-fmt", wave(chunk(b"fmt ", b"\x01\x00\x01\x00"), chunk(b"data", pcm(10))))
seed("endpoint_wav_fuzz", "rate-44k", wave(fmt(rate=44100), chunk(b"data", pcm(10))))
seed("endpoint_wav_fuzz", "8-bit", wave(fmt(bits=8), chunk(b"data", bytes(10))))
seed("endpoint_wav_fuzz", "three-channels", wave(fmt(channels=3), chunk(b"data", pcm(10, 3))))
seed("endpoint_wav_fuzz", "empty-data", wave(fmt(), chunk(b"data", b"\x01")))
seed("endpoint_wav_fuzz", "no-data", wave(fmt()))
seed("endpoint_wav_fuzz", "not-riff", b"RIFX" + bytes(40))


# ---- report service answers: a request byte, then the answers in turn ----
def answer(status, error, body):
    if isinstance(body, str):
        body = body.encode()
    return struct.pack("<HBH", status, error, len(body)) + body


def cert_zip(name):
    import zipfile
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as z:
        z.writestr(zipfile.ZipInfo(name, date_time=(2027, 1, 1, 0, 0, 0)), CA_PEM)
    return raw.getvalue()


def description(name, url="https://127.0.0.1:8443/ca/CA.zip"):
    return ('{"downloadUrl":"%s","certInfo":[{"certName":"%s","serialNumber":"0A:1b:ff:7",'
            '"issuerDn":"CN=Fuzz Package CA","subjectDn":"CN=Fuzz Package CA",'
            '"notBefore":"2027-01-01T00:00:00.000+00:00","notAfter":"2126-01-01T00:00:00.000+00:00"}]}' % (url, name))


UPLOAD = '{"uploadUrl":"%s","authToken":"token-1"}'
seed("report_answer_fuzz", "code-sent", b"\x00" + answer(200, 0, '{"code":"0"}'))
seed("report_answer_fuzz", "code-refused", b"\x00" + answer(400, 4, '{"code":"000002013"}'))
seed("report_answer_fuzz", "code-no-answer", b"\x00")
seed("report_answer_fuzz", "event-ok", b"\x01" + answer(200, 0, "{}"))
seed("report_answer_fuzz", "event-failed", b"\x01" + answer(500, 6, ""))
seed("report_answer_fuzz", "report-wrong-code", b"\x02" + answer(400, 4, '{"code":"000002006"}'))
seed("report_answer_fuzz", "report-too-many", b"\x02" + answer(400, 4, '{"code":"000002008"}'))
seed("report_answer_fuzz", "report-expired", b"\x02" + answer(400, 4, '{"code":"000002007"}'))
seed("report_answer_fuzz", "report-upload", b"\x02" + answer(200, 0, UPLOAD % "https://127.0.0.1:8443/up/log.zip")
     + answer(200, 0, "{}") + answer(200, 0, description("GlobalSign_zrp_certificate.pem"))
     + answer(200, 0, cert_zip("GlobalSign_zrp_certificate.pem")))
seed("report_answer_fuzz", "report-upload-elsewhere", b"\x02" + answer(200, 0, UPLOAD % "https://other.example/up")
     + answer(200, 0, "{}") + answer(200, 0, "{}"))
seed("report_answer_fuzz", "report-upload-plain", b"\x02" + answer(200, 0, UPLOAD % "http://127.0.0.1/up")
     + answer(200, 0, "{}") + answer(200, 0, "{}"))
seed("report_answer_fuzz", "report-event-failed", b"\x02" + answer(200, 0, UPLOAD % "https://127.0.0.1/up")
     + answer(503, 6, "busy"))
seed("report_answer_fuzz", "cert-new", b"\x03" + answer(200, 0, description("report_ca.pem"))
     + answer(200, 0, cert_zip("report_ca.pem")))
seed("report_answer_fuzz", "cert-name-climbs", b"\x03" + answer(200, 0, description("../../x.pem"))
     + answer(200, 0, cert_zip("../../x.pem")))
seed("report_answer_fuzz", "cert-plain-download", b"\x03"
     + answer(200, 0, description("a.pem", "http://127.0.0.1/CA.zip")))
seed("report_answer_fuzz", "cert-download-failed", b"\x03" + answer(200, 0, description("a.pem"))
     + answer(404, 4, "not here"))
seed("report_answer_fuzz", "cert-not-json", b"\x03" + answer(200, 0, '{"certInfo":[1,"x",{"certName":7}]'))
