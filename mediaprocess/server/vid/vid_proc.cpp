/*
 * Video channel records and the per-packet work of a channel: the channel
 * map (stream number to VidChanInfo, the per-poll state of the receive
 * path) and g_stmNoToChanMgnt (stream number to VidStreamParam, the
 * configuration as the client last sent it), each with its own lock; the
 * receive method that hands one frame's packets at most per poll from the
 * jitter buffer to the stream layer, the key-frame request decision, the
 * NAL priority written into each sent packet's header extension, and the
 * packet trace.
 *
 * Lock order: the stream lock, then the channel map's lock, then
 * g_stmChanMgntLock. The receive method runs under the stream lock (the
 * layer's reads hold it) and holds the channel map's lock for the whole
 * poll; the packet functions it calls take the stream lock again (it is
 * recursive) and g_stmChanMgntLock for single lookups and copies. Create
 * and delete take the two map locks one after the other, never both.
 *
 * The maps are created on first use and never destroyed, so a stream-layer
 * thread still running at process exit never meets a destroyed map.
 */
#include <assert.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "mp_stream_layer.h"
#include "nuvi_bytes.h"
#include "rtp_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

/* The user-packet delay window set on a channel's first poll, in us. */
constexpr u32 kFirstPollDelayInterval = 3000000;

constexpr u32 kRtpFixedLen = 12;
constexpr u32 kCsrcLen = 4;
constexpr u8 kCcMask = 0x0F;
constexpr u8 kExtBit = 0x10;
constexpr u8 kMarkerBit = 0x80;
constexpr u16 kProfileOneByte = 0xBEDE;
constexpr u16 kProfileTwoByte = 0x1000;

/* NAL priority marking on send: the side information's bytes, the field
 * (bits 4-5 of the first data byte of the first extension element) and the
 * NAL header's NRI (bits 5-6). */
constexpr u32 kMarkExtraLen = 3;
constexpr u8 kMarkRuleNri = 1;
constexpr u8 kMarkRuleTop = 2;
constexpr u8 kPrioMask = 0x30;
constexpr u32 kPrioShift = 4;
constexpr u8 kPrioTop = 3;
constexpr u8 kPrioBaseLayer = 1;
constexpr u8 kNriMask = 0x60;
constexpr u32 kNriShift = 5;
constexpr u8 kNriTwo = 0x40;

/* Packet trace in receive mode 1: only these sequence fields. */
constexpr u32 kTraceModeSome = 1;
constexpr u16 kTraceFirstSeqs = 100;
constexpr u16 kTraceEverySeq = 100;

constexpr u32 kCntGetCall = 0;
constexpr u32 kCntGetNoOut = 1;
constexpr u32 kCntGetRecovery = 2;
constexpr u32 kCntGetRecoveryNone = 3;
constexpr u32 kCntGetPlain = 4;
constexpr u32 kCntGetPlainNone = 5;
constexpr u32 kCntPollStep = 50;
constexpr u32 kCntPollNoPackage = 51;
constexpr u32 kCntPollNoBuffer = 52;
constexpr u32 kCntPollNoData = 53;
constexpr u32 kCntPollCheckFailed = 54;
constexpr u32 kCntPollBreak = 55;
constexpr u32 kCntBreakMarker = 61;

/* A mutex that knows its holder, so that the users of a record handed out
 * under it can assert that it is held. */
class OwnedMutex {
public:
    void lock()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool HeldByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

struct ChanInfoMap {
    OwnedMutex lock;
    std::map<u32, VidChanInfo> records; /* guarded by lock */
};

ChanInfoMap &ChanMap()
{
    static ChanInfoMap *map = new ChanInfoMap();
    return *map;
}

std::mutex &g_stmChanMgntLock()
{
    static std::mutex *lock = new std::mutex();
    return *lock;
}

/* Guarded by g_stmChanMgntLock. */
std::map<u32, VidStreamParam> &g_stmNoToChanMgnt()
{
    static std::map<u32, VidStreamParam> *map = new std::map<u32, VidStreamParam>();
    return *map;
}

}  // namespace

u32 VidProcCreateChannel(u32 strmNo)
{
    {
        ChanInfoMap &chans = ChanMap();
        std::lock_guard<OwnedMutex> guard(chans.lock);
        if (chans.records.find(strmNo) == chans.records.end()) {
            VidChanInfo info;
            memset(&info, 0, sizeof(info));
            info.strmNo = strmNo;
            chans.records.emplace(strmNo, info);
            VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] vidchannelInfo init success", strmNo);
        } else {
            VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] vidchannelInfo has been inited!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    std::map<u32, VidStreamParam> &params = g_stmNoToChanMgnt();
    if (params.find(strmNo) == params.end()) {
        VidStreamParam param;
        memset(&param, 0, sizeof(param));
        params.emplace(strmNo, param);
        VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] ChanMgnt init success", strmNo);
    } else {
        VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] ChanMgnt has been inited!", strmNo);
    }
    return 0;
}

u32 VidProcDeleteChannel(u32 strmNo)
{
    {
        ChanInfoMap &chans = ChanMap();
        std::lock_guard<OwnedMutex> guard(chans.lock);
        if (chans.records.erase(strmNo) != 0) {
            VID_LOG(VID_LOG_INFO, "vidchannelInfo rtpStmNo[%u] delete success", strmNo);
        } else {
            VID_LOG(VID_LOG_INFO, "vidchannelInfo rtpStmNo[%u] not exist!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    if (g_stmNoToChanMgnt().erase(strmNo) != 0) {
        VID_LOG(VID_LOG_INFO, "ChanMgnt rtpStmNo[%u] delete success", strmNo);
    } else {
        VID_LOG(VID_LOG_INFO, "ChanMgnt rtpStmNo[%u] not exist!", strmNo);
    }
    return 0;
}

u32 VidSetStreamParam(u32 strmNo, const VidStreamParam *param)
{
    if (param == nullptr) {
        VID_LOG_NULL("param");
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    auto it = g_stmNoToChanMgnt().find(strmNo);
    if (it == g_stmNoToChanMgnt().end()) {
        VID_LOG(VID_LOG_ERR, "this vidchan is not create %u", strmNo);
        return 1;
    }
    VidStreamParam &stored = it->second;
    stored.payload = param->payload;
    stored.dtmfPayload = param->dtmfPayload;
    stored.ssrc = param->ssrc;
    stored.isFixed = param->isFixed;
    stored.bitrate = param->bitrate;
    stored.lineBitrate = param->lineBitrate;
    stored.jbms = param->jbms;
    stored.sample = param->sample;
    stored.extendId = param->extendId;
    stored.arq = param->arq;
    stored.reserved = param->reserved;
    stored.antiloss = param->antiloss;
    stored.proto = param->proto;
    stored.configured = 1;
    stored.streamType = VID_STRM_MEDIA(strmNo);
    return 0;
}

u32 VidCopyStreamParam(u32 strmNo, VidStreamParam *out)
{
    if (out == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    auto it = g_stmNoToChanMgnt().find(strmNo);
    if (it == g_stmNoToChanMgnt().end()) {
        return 1;
    }
    *out = it->second;
    return 0;
}

void VidLockChanInfoMap(void)
{
    ChanMap().lock.lock();
}

void VidUnlockChanInfoMap(void)
{
    ChanMap().lock.unlock();
}

VidChanInfo *VidGetChanInfoByChanNo(u32 strmNo)
{
    ChanInfoMap &chans = ChanMap();
    assert(chans.lock.HeldByMe());
    auto it = chans.records.find(strmNo);
    return it != chans.records.end() ? &it->second : nullptr;
}

namespace {

/* The poll ends after the last packet of a frame (its marker bit). The
 * paced output mode, the other reason to end a poll, is not offered. */
bool VidProcIsBreakThisPoll(const VidChanInfo *, const u8 *header, u32 len)
{
    if (len < 2 || (header[1] & kMarkerBit) == 0) {
        return false;
    }
    VidProcTestAdd(kCntBreakMarker);
    return true;
}

u32 VisitForIFrame(RTP_BUFFER *buf, void *arg)
{
    return VidHasIFrameInAjb(buf, static_cast<bool *>(arg)) ? 1u : 0u;
}

}  // namespace

u32 VidGetOneVideoRtpPackage(u32 strmNo, RTP_BUFFER **out)
{
    VidProcTestAdd(kCntGetCall);
    if (out == nullptr) {
        VID_LOG(VID_LOG_ERR, "rtpFullBuf is nullptr!");
        VidProcTestAdd(kCntGetNoOut);
        return 1;
    }
    *out = nullptr;
    if (VidIsSec3Supported(strmNo) || VidIsSec6Supported(strmNo)) {
        VidProcTestAdd(kCntGetRecovery);
        if (VidGetSec3RecoveryPackage(strmNo, out) && *out != nullptr) {
            return 0;
        }
        *out = nullptr;
        VidProcTestAdd(kCntGetRecoveryNone);
        return 1;
    }
    VidProcTestAdd(kCntGetPlain);
    if (StreamRecvBuffer(strmNo, out, RTP_RECV_IN_ORDER) == 0 && *out != nullptr) {
        return 0;
    }
    *out = nullptr;
    VidProcTestAdd(kCntGetPlainNone);
    return 1;
}

u32 VidReceiveRTPBufferFromJitterBuffer(u32 strmNo, RTP_BUFFER **out, u32 capacity)
{
    if (out == nullptr) {
        return 0;
    }
    ChanInfoMap &chans = ChanMap();
    std::lock_guard<OwnedMutex> guard(chans.lock);
    VidChanInfo *info = VidGetChanInfoByChanNo(strmNo);
    if (info == nullptr) {
        return 0;
    }
    u32 userAvg = info->pollCount == 0 ? kFirstPollDelayInterval : 0;
    u32 avg = 0;
    if (StreamSinglePacketDelay(strmNo, &userAvg, &avg) == 0) {
        info->userPktAvgDelay = userAvg;
        info->pktAvgDelay = avg;
    }
    info->pollCount++;
    u32 n = 0;
    for (u32 step = 0; step < capacity; step++) {
        VidProcTestAdd(kCntPollStep);
        RTP_BUFFER *buf = nullptr;
        if (VidGetOneVideoRtpPackage(strmNo, &buf) != 0) {
            VidProcTestAdd(kCntPollNoPackage);
            break;
        }
        if (buf == nullptr) {
            VidProcTestAdd(kCntPollNoBuffer);
            break;
        }
        const u8 *data = RtpApiGetBufferData(buf);
        if (data == nullptr || buf->dataLen == 0) {
            (void)RtpApiFreeBuffer(buf);
            VID_LOG(VID_LOG_ERR, "fatal error, rtp buf is error, streamNo: %d.", static_cast<int>(strmNo));
            VidProcTestAdd(kCntPollNoData);
            break;
        }
        if (VidRTPCheck(buf) != 0) {
            VID_LOG(VID_LOG_ERR, "RTP packet check failed!");
            (void)RtpApiFreeBuffer(buf);
            VidProcTestAdd(kCntPollCheckFailed);
            continue;
        }
        out[n++] = buf;
        if (VidProcIsBreakThisPoll(info, data, buf->dataLen)) {
            VidProcTestAdd(kCntPollBreak);
            break;
        }
    }
    return n;
}

bool VidShouldReqIFrame(u32 strmNo)
{
    bool found = false;
    StreamDataIterator(strmNo, VisitForIFrame, &found);
    return !found;
}

void VidSetRtpExtendNriBySvcLayer(u32, RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        VID_LOG_NULL("rtpBuffer");
        return;
    }
    if (VidRTPCheck(buf) != 0) {
        VID_LOG(VID_LOG_ERR, "RTP packet check failed!");
        return;
    }
    u8 *data = RtpApiGetBufferData(buf);
    if (data == nullptr) {
        VID_LOG_NULL("pucNalu");
        return;
    }
    u8 *marks = nullptr;
    if (VidStreamBufferGetExtra(buf, &marks) < kMarkExtraLen || marks == nullptr) {
        return;
    }
    const u8 rule = marks[0];
    if ((rule != kMarkRuleNri && rule != kMarkRuleTop) || (data[0] & kExtBit) == 0) {
        return;
    }
    // The header check passed: the CSRC list and the extension head are in
    // the packet, and the extension ends within it.
    const u32 extAt = kRtpFixedLen + kCsrcLen * (data[0] & kCcMask);
    NuviByteReader reader(data, buf->dataLen);
    u16 profile = 0;
    u16 words = 0;
    if (!reader.Be16At(extAt, profile) || !reader.Be16At(extAt + 2, words)) {
        return;
    }
    const u32 payloadAt = extAt + 4 + 4 * words;
    // The first data byte of the first element: behind its one-byte or
    // two-byte element header; an extension without a word has none.
    const u32 fieldAt = extAt + 4 + (profile == kProfileTwoByte ? 2u : 1u);
    if (words == 0 || (profile != kProfileOneByte && profile != kProfileTwoByte)) {
        return;
    }
    u8 prio = kPrioTop;
    if (rule == kMarkRuleNri) {
        if (payloadAt >= buf->dataLen) {
            return;  // no NAL header to take the priority from
        }
        const u8 nri = data[payloadAt] & kNriMask;
        prio = marks[1] == 1 && marks[2] == 1 && nri == kNriTwo ? kPrioBaseLayer : static_cast<u8>(nri >> kNriShift);
    }
    data[fieldAt] = static_cast<u8>((data[fieldAt] & ~kPrioMask) | ((prio << kPrioShift) & kPrioMask));
}

void PrintRtp(u32 strmNo, RTP_BUFFER *buf, u32 mode)
{
    const u8 *data = buf != nullptr ? RtpApiGetBufferData(buf) : nullptr;
    if (data == nullptr || buf->dataLen < kRtpFixedLen) {
        return;
    }
    if (mode == kTraceModeSome) {
        u16 stored = 0;
        memcpy(&stored, data + 2, sizeof(stored));  // the field as stored, not swapped
        if (stored >= kTraceFirstSeqs && stored % kTraceEverySeq != 0) {
            return;
        }
    }
    NuviByteReader reader(data, buf->dataLen);
    u16 seq = 0;
    u32 ssrc = 0;
    u32 ts = 0;
    (void)reader.Be16At(2, seq);
    (void)reader.Be32At(8, ssrc);
    (void)reader.Be32At(4, ts);
    VID_LOG(VID_LOG_INFO, "StmNo[%u] seq[%u] ssrc[0x%x] timeStamp[%u] mark[%u] mode[%u]", strmNo, seq, ssrc, ts,
            (data[1] & kMarkerBit) != 0 ? 1u : 0u, mode);
}
