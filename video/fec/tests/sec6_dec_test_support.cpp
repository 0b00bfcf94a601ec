/*
 * Runs a Sec6 decoder against a buffer pool and builds the packets to feed it. The decoder's
 * callbacks get only a channel number, so a global map leads them back to the Rx whose pool and
 * `out` they use. Feed lends the decoder a pool buffer, which returns through RetBuf or, once
 * copied to `out`, through Send.
 */
#include "sec6_dec_test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>

namespace sec6rx {

namespace {

std::string g_trace;
// Holds plain pointers that own nothing; one live Rx per channel, since a second would replace the
// first's entry.
std::map<u32, Rx *> g_rx;

void CaptureTrace(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    g_trace += buf;
}

u32 GetBuf(u32 chan, u8 **buf, u32 *len)
{
    Rx *rx = g_rx.at(chan);
    // `len` goes both ways: the size asked for comes in, the buffer's size goes out.
    EXPECT_LE(*len, 1500u);
    *buf = rx->pool.Get();
    *len = 2048;  // the pool answers with its buffer size
    return *buf == nullptr ? 1u : 0u;
}

u32 RetBuf(u32 chan, u8 *buf, u32)
{
    g_rx.at(chan)->pool.Put(buf);
    return 0;
}

u32 Send(u32 chan, u8 *buf, u32 len, u32)
{
    Rx *rx = g_rx.at(chan);
    EXPECT_GE(len, 12u);
    EXPECT_LE(len, 1500u);
    // Copy first: after Put the pool may hand the buffer out again.
    rx->out.emplace_back(buf, buf + len);
    rx->pool.Put(buf);
    return 0;
}

} // namespace

std::string &Trace() { return g_trace; }
void ClearTrace() { g_trace.clear(); }

Rx::Rx(u32 protocol, u32 chan_, size_t poolSize) : pool(poolSize), dec(new JvqvSec6DecAdapt), chan(chan_)
{
    g_rx[chan] = this;
    SEC6_SetDebugLevel(1);
    TagSec6DecCallBackFuncs cb{ GetBuf, RetBuf, Send, CaptureTrace };
    EXPECT_EQ(0u, dec->Sec6SetRtpBufFunc(&cb));
    JvqvSec6DecAdaptParams p{};
    p.decParams.WS = 3;
    p.decParams.RS = 8;
    p.decParams.MAXRC = 24;
    p.decParams.MAXOC = 24;
    p.chanNo = static_cast<u16>(chan);
    p.protocol = protocol;
    initRc = dec->Sec6DecChannelInit(&p);
    dec->Sec6DecSetOpenFlag(1);
}

Rx::~Rx()
{
    // Delete before the erase below, because a callback run meanwhile finds its Rx with at(),
    // which throws once the entry is gone.
    if (dec->isInitialed != 0) {
        dec->Sec6DecChannelDelete();
    }
    g_rx.erase(chan);
}

u32 Rx::Feed(const Bytes &rtp)
{
    u8 *b = pool.Give(rtp);
    if (b == nullptr) {
        return 1;
    }
    u32 rc = dec->Sec6RtpPackRecover(b, static_cast<u32>(rtp.size()));
    if (rc != 0) {
        pool.Put(b);
    }
    return rc;
}

Bytes DataPkt(u16 seq, u32 ts, bool marker, u8 nal, size_t size, bool h265)
{
    Bytes payload;
    if (h265) {
        payload = { static_cast<u8>(nal << 1), 0x01 };
    } else {
        payload = { static_cast<u8>(0x60 | nal) };
    }
    for (size_t i = 0; i < size; ++i) {
        // Values stay within 17 to 216, so the pattern holds no zero and Escape would add nothing
        // to it.
        payload.push_back(static_cast<u8>(0x11 + (seq * 7 + i) % 200));
    }
    return fectest::Rtp(seq, ts, marker, payload);
}

Bytes Escape(const Bytes &rtp)
{
    Bytes out(rtp.begin(), rtp.begin() + 12);
    int zeros = 0;
    for (size_t i = 12; i < rtp.size(); ++i) {
        // 00 00 01 becomes 00 00 03 01; the count restarts after the inserted 3.
        if (zeros >= 2 && rtp[i] <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(rtp[i]);
        zeros = rtp[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

Bytes CheckPkt(u16 seq, u32 ts, const CheckFields &f, const Bytes &parity)
{
    Bytes p;
    if (f.h265) {
        p = { 0x4E, 0x00 };
    } else {
        p = { 0x06 };
    }
    p.push_back(f.seiType);
    // The 12 are the bytes after the parity, 0x80 included. A parity of 500 gives 512, written FF
    // FF 02.
    size_t size = parity.size() + 12;
    while (size >= 255) {
        p.push_back(0xFF);
        size -= 255;
    }
    p.push_back(static_cast<u8>(size));
    p.insert(p.end(), parity.begin(), parity.end());
    // Group 1 with window 3 gives 0x3001, sent low byte first as 01 30; lenParity below goes high
    // byte first.
    const u32 v = (f.groupNo & 0xFFFu) | (f.windowSize << 12);
    p.insert(p.end(), { static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(f.sendCheckNum),
                        static_cast<u8>(f.groupCheckSeq), static_cast<u8>(f.preGroupDataNum),
                        static_cast<u8>(f.preGroupCheckNum), 1, 0 });
    p.push_back(static_cast<u8>(f.lenParity >> 8));
    p.push_back(static_cast<u8>(f.lenParity));
    p.push_back(static_cast<u8>(f.sendDataNum));
    p.push_back(0x80);
    return Escape(fectest::Rtp(seq, ts, false, p));
}

} // namespace sec6rx
