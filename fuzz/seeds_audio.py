"""Seeds of the audio engine's fuzz targets, written by fuzz/make-seeds."""
import struct

from seed_table import seed


# ---- output HAL device-monitor events: one 2640-byte device event ----
def ao_event(etype, port, insert, card, rate, channels, name, direct=2):
    b = bytearray(2640)
    struct.pack_into("<II", b, 0, etype, port)
    b[8] = 1
    struct.pack_into("<III", b, 12, card, 0, direct)
    b[24] = insert
    b[25] = 1
    struct.pack_into("<IIIIIIIIII", b, 28, card, 0, 0, 0, 0, direct, channels, rate, rate // 125, 4)
    n = name.encode()
    b[80:80 + len(n)] = n
    return bytes(b)


seed("aud_hal_ao_event_fuzz", "usb-insert", ao_event(0, 17, 1, 3, 48000, 2, "usb_spk"))
seed("aud_hal_ao_event_fuzz", "usb-remove", ao_event(0, 17, 0, 3, 48000, 2, "usb_spk"))
seed("aud_hal_ao_event_fuzz", "lineout", ao_event(0, 9, 1, 0, 48000, 2, ""))
seed("aud_hal_ao_event_fuzz", "hdmi-low-rate", ao_event(1, 10, 1, 0, 4000, 2, ""))
seed("aud_hal_ao_event_fuzz", "uac-unterminated", ao_event(0, 15, 1, 0, 48000, 1, "x" * 512))
seed("aud_hal_ao_event_fuzz", "cut", ao_event(0, 17, 1, 1, 48000, 2, "usb")[:100])


# ---- audio device monitor: a selector byte (even: a control request, odd: two names) ----
def monit_request(port, cid, value, flag, name):
    body = struct.pack("<IIII", port, cid, value, flag) + name
    return body + b"\0" * (784 - len(body))


seed("aud_dev_monitor_fuzz", "ctrl-default-sink", b"\x00" + monit_request(0, 3, 0, 0, b"test_spk"))
seed("aud_dev_monitor_fuzz", "ctrl-unterminated", b"\x00" + struct.pack("<IIII", 0, 4, 0, 0) + b"A" * 768)
seed("aud_dev_monitor_fuzz", "ctrl-short", b"\x00" + struct.pack("<II", 20, 7))
seed("aud_dev_monitor_fuzz", "ctrl-connect-lost", b"\x00" + monit_request(0, 0, 5, 0, b""))
seed("aud_dev_monitor_fuzz", "names-good", b"\x01NuviLoop.speaker\0NuviLoopSpeaker")
seed("aud_dev_monitor_fuzz", "names-bad", b"\x01a b=c\0\"x'")
seed("aud_dev_monitor_fuzz", "names-long", b"\x01" + b"n" * 600)


# ---- microphone-array channel: a form byte (even: records, odd: the stream) ----
def mic_frame(flags=(), data=(), head=0xAA, good_xor=True):
    f = bytearray(384)
    f[0:4] = bytes([head]) * 4
    f[94:383] = b"\x55" * (383 - 94)
    for pos, v in flags:
        f[pos] = v
    for pos, v in data:
        f[pos] = v
    x = 0
    for b in f[:383]:
        x ^= b
    f[383] = x if good_xor else x ^ 1
    return bytes(f)


def mic_trs(mic, cmd, ctype, data=b""):
    body = struct.pack("<IIIIII", mic, cmd, ctype, 0, len(data), 0) + data
    return body + b"\0" * (384 - len(body))


def mic_record(mics, stride, lane, ups, downs, link=(1, 0, 3), key=(2, 0, 1)):
    slots = b"".join(struct.pack("<II", u, d) for u, d in zip(ups, downs))
    links = bytes(link) * 3
    return struct.pack("<IIIII", 1, mics, stride, stride, lane) + slots + bytes(key) + links + b"\0" * 3


MIC_IDLE = mic_frame()
seed("aud_mic_cmd_fuzz", "records", b"\x00\x01" + MIC_IDLE + mic_frame(flags=[(66, 3)], data=[(67, 4)])
     + mic_frame(flags=[(69, 7)]) + mic_frame(flags=[(8, 2)]))
seed("aud_mic_cmd_fuzz", "records-bad", b"\x00\x02" + mic_frame(head=0xAB) + mic_frame(flags=[(13, 1)], good_xor=False)
     + b"\xaa" * 100)
seed("aud_mic_cmd_fuzz", "records-acks", b"\x00\x00" + mic_trs(0, 4, 0, b"\x01") + mic_trs(2, 5, 0, b"\x00")
     + mic_trs(3, 4, 0, b"\x01") + mic_trs(1, 7, 1, b"\x02"))
seed("aud_mic_cmd_fuzz", "stream-sync", b"\x01\x00" + (b"\x00" + MIC_IDLE) * 3 + (b"\x01" + MIC_IDLE) * 3
     + b"\x80" + mic_trs(0, 3, 1, b"\x04\x00") + (b"\x00" + mic_frame(flags=[(66, 3)], data=[(67, 4)])) * 3)
seed("aud_mic_cmd_fuzz", "stream-edge-record", b"\x01\x01"
     + mic_record(3, 30, 3, (29, 0, 1), (0, 1, 2)) + (b"\x00" + MIC_IDLE) * 3)
seed("aud_mic_cmd_fuzz", "stream-record-past", b"\x01\x01"
     + mic_record(3, 30, 3, (30, 0, 1), (0, 1, 2)) + b"\x00" + MIC_IDLE)
seed("aud_mic_cmd_fuzz", "stream-bad-bits", b"\x01\x01"
     + mic_record(2, 16, 3, (0, 1, 2), (0, 1, 2), link=(1, 9, 3)) + b"\x00" + MIC_IDLE)

# ---- capture frames and upstream nodes: steps, each a kind byte ----
def hal_frame(inp, code, rate, chn, bps, flags, fill=b"\x10\x20"):
    planes = max(chn, 1) if chn < 8 else 1
    return bytes([0, inp, code, rate, chn, bps, flags]) + (fill * (planes * 1536))[:planes * 3072]


def upstream(pool, queue, chn, rate, samples, port, fill=b"\x00\x08"):
    return bytes([1, pool, queue, chn, rate]) + struct.pack("<H", samples) + bytes([port]) + fill * 384 * 2


seed("aud_capture_frame_fuzz", "hdmi-48k-8ms", hal_frame(45, 0, 5, 2, 2, 3) * 2)
seed("aud_capture_frame_fuzz", "usb-16k-10ms", hal_frame(25, 1, 1, 1, 2, 3) * 3)
seed("aud_capture_frame_fuzz", "mic-44k-4byte", hal_frame(0, 1, 4, 2, 4, 1) + hal_frame(0, 0, 5, 7, 5, 1))
seed("aud_capture_frame_fuzz", "out-of-range", hal_frame(97, 0, 5, 1, 2, 1) + hal_frame(45, 3, 5, 1, 2, 1)
     + hal_frame(45, 0, 8, 1, 2, 1) + hal_frame(45, 0, 5, 8, 2, 1) + hal_frame(45, 0, 5, 1, 6, 1))
seed("aud_capture_frame_fuzz", "switch-off", hal_frame(46, 0, 5, 2, 2, 0))
seed("aud_capture_frame_fuzz", "upstream", upstream(0, 0, 2, 5, 384, 1) + upstream(2, 1, 2, 5, 384, 1)
     + upstream(0, 2, 1, 5, 383, 1) + upstream(1, 3, 0, 5, 384, 2) + upstream(0, 0, 255, 5, 384, 8))

# ---- PCM decoder row: rate index + 10 x channels, packet time and concealment, then packets ----
def pcm_packet(mode, payload):
    return bytes([mode]) + struct.pack("<H", len(payload)) + payload


def pcm_tone(n):
    return b"".join(struct.pack("<h", (i * 1237) % 30000 - 15000) for i in range(n))


seed("acm_pcm_decode_fuzz", "every-size", bytes([25, 6]) + b"".join(
    pcm_packet(0, pcm_tone(n // 2)) for n in (11520, 160, 320, 640, 960, 1920, 1764)))
seed("acm_pcm_decode_fuzz", "direct-and-lost", bytes([25, 3]) + pcm_packet(8, pcm_tone(480)) + pcm_packet(4, b"")
     + pcm_packet(8, pcm_tone(2880 * 2)) + pcm_packet(0, pcm_tone(882)))
seed("acm_pcm_decode_fuzz", "unknown-sizes", bytes([25, 6]) + pcm_packet(0, b"") + pcm_packet(0, b"\x01")
     + pcm_packet(0, pcm_tone(81)) + pcm_packet(8, pcm_tone(5761)))
seed("acm_pcm_decode_fuzz", "mono-8k-settings", bytes([10, 2]) + pcm_packet(0, pcm_tone(80)) + pcm_packet(0, pcm_tone(160)))
seed("acm_pcm_decode_fuzz", "concealment", bytes([25, 0x0c]) + pcm_packet(0, pcm_tone(480)) + pcm_packet(7, b""))
seed("acm_pcm_decode_fuzz", "refused-settings", bytes([8, 4]) + pcm_packet(0, pcm_tone(480)))
seed("acm_pcm_decode_fuzz", "refused-channels", bytes([35, 4]) + pcm_packet(0, pcm_tone(480)))

# ---- codec decode slots: codec, settings, then packets (bit 15 of the length word: lost) ----
def dec_packet(payload, lost=False):
    return struct.pack("<H", len(payload) | (0x8000 if lost else 0)) + payload


seed("audio_codec_dec_fuzz", "g711-mu", b"\x00\x01" + dec_packet(bytes(range(160))) + dec_packet(b"\xff" * 480)
     + dec_packet(b"", True))
seed("audio_codec_dec_fuzz", "g711-a-long", b"\x00\x00" + dec_packet(b"\xd5" * 481) + dec_packet(b""))
seed("audio_codec_dec_fuzz", "g711-no-law", b"\x00\x02" + dec_packet(b"\x7f" * 80))
seed("audio_codec_dec_fuzz", "g722-rates", b"\x01\x00" + dec_packet(bytes(range(160))) + dec_packet(b"\x00" * 481))
seed("audio_codec_dec_fuzz", "g722-refused", b"\x01\x03" + dec_packet(b"\x33" * 80) + dec_packet(b"", True))
seed("audio_codec_dec_fuzz", "g729", b"\x02\x00" + dec_packet(bytes(range(10))) + dec_packet(bytes(range(60)))
     + dec_packet(b"\x01" * 15) + dec_packet(b"", True) + dec_packet(b"\x02" * 70) + dec_packet(b"\x03" * 20, True))
seed("audio_codec_dec_fuzz", "opus-48k-mono", b"\x03\x2c" + dec_packet(b"\xf8\xff\xfe") + dec_packet(b"\x08")
     + dec_packet(b"", True) + dec_packet(b"\x0b\x03" + b"\x00" * 20))
seed("audio_codec_dec_fuzz", "opus-8k-stereo-short-frame", b"\x03\x10" + dec_packet(b"\xfc\xff\xfe")
     + dec_packet(b"\x78" + b"\x11" * 40))
seed("audio_codec_dec_fuzz", "opus-refused", b"\x03\x05" + dec_packet(b"\xf8\xff\xfe"))

# ---- switch forward records and AUDSWH messages: steps, each a kind byte ----
def swh_forward(typ, direction, channel, flags, packet):
    return bytes([0, typ, direction, channel, flags]) + struct.pack("<H", len(packet)) + packet


def swh_message(sender, pick, sub, flags, data=None, p1=0, p2=0, msg_id=None):
    head = bytes([1, sender, pick])
    if msg_id is not None:
        head += struct.pack("<H", msg_id)
    head += struct.pack("<HB", sub, flags)
    if data is None:
        return head + struct.pack("<II", p1, p2)
    return head + struct.pack("<H", len(data)) + data


RTP = b"\x80\x60\x00\x01" + b"\x00\x00\x01\xe0" + b"\x12\x34\x56\x78" + b"\x55" * 160


def pcm_piece(data, last):
    return b"\x90" + bytes([(0x80 if last else 0) | 116]) + b"\0" * 26 + data


seed("aud_swh_stream_fuzz", "forward", swh_forward(1, 1, 5, 0, RTP) + swh_forward(4, 0, 3, 2, b"\x81\xc8" + b"\0" * 26)
     + swh_forward(6, 0, 1, 0, RTP) + swh_forward(1, 0, 30, 0, RTP) + swh_forward(1, 1, 29, 0, RTP))
seed("aud_swh_stream_fuzz", "pcm-pieces", swh_forward(1, 0, 3, 1, pcm_piece(b"\x92\x74" + b"\0" * 10 + b"\x11" * 100, False))
     + swh_forward(1, 0, 3, 1, pcm_piece(b"\x22" * 100, True)) + swh_forward(1, 0, 3, 1, b"\x90\x80")
     + swh_forward(1, 0, 4, 1, pcm_piece(b"\x33" * 4000, False)) + swh_forward(1, 0, 4, 1, pcm_piece(b"\x44" * 200, True)))
seed("aud_swh_stream_fuzz", "overflow", swh_forward(0, 1, 7, 0, b"\x01" * 4097) + swh_forward(0, 1, 7, 0, b"\x01" * 4096))
seed("aud_swh_stream_fuzz", "messages", swh_message(0, 0, 0, 3, struct.pack("<II", 1, 172) + RTP + b"\0" * (2000 - len(RTP)))
     + swh_message(0, 1, 0, 3, struct.pack("<II", 0, 28) + b"\x81\xc8" + b"\0" * 26)
     + swh_message(1, 1, 0, 3, struct.pack("<II", 2, 29) + b"\x81\xc8" + b"\0" * 26)
     + swh_message(2, 2, 0, 3, struct.pack("<III", 0, 0x1234, 5) + b"\0" * 36)
     + swh_message(3, 5, 0, 3, struct.pack("<III", 0, 0x1234, 30) + b"\0" * 44)
     + swh_message(4, 7, 0, 1, None, 3, 1) + swh_message(0, 4, 0, 1, None, 3, 1))
seed("aud_swh_stream_fuzz", "padding-and-sender", swh_message(0, 2, 0x0400, 3, struct.pack("<III", 0, 1, 5) + b"\0" * 40)
     + swh_message(0, 0, 0, 2, struct.pack("<II", 1, 172) + RTP + b"\0" * (2000 - len(RTP)))
     + swh_message(6, 0xff, 0, 1, None, 1, 2, msg_id=999) + b"\x02\x01\x00\x05" + b"\x02\x07\x00\x05")

# ---- encode task control messages: steps of id pick, sub id, form and fields ----
def enc_plain(pick, form, p1, p2, sub=0):
    body = bytes([pick]) + struct.pack("<HB", sub, form)
    body += struct.pack("<Q", p1) if (form & 3) == 3 else bytes([p1])
    return body + struct.pack("<Q", p2)


def enc_data(pick, data, sub=0):
    return bytes([pick]) + struct.pack("<HBH", sub, 4, len(data)) + data


def enc_info(site, protocol, rate, chn, bitrate):
    words = [site, 0, 96, 0, 0, 0, 0, 0, 0, 0, protocol, rate, chn, bitrate] + [0] * 18
    return struct.pack("<32I", *words)


seed("aud_enc_ctrl_fuzz", "site-words", enc_plain(17, 1, 3, 100) + enc_plain(17, 1, 3, 25) + enc_plain(17, 1, 3, 5000)
     + enc_plain(2, 0, 3, 1) + enc_plain(6, 0, 3, 0) + enc_plain(4, 0, 3, 1) + enc_plain(5, 1, 3, 1)
     + enc_plain(11, 0, 3, 2000) + enc_plain(12, 0, 3, 1) + enc_plain(18, 1, 3, 1) + enc_plain(19, 1, 3, 1)
     + enc_plain(8, 0, 3, 1) + enc_plain(21, 1, 3, 1) + enc_plain(15, 1, 3, 0) + enc_plain(15, 2, 3, 0))
seed("aud_enc_ctrl_fuzz", "refusals", enc_plain(2, 0, 30, 1) + enc_plain(2, 0, 4, 1) + enc_plain(5, 1, 31, 1)
     + enc_plain(6, 3, 1 << 32, 0) + enc_plain(13, 0, 5, 2) + enc_plain(13, 0, 2, 0) + enc_plain(9, 0, 3, 5)
     + enc_plain(20, 1, 3, 24) + enc_plain(0xff, 0, 3, 0)[:1] + struct.pack("<H", 3999) + enc_plain(0, 0, 3, 0)[1:])
seed("aud_enc_ctrl_fuzz", "dtmf", enc_data(3, struct.pack("<5I", 0, 3, 3, 101, 1) + b"123")
     + enc_data(3, struct.pack("<5I", 0, 3, 3, 0, 0) + b"#*9") + enc_data(3, struct.pack("<5I", 0, 3, 60, 0, 0) + b"12")
     + enc_data(3, struct.pack("<4I", 0, 3, 0, 0)) + enc_data(3, struct.pack("<5I", 0, 3, 2, 0, 2) + b"12"))
seed("aud_enc_ctrl_fuzz", "data-records", enc_data(16, struct.pack("<4I", 3, 0, 0, 0))
     + enc_data(16, struct.pack("<4I", 3, 1, 1, 2)) + enc_data(16, struct.pack("<3I", 3, 0, 0))
     + enc_data(7, struct.pack("<4I", 3, 48000, 480, 0)) + enc_data(14, struct.pack("<If", 3, 0.1) + b"\0" * 8)
     + enc_data(14, struct.pack("<I", 3)) + enc_data(22, struct.pack("<II", 3, 8) + b"\x81\xc8\0\x06" + b"\0" * 4)
     + enc_data(22, struct.pack("<II", 3, 200) + b"\0" * 8))
seed("aud_enc_ctrl_fuzz", "add-and-delete", enc_data(0, enc_info(5, 4, 1, 1, 64)) + enc_data(0, enc_info(6, 17, 5, 2, 32))
     + enc_data(0, enc_info(7, 18, 5, 1, 768)) + enc_data(0, enc_info(8, 7, 0, 1, 8)) + enc_data(0, enc_info(30, 0, 0, 1, 64))
     + enc_data(0, enc_info(9, 0, 9, 1, 64)) + enc_data(0, enc_info(5, 0, 0, 1, 64)[:100])
     + enc_plain(1, 0, 5, 0) + enc_plain(1, 0, 3, 0) + enc_plain(1, 0, 3, 0))
seed("aud_enc_ctrl_fuzz", "padding", enc_data(16, struct.pack("<4I", 3, 0, 0, 0) + b"\0\0", sub=0x0200)
     + enc_data(3, struct.pack("<5I", 0, 3, 3, 101, 1) + b"123", sub=0x0400)
     + enc_data(16, struct.pack("<4I", 3, 0, 0, 0), sub=0x2000))

# ---- playback task messages: steps of sender pick, id, sub id, flags and fields ----
def ao_message(sender, msg_id, p1=0, p2=0, data=None, sub=0, other_user=False):
    flags = (1 if data is not None else 0) | (2 if other_user else 0)
    head = bytes([sender]) + struct.pack("<HHB", msg_id, sub, flags)
    if data is None:
        return head + struct.pack("<II", p1, p2)
    return head + struct.pack("<H", len(data)) + data


AO_CTRL, AO_SELF, AO_DEC, AO_HALAO = 0, 1, 4, 6
seed("aud_ao_ctrl_fuzz", "table", ao_message(AO_CTRL, 1011, 5, 0) + ao_message(AO_CTRL, 1004, 3, 0)
     + ao_message(AO_CTRL, 1205, 0x1001, 1) + ao_message(AO_CTRL, 1209, 1, 0) + ao_message(AO_CTRL, 1020, 0x1001, 80)
     + ao_message(AO_CTRL, 1021, 0x1001, 1) + ao_message(AO_CTRL, 1228, 2, 0) + ao_message(AO_CTRL, 1229, 1, 0)
     + ao_message(AO_CTRL, 1255, 0xAA000001, 0) + ao_message(AO_CTRL, 1256, 0xAA000001, 0)
     + ao_message(AO_CTRL, 1222, 1, 0) + ao_message(AO_CTRL, 1005, 1, 0) + ao_message(AO_CTRL, 1005, 0, 0)
     + ao_message(AO_CTRL, 1238, 0, 0) + ao_message(AO_CTRL, 2052, 1, 0) + ao_message(AO_CTRL, 1547, 2, 0)
     + ao_message(AO_CTRL, 3999, 0, 0))
seed("aud_ao_ctrl_fuzz", "data-messages", ao_message(AO_CTRL, 1210, data=struct.pack("<4I", 1, 2, 3, 1))
     + ao_message(AO_CTRL, 2864, data=struct.pack("<6I", 1, 0, 0, 1, 1, 1))
     + ao_message(AO_CTRL, 1244, data=struct.pack("<2IB3xIII", 1, 2, 1, 0, 3, 2) + b"\0" * (2640 - 24))
     + ao_message(AO_CTRL, 1540, data=struct.pack("<I", 0xAA000001) + b"\0" * 520)
     + ao_message(AO_CTRL, 1210, data=struct.pack("<3I", 1, 2, 3))
     + ao_message(AO_CTRL, 2864, data=struct.pack("<6I", 1, 0, 0, 1, 1, 1) + b"\0\0", sub=0x0200))
seed("aud_ao_ctrl_fuzz", "slot-and-soft", ao_message(AO_SELF, 21, data=bytes(range(256)) * 13 + b"\0" * 128)
     + ao_message(AO_SELF, 772, data=b"\x10\x20" * 960 + struct.pack("<II", 7, 0x55AA))
     + ao_message(AO_SELF, 21, data=b"\0" * 3455) + ao_message(AO_SELF, 772, data=b"\0" * 1929)
     + ao_message(AO_SELF, 22, 0, 0))
seed("aud_ao_ctrl_fuzz", "decoder-and-frames", ao_message(AO_HALAO, 2807, 0, 0) + ao_message(AO_DEC, 2807, 0, 0)
     + ao_message(AO_DEC, 1505, 3, 0) + ao_message(AO_DEC, 1505, 31, 0) + ao_message(AO_DEC, 2846, 1, 1)
     + ao_message(AO_DEC, 2859, 0, 0) + ao_message(AO_HALAO, 2807, 0, 0))
seed("aud_ao_ctrl_fuzz", "senders", ao_message(AO_CTRL, 1205, 0x1001, 1, other_user=True)
     + ao_message(8, 1205, 0x1001, 1)[:1] + bytes([9]) + ao_message(8, 1205, 0x1001, 1)[1:]
     + ao_message(5, 1259, 0, 0) + ao_message(7, 1205, 0, 0))


# ---- receive road from the stream write: steps of a stream byte, a length and the bytes ----
def alaw(sample):
    """G.711 A-law code of a 16-bit sample."""
    sign = 0x80 if sample >= 0 else 0
    mag = min(abs(sample), 32767) >> 3
    seg = 0
    while mag >= 32 and seg < 7:
        mag >>= 1
        seg += 1
    code = (seg << 4) | ((mag >> 1 if seg else mag >> 1) & 0x0F)
    return (sign | code) ^ 0x55


def alaw_rtp(seq, ts, pt=8, marker=False, csrcs=0, ext=b""):
    import math
    head = bytes([0x80 | (0x10 if ext else 0) | csrcs, (0x80 if marker else 0) | pt]) + struct.pack(">HII", seq, ts, 0x5EED0001)
    head += b"".join(struct.pack(">I", 0x100 + i) for i in range(csrcs)) + ext
    return head + bytes(alaw(int(8000 * math.sin(2 * math.pi * 1000 * (ts + i) / 8000))) for i in range(160))


def road_step(pick, data, tick=True):
    return bytes([pick | (4 if tick else 0)]) + struct.pack("<H", len(data)) + data


seed("aud_stream_write_fuzz", "alaw-tone", b"".join(road_step(0, alaw_rtp(100 + k, 160 * k)) for k in range(12)))
seed("aud_stream_write_fuzz", "alaw-loss-csrc-ext", road_step(0, alaw_rtp(7, 0)) + road_step(0, alaw_rtp(9, 320))
     + road_step(0, alaw_rtp(8, 160, csrcs=2)) + road_step(0, alaw_rtp(10, 480, ext=struct.pack(">HH", 0xBEDE, 1) + b"\x10\x2a\0\0"))
     + road_step(0, alaw_rtp(11, 640, ext=struct.pack(">HH", 0x1000, 9))) + road_step(0, alaw_rtp(12, 800, pt=0)))
seed("aud_stream_write_fuzz", "pcm-pieces", road_step(1, pcm_piece(b"\x80\x74" + b"\0" * 10 + b"\x11" * 600, False), False)
     + road_step(1, pcm_piece(b"\x22" * 600, True)) + road_step(1, b"\x90\x80") + road_step(1, pcm_piece(b"\x33" * 4100, True)))
seed("aud_stream_write_fuzz", "rtcp-and-closed", road_step(2, b"\x81\xc9\x00\x07" + b"\0" * 28) + road_step(2, b"\x80" * 1017)
     + road_step(3, alaw_rtp(1, 0)) + road_step(0, b"") + road_step(0, b"\x80\x08") + road_step(0, b"\x80" * 4089))


# ---- AUDMAEC control messages: one id pick, sub id, form and two words or data ----
def maec_plain(pick, p1=0, p2=0, sub=0, msg_id=None):
    head = bytes([pick]) + (struct.pack("<H", msg_id) if pick >= 57 else b"")
    return head + struct.pack("<HBQQ", sub, 0, p1, p2)


def maec_data(pick, data, sub=0):
    return bytes([pick]) + struct.pack("<HBH", sub, 1, len(data)) + data


seed("aud_maec_ctrl_fuzz", "aec-off", maec_plain(0))
seed("aud_maec_ctrl_fuzz", "usb-mic-card", maec_plain(7, 29, 7))
seed("aud_maec_ctrl_fuzz", "usb-mic-card-30", maec_plain(7, 30, 7))
seed("aud_maec_ctrl_fuzz", "leak-level-4", maec_plain(51, 4))
seed("aud_maec_ctrl_fuzz", "freq-shift-clamped", maec_plain(56, 20000))
seed("aud_maec_ctrl_fuzz", "start-sf", maec_plain(53))
seed("aud_maec_ctrl_fuzz", "dereverb-level-3", maec_plain(27, 3))
seed("aud_maec_ctrl_fuzz", "ma-link", maec_data(37, struct.pack("<4H", 2, 1, 1, 0)))
seed("aud_maec_ctrl_fuzz", "ma-link-short", maec_data(37, struct.pack("<4H", 2, 1, 1, 0)[:7]))
seed("aud_maec_ctrl_fuzz", "motor", maec_data(49, struct.pack("<6I", 1, 3, 4, 0, 0, 0)))
seed("aud_maec_ctrl_fuzz", "motor-20", maec_data(49, struct.pack("<5I", 1, 3, 4, 0, 0)))
seed("aud_maec_ctrl_fuzz", "input-eq", maec_data(44, struct.pack("<8f", 1, 2, 3, 4, 5, 6, 7, 8)))
seed("aud_maec_ctrl_fuzz", "padding", maec_data(37, struct.pack("<4H", 2, 1, 1, 0) + b"\0\0", sub=0x0200))
seed("aud_maec_ctrl_fuzz", "unknown-id", maec_plain(0xff, 1, 2, msg_id=3999))


# ---- the fence capability message: sub id, form and slot and switch, or data ----
def cap_plain(slot, on, sub=0):
    return struct.pack("<HBQQ", sub, 0, slot, on)


seed("aud_fence_cap_fuzz", "fence-on", cap_plain(1, 1))
seed("aud_fence_cap_fuzz", "fence-off", cap_plain(1, 0))
seed("aud_fence_cap_fuzz", "sdlocn-off", cap_plain(0, 0))
seed("aud_fence_cap_fuzz", "not-offered", cap_plain(8, 1))
seed("aud_fence_cap_fuzz", "slot-11", cap_plain(11, 1))
seed("aud_fence_cap_fuzz", "slot-high-word", cap_plain((1 << 32) | 1, 7))
seed("aud_fence_cap_fuzz", "as-data", struct.pack("<HBH", 0, 1, 16) + struct.pack("<QQ", 1, 1))


# ---- RED (RFC 2198) parser: a sample-rate byte, then the RTP packet ----
def rtp(pt, sn, ts, payload, first=0x80):
    return struct.pack(">BBHII", first, pt, sn, ts, 0x11223344) + payload


def red_block(pt, ts_offset, length):
    return struct.pack(">I", 0x80000000 | (pt << 24) | (ts_offset << 10) | length)


red_two = (red_block(111, 640, 30) + red_block(111, 320, 31) + bytes([111])
           + bytes(range(30)) + bytes(range(31)) + bytes(range(40)))
seed("red_parse_fuzz", "depth-two", b"\x02" + rtp(127, 500, 96000, red_two))
seed("red_parse_fuzz", "primary-only", b"\x02" + rtp(127, 7, 640, bytes([111]) + b"\x01\x02\x03"))
seed("red_parse_fuzz", "f-bits-to-end", b"\x02" + rtp(127, 8, 960, red_block(111, 320, 5) * 2))
seed("red_parse_fuzz", "lengths-past-end", b"\x03" + rtp(127, 9, 1280, red_block(111, 320, 900) + bytes([111, 1])))
seed("red_parse_fuzz", "not-red", b"\x01" + rtp(111, 10, 1600, bytes(range(20))))
seed("red_parse_fuzz", "offset-far", b"\x02" + rtp(127, 11, 90000, red_block(111, 12 * 320, 2) + bytes([111, 1, 2, 3])))
seed("red_parse_fuzz", "csrc-extension",
     b"\x02" + rtp(127, 12, 1920, b"\xca\xfe\xba\xbe\xbe\xde\x00\x01\x10\x20\x30\x40"
                   + red_block(111, 320, 2) + bytes([111, 5, 6, 7]), first=0x91))

# ---- ZovEVE APP report: one RTCP packet as the send role receives it ----
def zov_app(name, subtype, words, length=None):
    data = b"".join(struct.pack("<I", w) for w in words)
    n = len(data) // 4 + 2 if length is None else length
    head = struct.pack(">BBHI", 0x80 | subtype, 204, n, 0x11223344)
    return head + name.ljust(4, b"\0") + data


def zov_end(delay, end_sn):
    return 0x80000000 | (delay & 255) << 22 | (end_sn & 0xFFFF) << 6


seed("zoveve_app_fuzz", "short-empty", zov_app(b"S", 26, [zov_end(20, 49)]))
seed("zoveve_app_fuzz", "short-full", zov_app(b"S", 26, [
    (0 << 26) | (3 << 14) | 60, 0x40000000 | (1 << 27) | (2 << 14) | 80, (2 << 26) | (1 << 14) | 60,
    0x40000000 | (1 << 27) | (1 << 14) | 600, zov_end(20, 99)]))
seed("zoveve_app_fuzz", "long-compact", zov_app(b"L", 31, [
    (0 << 27) | (5 << 14) | 100, (2 << 27) | (2 << 14) | 160, 0x40000000 | (2 << 27) | (1 << 14) | 900,
    0xC0000000 | 77, zov_end(20, 149)]))
seed("zoveve_app_fuzz", "quality-peer", zov_app(b"S", 30, [(0 << 27) | (30 << 14) | 601, zov_end(20, 199)]))
seed("zoveve_app_fuzz", "length-beyond", zov_app(b"S", 26, [zov_end(20, 49)], length=40))
seed("zoveve_app_fuzz", "sender-report", struct.pack(">BBHII", 0x80, 200, 6, 1, 2) + b"\0" * 16)

# ---- XOR FEC decoder: a setting byte, then packets (16-bit length, bytes; numbers in host order) ----
FEC_PT, MEDIA_PT = 120, 96


def fec_media(seq, ts, n, marker=0):
    payload = bytes((seq * 31 + i * 7 + 1) & 0xFF for i in range(n))
    return struct.pack("<BBHII", 0x80, (marker << 7) | MEDIA_PT, seq, ts, 0x1234ABCD) + payload


def fec_xor(a, b, fec_seq):
    """The FEC packet over media packets a (older) and b, as the encoder builds it."""
    pa, pb = a[12:], b[12:]
    n = max(len(pa), len(pb))
    body = bytes(x ^ y for x, y in zip(pa.ljust(n, b"\0"), pb.ljust(n, b"\0")))
    ta, tb = struct.unpack_from("<I", a, 4)[0], struct.unpack_from("<I", b, 4)[0]
    head = struct.pack("<BBHII", a[0] ^ b[0], ((a[1] ^ b[1]) & 0x80) | FEC_PT, fec_seq, tb, 0x1234ABCD)
    fec = struct.pack("<HHB", struct.unpack_from("<H", a, 2)[0], len(pa) ^ len(pb), MEDIA_PT)
    fec += bytes([3, 0, 0]) + struct.pack("<I", ta ^ tb)
    return head + fec + body


def fec_packets(*packets):
    return b"".join(struct.pack("<H", len(p)) + p for p in packets)


_m = [fec_media(10 + i, 160 * i, 40 + 11 * i, i == 0) for i in range(5)]
_f = [fec_xor(_m[i], _m[i + 1], i) for i in range(4)]
seed("xor_fec_decode_fuzz", "rebuild-after-member", b"\x00" + fec_packets(_m[0], _f[0], _m[2], _f[1], _m[1]))
seed("xor_fec_decode_fuzz", "rebuild-from-cache", b"\x00" + fec_packets(_f[0], _f[1], _m[0], _m[3], _f[2]))
seed("xor_fec_decode_fuzz", "module-buffers", b"\x01" + fec_packets(_m[1], _f[0], _f[1], _m[3], _f[3]))
seed("xor_fec_decode_fuzz", "small-l", b"\x02" + fec_packets(_m[0], _m[1][:50], _f[0][:60], fec_media(3, 0, 40)))
seed("xor_fec_decode_fuzz", "off", b"\x04" + fec_packets(_m[0], _f[0], _m[1], fec_media(2, 0, 4)[:12]))
_wrap = [fec_media(65534 + i & 0xFFFF, 0, 20) for i in range(3)]
seed("xor_fec_decode_fuzz", "wrap-and-jumps", b"\x00" + fec_packets(
    _wrap[0], fec_xor(_wrap[1], _wrap[2], 9), _wrap[2], fec_media(30000, 0, 30), fec_media(7, 0, 30),
    struct.pack("<BBHII", 0x80, 33, 1, 0, 0) + b"x"))
_long = bytearray(_f[0])
struct.pack_into("<H", _long, 14, (1268 ^ 40))  # a length the FEC payload does not hold
seed("xor_fec_decode_fuzz", "lying-length", b"\x01" + fec_packets(_m[0], bytes(_long), bytes(_long[:20])))
