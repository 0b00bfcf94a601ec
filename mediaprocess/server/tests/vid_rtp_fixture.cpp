// The video RTP packets and the receive stream of vid_rtp_fixture.h.
#include "vid_rtp_fixture.h"

#include <algorithm>

#include "mp_server_calls.h"

namespace vidfix {

namespace {

constexpr u8 kH264Fua = 28;
constexpr u8 kH264StapA = 24;
constexpr u8 kH264Sei = 6;
constexpr u8 kH265Fu = 49;
constexpr u8 kH265Ap = 48;
constexpr u8 kH265PrefixSei = 39;
constexpr u8 kFuStart = 0x80;

void AppendNalHeader(Codec codec, u32 type, std::vector<u8> *out)
{
    if (codec == Codec::H264) {
        out->push_back(static_cast<u8>(0x60u | (type & 31u)));   // NRI 3
    } else {
        out->push_back(static_cast<u8>((type & 63u) << 1));
        out->push_back(0x01);                                      // TID 1
    }
}

void AppendFill(u32 n, std::vector<u8> *out)
{
    for (u32 i = 0; i < n; i++) {
        out->push_back(static_cast<u8>(0x40u + (i % 0x3Fu)));   // never 0..3: nothing to escape
    }
}

// A whole NAL unit of type with fill bytes behind its header.
std::vector<u8> Nal(Codec codec, u32 type, u32 fill)
{
    std::vector<u8> nal;
    AppendNalHeader(codec, type, &nal);
    AppendFill(fill, &nal);
    return nal;
}

void AppendSized(const std::vector<u8> &nal, std::vector<u8> *out)
{
    out->push_back(static_cast<u8>(nal.size() >> 8));
    out->push_back(static_cast<u8>(nal.size()));
    out->insert(out->end(), nal.begin(), nal.end());
}

}  // namespace

u32 NalTypeOf(Codec codec, Unit unit)
{
    const bool avc = codec == Codec::H264;
    switch (unit) {
    case Unit::PSlice:
        return 1;
    case Unit::IdrSlice:
    case Unit::IdrFuStart:
    case Unit::IdrFuMiddle:
        return avc ? 5u : 19u;
    case Unit::Sps:
        return avc ? 7u : 33u;
    case Unit::Pps:
        return avc ? 8u : 34u;
    case Unit::Vps:
        return avc ? 1u : 32u;
    case Unit::StapSpsPps:
        return avc ? 7u : 33u;   // the first aggregated unit
    case Unit::PlainSei:
        return avc ? kH264Sei : kH265PrefixSei;
    }
    return 0;
}

std::vector<u8> Escape(const std::vector<u8> &rbsp)
{
    std::vector<u8> out;
    u32 zeros = 0;
    for (u8 b : rbsp) {
        if (zeros == 2 && b <= 3) {
            out.push_back(0x03);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<u8> RtpPacket(u16 seq, u32 ts, bool marker, const std::vector<u8> &payload, u32 ssrc, u8 pt)
{
    std::vector<u8> p = {0x80,
                         static_cast<u8>((marker ? 0x80u : 0u) | (pt & 0x7Fu)),
                         static_cast<u8>(seq >> 8),
                         static_cast<u8>(seq),
                         static_cast<u8>(ts >> 24),
                         static_cast<u8>(ts >> 16),
                         static_cast<u8>(ts >> 8),
                         static_cast<u8>(ts),
                         static_cast<u8>(ssrc >> 24),
                         static_cast<u8>(ssrc >> 16),
                         static_cast<u8>(ssrc >> 8),
                         static_cast<u8>(ssrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

std::vector<u8> DataPayload(Codec codec, Unit unit, u32 seiPt, u32 fill)
{
    const u32 type = NalTypeOf(codec, unit);
    std::vector<u8> out;
    switch (unit) {
    case Unit::IdrFuStart:
    case Unit::IdrFuMiddle: {
        const u8 fuHeader = static_cast<u8>((unit == Unit::IdrFuStart ? kFuStart : 0u) | type);
        AppendNalHeader(codec, codec == Codec::H264 ? kH264Fua : kH265Fu, &out);
        out.push_back(fuHeader);
        AppendFill(fill, &out);
        return out;
    }
    case Unit::StapSpsPps:
        AppendNalHeader(codec, codec == Codec::H264 ? kH264StapA : kH265Ap, &out);
        AppendSized(Nal(codec, type, 8), &out);
        AppendSized(Nal(codec, NalTypeOf(codec, Unit::Pps), 4), &out);
        return out;
    case Unit::PlainSei: {
        AppendNalHeader(codec, type, &out);
        std::vector<u8> rbsp = {static_cast<u8>(seiPt), 4, 0x11, 0x22, 0x33, 0x44, 0x80};
        std::vector<u8> esc = Escape(rbsp);
        out.insert(out.end(), esc.begin(), esc.end());
        return out;
    }
    default:
        return Nal(codec, type, fill);
    }
}

Group G3(u16 first, u8 pktNum, u8 chkNum)
{
    Group g;
    g.firstSN = first;
    g.pktNum = pktNum;
    g.chkNum = chkNum;
    return g;
}

Group G6(u16 first, u8 pktNum, u8 chkNum, u16 groupNum, u8 windowSize, u8 lastPktNum, u8 lastChkNum)
{
    Group g = G3(first, pktNum, chkNum);
    g.groupNum = groupNum;
    g.windowSize = windowSize;
    g.lastPktNum = lastPktNum;
    g.lastChkNum = lastChkNum;
    return g;
}

std::vector<u8> RedundancyPayload(Codec codec, Sec sec, const Group &g, u8 index)
{
    const bool avc = codec == Codec::H264;
    const u8 seiPt = sec == Sec::Sec3 ? static_cast<u8>(avc ? VID_SEI_PT_SEC3_H264 : VID_SEI_PT_SEC3_H265)
                                      : static_cast<u8>(avc ? VID_SEI_PT_SEC6_H264 : VID_SEI_PT_SEC6_H265);
    std::vector<u8> ext;
    if (sec == Sec::Sec3) {
        ext = {g.unread, static_cast<u8>((g.unread & 0xF0u) | (g.chkNum & 0x0Fu)), index, g.unread};
    } else {
        ext = {static_cast<u8>(g.groupNum & 0xFFu),
               static_cast<u8>(((g.windowSize & 0x0Fu) << 4) | ((g.groupNum >> 8) & 0x0Fu)),
               g.chkNum,
               index,
               g.lastPktNum,
               g.lastChkNum,
               g.unread,
               g.unread};
    }
    const std::vector<u8> closing = {0x5A, 0x5A, g.pktNum, 0x80};
    std::vector<u8> body = g.body.empty() ? std::vector<u8>(16, 0xA5) : g.body;
    std::vector<u8> rbsp = {seiPt, static_cast<u8>(body.size() + ext.size() + closing.size())};
    rbsp.insert(rbsp.end(), body.begin(), body.end());
    const size_t extAt = rbsp.size();
    rbsp.insert(rbsp.end(), ext.begin(), ext.end());
    rbsp.insert(rbsp.end(), closing.begin(), closing.end());
    // The reader's window (the last n bytes) must hold the escaped extension
    // and closing bytes.
    const std::vector<u8> escaped = Escape(rbsp);
    const std::vector<u8> head = Escape(std::vector<u8>(rbsp.begin(), rbsp.begin() + static_cast<long>(extAt)));
    const u32 window = sec == Sec::Sec3 ? VID_SEC3_TAIL_LEN : VID_SEC6_TAIL_LEN;
    if (escaped.size() - head.size() > window) {
        return {};
    }
    std::vector<u8> out;
    AppendNalHeader(codec, avc ? kH264Sei : kH265PrefixSei, &out);
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

std::vector<Packet> GroupPackets(Codec codec, Sec sec, const Group &g, u32 ts)
{
    std::vector<Packet> out;
    for (u32 i = 0; i < g.pktNum; i++) {
        const u16 seq = static_cast<u16>(g.firstSN + i);
        const Unit unit = i == 0 ? g.firstUnit : g.otherUnit;
        out.push_back(Packet{seq, false, RtpPacket(seq, ts, i + 1 == g.pktNum, DataPayload(codec, unit))});
    }
    for (u32 i = 0; i < g.chkNum; i++) {
        const u16 seq = static_cast<u16>(g.firstSN + g.pktNum + i);
        out.push_back(Packet{seq, true, RtpPacket(seq, ts, false, RedundancyPayload(codec, sec, g, static_cast<u8>(i)))});
    }
    return out;
}

Packet DataPacket(Codec codec, u16 seq, Unit unit, bool marker, u32 ts)
{
    return Packet{seq, false, RtpPacket(seq, ts, marker, DataPayload(codec, unit))};
}

std::vector<Packet> PlainRun(Codec codec, u16 first, u32 count, u32 ts)
{
    std::vector<Packet> out;
    for (u32 i = 0; i < count; i++) {
        out.push_back(DataPacket(codec, static_cast<u16>(first + i), Unit::PSlice, true, ts + i * 3000u));
    }
    return out;
}

std::vector<Packet> Arrivals(const std::vector<Packet> &all, const std::set<u16> &lost, const std::vector<u16> &order)
{
    std::vector<Packet> out;
    std::set<u16> placed;
    for (u16 seq : order) {
        auto it = std::find_if(all.begin(), all.end(), [&](const Packet &p) { return p.seq == seq; });
        if (it != all.end() && lost.count(seq) == 0 && placed.insert(seq).second) {
            out.push_back(*it);
        }
    }
    for (const Packet &p : all) {
        if (lost.count(p.seq) == 0 && placed.insert(p.seq).second) {
            out.push_back(p);
        }
    }
    return out;
}

// ---- the receive stream ----

VidRecvStream::VidRecvStream(u32 userId, u32 slot, VidChannelConfig cfg)
    : stream_(userId, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot))
{
    if (stream_.ch == nullptr || stream_.rtp == 0) {
        return;
    }
    // ordered with recovery nodes and a window that outlasts the test
    EXPECT_EQ(0u, RtpConfigCache(stream_.rtp, cfg.cache));
    EXPECT_EQ(0u, RtpUpdateJitterBuffer(stream_.rtp, cfg.jbMs));
    EXPECT_EQ(0u, RtpSetStreamNotify(stream_.rtp, StrmVideoRtpRecvProc));
    if (VidInitProcChannel(stream_.strmNo) != 0) {
        ADD_FAILURE() << "no video channel for " << std::hex << stream_.strmNo;
        return;
    }
    VidCfgParam param{};
    param.stmno = stream_.strmNo;
    param.proto = static_cast<u32>(cfg.codec);
    param.payload = kPt;
    param.ssrc = kSsrc;
    param.jbms = cfg.jbMs;
    param.sample = 90000;
    param.antiloss = cfg.antiloss;
    param.streamType = MP_SESSION_VIDEO;
    ok_ = VidConfigureParam(&param) == 0;
    EXPECT_TRUE(ok_);
}

VidRecvStream::~VidRecvStream()
{
    (void)VidDeInitProcChannel(stream_.strmNo);
}

u32 VidRecvStream::Sort(const std::vector<u8> &bytes)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    if (buf == nullptr || bytes.size() > RtpBufferCapacity(buf)) {
        ADD_FAILURE() << "no buffer for a packet of " << bytes.size();
        RtpFreeBuffer(buf);
        return 1;
    }
    memcpy(buf->pData, bytes.data(), bytes.size());
    buf->dataLen = static_cast<u32>(bytes.size());
    TransRecvRecord rec{};
    rec.buffer = buf;
    rec.from = mppath::Loopback(9);
    const u32 r = RtpRecvData(stream_.rtp, &rec);
    RtpFreeBuffer(buf);   // the transport's own reference
    return r;
}

void VidRecvStream::Sort(const std::vector<Packet> &packets)
{
    for (const Packet &p : packets) {
        EXPECT_EQ(0u, Sort(p.bytes)) << "packet " << p.seq;
    }
}

void VidRecvStream::SortAtOnce(const std::vector<Packet> &packets)
{
    Locked([&] {
        OsMutex *lock = nullptr;
        ASSERT_NE(nullptr, RtpLockInstance(stream_.rtp, __func__, "", &lock));
        Sort(packets);
        (void)OsMutexUnLock(lock);
    });
}

void VidRecvStream::Locked(const std::function<void()> &fn)
{
    ASSERT_EQ(0, OsMutexLock(&g_strm.lock));
    fn();
    (void)OsMutexUnLock(&g_strm.lock);
}

RTP_BUFFER *VidRecvStream::Held(u16 seq)
{
    RTP_BUFFER *b = nullptr;
    Locked([&] { b = RtpPeekDataBySeqNum(stream_.rtp, seq); });
    return b;
}

bool VidRecvStream::Info(u16 seq, VidRecvSecInfo *out)
{
    bool ok = false;
    Locked([&] { ok = VidReadSecInfo(RtpPeekDataBySeqNum(stream_.rtp, seq), out); });
    return ok;
}

std::vector<u16> VidRecvStream::HeldSeqs()
{
    std::vector<u16> out;
    Locked([&] {
        OsMutex *lock = nullptr;
        RtpInstance *inst = RtpLockInstance(stream_.rtp, __func__, "", &lock);
        if (inst == nullptr) {
            return;
        }
        for (RTP_BUFFER *b = inst->recvJitter != nullptr ? RtpGetDataHeader(inst->recvJitter) : nullptr; b != nullptr;
             b = StreamGetNextBuffer(b)) {
            out.push_back(static_cast<u16>(RtpJbBufSeqIdx(b)));
        }
        (void)OsMutexUnLock(lock);
    });
    return out;
}

int VidRecvStream::RequestCount(u16 seq)
{
    int count = -1;
    Locked([&] {
        OsMutex *lock = nullptr;
        RtpInstance *inst = RtpLockInstance(stream_.rtp, __func__, "", &lock);
        if (inst == nullptr) {
            return;
        }
        RTP_BUFFER *node = inst->recvJitter != nullptr ? RtpPeekRecvrySeqBuff(inst->recvJitter, seq) : nullptr;
        if (node != nullptr) {
            count = static_cast<int>(RtpJbRecoverOf(node)->requestCount);
        }
        (void)OsMutexUnLock(lock);
    });
    return count;
}

u32 VidRecvStream::NackList(u32 *list, u32 capacity)
{
    const std::vector<u16> held = HeldSeqs();
    u32 n = VID_NACK_STACK_CHOOSES;
    Locked([&] {
        RTP_BUFFER *first = held.empty() ? nullptr : RtpPeekDataBySeqNum(stream_.rtp, held.front());
        n = VidRtpCreateNackList(stream_.strmNo, first, list, capacity);
    });
    return n;
}

std::vector<u16> VidRecvStream::ReadAll()
{
    std::vector<u16> seqs;
    mppath::ClientBuffers out = mppath::ClientBuffers::Empty(STRM_READ_MAX);
    for (;;) {
        const u32 n = StrmReadData(stream_.strmNo, out.data(), out.size());
        if (n == 0) {
            break;
        }
        for (u32 i = 0; i < n; i++) {
            const RTP_BUFFER *b = static_cast<RTP_BUFFER *>(out.bufs[i]);
            seqs.push_back(static_cast<u16>((b->pData[2] << 8) | b->pData[3]));
        }
    }
    return seqs;
}

std::vector<u16> VidRecvStream::DeliverAll()
{
    std::vector<u16> seqs;
    Locked([&] {
        RTP_BUFFER *b = nullptr;
        while (VidGetSec3RecoveryPackage(stream_.strmNo, &b) && b != nullptr) {
            seqs.push_back(static_cast<u16>((b->pData[2] << 8) | b->pData[3]));
            RtpFreeBuffer(b);
            b = nullptr;
        }
    });
    return seqs;
}

}  // namespace vidfix
