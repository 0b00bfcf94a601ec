/*
 * AcmAjb (acm_ajb.h): the adaptive jitter buffer in memory of the registered
 * allocator. A received RTP packet is copied behind the buffer's packet
 * header and handed over; the buffer owns it from then on and frees it
 * through the registered free function. The buffer asks for decodes
 * through AcmAjbDecode, which calls the object's decode function.
 */
#include "acm_ajb.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include <atomic>

#include "acm_nr_lib.h"
#include "acm_trace.h"
#include "aud_log.h"

namespace {

// The three callbacks are shared by every buffer object in the process and stay null until
// AcmAjb_RegCallback stores them. They are atomics because registration may run on a different
// thread from the one that allocates, frees or traces.
std::atomic<AcmMallocFn> m_pfnAcmAjbMalloc{nullptr};
std::atomic<AcmFreeFn> m_pfnAcmAjbFree{nullptr};
std::atomic<AcmTraceFn> m_pfAcmAjbTrace{nullptr};
// One switch per trace level, nonzero meaning on. Relaxed access is enough, since no other data is
// published through a switch.
std::atomic<u32> m_abAcmAjbTraceOn[ACM_TRACE_LEVELS] = {{1}, {1}, {1}};

// Indexed by the object's sampleRate, so index 1 gives 16000. The two closing entries are 0, and
// the range check in AcmAjb_Init accepts them, so for those indexes the library is handed a rate
// of 0 and its return code decides the outcome.
const u32 m_acmSampleRateBuf[ACM_AJB_RATE_INDEX_MAX + 1] = {8000, 16000, 22050, 32000, 44100, 48000, 0, 0};

// Length of the fixed RTP header. Requiring at least this much keeps the reads in AjbMakePacket,
// which reach up to offset 11, inside the packet.
constexpr u32 kRtpHeadBytes = 12;
constexpr u32 kJbPlcType = 0;

// A macro rather than a function, so that file and line are those of the place that traces.
#define AJB_TRACE(level, ...) AcmAjbTracePrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define AJB_NULL_TRACE(name) AJB_TRACE(ACM_TRACE_ERR, "Check pointer Failed ! %s is NULL ~!", name)

// Wall clock in milliseconds cut to 32 bits, so it wraps about every 49.7 days and only
// differences between two readings carry meaning. A failed clock read gives 0. Example: 1 s and
// 500000 us give 1000 + 500 = 1500.
u32 AjbNowMs(void)
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return 0;
    }
    // The product is formed in 64 bits and narrowed last; seconds since 1970 times 1000 do not fit
    // 32 bits.
    return static_cast<u32>(static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_usec) / 1000u);
}

// The jitter buffer's print output, one finished line: its level 1 is an
// error, 2 and 4 are information, the others are dropped.
void AcmAjbPrint(u32 level, const char *text)
{
    u32 traceLevel;
    if (level == 1) {
        traceLevel = ACM_TRACE_ERR;
    } else if (level == 2 || level == 4) {
        traceLevel = ACM_TRACE_INFO;
    } else {
        return;
    }
    if (text == nullptr) {
        return;
    }
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    AJB_TRACE(traceLevel, "%s", text);
}

// Given to the library as its lock hook together with AjbNothing as unlock. Neither takes a lock,
// so the pair provides no exclusion between threads.
void *AjbIdentity(void *arg)
{
    return arg;
}

void AjbNothing(void *arg)
{
    (void)arg;
}

// Reads network byte order one byte at a time, so p needs no alignment and the host's byte order
// doesn't matter: 0x12, 0x34 gives 0x1234.
u16 Be16(const u8 *p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}

u32 Be32(const u8 *p)
{
    // Each byte is widened before its shift; a first byte of 0x80 or more shifted by 24 as a
    // signed int would not fit.
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// The jitter buffer's packet record, then a copy of the RTP packet, in
// one allocation (the buffer frees the record).
JbRtpPacket *AjbMakePacket(const u8 *rtp, u32 size)
{
    if (rtp == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "Create rtp packet failed!");
        return nullptr;
    }
    // The upper limit keeps the 32-bit sum of record and packet size from wrapping, which would
    // allocate a block far smaller than the copy.
    if (size < kRtpHeadBytes || size > UINT32_MAX - sizeof(JbRtpPacket)) {
        AJB_TRACE(ACM_TRACE_ERR, "Create rtp packet failed! size[%u]", size);
        return nullptr;
    }
    JbRtpPacket *pkt = static_cast<JbRtpPacket *>(AcmAjb_Malloc(static_cast<u32>(sizeof(JbRtpPacket)) + size));
    if (pkt == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "Malloc failed!");
        return nullptr;
    }
    // Only the record is cleared; the bytes behind it are overwritten in full by the copy.
    memset(pkt, 0, sizeof(*pkt));
    u8 *copy = reinterpret_cast<u8 *>(pkt + 1);
    memcpy(copy, rtp, size);
    // Points into the same allocation, so it must never be freed on its own.
    pkt->pucData = copy;
    pkt->ulLen = size;
    // The mask drops the marker bit that shares this byte with the payload type: 0xE0 becomes
    // 0x60, type 96.
    pkt->ucPt = static_cast<u8>(rtp[1] & 0x7F);
    pkt->usSn = Be16(rtp + 2);
    pkt->ulTs = Be32(rtp + 4);
    pkt->ulSsrc = Be32(rtp + 8);
    // Taken from the same clock the library gets as pfGetTime, so the two can be compared.
    pkt->ulArrivalTime = AjbNowMs();
    return pkt;
}

// The decode callback in the buffer's type.
u32 AjbDecode(void *context, JbDecParam *param)
{
    return AcmAjbDecode(context, param);
}

}  // namespace

void AcmAjbTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The range test has to come first, because level indexes the switch array.
    if (level >= ACM_TRACE_LEVELS || m_abAcmAjbTraceOn[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(m_pfAcmAjbTrace.load(std::memory_order_acquire), level, "ACM_AJB", file, line, format, args);
    va_end(args);
}

u32 AcmAjb_SetDebugCmd(u32 level, u32 on)
{
    if (level >= ACM_TRACE_LEVELS) {
        AJB_TRACE(ACM_TRACE_ERR, "Invalid Trace CMD, enType[0x%x]", level);
        return ACM_AJB_ERR_PARAM;
    }
    m_abAcmAjbTraceOn[level].store(on, std::memory_order_relaxed);
    return ACM_AJB_OK;
}

void *AcmAjb_Malloc(u32 size)
{
    const AcmMallocFn fn = m_pfnAcmAjbMalloc.load(std::memory_order_acquire);
    if (fn == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "ACM AJB Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    return fn(size);
}

// Null is traced as a warning and ignored. With no free function registered, the block stays
// allocated.
void AcmAjb_Free(void *mem)
{
    if (mem == nullptr) {
        AJB_TRACE(ACM_TRACE_WARN, "pvMem Is Null, can't Free!!!");
        return;
    }
    const AcmFreeFn fn = m_pfnAcmAjbFree.load(std::memory_order_acquire);
    if (fn == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "ACM AJB Free Func Is Null, Free Failed!");
        return;
    }
    fn(mem);
}

// All three pointers are checked before any is stored, so a refused call leaves the earlier set in
// force. Register before creating objects: a later change affects AcmAjb_Free at once, while a
// library instance was given its packet free function at creation, and blocks from the old
// allocator would go to the new free function.
u32 AcmAjb_RegCallback(AcmMallocFn mallocFunc, AcmFreeFn freeFunc, AcmTraceFn dbgFunc)
{
    if (mallocFunc == nullptr) {
        AJB_NULL_TRACE("mallocFunc");
        return 1;
    }
    if (freeFunc == nullptr) {
        AJB_NULL_TRACE("freeFunc");
        return 1;
    }
    if (dbgFunc == nullptr) {
        AJB_NULL_TRACE("dbgFunc");
        return 1;
    }
    if (m_pfnAcmAjbMalloc.load() != nullptr || m_pfnAcmAjbFree.load() != nullptr || m_pfAcmAjbTrace.load() != nullptr) {
        AJB_TRACE(ACM_TRACE_WARN, "Ajb Callback Has been registed before, now Over Write!");
    }
    // The allocator is stored last with release order, so a thread that sees the new allocator
    // also sees the free and trace functions registered with it.
    m_pfnAcmAjbFree.store(freeFunc, std::memory_order_release);
    m_pfAcmAjbTrace.store(dbgFunc, std::memory_order_release);
    m_pfnAcmAjbMalloc.store(mallocFunc, std::memory_order_release);
    AJB_TRACE(ACM_TRACE_INFO, "Reg Callback Success!");
    return 0;
}

// AcmAjb_Create runs this as its last step. It allocates nothing itself and leaves decodeCnt
// alone, so the object keeps its count if it is called again.
u32 AcmAjb_Init(AcmAjbObj *obj)
{
    if (obj == nullptr) {
        AJB_NULL_TRACE("obj");
        return 1;
    }
    if (obj->pstAjbHandle == nullptr) {
        AJB_NULL_TRACE("obj->pstAjbHandle");
        return 1;
    }
    if (obj->sampleRate > ACM_AJB_RATE_INDEX_MAX) {
        AJB_TRACE(ACM_TRACE_ERR, "Init failed! invalid Sample Rate:[%d]", static_cast<int>(obj->sampleRate));
        return 1;
    }
    const JbInitParam params = {AJB_ADAPTIVE_MODE, 100, 4000, kJbPlcType, 0};
    const i32 ret = JVQ_JB_Init(static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle), &params,
                                m_acmSampleRateBuf[obj->sampleRate], 0, static_cast<u16>(ACM_AJB_CHANNELS));
    if (ret != 0) {
        AJB_TRACE(ACM_TRACE_ERR, "AJB Init failed! ret:[%d]", static_cast<int>(ret));
        return 1;
    }
    AJB_TRACE(ACM_TRACE_INFO, "AJB Init success!");
    return 0;
}

// Builds the object in stages: object, library memory, library instance, decode callback, then
// AcmAjb_Init. Each failure releases what the earlier stages obtained and returns null. The caller
// ends a successful result with AcmAjb_Delete.
AcmAjbObj *AcmAjb_Create(u32 sampleRateIndex, AcmAjbDecodeFn decodeFunc)
{
    // Picks the name of the first callback that is not registered, or null when all three are
    // present.
    const char *missing = m_pfnAcmAjbMalloc.load() == nullptr ? "m_pfnAcmAjbMalloc"
                          : m_pfnAcmAjbFree.load() == nullptr ? "m_pfnAcmAjbFree"
                          : m_pfAcmAjbTrace.load() == nullptr ? "m_pfAcmAjbTrace"
                                                              : nullptr;
    if (missing != nullptr) {
        // No trace output may be registered yet: the engine trace says it.
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            missing);
        return nullptr;
    }
    // The jitter buffer calls it for every decode.
    if (decodeFunc == nullptr) {
        AJB_NULL_TRACE("decodeFunc");
        return nullptr;
    }
    AcmAjbObj *obj = static_cast<AcmAjbObj *>(AcmAjb_Malloc(sizeof(AcmAjbObj)));
    if (obj == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "malloc failed");
        return nullptr;
    }
    memset(obj, 0, sizeof(*obj));
    // Stored unchecked; an index out of range is refused by AcmAjb_Init, which makes the creation
    // fail and unwind.
    obj->sampleRate = sampleRateIndex;
    obj->decodeFunc = decodeFunc;
    obj->decodeCnt = 0;

    const i32 memSize = JVQ_JB_GetMemorySize();
    // Tested while still signed, since a result of -1 cast to u32 would request 4294967295 bytes.
    if (memSize < 1) {
        AJB_TRACE(ACM_TRACE_ERR, "Ajb Get Memory Size invalid.");
        AcmAjb_Free(obj);
        return nullptr;
    }
    obj->pvAjbMem = AcmAjb_Malloc(static_cast<u32>(memSize));
    if (obj->pvAjbMem == nullptr) {
        AJB_TRACE(ACM_TRACE_ERR, "malloc failed.");
        AcmAjb_Free(obj);
        return nullptr;
    }
    JbCreateParam params;
    memset(&params, 0, sizeof(params));
    params.ulSiteId = ACM_AJB_CHANNEL_ID;
    params.ulLogFlag = 0;
    params.pfGetTime = AjbNowMs;
    params.pfPrintf = AcmAjbPrint;
    // The library gets the registered function itself rather than AcmAjb_Free, so freeing a packet
    // bypasses the checks there.
    params.pfRtpMemFree = m_pfnAcmAjbFree.load(std::memory_order_acquire);
    params.pfLock = AjbIdentity;
    params.pfUnlock = AjbNothing;
    params.pvMem = obj->pvAjbMem;
    JVQ_JB_Obj *handle = nullptr;
    if (JVQ_JB_Create(&handle, &params) != 0 || handle == nullptr) {
        AcmAjb_Free(obj->pvAjbMem);
        AcmAjb_Free(obj);
        AJB_TRACE(ACM_TRACE_ERR, "AJB Create failed!");
        return nullptr;
    }
    // Must be set before AcmAjb_Init, which takes the handle from the object and refuses a null
    // one.
    obj->pstAjbHandle = handle;
    (void)JVQ_JB_RegDecode(handle, obj, AjbDecode);
    if (AcmAjb_Init(obj) != 0) {
        (void)JVQ_JB_Destroy(handle);
        AcmAjb_Free(obj->pvAjbMem);
        AcmAjb_Free(obj);
        return nullptr;
    }
    AJB_TRACE(ACM_TRACE_INFO, "Ajb Create success.");
    return obj;
}

// The context is the object that AcmAjb_Create registered with the library. The decode result is
// returned unchanged.
u32 AcmAjbDecode(void *pStreamRecv, void *pstDecPrm)
{
    if (pStreamRecv == nullptr) {
        AJB_NULL_TRACE("pStreamRecv");
        return 1;
    }
    if (pstDecPrm == nullptr) {
        AJB_NULL_TRACE("pstDecPrm");
        return 1;
    }
    AcmAjbObj *obj = static_cast<AcmAjbObj *>(pStreamRecv);
    JbDecParam *params = static_cast<JbDecParam *>(pstDecPrm);
    const u32 ret =
        obj->decodeFunc(obj, params->pucData, params->ulLen, params->psOut, &params->ulOutLen, params->ulLost);
    params->ucFrameType = 1;
    // Counts calls, not successes: a failed decode is included.
    obj->decodeCnt++;
    return ret;
}

// The packet is copied, so the caller keeps its own buffer and may reuse it on return.
u32 AcmAjb_FillData(AcmAjbObj *obj, const u8 *rtp, u32 size)
{
    if (obj == nullptr || obj->pstAjbHandle == nullptr) {
        AJB_NULL_TRACE("handle");
        return ACM_AJB_ERR_HANDLE;
    }
    if (rtp == nullptr) {
        AJB_NULL_TRACE("rtpPktPtr");
        return ACM_AJB_ERR_PARAM;
    }
    JbRtpPacket *pkt = AjbMakePacket(rtp, size);
    if (pkt == nullptr) {
        return ACM_AJB_ERR_PACKET;
    }
    // The jitter buffer owns the packet from here, taken or refused.
    const i32 ret = JVQ_JB_AddPacket(static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle), pkt);
    // No error path from here may free pkt, as that would be a second free. Reinitialisation has
    // its own code so that the caller can tell it from other library errors.
    if (ret == JVQ_JB_ERR_REINIT) {
        AJB_TRACE(ACM_TRACE_ERR, "Acm Ajb need to reInit...");
        return ACM_AJB_ERR_REINIT;
    }
    if (ret != 0) {
        AJB_TRACE(ACM_TRACE_ERR, "Ajb Add packet failed! rtn:[%d]", static_cast<int>(ret));
        return ACM_AJB_ERR_LIB;
    }
    return ACM_AJB_OK;
}

// The library sets *pcm itself; no samples are copied here. If the status check fails, both
// outputs are left untouched.
u32 AcmAjb_GetData(AcmAjbObj *obj, i16 **pcm, u32 *samples)
{
    if (obj == nullptr || obj->pstAjbHandle == nullptr) {
        AJB_NULL_TRACE("handle");
        return ACM_AJB_ERR_HANDLE;
    }
    if (pcm == nullptr || samples == nullptr) {
        AJB_NULL_TRACE(pcm == nullptr ? "pcm" : "samples");
        return ACM_AJB_ERR_PARAM;
    }
    JVQ_JB_Obj *handle = static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle);
    i32 ret = JVQ_JB_CheckBufStatus(handle);
    if (ret == JVQ_JB_ERR_REINIT) {
        AJB_TRACE(ACM_TRACE_ERR, "Acm Ajb need to reInit...");
        return ACM_AJB_ERR_REINIT;
    }
    if (ret != 0) {
        AJB_TRACE(ACM_TRACE_ERR, "JB Check Buf Status Failed, rtn[%#x]", static_cast<u32>(ret));
        return ACM_AJB_ERR_LIB;
    }
    // The library writes a 16-bit length, which is widened into *samples even when the call fails;
    // starting at 0 covers a call that writes nothing.
    u16 length = 0;
    ret = JVQ_JB_GetPcmData(handle, pcm, &length);
    *samples = length;
    if (ret != 0) {
        AJB_TRACE(ACM_TRACE_ERR, "AcmAjb_GetData Failed, ret[0x%x]", static_cast<u32>(ret));
        return ACM_AJB_ERR_LIB;
    }
    return ACM_AJB_OK;
}

u32 AcmAjb_GetPackNuminJB(AcmAjbObj *obj, u32 *count)
{
    if (obj == nullptr || obj->pstAjbHandle == nullptr || count == nullptr) {
        AJB_NULL_TRACE(count == nullptr ? "count" : "handle");
        return ACM_AJB_ERR_QUERY;
    }
    const i32 ret = JVQ_JB_GetPackNuminJB(static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle), count);
    if (ret != 0) {
        AJB_TRACE(ACM_TRACE_ERR, "get pack num failed. ret: 0x%x", static_cast<u32>(ret));
        return ACM_AJB_ERR_QUERY;
    }
    return 0;
}

u32 AcmAjb_GetStat(AcmAjbObj *obj, AcmAjbStat *stat)
{
    if (obj == nullptr || obj->pstAjbHandle == nullptr || stat == nullptr) {
        AJB_NULL_TRACE(stat == nullptr ? "stat" : "handle");
        return ACM_AJB_ERR_QUERY;
    }
    JbRunParams run;
    // Clearing first gives defined values to the copy below, which also runs when the query fails.
    // The caller has to look at the return value before using the statistics.
    memset(&run, 0, sizeof(run));
    const i32 ret = JVQ_JB_GetRunParams(static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle), &run);
    for (u32 c = 0; c < ACM_AJB_CHANNELS; ++c) {
        stat->decOutLen[c] = run.usDecOutLen[c];
        stat->plcOutLen[c] = run.usPlcOutLen[c];
        stat->playOutLen[c] = run.usPlayOutLen[c];
        stat->TSMDataSample[c] = run.TSMDataSample[c];
    }
    stat->initDepth = run.usInitDepth;
    stat->AJBMode = run.usAJBMode;
    stat->PackeTimeLen = run.packTimeLen;
    // Concealment and time-scaling counts are taken from the first channel only, unlike the
    // per-channel lengths above.
    stat->PlcCount = run.ulPlcChnCount[0];
    stat->TsmCount = run.ulTsmChnCount[0];
    stat->MaxJBDelay = run.usMaxDelay;
    stat->JBTotalLostPacketNum = run.ulJBTotalLostPacketNum;
    stat->PacketsReceivedNum_sum = run.lPacketsReceivedNum_sum;
    stat->PacketsLostNum_sum = run.lPacketsLostNum_sum;
    stat->PacketsReceivedNum = run.lPacketsReceivedNum;
    stat->PacketsLostNum = run.lPacketsLostNum;
    stat->PacketsJBLostNum = run.lPacketsJBLostNum;
    stat->DataLenBlocked = run.ulDataLenBlocked;
    stat->AveNetDelay = run.fAveNetDelay;
    stat->AveJitter = run.fAveJitter;
    stat->EstTotalDelay = static_cast<u32>(run.lEstTotalDelay);
    stat->EstTotalDelayPeriod = static_cast<u32>(run.lEstTotalDelayPeriod);
    stat->CurrentBuffingDelay = run.uiCurrentBuffingDelay;
    stat->Block_flog = static_cast<u32>(run.iBlock_flog);
    stat->CurrentJitter = static_cast<u32>(run.iCurrentJitter);
    stat->NetOutOfOrder = run.iNetOutOfOrder;
    stat->MaxOutOfOrderInterval = run.lMaxOutOfOrderInterval;
    stat->OutOfOrderThreshOld = run.ulOutOfOrderThreshOld;
    // The library's code is passed on as it is, not mapped to an ACM_AJB code.
    return static_cast<u32>(ret);
}

// A null object yields ACM_AJB_ERR_QUERY through the same value that otherwise carries the count.
u32 AcmAjb_GetDecodeCnt(AcmAjbObj *obj)
{
    if (obj == nullptr) {
        AJB_NULL_TRACE("handle");
        return ACM_AJB_ERR_QUERY;
    }
    return obj->decodeCnt;
}

void AcmAjb_Delete(AcmAjbObj *obj)
{
    if (obj == nullptr) {
        AJB_NULL_TRACE("handle");
        return;
    }
    // The instance goes first, because it was created on pvAjbMem; the object goes last, because
    // it holds both pointers.
    if (obj->pstAjbHandle != nullptr) {
        (void)JVQ_JB_Destroy(static_cast<JVQ_JB_Obj *>(obj->pstAjbHandle));
    }
    if (obj->pvAjbMem != nullptr) {
        AcmAjb_Free(obj->pvAjbMem);
    }
    AcmAjb_Free(obj);
    AJB_TRACE(ACM_TRACE_INFO, "Ajb Delete success.");
}
