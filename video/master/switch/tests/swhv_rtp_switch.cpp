/*
 * Drives the switch from plain calls: most functions wrap an engine message and post it to task
 * SWHV, whose wrapper SwitchTask counts it once handled. StartSwitch comes first, then
 * SetCallbacks, then routes, packets and ticks. Posting only queues, so a caller reads Handled
 * before posting and passes that value plus its number of messages to WaitHandled. BindFecSource
 * and ReleaseFromSource bypass the queue, work on the caller's thread and leave the count alone.
 */
#include "swhv_rtp_switch.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "nuvi_testing.h"
#include "swhv_test_support.h"

namespace swrtp {

namespace {

std::mutex g_handledMutex;
std::condition_variable g_handledChanged;
uint64_t g_handled = 0;  // guarded by g_handledMutex

// Counts after the handler has returned, so a waiter that sees the count also sees the message's
// effects.
u32 SwitchTask(TagMsgBlock *block)
{
    const u32 ret = JVQV_SWHVHandler(block);
    std::lock_guard<std::mutex> hold(g_handledMutex);
    ++g_handled;
    g_handledChanged.notify_all();
    return ret;
}

// True means the message was queued for SWHV on the local CPU, not that it was handled.
bool Post(u32 sender, u16 id, u16 sub, u64 p1, u32 p2)
{
    TagJvqvSmsg m{};
    m.routeWord = 24;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, sender, cpu, TASKIDX_SWHV, &m) == JVQV_OK;
}

}  // namespace

bool StartSwitch()
{
    swtest::InitSwitchOnce();
    if (OsMsgRegTask("SWHV", 0, SwitchTask) != 0 || OsMsgRegTask("VRMS", 0, swtest::RecordMessage) != 0) {
        return false;
    }
    for (const char *name : { "SWHV", "VRMS" }) {
        // The name is captured by value because the detached thread outlives the loop variable.
        std::thread([name] { (void)OsMsgTaskRoutineByName(name); }).detach();
    }
    JvqvSetMsgQueInitOk();
    return true;
}

// Accepts a longer set and uses its leading bytes; a short one, or one without both write and
// read, is refused.
bool SetCallbacks(const void *set, size_t len)
{
    SWHV_CALLBACK_S cb;
    if (len < sizeof(cb)) {
        return false;
    }
    std::memcpy(&cb, set, sizeof(cb));
    return cb.write != nullptr && cb.read != nullptr && SwhvSetCallback(&cb) == 0;
}

bool PostRoute(uint8_t isLocOrRem, uint8_t dir, uint8_t strm, uint32_t queue)
{
    const SWHV_ADD_ROUTER r = swtest::Route(isLocOrRem, dir, strm, 16000, queue);
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(r));
    if (buf == nullptr) {
        return false;
    }
    // The route travels by pointer and is read after this function returns, so it cannot stay on
    // the stack.
    std::memcpy(buf, &r, sizeof(r));
    return Post(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, strm, reinterpret_cast<u64>(buf), sizeof(r));
}

bool PostPacket(uint8_t strm, const std::vector<uint8_t> &packet)
{
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(0);
    u8 *b = nullptr;
    // The size is checked before a buffer is taken. Twelve bytes stay spare for the length posted
    // below: 1200 bytes go out as 1212, and 2036 is the largest packet accepted.
    if (packet.size() > 2048 - 12 ||
        !nuvi::testing::WaitFor([&] { return (b = static_cast<u8 *>(alloc(2048))) != nullptr; })) {
        return false;
    }
    std::memcpy(b, packet.data(), packet.size());
    return Post(TASKIDX_VLCM, SWHV_MSG_H323_PACKET, static_cast<u16>(strm << 8), reinterpret_cast<u64>(b),
                static_cast<u32>(packet.size() + 12));
}

bool PostTick()
{
    return Post(TASKIDX_SWHV, SWHV_MSG_10MS_TIMER, 0, 0, 0);
}

uint64_t Handled()
{
    std::lock_guard<std::mutex> hold(g_handledMutex);
    return g_handled;
}

// Here n is a total since the start, so a count already reached returns at once; false means 20
// seconds passed.
bool WaitHandled(uint64_t n)
{
    std::unique_lock<std::mutex> hold(g_handledMutex);
    return g_handledChanged.wait_for(hold, std::chrono::seconds(20), [n] { return g_handled >= n; });
}

std::vector<std::vector<uint8_t>> RsSource()
{
    return swtest::RsSourcePackets();
}

std::vector<std::vector<uint8_t>> RsWire(const std::vector<std::vector<uint8_t>> &source)
{
    swtest::RsEncoder enc;
    for (const std::vector<uint8_t> &p : source) {
        enc.Feed(p);
    }
    return enc.wire;
}

// Both routes must have been handled before this call. On failure neither channel is changed.
bool BindFecSource(uint8_t srcStrm, uint8_t dstStrm)
{
    const u32 src = SWHV_GetSwhvChanNoByStrmNo(1, srcStrm);
    const u32 dst = SWHV_GetSwhvChanNoByStrmNo(1, dstStrm);
    SWHV_CHAN_INFO_S *s = src < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(src) : nullptr;
    SWHV_CHAN_INFO_S *d = dst < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(dst) : nullptr;
    if (s == nullptr || d == nullptr || d->pstSecDecSndHandle == nullptr || d->udwEcCap != 0) {
        return false;
    }
    s->udwEcCap = 1;
    d->stSrcChan.udwSrcSwhvChanNo = src;
    d->udwTime = 0;
    return true;
}

bool ReleaseFromSource(uint8_t srcStrm, const std::vector<uint8_t> &packet)
{
    const u32 src = SWHV_GetSwhvChanNoByStrmNo(1, srcStrm);
    void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
    if (b == nullptr || packet.size() > SWHV_SEC_POOL_LEN) {
        return false;
    }
    std::memcpy(b, packet.data(), packet.size());
    return SWHV_SendFullRtpBuf4SECR(0x10000 + src, static_cast<u8 *>(b), static_cast<i32>(packet.size()), 0) == 0;
}

uint32_t ShareQueue(uint8_t strm)
{
    return SwhvGetShareQHandleByStmNo(strm);
}

// Leaves out untouched when the stream's queue cannot be read.
bool Counts(uint8_t strm, QueueCounts &out)
{
    NuviVideoSwhvQue q{};
    if (SwhvGetNuviVideoSwhvQue(strm, &q) != 0) {
        return false;
    }
    out = { q.allocCnt, q.freeCnt, q.writeCnt, q.queFreeBuffCnt };
    return true;
}

std::vector<Received> TakeReceived()
{
    std::vector<Received> out;
    for (swtest::Recorded &r : swtest::TakeRecorded()) {
        out.push_back({ r.id, r.sub, std::move(r.data) });
    }
    return out;
}

size_t ReceivedCount()
{
    return swtest::RecordedCount();
}

uint16_t ToVrmsId()
{
    return SWHV_MSG_TO_VRMS;
}

}  // namespace swrtp
