/*
 * Runs a jitter buffer under test control: Buffer creates an instance in its own memory with local
 * hooks for time, log, packet free and lock, Init configures it, and Play feeds it a schedule
 * while moving the clock 10 ms a tick. MakePacket enters each packet in a live set and FreePacket
 * takes it out, so leaks and wrong frees become numbers a test can compare. The live set, the
 * bad-free count and the log are process-wide behind one mutex, while the clock belongs to the
 * thread. The decoder records the sequence numbers it is given, which lets a test check the
 * play-out order.
 */
#include "jb_test_support.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace jbtest {

// Nothing here resets the clock between buffers: a later test on the same thread starts where the
// previous one stopped, so tests should rely on differences, not on absolute times.
thread_local u32 g_nowMs = 1000;

namespace {

std::mutex g_lock;
std::set<void *> g_live;      // guarded by g_lock
size_t g_badFrees = 0;        // guarded by g_lock
std::vector<std::string> g_log;  // guarded by g_lock

u32 Now()
{
    return g_nowMs;
}

void Print(u32 level, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.push_back(std::to_string(level) + " " + text);
}

void FreePacket(void *p)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A pointer missing from the set was freed before or not made by MakePacket. It is counted and
    // left alone, because passing it to free() could crash the run before the test reports the
    // count.
    if (g_live.erase(p) == 0) {
        ++g_badFrees;
        return;
    }
    free(p);
}

// Hands the token back and takes no mutex, so one Buffer must not be driven by two threads at
// once.
void *Lock(void *token)
{
    return token;
}

void Unlock(void *)
{
}

}  // namespace

size_t LivePackets()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_live.size();
}

size_t BadFrees()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_badFrees;
}

std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
}

bool LogHas(const std::vector<std::string> &log, const std::string &text)
{
    for (const std::string &line : log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

JbRtpPacket *MakePacket(u8 pt, u16 sn, u32 ts, u32 ssrc, const std::vector<u8> &payload)
{
    const size_t len = 12 + payload.size();
    // Record and packet bytes share one block, with the bytes right behind the record, so the
    // single free() in FreePacket releases both. calloc leaves the record fields not set below at
    // zero.
    auto *p = static_cast<JbRtpPacket *>(calloc(1, sizeof(JbRtpPacket) + len));
    u8 *bytes = reinterpret_cast<u8 *>(p + 1);
    bytes[0] = 0x80;
    bytes[1] = pt;
    bytes[2] = static_cast<u8>(sn >> 8);
    bytes[3] = static_cast<u8>(sn);
    // Network byte order, highest byte first: ts 0x01020304 is shifted by 24, 16, 8 and 0 and
    // fills bytes 4 to 7 with 01 02 03 04.
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<u8>(ts >> (24 - 8 * i));
        bytes[8 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    if (!payload.empty()) {
        memcpy(bytes + 12, payload.data(), payload.size());
    }
    p->pucData = bytes;
    p->ulLen = static_cast<u32>(len);
    p->ucPt = pt;
    p->usSn = sn;
    p->ulTs = ts;
    p->ulSsrc = ssrc;
    p->ulArrivalTime = g_nowMs;
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.insert(p);
    return p;
}

std::vector<u8> L16Payload(u32 samplesPerChannel, u16 channels, i16 value)
{
    std::vector<u8> out;
    for (u32 i = 0; i < samplesPerChannel * channels; ++i) {
        out.push_back(static_cast<u8>(static_cast<u16>(value) >> 8));
        out.push_back(static_cast<u8>(value));
    }
    return out;
}

u32 L16Decode(void *context, JbDecParam *param)
{
    Decoder *d = static_cast<Decoder *>(context);
    if (d->fail) {
        return 1;
    }
    // Concealments are logged as -1, which no 16-bit sequence number can equal.
    if (param->ulLost != 0) {
        d->calls.push_back(-1);
        for (u32 i = 0; i < d->concealLen; ++i) {
            param->psOut[i] = 0;
        }
        param->ulOutLen = d->concealLen;
        param->ulAiOutLen = d->concealLen;
        param->ucFrameType = static_cast<u8>(d->frameType);
        return 0;
    }
    if (param->pucData == nullptr || param->ulLen < 12) {
        return 1;
    }
    const u8 *pcm = param->pucData + 12;
    const u32 perChannel = (param->ulLen - 12) / 2 / d->channels;
    for (u32 i = 0; i < perChannel; ++i) {
        for (u16 c = 0; c < d->channels; ++c) {
            // Turns interleaved input into one block per channel: with 2 channels of 320 samples,
            // sample 5 of channel 1 is read at byte 2 * (5 * 2 + 1) = 22 and stored at psOut[325].
            const u8 *s = pcm + 2 * (i * d->channels + c);
            param->psOut[c * perChannel + i] = static_cast<i16>((s[0] << 8) | s[1]);
        }
    }
    d->calls.push_back((param->pucData[2] << 8) | param->pucData[3]);
    param->ulOutLen = d->forceOutLen != 0 ? d->forceOutLen : perChannel;
    param->ulAiOutLen = param->ulOutLen;
    param->ucFrameType = static_cast<u8>(d->frameType);
    return 0;
}

Buffer::Buffer() : memory_(static_cast<size_t>(JVQ_JB_GetMemorySize()))
{
    JbCreateParam p = {};
    p.ulSiteId = 3;
    p.ulLogFlag = 4;
    p.pfGetTime = Now;
    p.pfPrintf = Print;
    p.pfRtpMemFree = FreePacket;
    p.pfLock = Lock;
    p.pfUnlock = Unlock;
    p.pvMem = memory_.data();
    if (JVQ_JB_Create(&jb_, &p) == JVQ_JB_OK) {
        (void)JVQ_JB_RegDecode(jb_, &decoder, L16Decode);
    }
}

// The body runs before the members are destroyed, so memory_ and decoder still exist while the
// instance is taken down.
Buffer::~Buffer()
{
    if (jb_ != nullptr) {
        (void)JVQ_JB_Destroy(jb_);
    }
}

i32 Buffer::Init(u32 rate, u16 channels, u32 initDepth, u32 mode, u32 maxDelay, u32 plc)
{
    decoder.channels = channels;
    // 20 ms of samples: 320 at 16000 Hz, 960 at 48000 Hz.
    decoder.concealLen = rate / 1000 * 20;
    const JbInitParam p = {mode, initDepth, maxDelay, plc, 0};
    return JVQ_JB_Init(jb_, &p, rate, 0, channels);
}

JbRunParams Buffer::Run() const
{
    JbRunParams run = {};
    (void)JVQ_JB_GetRunParams(jb_, &run);
    return run;
}

PlayResult Play(Buffer &b, const std::vector<Arrival> &schedule, u32 ticks, u16 samplesPerPacket,
                const std::function<void(u32 tick, const i16 *pcm, u16 len)> &onTick)
{
    PlayResult r;
    const u32 rate = b.jb()->pstConf->ulFrequency;
    const u16 tenMs = static_cast<u16>(rate / 100);
    size_t next = 0;
    for (u32 t = 0; t < ticks; ++t) {
        // Stops at the first entry that is still in the future, so the schedule must be sorted by
        // tick; an entry listed behind a later one waits for it.
        while (next < schedule.size() && schedule[next].tick <= t) {
            const Arrival &a = schedule[next++];
            JbRtpPacket *p = MakePacket(96, a.sn, a.ts, a.ssrc,
                                        L16Payload(samplesPerPacket, b.decoder.channels, static_cast<i16>(a.sn)));
            r.addResults.push_back(JVQ_JB_AddPacket(b.jb(), p));
        }
        const i32 check = JVQ_JB_CheckBufStatus(b.jb());
        if (check != 0) {
            r.checkResults.push_back(check);
        }
        i16 *pcm = nullptr;
        u16 len = 0;
        (void)JVQ_JB_GetPcmData(b.jb(), &pcm, &len);
        if (len != tenMs || pcm == nullptr) {
            ++r.shortBlocks;
        }
        // Compares the address, not the samples, so zeros written by the decoder's concealment do
        // not count as silent ticks.
        if (pcm == b.jb()->asSilence) {
            ++r.silentTicks;
        }
        if (onTick) {
            onTick(t, pcm, len);
        }
        ++r.ticks;
        // Moved last, so that arrivals, check and take of one tick all see the same time.
        g_nowMs += 10;
    }
    return r;
}

}  // namespace jbtest
