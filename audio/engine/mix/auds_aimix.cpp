/*
 * The capture mixer (auds_aimix.h).
 */
#include "auds_aimix.h"

#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string.h>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aitask_msg.h"
#include "auds_am_data.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "auds_queue_table.h"

// A macro rather than a function so that __FILE__ and __LINE__ expand where the trace is written;
// inside a helper function they would name the helper.
#define MIX_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
#define MIX_CHECK_PTR(ptr, name)                                                                                      \
    MIX_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

// Rows of these tables are slots in XML order, not port ids. An in-port slot number also indexes
// each out-port's map and the taken, inData, inChnNum and inSampleNum arrays in g_stAIMixInfo, so
// a port id has to go through the ListIdx lookups first.
AudAIMixInPortInfo g_astAIMixInPortInfo[AUD_AIMIX_IN_PORT_NUM];
AudAIMixOutPortInfo g_astAIMixOutPortInfo[AUD_AIMIX_OUT_PORT_NUM];
AudAIMixInfo g_stAIMixInfo;

namespace {

// Gains are fixed point with 8192 as unity: 5799/8192 is about 0.708 (-3 dB) and 4105/8192 about
// 0.501 (-6 dB). Scale does the division.
constexpr i32 kMinus3dB = 5799;
constexpr i32 kMinus6dB = 4105;
constexpr u32 kVolFrames = 5;
constexpr u32 kAmTaskId = 8;

// Out-ports present in the XML; active is recomputed for some of them.
u8 g_outConfigured[AUD_AIMIX_OUT_PORT_NUM];

inline i16 Clip(i32 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Division rounds toward zero, unlike a right shift: -1 at kMinus3dB gives 0, not -1. The product
// stays within i32 for the inputs used here; the largest, two full-scale samples summed to -65536,
// gives about 269 million at kMinus6dB.
inline i32 Scale(i32 v, i32 gain)
{
    return v * gain / 8192;  // toward zero
}

// d += s, saturating.
inline void AddSat(i16 *__restrict d, const i16 *__restrict s, u32 n)
{
    u32 i = 0;
#if defined(__SSE2__)
    // Saturating adds give the same result as Clip(d + s) in the scalar loop, which finishes the
    // last n % 8 samples, or does them all without SSE2. Loads and stores are the unaligned kind
    // because a plane starts at any multiple of n samples.
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_adds_epi16(a, b));
    }
#endif
    for (; i < n; i++) {
        d[i] = Clip(d[i] + s[i]);
    }
}

// Map bytes can be switched while the mixer reads them. Relaxed access makes each byte whole but
// gives no order between bytes, so a frame can see one connection of a multi-port change before
// the next.
inline u8 MapLoad(const u8 *byte)
{
    return __atomic_load_n(byte, __ATOMIC_RELAXED);
}

inline void MapStore(u8 *byte, u8 value)
{
    __atomic_store_n(byte, value, __ATOMIC_RELAXED);
}

AcmQueHander *Que()
{
    return AudsQueHandlePtr();
}

u8 *NodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// The test keeps the unsigned subtraction from wrapping to a huge capacity when the stride is no
// larger than the header.
u32 NodeCapacity(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}

// Inverse of NodeData. It is valid only for the exact payload start that AudAMAIMixGetData handed
// out; a pointer moved on to a later channel would give a wrong header.
AcmStQueHeader *NodeOf(i16 *data)
{
    return reinterpret_cast<AcmStQueHeader *>(reinterpret_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE);
}

bool InConfigured(u32 idx)
{
    return idx < AUD_AIMIX_IN_PORT_NUM && g_astAIMixInPortInfo[idx].use != 0;
}

// Tests the XML flag instead of active, since active drops to 0 while a stream's site is idle and
// the port must still be found and mapped then.
bool OutConfigured(u32 idx)
{
    return idx < AUD_AIMIX_OUT_PORT_NUM && g_outConfigured[idx] != 0;
}

bool IsStreamPort(u32 portId)
{
    return portId >= AUDIO_OUTPORT_STREAM1 && portId <= AUDIO_OUTPORT_STREAM30;
}

// dst needs room for AUD_AIMIX_NAME_COPY + 1 bytes, because the terminator is written after the
// longest copy. Callers pass a terminated local copy of the XML name, which may fill its own array
// with no terminator.
void CopyName(char *dst, const char *src)
{
    size_t len = strnlen(src, AUD_AIMIX_NAME_COPY);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

void AudAiMixCopyInPortInfo(void)
{
    const AudAiMixInPort *xml = AudGetAiMixInPortXmlInfo();
    u32 count = AudGetAiMixInPortNum();
    if (count > AUD_AIMIX_IN_PORT_NUM) {
        count = AUD_AIMIX_IN_PORT_NUM;
    }
    g_stAIMixInfo.inPortNum = count;
    // The loop covers the whole table, not just count rows, so slots beyond the XML list end up
    // zeroed with use 0 and are skipped everywhere.
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        AudAIMixInPortInfo &p = g_astAIMixInPortInfo[i];
        memset(&p, 0, sizeof(p));
        p.self = &p;
        if (xml == nullptr || i >= count) {
            continue;
        }
        const AudAiMixInPort &x = xml[i];
        p.use = x.use[0] != 0 ? 1 : 0;
        // Each configured port starts in the exclude group, so the first MixPass picks it up and
        // its sound is in excludeBuf as well as mixBuf.
        p.excludeGroup = p.use;
        p.portId = x.portId;
        p.queueId = x.queueId;
        char name[sizeof(x.portName) + 1];
        memcpy(name, x.portName, sizeof(x.portName));
        name[sizeof(x.portName)] = '\0';
        CopyName(p.name, name);
        p.dataType = x.dataType;
        p.pfnGetData = AudAMAIMixGetData;
        p.pfnReturnData = AudAMAIMixReturnData;
    }
}

void AudAiMixCopyOutPortInfo(void)
{
    const AudAiMixOutPort *xml = AudGetAiMixOutPortXmlInfo();
    u32 count = AudGetAiMixOutPortNum();
    if (count > AUD_AIMIX_OUT_PORT_NUM) {
        count = AUD_AIMIX_OUT_PORT_NUM;
    }
    g_stAIMixInfo.outPortNum = count;
    for (u32 i = 0; i < AUD_AIMIX_OUT_PORT_NUM; i++) {
        AudAIMixOutPortInfo &p = g_astAIMixOutPortInfo[i];
        memset(&p, 0, sizeof(p));
        g_outConfigured[i] = 0;
        // Set for unconfigured rows too, and after the memset, which would otherwise wipe the
        // frame count.
        for (u32 k = 0; k < AUD_AIMIX_MAX_CHN; k++) {
            p.vol[k].frames = kVolFrames;
        }
        if (xml == nullptr || i >= count || xml[i].valid == 0) {
            continue;
        }
        const AudAiMixOutPort &x = xml[i];
        g_outConfigured[i] = 1;
        p.active = 1;
        p.portId = x.portId;
        p.stream = x.stream != 0 ? 1 : 0;
        char name[sizeof(x.portName) + 1];
        memcpy(name, x.portName, sizeof(x.portName));
        name[sizeof(x.portName)] = '\0';
        CopyName(p.name, name);
        for (u32 k = 0; k < AUD_AIMIX_IN_PORT_NUM; k++) {
            p.map[k] = x.map[k] != 0 ? 1 : 0;
        }
        // The stream flag picks the way out once, here: the encoder for streams, a queue for the
        // rest. AudAIMixProcessSingleOutPort then calls the pointer without looking at the kind of
        // port.
        p.pfnOutData = p.stream != 0 ? AudAMProAIMixEncOutData : AudAMProAIMixQueOutData;
    }
}

// Gives back the queue nodes that TakeInputs kept. Each exit of AudAIMixProcess after TakeInputs
// has to pass through here, or the nodes stay out of their pool. Clearing taken makes a second
// call harmless.
void ReturnTaken(void)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        if (info.taken[i] == 0) {
            continue;
        }
        AudAIMixInPortInfo &p = g_astAIMixInPortInfo[i];
        if (p.pfnReturnData != nullptr) {
            (void)p.pfnReturnData(p.queueId, info.inChnNum[i], info.inData[i], info.inSampleNum[i]);
        }
        info.taken[i] = 0;
        info.inData[i] = nullptr;
    }
}

// Takes one frame from each in-port in use, whether or not an out-port maps it, and keeps the node
// until ReturnTaken. The mix reads the samples in place, so the nodes must not go back before the
// last out-port is done.
void TakeInputs(u32 n)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        AudAIMixInPortInfo &p = g_astAIMixInPortInfo[i];
        info.taken[i] = 0;
        if (p.use == 0 || p.pfnGetData == nullptr || p.pfnReturnData == nullptr) {
            continue;
        }
        u32 chn = 0;
        u32 samples = 0;
        i16 *data = nullptr;
        const u32 ret = p.pfnGetData(p.queueId, &chn, &data, &samples);
        // The order of the tests matters: NodeOf needs a non-null pointer, and a channel count
        // from 1 to AUD_AIMIX_MAX_CHN keeps the later g_aiMixTrackMap index in range. The size
        // test is done in 64 bits; 3 channels of 1440 samples need 8640 bytes of payload.
        const bool sizeOk = data != nullptr && chn >= 1 && chn <= AUD_AIMIX_MAX_CHN && samples == n &&
                            static_cast<u64>(chn) * samples * sizeof(i16) <= NodeCapacity(NodeOf(data));
        if (ret != 0 || !sizeOk) {
            // A refused frame goes back at once, since taken stays 0 and ReturnTaken will pass it
            // over.
            if (data != nullptr) {
                (void)p.pfnReturnData(p.queueId, chn, data, samples);
            }
            p.getFailCnt++;
            continue;
        }
        info.inData[i] = data;
        info.inChnNum[i] = chn;
        info.inSampleNum[i] = samples;
        info.taken[i] = 1;
        p.getSucCnt++;
    }
}

// Empties an out-port's queue when it has backed up during a long silence, so the delay is cut
// where nobody hears the gap. Ports that AudAMGetQueIdByPortId gives no queue, such as the
// streams, leave at the first test.
void AudAiMixClrQueBySlienceFrames(AudAIMixOutPortInfo &port, const AudAIMixOutCtx &ctx)
{
    const u32 queue = AudAMGetQueIdByPortId(port.portId);
    if (queue >= AUD_QUE_NUM) {
        return;
    }
    for (u32 k = 0; k < ctx.chnNum; k++) {
        (void)AudVolumeCalc(&port.vol[k], ctx.plane[k], ctx.sampleNum);
        // One channel above level 1 is enough to restart the count. The increment after the loop
        // still runs, so a loud frame leaves silenceCnt at 1.
        if (port.vol[k].volLevel > 1) {
            port.silenceCnt = 0;
        }
    }
    port.silenceCnt++;
    if (port.silenceCnt > AUD_AIMIX_SILENCE_FRAMES) {
        u32 err = 0;
        const u32 nodes = AcmQueGetQNodeNum(Que(), queue, &err);
        // With too few nodes queued the count is left as it is, so the queue is looked at again on
        // each further silent frame until it is cleared or sound returns.
        if (nodes > AUD_AIMIX_SILENCE_QUEUE_NODES) {
            (void)AcmClearQueNodeEx(Que(), queue, __FILE__, __LINE__);
            port.silenceCnt = 0;
            MIX_TRACE(AUD_TRACE_WARNING, "[%s]AiMix Out # frames in queue %lu > 4, clear queue.", __func__,
                      static_cast<unsigned long>(queue));
        }
    }
}

// Adds onto the planes without clearing them, which lets the second pass build on the first. An
// in-port takes part if it is in use, in the wanted group, mapped to this port and delivered a
// frame this time.
void MixPass(AudAIMixOutPortInfo &port, const AudAIMixOutCtx &ctx, bool excludeGroup)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    const u32 c = ctx.chnNum;
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        AudAIMixInPortInfo &p = g_astAIMixInPortInfo[i];
        if (p.use == 0 || (p.excludeGroup != 0) != excludeGroup || MapLoad(&port.map[i]) == 0 || info.taken[i] == 0) {
            continue;
        }
        AudAIMixData data = {};
        data.dataType = p.dataType;
        data.srcBuf = info.inData[i];
        data.dstLData = ctx.plane[0];
        data.dstCData = ctx.plane[1];
        data.dstRData = ctx.plane[2];
        data.sampleNum = ctx.sampleNum;
        // Rows are output channels and columns input channels, both less one: a mono input into a
        // two-channel port gives [1][0], AudAIMixTrack1To2.
        g_aiMixTrackMap[c - 1][info.inChnNum[i] - 1](&p, &data);
    }
}

// Mixes one out-port into the shared mixBuf and sends it. The planes lie one after another, n
// samples each, so mixBuf is one block of c * n samples for the output function: with n = 1440 and
// three channels, L is at 0, C at 1440 and R at 2880. With no input mapped or delivered, a frame
// of zeros still goes out.
u32 AudAIMixProcessSingleOutPort(AudAIMixOutPortInfo &port, u32 n, u32 rate)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    const u32 c = AudAMGetOutPortChnNum(port.portId);
    // A count of 0 (no microphone frame yet) has no track either.
    if (c > AUD_AIMIX_MAX_CHN || c == 0) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]enDstTrack Is Bad! enDstChnNum=%d", __func__, static_cast<int>(c));
        return AUD_ENG_ERR_NULL_PTR;
    }
    memset(info.mixBuf, 0, sizeof(info.mixBuf));
    AudAIMixOutCtx ctx = {};
    ctx.plane[0] = info.mixBuf;
    if (c == 2) {
        ctx.plane[1] = info.mixBuf + n;  // no centre: C aliases R, never written for two channels
        ctx.plane[2] = info.mixBuf + n;
    } else if (c == 3) {
        ctx.plane[1] = info.mixBuf + n;
        ctx.plane[2] = info.mixBuf + 2 * n;
    } else {
        ctx.plane[1] = info.mixBuf;
        ctx.plane[2] = info.mixBuf;
    }
    ctx.sampleRate = rate;
    ctx.sampleNum = n;
    ctx.chnNum = c;
    MixPass(port, ctx, true);
    // The copy has to fall between the two passes: excludeBuf then holds the exclude group alone,
    // while mixBuf goes on to hold both groups.
    memcpy(info.excludeBuf, info.mixBuf, sizeof(info.mixBuf));
    MixPass(port, ctx, false);
    if (port.pfnOutData == nullptr) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]AI MIX Can't output mix out data, pfnAIMixOutData Is NULL", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The silence watch measures the planes as laid out for c channels.
    AudAIMixOutCtx watch = ctx;
    if (c == 2) {
        watch.plane[1] = info.mixBuf + n;
    }
    // Runs before the output call, so if the queue is cleared the current frame is still posted
    // into it.
    AudAiMixClrQueBySlienceFrames(port, watch);
    return port.pfnOutData(&ctx, info.mixBuf, info.excludeBuf, port.portId);
}

// Checks the pointers a track is about to use, in an order that tests mixData before reading its
// fields. The flags tell which planes the track writes: L is required in each case, C and R on
// request. func is the calling track's name, so the trace points there.
bool PortsOk(const AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData, bool centre, bool right,
             const char *func)
{
    const char *missing = nullptr;
    if (portInfoPtr == nullptr) {
        missing = "portInfoPtr";
    } else if (mixData == nullptr) {
        missing = "mixData";
    } else if (mixData->srcBuf == nullptr) {
        missing = "mixData->srcBuf";
    } else if (mixData->dstLData == nullptr) {
        missing = "mixData->dstLData";
    } else if (centre && mixData->dstCData == nullptr) {
        missing = "mixData->dstCData";
    } else if (right && mixData->dstRData == nullptr) {
        missing = "mixData->dstRData";
    }
    if (missing != nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", func,
                            missing);
        return false;
    }
    return true;
}

// Updates the envelope slots 0..count-1 (slot map given) and gives their means.
void UpdateEnvelopes(AudAIMixInPortInfo *p, const i16 *src, u32 n, const u32 *slots, u32 count, u32 *means)
{
    for (u32 k = 0; k < count; k++) {
        means[k] = AudAIMixCalcEnvelop(&p->env.slot[slots[k]].envelope, src + k * n, n);
    }
}

}  // namespace

extern "C" {

u32 AudAIMixInit(void)
{
    // Has to come before the two copy functions, which store the port counts in this record. It
    // also leaves curInChnNum at 0, so the main out-port is refused until AudAIMixSetCurInChnNum
    // gives a count.
    memset(&g_stAIMixInfo, 0, sizeof(g_stAIMixInfo));
    g_stAIMixInfo.outChnNum = 1;
    AudAiMixCopyInPortInfo();
    AudAiMixCopyOutPortInfo();
    MIX_TRACE(AUD_TRACE_INFO, "[%s]Init AI Mix Module Success!!!", __func__);
    return 0;
}

// Runs one frame: the inputs are taken once, mixed afresh for each active out-port, then returned.
// Size and rate are read once at the start so that all ports of the frame use the same values.
u32 AudAIMixProcess(void)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    const u32 n = AudAMGetWorkSampleNum();
    const u32 rate = AudAMGetWorkSampleRate();
    TakeInputs(n);
    // The inputs were taken even with no out-port to feed, which keeps their queues draining.
    if (info.outPortNum == 0) {
        ReturnTaken();
        return 0;
    }
    u32 result = 0;
    const u32 stream1 = AudAIMixGetOutPortListIdx(AUDIO_OUTPORT_STREAM1);
    for (u32 i = 0; i < info.outPortNum && i < AUD_AIMIX_OUT_PORT_NUM; i++) {
        if (!OutConfigured(i)) {
            continue;
        }
        AudAIMixOutPortInfo &port = g_astAIMixOutPortInfo[i];
        if (IsStreamPort(port.portId)) {
            const AudEncSiteInfo *site = AudEncGetSiteInfo(port.portId - AUDIO_OUTPORT_STREAM1);
            if (site == nullptr) {
                MIX_CHECK_PTR(site, "encSitePtr");
                ReturnTaken();
                return 1;
            }
            port.active = __atomic_load_n(&site->InUse, __ATOMIC_RELAXED) != 0 ? 1 : 0;
        } else if (port.portId == AUDIO_OUTPORT_LOCAL_ALL) {
            port.active = __atomic_load_n(&g_stAutoMixerInfo.LoopType, __ATOMIC_RELAXED) != 0 ? 1 : 0;
            // While looping is on, this port follows stream 1: its map is overwritten on each
            // frame, so a connection set directly on it lasts until the next one. A missing stream
            // 1 leaves the map alone.
            if (port.active != 0 && stream1 < AUD_AIMIX_OUT_PORT_NUM) {
                for (u32 k = 0; k < AUD_AIMIX_IN_PORT_NUM; k++) {
                    MapStore(&port.map[k], MapLoad(&g_astAIMixOutPortInfo[stream1].map[k]));
                }
            }
        } else if (port.portId == AUDIO_OUTPORT_ANDROID) {
            port.active = __atomic_load_n(&g_stAutoMixerInfo.androidRecord, __ATOMIC_RELAXED) != 0 ? 1 : 0;
        }
        if (port.active == 0) {
            continue;
        }
        if (AudAIMixProcessSingleOutPort(port, n, rate) != 0) {
            MIX_TRACE(AUD_TRACE_ERROR, "[%s]AI Mix Outport %d Failed.", __func__, static_cast<int>(i));
            result = 1;
        } else {
            result = 0;
        }
    }
    ReturnTaken();
    return result;
}

// Sets the channel count of the out-ports other than the main and Android ones, which
// AudAMGetOutPortChnNum answers separately. An unchanged count returns early and keeps the
// envelopes; a real change clears the buffers and restarts each configured in-port's channel
// choice.
u32 AudAIMixSetWorkChnNum(u32 chn)
{
    AudAIMixInfo &info = g_stAIMixInfo;
    if (chn > AUD_AIMIX_MAX_CHN) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Only Support Mono/Stereo/Treble, Set ChnNum Failed! ChnNum[0x%x]", __func__,
                  chn);
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (chn == __atomic_load_n(&info.outChnNum, __ATOMIC_RELAXED)) {
        MIX_TRACE(AUD_TRACE_INFO, "[%s]Cur AI MIX ChnNum[0x%x], don't change!", __func__, chn);
        return 0;
    }
    __atomic_store_n(&info.outChnNum, chn, __ATOMIC_RELAXED);
    memset(info.mixBuf, 0, sizeof(info.mixBuf));
    memset(info.excludeBuf, 0, sizeof(info.excludeBuf));
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        if (InConfigured(i)) {
            AudAIMixResetInPort(i);
        }
    }
    MIX_TRACE(AUD_TRACE_INFO, "AI Mix Out ChnNum Change to %d", static_cast<int>(chn));
    return 0;
}

void AudAIMixSetCurInChnNum(u32 chn)
{
    __atomic_store_n(&g_stAIMixInfo.curInChnNum, chn, __ATOMIC_RELAXED);
}

// Connects or disconnects one pair of ports, given by id. Both must be configured, otherwise
// nothing changes and AUD_AIMIX_FAIL comes back.
u32 AudAIMixSetMixMap(u32 inPortId, u32 outPortId, u32 connect)
{
    const u32 in = AudAIMixGetInPortListIdx(inPortId);
    const u32 out = AudAIMixGetOutPortListIdx(outPortId);
    if (in >= AUD_AIMIX_IN_PORT_NUM || out >= AUD_AIMIX_OUT_PORT_NUM) {
        return AUD_AIMIX_FAIL;
    }
    MapStore(&g_astAIMixOutPortInfo[out].map[in], connect != 0 ? 1 : 0);
    // Frames already queued from a line input are dropped when it joins one of streams 1 to 12, so
    // the stream starts with new sound instead of a backlog.
    if (outPortId >= AUDIO_OUTPORT_STREAM1 && outPortId <= AUDIO_OUTPORT_STREAM12 && connect == 1) {
        if (inPortId == AUDIO_INPORT_TRS1_ID) {
            (void)AcmClearQueNodeEx(Que(), Q_TRS_AI_MIX_F, __FILE__, __LINE__);
            MIX_TRACE(AUD_TRACE_INFO, "[%s]AI Mix connected TRS, clear queue.", __func__);
        } else if (inPortId == AUDIO_INPORT_RCA_ID) {
            (void)AcmClearQueNodeEx(Que(), Q_RCA_AI_MIX_F, __FILE__, __LINE__);
            MIX_TRACE(AUD_TRACE_INFO, "[%s]AI Mix connected RCA, clear queue.", __func__);
        }
    }
    AudAIMixResetInPort(in);
    MIX_TRACE(AUD_TRACE_INFO, "AI Mix set map inPortId=%d outPortId=%d, connect=%d", static_cast<int>(inPortId),
              static_cast<int>(outPortId), static_cast<int>(connect));
    return 0;
}

// Rewrites the whole stream 1 column of connections; the local loop port copies it on its next
// active frame. With on = 1 and AudAIGetLineInToRemote() at 0, the decoder input gets 0, TRS and
// RCA get 0, and the other inputs get 1.
u32 AudAIMixConnectLoopPort(u32 on)
{
    const u32 stream1 = AudAIMixGetOutPortListIdx(AUDIO_OUTPORT_STREAM1);
    if (stream1 >= AUD_AIMIX_OUT_PORT_NUM) {
        return AUD_AIMIX_FAIL;
    }
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        if (!InConfigured(i)) {
            continue;
        }
        const u32 id = g_astAIMixInPortInfo[i].portId;
        u32 sw;
        if (id == AUDIO_INPORT_DEC01_ID) {
            sw = 0;
        } else if (id == AUDIO_INPORT_TRS1_ID || id == AUDIO_INPORT_RCA_ID) {
            // The line inputs follow their own switch, not on, so turning the loop on or off does
            // not override that setting.
            sw = AudAIGetLineInToRemote() != 0 ? 1 : 0;
        } else {
            sw = on != 0 ? 1 : 0;
        }
        MapStore(&g_astAIMixOutPortInfo[stream1].map[i], static_cast<u8>(sw));
        (void)AIAdaptAIMapConctrl(id, 1, static_cast<i32>(sw));
        AudAIMixResetInPort(i);
    }
    return 0;
}

// Changes the two line inputs on stream 1 and leaves the other connections as they are. An input
// absent from the XML is passed over, and the call still succeeds.
u32 AudAIMixProLoopLineInMode(u32 flag)
{
    const u32 stream1 = AudAIMixGetOutPortListIdx(AUDIO_OUTPORT_STREAM1);
    if (stream1 >= AUD_AIMIX_OUT_PORT_NUM) {
        return AUD_AIMIX_FAIL;
    }
    const u32 ids[2] = {AUDIO_INPORT_TRS1_ID, AUDIO_INPORT_RCA_ID};
    for (u32 id : ids) {
        const u32 idx = AudAIMixGetInPortListIdx(id);
        if (idx >= AUD_AIMIX_IN_PORT_NUM) {
            continue;
        }
        MapStore(&g_astAIMixOutPortInfo[stream1].map[idx], flag != 0 ? 1 : 0);
        (void)AIAdaptAIMapConctrl(id, 1, static_cast<i32>(flag));
        AudAIMixResetInPort(idx);
    }
    return 0;
}

// Hands out the live table, not a copy: writes through it take effect in the mixer. The count is
// that of the XML rows, clamped to the table, and can include rows whose use is 0.
u32 AudAIMixInportsInfoHandle(AudAIMixInPortInfo **records, u32 *count)
{
    if (records == nullptr || count == nullptr) {
        return AUD_AIMIX_FAIL;
    }
    *records = g_astAIMixInPortInfo;
    *count = g_stAIMixInfo.inPortNum;
    return 0;
}

u32 AudAIMixOutportsInfoHandle(AudAIMixOutPortInfo **records, u32 *count)
{
    if (records == nullptr || count == nullptr) {
        return AUD_AIMIX_FAIL;
    }
    *records = g_astAIMixOutPortInfo;
    *count = g_stAIMixInfo.outPortNum;
    return 0;
}

// Returns the slot of the first configured row with this id. AUD_AIMIX_IN_PORT_NUM, one past the
// last slot, means not found, so callers must test the result before indexing.
u32 AudAIMixGetInPortListIdx(u32 portId)
{
    for (u32 i = 0; i < AUD_AIMIX_IN_PORT_NUM; i++) {
        if (InConfigured(i) && g_astAIMixInPortInfo[i].portId == portId) {
            return i;
        }
    }
    return AUD_AIMIX_IN_PORT_NUM;
}

u32 AudAIMixGetOutPortListIdx(u32 portId)
{
    for (u32 i = 0; i < AUD_AIMIX_OUT_PORT_NUM; i++) {
        if (OutConfigured(i) && g_astAIMixOutPortInfo[i].portId == portId) {
            return i;
        }
    }
    return AUD_AIMIX_OUT_PORT_NUM;
}

// Zeroes envelopes, selections and the frame counter together. Until the next choice falls due,
// AudAIMixTrack2To1 then plays the first channel and AudAIMixTrack3To1 the first and third.
void AudAIMixResetInPort(u32 index)
{
    if (index < AUD_AIMIX_IN_PORT_NUM) {
        memset(&g_astAIMixInPortInfo[index].env, 0, sizeof(g_astAIMixInPortInfo[index].env));
    }
}

// The main port follows the microphone's current channel count, the Android port is mono, and the
// others use the configured work count.
u32 AudAMGetOutPortChnNum(u32 outPort)
{
    if (outPort == AUDIO_OUTPORT_MAIN) {
        return __atomic_load_n(&g_stAIMixInfo.curInChnNum, __ATOMIC_RELAXED);
    }
    if (outPort == AUDIO_OUTPORT_ANDROID) {
        return 1;
    }
    return __atomic_load_n(&g_stAIMixInfo.outChnNum, __ATOMIC_RELAXED);
}

// Smooths the rectified samples with e = 0.9e + 0.1|s| and returns the mean of e over the frame,
// keeping the last e for the next frame. From 0 with three samples of 1000, e runs 100, 190, 271:
// the mean is 187 and 271 is stored. The stored value loses its fraction.
u32 AudAIMixCalcEnvelop(u32 *envelope, const i16 *samples, u32 n)
{
    // Also keeps n = 0 away from the division below.
    if (envelope == nullptr || samples == nullptr || n == 0) {
        return 0;
    }
    float e = static_cast<float>(*envelope);
    double sum = 0.0;
    for (u32 i = 0; i < n; i++) {
        e = static_cast<float>(0.9 * static_cast<double>(e) + 0.1 * fabs(static_cast<double>(samples[i])));
        sum += e;
    }
    *envelope = static_cast<u32>(e);
    return static_cast<u32>(sum / n);
}

void AudAIMixTrack1To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, false, __func__)) {
        return;
    }
    AddSat(mixData->dstLData, mixData->srcBuf, mixData->sampleNum);
}

// Line input is a true stereo pair and is summed; other sources play just their louder channel.
void AudAIMixTrack2To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, false, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    const i16 *__restrict s0 = mixData->srcBuf;
    const i16 *__restrict s1 = mixData->srcBuf + n;
    i16 *__restrict l = mixData->dstLData;
    if (mixData->dataType == AUD_E_LINEIN_DATA) {
        for (u32 i = 0; i < n; i++) {
            // The inner Clip is needed because kMinus6dB is slightly above one half: two samples
            // of 32767 give 65534 * 4105 / 8192 = 32838, past the i16 range. The outer one guards
            // the sum with what is already in the plane.
            l[i] = Clip(l[i] + Clip(Scale(s0[i] + s1[i], kMinus6dB)));
        }
        return;
    }
    AudAIMixEnvState &env = portInfoPtr->env;
    const u32 slots[2] = {0, 2};
    u32 mean[2] = {};
    UpdateEnvelopes(portInfoPtr, mixData->srcBuf, n, slots, 2, mean);
    env.frameCnt++;
    // Envelopes are updated on each call but the choice is renewed once per AUD_AIMIX_ENV_FRAMES
    // calls, so the output does not hop between channels from frame to frame. Equal means pick the
    // second channel.
    if (env.frameCnt >= AUD_AIMIX_ENV_FRAMES) {
        env.frameCnt = 0;
        const bool first = mean[0] > mean[1];
        env.slot[0].selected = first ? 1 : 0;
        env.slot[2].selected = first ? 0 : 1;
    }
    AddSat(l, env.slot[2].selected != 0 ? s1 : s0, n);
}

// Mixes the two loudest of three channels, chosen again every AUD_AIMIX_ENV_FRAMES calls and held
// in the selected flags meanwhile.
void AudAIMixTrack3To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, false, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    const i16 *s[3] = {mixData->srcBuf, mixData->srcBuf + n, mixData->srcBuf + 2 * n};
    i16 *__restrict l = mixData->dstLData;
    AudAIMixEnvState &env = portInfoPtr->env;
    const u32 slots[3] = {0, 1, 2};
    u32 e[3] = {};
    UpdateEnvelopes(portInfoPtr, mixData->srcBuf, n, slots, 3, e);
    env.frameCnt++;
    const i16 *a;
    const i16 *b;
    if (env.frameCnt >= AUD_AIMIX_ENV_FRAMES) {
        env.frameCnt = 0;
        u8 f0;
        u8 f1;
        u8 f2;
        // Leaves out the quietest channel. Means of 300, 500 and 400 fail both e[0] tests and give
        // channels 1 and 2, flags 0, 1, 1; means of 500, 300 and 400 give channels 0 and 2.
        if (e[0] > e[1]) {
            if (e[1] >= e[2]) {
                a = s[0], b = s[1], f0 = 1, f1 = 1, f2 = 0;
            } else {
                a = s[0], b = s[2], f0 = 1, f1 = 0, f2 = 1;
            }
        } else if (e[0] >= e[2]) {
            a = s[1], b = s[0], f0 = 1, f1 = 1, f2 = 0;
        } else {
            a = s[1], b = s[2], f0 = 0, f1 = 1, f2 = 1;
        }
        env.slot[0].selected = f0;
        env.slot[1].selected = f1;
        env.slot[2].selected = f2;
    } else {
        const bool f0 = env.slot[0].selected != 0;
        const bool f1 = env.slot[1].selected != 0;
        if (f0 && f1) {
            a = s[0], b = s[1];
        } else if (f0) {
            a = s[0], b = s[2];
        } else if (f1) {
            a = s[1], b = s[2];
        } else {
            // Reached when neither of the first two flags is set, as after AudAIMixResetInPort:
            // all flags are 0 then, so channels 0 and 2 play until the first choice.
            a = env.slot[2].selected != 0 ? s[1] : s[0];
            b = s[2];
        }
    }
    for (u32 i = 0; i < n; i++) {
        // The pair is limited before it is lowered: 20000 + 20000 clips to 32767 and adds 23195 to
        // the plane.
        l[i] = Clip(l[i] + Scale(Clip(a[i] + b[i]), kMinus3dB));
    }
}

void AudAIMixTrack1To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, true, __func__)) {
        return;
    }
    AddSat(mixData->dstLData, mixData->srcBuf, mixData->sampleNum);
    AddSat(mixData->dstRData, mixData->srcBuf, mixData->sampleNum);
}

void AudAIMixTrack2To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, true, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    AddSat(mixData->dstLData, mixData->srcBuf, n);
    AddSat(mixData->dstRData, mixData->srcBuf + n, n);
}

// Folds the centre into both sides, deciding on each call from the current means; the envelopes
// are kept, but no choice is held over.
void AudAIMixTrack3To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, true, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    const i16 *__restrict s0 = mixData->srcBuf;
    const i16 *__restrict s1 = mixData->srcBuf + n;
    const i16 *__restrict s2 = mixData->srcBuf + 2 * n;
    i16 *__restrict l = mixData->dstLData;
    i16 *__restrict r = mixData->dstRData;
    const u32 slots[3] = {0, 1, 2};
    u32 e[3] = {};
    UpdateEnvelopes(portInfoPtr, mixData->srcBuf, n, slots, 3, e);
    const u32 side = e[0] > e[2] ? e[0] : e[2];
    // With the sides at least as loud, they stay at full level and just the centre drops 3 dB;
    // with a louder centre, each side and centre sum drops as a whole. For a side and centre of
    // 10000 each, the first way adds 17078 and the second 14157.
    if (side >= e[1]) {
        for (u32 i = 0; i < n; i++) {
            const i32 c = Scale(s1[i], kMinus3dB);
            l[i] = Clip(l[i] + s0[i] + c);
            r[i] = Clip(r[i] + s2[i] + c);
        }
    } else {
        for (u32 i = 0; i < n; i++) {
            l[i] = Clip(l[i] + Scale(Clip(s0[i] + s1[i]), kMinus3dB));
            r[i] = Clip(r[i] + Scale(Clip(s2[i] + s1[i]), kMinus3dB));
        }
    }
}

// Mono goes to left and right; the centre plane gets nothing from this input, so dstCData is not
// checked.
void AudAIMixTrack1To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, false, true, __func__)) {
        return;
    }
    AddSat(mixData->dstLData, mixData->srcBuf, mixData->sampleNum);
    AddSat(mixData->dstRData, mixData->srcBuf, mixData->sampleNum);
}

void AudAIMixTrack2To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, true, true, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    const i16 *__restrict s0 = mixData->srcBuf;
    const i16 *__restrict s1 = mixData->srcBuf + n;
    i16 *__restrict l = mixData->dstLData;
    i16 *__restrict c = mixData->dstCData;
    i16 *__restrict r = mixData->dstRData;
    for (u32 i = 0; i < n; i++) {
        l[i] = Clip(l[i] + s0[i]);
        // The centre is made from both sides at -3 dB each: 20000 on each side adds 14157 twice,
        // 28314. The sides themselves pass at full level.
        c[i] = Clip(c[i] + Scale(s0[i], kMinus3dB) + Scale(s1[i], kMinus3dB));
        r[i] = Clip(r[i] + s1[i]);
    }
}

void AudAIMixTrack3To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData)
{
    if (!PortsOk(portInfoPtr, mixData, true, true, __func__)) {
        return;
    }
    const u32 n = mixData->sampleNum;
    AddSat(mixData->dstLData, mixData->srcBuf, n);
    AddSat(mixData->dstCData, mixData->srcBuf + n, n);
    AddSat(mixData->dstRData, mixData->srcBuf + 2 * n, n);
}

// The initializer order is what MixPass relies on: outer index output channels less one, inner
// index input channels less one.
const AudAIMixTrackFn g_aiMixTrackMap[AUD_AIMIX_MAX_CHN][AUD_AIMIX_MAX_CHN] = {
    {AudAIMixTrack1To1, AudAIMixTrack2To1, AudAIMixTrack3To1},
    {AudAIMixTrack1To2, AudAIMixTrack2To2, AudAIMixTrack3To2},
    {AudAIMixTrack1To3, AudAIMixTrack2To3, AudAIMixTrack3To3},
};

// Lends the samples inside the queue node without copying. On success the caller owes a call to
// AudAMAIMixReturnData with the same pointer; once the arguments are checked, a failure leaves
// *ppwInData null, which tells TakeInputs there is nothing to give back.
u32 AudAMAIMixGetData(u32 queue, u32 *penChnNum, i16 **ppwInData, u32 *pulInDataLen)
{
    if (penChnNum == nullptr) {
        MIX_CHECK_PTR(penChnNum, "penChnNum");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (ppwInData == nullptr) {
        MIX_CHECK_PTR(ppwInData, "ppwInData");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (pulInDataLen == nullptr) {
        MIX_CHECK_PTR(pulInDataLen, "pulInDataLen");
        return AUD_ENG_ERR_NULL_PTR;
    }
    *ppwInData = nullptr;
    if (queue >= AUD_QUE_NUM) {
        return AUD_ENG_ERR_PROCESS;
    }
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUD_ENG_ERR_PROCESS;
    }
    *penChnNum = node->channelNum;
    *pulInDataLen = node->samplesPerChannel;
    *ppwInData = reinterpret_cast<i16 *>(NodeData(node));
    return 0;
}

// Finds the node from the data pointer alone; queue appears just in the trace.
u32 AudAMAIMixReturnData(u32 queue, u32 chnNum, i16 *data, u32 sampleNum)
{
    (void)chnNum;
    (void)sampleNum;
    if (data == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 ret = AcmQueReturnEx(Que(), NodeOf(data), __FILE__, __LINE__);
    if (ret != 0) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Return Data To Que[%d] Failed! lRet[0x%x]", __func__, static_cast<int>(queue),
                  ret);
        return AUD_ENG_ERR_PROCESS;
    }
    return 0;
}

u32 AudAMAiMixOutDataCheck(u32 chn, u32 rate, const i16 *mix, const i16 *exclude, u32 n)
{
    if (mix == nullptr || exclude == nullptr) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Out Data, Pro AIMIX Out Data Failed!", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (rate != 1 && rate != 5) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Invalid enSampleRate, Pro AIMIX Out Data Failed! enSampleRate[0x%x]", __func__,
                  rate);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (chn > AUD_AIMIX_MAX_CHN) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Invalid ChnNum, Pro AIMIX Out Data Failed! enChnNum[0x%x]", __func__, chn);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The work size is read again here, so a frame is refused if the size changed after
    // AudAIMixProcess read it.
    if (n != AudAMGetWorkSampleNum()) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]Invalid SampleNum! SampleNum[0x%x]", __func__, n);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return 0;
}

u32 AudAMProAIMixEncOutData(const AudAIMixOutCtx *ctx, i16 *mix, i16 *exclude, u32 portId)
{
    if (ctx == nullptr || mix == nullptr || exclude == nullptr) {
        return 1;
    }
    if (AudAMAiMixOutDataCheck(ctx->chnNum, ctx->sampleRate, mix, exclude, ctx->sampleNum) != 0) {
        return 1;
    }
    // Tested before subtracting, since a smaller id would wrap to a huge site index.
    AudEncSiteInfo *site = portId >= AUDIO_OUTPORT_STREAM1 ? AudEncGetSiteInfo(portId - AUDIO_OUTPORT_STREAM1)
                                                            : nullptr;
    if (site == nullptr) {
        MIX_CHECK_PTR(site, "encSitePtr");
        return 1;
    }
    // The site can close after AudAIMixProcess looked at it. That counts as success with nothing
    // sent, not as a failed port.
    if (__atomic_load_n(&site->InUse, __ATOMIC_RELAXED) == 0) {
        return 0;
    }
    AudEncDataInfo data = {};
    data.siteIndex = portId - AUDIO_OUTPORT_STREAM1;
    data.samples = ctx->sampleNum;
    data.srcTask = kAmTaskId;
    data.chnNum = ctx->chnNum;
    data.sampleRate = ctx->sampleRate;
    // Passes the address of mixBuf, not a copy; the next out-port clears that same buffer.
    data.data = reinterpret_cast<u64>(mix);
    AudEncProEncData(&data);
    return 0;
}

u32 AudAMProAIMixQueOutData(const AudAIMixOutCtx *ctx, i16 *mix, i16 *exclude, u32 portId)
{
    if (ctx == nullptr || mix == nullptr || exclude == nullptr) {
        return 1;
    }
    if (AudAMAiMixOutDataCheck(ctx->chnNum, ctx->sampleRate, mix, exclude, ctx->sampleNum) != 0) {
        return 1;
    }
    const u32 queue = AudAMGetQueIdByPortId(portId);
    if (queue >= AUD_QUE_NUM) {
        return 1;
    }
    const u32 ret = AudPostDataToQue(ctx->chnNum, ctx->sampleRate, ctx->sampleNum, mix, Q_RAW_DATA_8MS_E, queue);
    if (ret != 0) {
        MIX_TRACE(AUD_TRACE_ERROR, "[%s]AiMix out port %lu post data to que %lu failed, ret[0x%x]", __func__,
                  static_cast<unsigned long>(portId), static_cast<unsigned long>(queue), ret);
        // A full queue is emptied so that later frames get through; the current frame is lost and
        // the port still reports failure.
        if (ret == ACM_QUE_ERR_FULL) {
            (void)AcmClearQueNodeEx(Que(), queue, __FILE__, __LINE__);
        }
        return 1;
    }
    return 0;
}

// Copies the samples into a node from pool and posts it to queue, so the caller may reuse data on
// return. The node belongs to this function until the post succeeds; both failures after taking it
// give it back.
u32 AudPostDataToQue(u32 chn, u32 rate, u32 sampleNum, const i16 *data, u32 pool, u32 queue)
{
    if (data == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), pool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        // Makes sure an empty pool is reported as a failure even if the queue call left err at 0.
        return err != 0 ? err : AUD_ENG_ERR_PROCESS;
    }
    node->channelNum = chn;
    node->frameWord[0] = rate;
    node->samplesPerChannel = sampleNum;
    const u64 bytes = static_cast<u64>(chn) * sampleNum * sizeof(i16);
    if (bytes > NodeCapacity(node)) {
        (void)AcmQueReturnEx(Que(), node, __FILE__, __LINE__);
        return AUD_ENG_ERR_NAME_COPY;
    }
    memcpy(NodeData(node), data, static_cast<size_t>(bytes));
    const u32 ret = AcmQuePostEx(Que(), node, queue);
    if (ret != 0) {
        (void)AcmQueReturnEx(Que(), node, __FILE__, __LINE__);
        return ret;
    }
    return 0;
}

// AUD_QUE_NUM stands for no queue; callers test for it before using the result.
u32 AudAMGetQueIdByPortId(u32 portId)
{
    switch (portId) {
        case AUDIO_OUTPORT_MAIN:
            return Q_LOCALIN_TO_AO_MATRIX_F;
        case AUDIO_OUTPORT_ANDROID:
            return Q_ANDROID_RECORD_MIC_F;
        case AUDIO_OUTPORT_LOCAL_ALL:
            return Q_LOOP_AO_MATRIX_F;
        default:
            return AUD_QUE_NUM;
    }
}

}  // extern "C"
