// Sec6 sender test support: callbacks into a pool, trace capture, wire reader.
#include "sec6_enc_test_support.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>

#include <cstring>
#include <mutex>

namespace sec6test {

namespace {

// Connects the encoder's plain-function callbacks to the Sender registered for a channel. Feed
// copies a packet into a pool buffer for the encoder, and SndBuf brings it back as wire bytes or
// as an unsent return. ReadCheck and SplitGroups then decode the recorded wire. One trace text
// serves every channel, and constructing a Sender clears it.
Sender *g_senders[SEC6_ENC_CHANNELS] = {};
std::mutex g_traceLock;
std::string g_traceText;

// With noCheckBufs set or the pool empty it hands out null, length 0 and result 1, and leaves gets
// alone so the destructor's balance holds.
u32 GetBuf(u32 chn, void **buf, int *length)
{
    Sender *s = g_senders[chn];
    EXPECT_EQ(static_cast<int>(SEC6_ENC_BUF_REQ_LEN), *length);
    u8 *b = s->noCheckBufs ? nullptr : s->pool.Get();
    if (b != nullptr) {
        s->gets++;
    }
    *buf = b;
    *length = b == nullptr ? 0 : s->checkBufLen;
    return b == nullptr ? 1u : 0u;
}

u32 SndBuf(u32 chn, void *buf, int length)
{
    Sender *s = g_senders[chn];
    u8 *b = static_cast<u8 *>(buf);
    // A positive length means sent, zero means returned unsent. The bytes are copied before Put,
    // since the pool may hand the buffer out again.
    if (length > 0) {
        EXPECT_LE(length, static_cast<int>(SEC6_ENC_BUF_REQ_LEN));
        s->wire.emplace_back(b, b + length);
    } else {
        EXPECT_EQ(0, length);
        s->returned++;
    }
    s->pool.Put(b);
    return 0;
}

} // namespace

void TraceFn(const char *format, ...)
{
    // Text past 2047 characters is cut, and a line that loses its \r\n this way runs into the next
    // one.
    char text[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> l(g_traceLock);
    g_traceText += text;
}

std::vector<std::string> TraceLines()
{
    std::lock_guard<std::mutex> l(g_traceLock);
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t e; (e = g_traceText.find("\r\n", pos)) != std::string::npos; pos = e + 2) {
        out.push_back(g_traceText.substr(pos, e - pos));
    }
    return out;
}

void ClearTrace()
{
    std::lock_guard<std::mutex> l(g_traceLock);
    g_traceText.clear();
}

bool TraceHas(const std::string &text)
{
    // TraceLines takes the non-recursive lock itself, so it must not be held here.
    for (const std::string &l : TraceLines()) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TagSec6EncControlParam Control(u32 open, u32 dataNum, u32 chkNum, u32 multiFrm, u32 cutLen)
{
    TagSec6EncControlParam c{};
    c.isOpenFlag = open;
    c.refType = 3;
    c.multiFrm = multiFrm;
    for (u32 t = 0; t < SEC6_ENC_PARAM_SETS; ++t) {
        c.dataNum[t] = dataNum;
        c.chkNum[t] = chkNum;
        c.cutLen[t] = cutLen;
    }
    return c;
}

Sender::Sender(u32 chn_, u32 proto, u32 windowSize, size_t poolSize)
    : chn(chn_), pool(poolSize), enc(new JvqvSec6EncAdapt())
{
    ClearTrace();
    // The slot must be set before the callbacks can run, and a channel holds one live Sender at a
    // time.
    g_senders[chn] = this;
    TagSec6EncInitialParam p{ chn, windowSize, proto, TraceFn };
    initRc = enc->InitSec6Enc(&p);
    EXPECT_EQ(0u, enc->SetRtpBufFunc(GetBuf, SndBuf));
}

Sender::~Sender()
{
    // Deleting comes before the count so that buffers handed back by it are included; the slot
    // stays set because SndBuf reads it. Ten packets and four check buffers must give 14 in wire
    // and returned.
    enc->DeleteSec6Enc();
    EXPECT_EQ(given_ + gets, wire.size() + returned) << "every packet and check buffer leaves once";
    enc.reset();
    g_senders[chn] = nullptr;
}

u32 Sender::Set(u32 open, u32 dataNum, u32 chkNum, u32 multiFrm)
{
    TagSec6EncControlParam c = Control(open, dataNum, chkNum, multiFrm);
    return enc->SetSec6Param(&c);
}

u32 Sender::Feed(const Bytes &pkt, Sec6FrmRef ref)
{
    u8 *b = pool.Give(pkt);
    if (b == nullptr) {
        return 1;
    }
    // Counted whatever the encoder's result, so a refused packet must come back through SndBuf
    // too.
    given_++;
    return enc->DoSec6Enc(b, static_cast<int>(pkt.size()), ref);
}

TagJvqvSec6EncStatusParam Sender::Status()
{
    TagJvqvSec6EncStatusParam s{};
    enc->GetSec6Status(&s);
    return s;
}

Bytes H264Packet(u16 seq, u32 ts, bool marker, u8 nalType, size_t size)
{
    // size must exceed 12, the RTP header length, as payload[0] is written next.
    Bytes payload(size - 12);
    payload[0] = static_cast<u8>(0x60 | nalType);
    for (size_t i = 1; i < payload.size(); ++i) {
        payload[i] = static_cast<u8>(seq * 7 + i * 13 + 1);
    }
    return fectest::Rtp(seq, ts, marker, payload);
}

bool ReadCheck(const Bytes &pkt, bool h265, Check *c)
{
    const size_t hl = h265 ? 3 : 2;
    if (pkt.size() < 12 + hl + 1) {
        return false;
    }
    if (h265 ? (pkt[12] != 0x4E || pkt[13] != 0x00 || pkt[14] != SEC6_H265_CHECK_SEI_PT)
             : (pkt[12] != 0x06 || pkt[13] != SEC6_H264_CHECK_SEI_PT)) {
        return false;
    }
    // Unescape the NAL unit after its header bytes.
    Bytes nal;
    u32 zeros = 0;
    bool escaped = false;
    for (size_t i = 12 + hl; i < pkt.size(); ++i) {
        // Drops the emulation prevention byte: 00 00 03 01 reads as 00 00 01.
        if (zeros >= 2 && pkt[i] == 3) {
            escaped = true;
            zeros = 0;
            continue;
        }
        nal.push_back(pkt[i]);
        zeros = pkt[i] == 0 ? zeros + 1 : 0;
    }
    size_t pos = 0;
    u32 size = 0;
    // Each FF adds 255 and the first other byte ends the size: FF 2D is 255 + 45 = 300.
    while (pos < nal.size() && nal[pos] == 0xFF) {
        size += 255;
        pos++;
    }
    if (pos >= nal.size()) {
        return false;
    }
    size += nal[pos++];
    c->sizeField = size;
    c->payload.assign(nal.begin() + static_cast<long>(pos), nal.end());
    // The size field leaves out the stop byte, so 300 needs 301 payload bytes: 289 of parity, then
    // 12 of fields.
    if (c->payload.size() != size + 1 || c->payload.size() < 12) {
        ADD_FAILURE() << "check payload of " << c->payload.size() << " bytes, size field " << size;
        return false;
    }
    c->escaped = escaped;
    c->seq = fectest::Seq(pkt);
    c->ts = fectest::Ts(pkt);
    c->marker = fectest::Marker(pkt);
    c->firstByte = pkt[0];
    c->pt = pkt[1] & 0x7F;
    c->ssrc = (u32)pkt[8] << 24 | (u32)pkt[9] << 16 | (u32)pkt[10] << 8 | pkt[11];
    c->L = static_cast<u32>(c->payload.size() - 12);
    const u8 *e = c->payload.data() + c->L;
    // Low byte first: 05 30 gives 0x3005, group 5 and window 3.
    const u16 info = static_cast<u16>(e[0] | e[1] << 8);
    c->groupNo = info & 0xFFF;
    c->windowSize = static_cast<u8>(info >> 12);
    c->chkNum = e[2];
    c->checkSeq = e[3];
    c->preData = e[4];
    c->preChk = e[5];
    c->tail67[0] = e[6];
    c->tail67[1] = e[7];
    c->lenParity[0] = e[8];
    c->lenParity[1] = e[9];
    c->dataCount = e[10];
    c->stop = e[11];
    return true;
}

std::vector<WireGroup> SplitGroups(const std::vector<Bytes> &wire, bool h265)
{
    std::vector<WireGroup> out;
    bool inChecks = false;
    for (size_t i = 0; i < wire.size(); ++i) {
        Check c;
        const bool check = ReadCheck(wire[i], h265, &c);
        // Data after a check opens a group: data, data, check, data gives two. A packet ReadCheck
        // rejects counts as data.
        if (out.empty() || (!check && inChecks)) {
            out.emplace_back();
        }
        (check ? out.back().checks : out.back().data).push_back(i);
        inChecks = check;
    }
    return out;
}

} // namespace sec6test
