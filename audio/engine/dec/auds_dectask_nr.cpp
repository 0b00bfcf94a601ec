/*
 * A decode site's network resilience: its ZovEVE receiver (redundant audio
 * or FEC3 repair, the RTCP APP feedback, the total delay) and its adaptive
 * jitter buffer with the decode callback the buffer calls. All of it runs
 * on the decode task's thread.
 */
#include <string.h>

#include <atomic>
#include <thread>

#include "aud_common.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_dectask_internal.h"
#include "auds_queue.h"

namespace {

// A receiver's parameter words (auto, rates, packet durations, RED depth,
// coverage, loss threshold) but for the two durations, set by the rate.
// The maximum rate, 250 kbit/s, is held to the maximum IP rate, which the
// network control requires of it (the receiver steers no codec).
constexpr i32 kZovEveParams[JVQ_ZOVEVE_PARAM_WORDS] = {1, 250000, 7000, 120000, 0, 0, 0, 10, 950, 50};
// Upper limit that AudSndRtcpPkt puts on a report's length: 1924 less 8 gives 1916 bytes, and a
// longer one is refused rather than sent.
constexpr u32 kZovEveRtcpBytes = 1924u - 8u;
// Room in front of the report for two u32 words, the site and the report length.
constexpr u32 kRtcpHeadBytes = 8;
constexpr u32 kMsgAlign = 128;
constexpr u32 kMaxChannels = 3;
constexpr u32 kMaxFrameSamples = 5760;

// Packet blocks the adaptive buffers gave back, kept for the next packets
// (the decode task's thread only): the monitored allocator guards every
// block with a page of its own, two system calls a packet.
constexpr u32 kPacketBlockBytes = static_cast<u32>(sizeof(JbRtpPacket)) + AUD_DEC_MAX_RTP_PKT;
constexpr u32 kCachedBlocks = 64;
// A stack of free blocks: AUDDecAjbRtpMemFree pushes and AudDecAjbAddRtpPkt pops. Each entry must
// have kPacketBlockBytes of room, because a popped block is refilled with a packet of any accepted
// size without checking its own.
void *g_packetBlocks[kCachedBlocks];
u32 g_packetBlockCount = 0;
// The thread that keeps them. The buffers' free hook is the process's:
// when a decode site made the first buffer, every other buffer of the
// process (the capture task's) frees its own, smaller packets through it
// on its own thread; those are never kept.
std::atomic<std::thread::id> g_packetBlockOwner{};

// A default thread id equals no running thread's id, so until AudDecReleasePacketBlocks has stored
// an owner this is false everywhere and every block goes through the allocator.
bool OnOwnerThread()
{
    return g_packetBlockOwner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// The frame of a lost packet, all channels, for the buffer's per-channel
// concealment calls: channel 0 decodes, the others copy their plane.
i16 g_concealFrame[kMaxChannels * kMaxFrameSamples];
// Samples per channel in g_concealFrame, which is also the offset between two channels' planes.
// Zero means there is no concealed frame to copy from, and AUDDecAjbDec then refuses the further
// channels.
u32 g_concealPerChannel = 0;

u32 RateHz(u32 index)
{
    return AudioGetSampleRateByIdx(index);
}

u32 RecvCodecHook(u32 channel, ZovEVECodecInfo *info)
{
    return AudDecGetRecvCodec(channel, info);
}

u32 SetCodecHook(u32 channel, ZovEVECodecInfo *info)
{
    return AudDecSetRecvCodec(channel, info);
}

u32 ZovEvePrintHook(u32 level, const char *text)
{
    AUDDecZovEVEPrintf(level, text);
    return 0;
}

// Adapts AUDDecAjbDec to the callback type the buffer expects. The context is the buffer's own
// handle, as registered in AUDDecAjbCreate.
u32 AjbDecodeHook(void *context, JbDecParam *param)
{
    return AUDDecAjbDec(context, param);
}

// Takes no lock and only hands the token back, so nothing here serialises calls into a buffer: a
// site's buffer has to be used from one thread at a time.
void *AjbLock(void *token)
{
    return token;
}

void AjbUnlock(void *token)
{
    (void)token;
}

// The ZovEVE parameter words for the site's rate: only 16 and 48 kHz.
u32 ZovEveParamsFor(u32 rateIndex, i32 words[JVQ_ZOVEVE_PARAM_WORDS])
{
    // Samples in a 20 ms packet: 16000 Hz gives 320 and 48000 Hz gives 960.
    i32 frame;
    const u32 hz = RateHz(rateIndex);
    if (hz == 16000) {
        frame = 320;
    } else if (hz == 48000) {
        frame = 960;
    } else {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "ZovEVE Unsurport SampleRate:[%d]", hz);
        return 1;
    }
    memcpy(words, kZovEveParams, sizeof(kZovEveParams));
    // The longest and shortest packet get the same value, which pins the receiver to one packet
    // duration.
    words[ZOVEVE_PARAM_MAX_PS] = frame;
    words[ZOVEVE_PARAM_MIN_PS] = frame;
    // Only the caller's copy is lowered; the shared table stays as it is for the next site.
    if (words[ZOVEVE_PARAM_MAX_RATE] > words[ZOVEVE_PARAM_MAX_IP_RATE]) {
        words[ZOVEVE_PARAM_MAX_RATE] = words[ZOVEVE_PARAM_MAX_IP_RATE];
    }
    return 0;
}

// Drops the receiver's memory and the handle that lives in it together, so neither outlasts the
// other. It does not delete the FEC3 decoder; callers that have one must do that first, while the
// handle still works. With both pointers already null it changes nothing.
void FreeZovEve(AudDecSiteInfo *s)
{
    if (s->zovEveRecvParams.pvMem != nullptr) {
        AudFreeEx(s->zovEveRecvParams.pvMem, __FILE__, __LINE__);
    }
    s->zovEveRecvParams.pvMem = nullptr;
    s->zovEveHandle = nullptr;
}

// Parameters and RED payload type of a (re)started receiver; the step that
// failed is logged by the caller's texts.
u32 ConfigureZovEve(u32 site, bool reset)
{
    // Shared by AudDecZovEVEInit and AudDecZovEVEReset; the reset flag selects only the log texts.
    // It needs zovEveHandle to be set already and frees nothing on failure: each caller does its
    // own clean-up.
    AudDecSiteInfo *s = &g_audDecSites[site];
    ZovEVEInstance *z = static_cast<ZovEVEInstance *>(s->zovEveHandle);
    i32 words[JVQ_ZOVEVE_PARAM_WORDS];
    // The rate is checked before the instance is touched, so a site at a rate other than 16 or 48
    // kHz gets no receiver: Init and Reset both tear it down on this error.
    if (ZovEveParamsFor(s->DecSampleRate, words) != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecZovEVEInitParam failed iRet:[%d]", 1);
        return 1;
    }
    u32 ret = JVQ_ZovEVE_SetParams(z, words);
    if (ret != 0) {
        if (reset) {
            DEC_ERR("[%s]AudDecZovEVEReset JVQ_ZovEVE_SetParams failed, ulSiteIndex:[%u] ret:[%d] iAutoEnable:[%d], "
                    "iRedDepth:[%d]",
                    "AudDecZovEVEReset", site, ret, words[ZOVEVE_PARAM_AUTO], words[ZOVEVE_PARAM_RED_DEPTH]);
        } else {
            DEC_DEBUG_LOG(AUD_DEC_LOG_ERR,
                          "AudDecZovEVEInit JVQ_ZovEVE_SetParams failed, ulSiteIndex:[%u] iRet:[%d] iAutoEnable:[%d], "
                          "iRedDepth:[%d]",
                          site, ret, words[ZOVEVE_PARAM_AUTO], words[ZOVEVE_PARAM_RED_DEPTH]);
        }
        return 1;
    }
    ret = JVQ_ZovEVE_SetRedPt(z, static_cast<u8>(s->redPT));
    if (ret != 0) {
        if (reset) {
            DEC_ERR("[%s]AudDecZovEVEReset JVQ_ZovEVE_SetRedPt failed, ulSiteIndex:[%u] ret:[%d] pt:[%d]",
                    "AudDecZovEVEReset", site, ret, s->redPT);
        } else {
            DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecZovEVEInit JVQ_ZovEVE_SetRedPt failed, ulSiteIndex:[%u] iRet:[%d] pt:[%d]",
                          site, ret, s->redPT);
        }
        return 1;
    }
    return 0;
}

}  // namespace

u8 m_aucTempZoveveRtpBuf[AUD_DEC_MAX_RTP_PKT];

extern "C" {

// Level 2 is logged as information and every other level as an error, so an unknown level is still
// seen.
void AUDDecZovEVEPrintf(u32 level, const char *text)
{
    if (text == nullptr) {
        return;
    }
    DEC_TRACE(level == 2 ? AUD_TRACE_INFO : AUD_TRACE_ERROR, "[%s]%s", __func__, text);
}

// Stricter than the ZovEVE printer and with other level meanings: 1 is an error, 2 and 4 are
// information, and text at any other level is dropped.
void AUDDecAjbPrintf(u32 level, const char *text)
{
    if (text == nullptr || (level != 1 && level != 2 && level != 4)) {
        return;
    }
    DEC_TRACE(level == 1 ? AUD_TRACE_ERROR : AUD_TRACE_INFO, "[%s]%s", __func__, text);
}

// ---- ZovEVE receiver ----

u32 AudDecZovEVEInitStru(u32 site, ZovEVEInitParam *params)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || params == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The block belongs to params->pvMem once this returns 0. On a failed allocation params is
    // left untouched, so its old contents remain.
    void *memory = AudMallocEx(AUD_DEC_ZOVEVE_MEM_BYTES, __FILE__, __LINE__);
    if (memory == nullptr) {
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    memset(params, 0, sizeof(*params));
    params->uiChannel = site;
    params->uiLogLevel = 1;
    params->pfGetCodec = RecvCodecHook;
    params->pfSetCodec = SetCodecHook;
    params->pfGetTime = AudDecGetTime;
    params->pfPrintf = ZovEvePrintHook;
    params->pvMem = memory;
    // The receiver is told of FEC3 only when the site's FecVer is exactly 3; any other version
    // gives 0.
    params->ucFec3 = g_audDecSites[site].FecVer == 3 ? 1 : 0;
    return 0;
}

// Builds the receiver in steps: memory and hooks, instance, parameters, FEC3 decoder. Pass the
// site's own zovEveRecvParams as params, because FreeZovEve releases the memory through that field
// and AudDecZovEVEReset starts the receiver again from it. The site must hold no receiver yet,
// since the new memory pointer replaces the old one.
u32 AudDecZovEVEInit(u32 site, ZovEVEInitParam *params)
{
    if (params == nullptr) {
        DEC_CHECK_PTR("pstParams");
        return 1;
    }
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "ulSiteIndex[%d]", site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    u32 ret = AudDecZovEVEInitStru(site, params);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecZovEVEInitStru fail, return[%d]", ret);
        return 1;
    }
    ZovEVEInstance *z = nullptr;
    ret = JVQ_ZovEVE_Recv_Init(&z, params);
    if (ret != 0 || z == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecZovEVEInit failed iRet:[%d]", ret);
        FreeZovEve(s);
        return 1;
    }
    // Stored before ConfigureZovEve, which takes the handle from the site and not from an
    // argument.
    s->zovEveHandle = z;
    if (ConfigureZovEve(site, false) != 0) {
        FreeZovEve(s);
        return 1;
    }
    ret = JVQ_ZovEVE_CreateFec3DecodeHandle(z);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecZovEVEInit JVQ_ZovEVE_CreateFec3DecodeHandle failed iRet:[%d]", ret);
        FreeZovEve(s);
        return 1;
    }
    return 0;
}

// Restarts an existing receiver without allocating its memory again, and picks up the site's
// present rate and RED payload type. A site without a receiver gets 1. If any later step fails the
// receiver is torn down completely, so after an error it has to be created again with
// AudDecZovEVEInit.
u32 AudDecZovEVEReset(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->zovEveHandle == nullptr) {
        return 1;
    }
    ZovEVEInstance *z = static_cast<ZovEVEInstance *>(s->zovEveHandle);
    // The receiver starts again in the memory it has, which clears the
    // instance: its FEC3 decoder goes first and is made anew below.
    (void)JVQ_ZovEVE_DeleteFec3DecodeHandle(z);
    u32 ret = JVQ_ZovEVE_Recv_Init(&z, &s->zovEveRecvParams);
    if (ret != 0 || z == nullptr) {
        DEC_ERR("[%s]AudDecZovEVEReset  JVQ_ZovEVE_Recv_Init failed ret:[%d]", __func__, ret);
        AudDecZovEVEUnInit(site);
        return 1;
    }
    s->zovEveHandle = z;
    if (ConfigureZovEve(site, true) != 0) {
        AudDecZovEVEUnInit(site);
        return 1;
    }
    ret = JVQ_ZovEVE_CreateFec3DecodeHandle(z);
    if (ret != 0) {
        DEC_ERR("[%s]AudDecZovEVEReset JVQ_ZovEVE_ResetFec3DecodeHandle failed, ulSiteIndex:[%u] ret:[%d] pt:[%d]",
                __func__, site, ret, s->redPT);
        AudDecZovEVEUnInit(site);
        return 1;
    }
    return 0;
}

// The FEC3 decoder is deleted first because that call needs the instance, which FreeZovEve then
// releases. Clearing zovEVEEnable also stops the periodic reports in AudDecGetRtcpInfo. A second
// call finds null pointers and frees nothing.
void AudDecZovEVEUnInit(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->zovEveHandle != nullptr) {
        (void)JVQ_ZovEVE_DeleteFec3DecodeHandle(static_cast<ZovEVEInstance *>(s->zovEveHandle));
    }
    FreeZovEve(s);
    s->zovEVEEnable = 0;
}

// ---- adaptive jitter buffer ----

void AUDDecAjbRtpMemFree(void *packet)
{
    if (packet == nullptr) {
        return;
    }
    // Keeps at most 64 blocks; when the stack is full, or on another thread, the block goes back
    // to the allocator. The thread test comes first, so other threads never read the unguarded
    // count.
    if (OnOwnerThread() && g_packetBlockCount < kCachedBlocks) {
        g_packetBlocks[g_packetBlockCount++] = packet;
        return;
    }
    AudFreeEx(packet, __FILE__, __LINE__);
}

// Empties the stack and makes the calling thread the owner. It therefore has to run on the decode
// task's thread before blocks can be reused; a call from elsewhere would move the ownership there.
void AudDecReleasePacketBlocks(void)
{
    while (g_packetBlockCount > 0) {
        AudFreeEx(g_packetBlocks[--g_packetBlockCount], __FILE__, __LINE__);
    }
    // Stored after the stack is empty, with release order to pair with the acquire in
    // OnOwnerThread: a thread that sees the new owner also sees the emptied stack.
    g_packetBlockOwner.store(std::this_thread::get_id(), std::memory_order_release);
}

// Sets up a buffer that already exists, so it serves the first start as well as every restart with
// a changed rate, channel count or protocol. The limits are checked before the library is called,
// so a bad value leaves the buffer as it was.
u32 AUDDecAjbInit(void *handle, u32 rateIndex, u32 channels, u32 protocol)
{
    if (rateIndex > 7) {
        DEC_ERR("[%s]JVQ_JB_Init failed! invalid enSampleRate:[%d]\n", __func__, rateIndex);
        return 1;
    }
    if (channels > 4) {
        DEC_ERR("[%s]JVQ_JB_Init failed! invalid uwChannelNum:[%hu]\n", __func__, static_cast<u16>(channels));
        return 1;
    }
    JbInitParam prm;
    memset(&prm, 0, sizeof(prm));
    prm.ulMode = AJB_ADAPTIVE_MODE;
    prm.usInitDepth = 100;
    prm.ulMaxDelay = 4000;
    // AI concealment needs both Opus and the aiplc setting. Any other codec, or Opus with the
    // setting at 0, leaves concealment to the decoder, which is when lost frames are asked for
    // through the decode callback.
    prm.enPlc = (protocol == AUD_E_PROTOCOL_OPUS && AudmGetSysXmlInfo()->netAdapt.aiplc != 0) ? JVQ_JB_PLC_AI
                                                                                              : JVQ_JB_PLC_DECODER;
    const i32 ret = JVQ_JB_Init(static_cast<JbInstance *>(handle), &prm, RateHz(rateIndex), 0,
                                static_cast<u16>(channels));
    if (ret != 0) {
        DEC_ERR("[%s]JVQ_JB_Init failed! ret:[%d]\n", __func__, ret);
        return 1;
    }
    return 0;
}

// Makes the site's buffer in memory the site owns. Call AudDecAjbRelease first if the site already
// has one, because the create parameters are cleared here and the old memory pointer would be
// lost.
u32 AUDDecAjbCreate(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return 1;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    char version[JVQ_JB_VERSION_BUF_MIN + 1];
    if (JVQ_JB_GetVersion(version, sizeof(version)) != 0) {
        DEC_ERR("[%s]JVQ_JB_GetVersion Failed!", __func__);
    } else {
        DEC_INFO("[%s]JVQ AJB Version:%s", __func__, version);
    }
    const i32 memSize = JVQ_JB_GetMemorySize();
    // The size is signed, so zero and negative values are turned away before the cast to u32 could
    // make a huge request of them.
    if (memSize < 1) {
        DEC_ERR("[%s]JVQ_JB_GetMemorySize Failed!", __func__);
        return 1;
    }
    void *memory = AudMallocEx(static_cast<u32>(memSize), __FILE__, __LINE__);
    if (memory == nullptr) {
        DEC_ERR("[%s]malloc MemObj Failed!", __func__);
        return 1;
    }
    DEC_INFO("[%s]ajb create, malloc ajb MemObj[?], memSize[%d]", __func__, memSize);
    JbCreateParam *prm = &s->ajbCreateParam;
    memset(prm, 0, sizeof(*prm));
    prm->ulSiteId = site;
    prm->ulLogFlag = 1;
    prm->pfGetTime = AUDDecAjbGetTime;
    prm->pfPrintf = AUDDecAjbPrintf;
    prm->pfRtpMemFree = AUDDecAjbRtpMemFree;
    prm->pfLock = AjbLock;
    prm->pfUnlock = AjbUnlock;
    prm->pvMem = memory;
    JbInstance *handle = nullptr;
    i32 ret = JVQ_JB_Create(&handle, prm);
    if (ret != 0 || handle == nullptr) {
        DEC_ERR("[%s]JVQ_JB_Create failed! ret:[%d]", __func__, ret);
        AudFreeEx(memory, __FILE__, __LINE__);
        prm->pvMem = nullptr;
        return 1;
    }
    // The buffer hands its own handle back, by which the site is found.
    (void)JVQ_JB_RegDecode(handle, handle, AjbDecodeHook);
    if (AUDDecAjbInit(handle, s->DecSampleRate, s->DecChnNum, s->DecProtocol) != 0) {
        DEC_ERR("[%s]AUDDecAjbInit failed! ret:[%d]\n", __func__, 1);
        (void)JVQ_JB_Destroy(handle);
        AudFreeEx(memory, __FILE__, __LINE__);
        prm->pvMem = nullptr;
        return 1;
    }
    // Published last, when the buffer is fully set up. Until then AUDDecAjbDec cannot match the
    // handle to a site and AudDecAjbAddRtpPkt refuses packets for it.
    s->acmAjbHandle = handle;
    return 0;
}

u32 AudDecAjbReInit(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || g_audDecSites[site].acmAjbHandle == nullptr) {
        return 1;
    }
    const AudDecSiteInfo *s = &g_audDecSites[site];
    return AUDDecAjbInit(s->acmAjbHandle, s->DecSampleRate, s->DecChnNum, s->DecProtocol);
}

// The instance is destroyed before its memory is freed, since it was created inside that block.
// The two pointers are tested separately, so a site with only one of them set is still cleaned up.
void AudDecAjbRelease(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->acmAjbHandle != nullptr) {
        (void)JVQ_JB_Destroy(static_cast<JbInstance *>(s->acmAjbHandle));
        s->acmAjbHandle = nullptr;
    }
    if (s->ajbCreateParam.pvMem != nullptr) {
        AudFreeEx(s->ajbCreateParam.pvMem, __FILE__, __LINE__);
        s->ajbCreateParam.pvMem = nullptr;
    }
}

// Decode callback of the adaptive buffer. A received packet is decoded once, for all channels,
// straight into psOut. A lost frame arrives as one call per channel: the call for channel 0 runs
// the decoder and the later ones copy their plane from g_concealFrame, so channel 0 has to come
// first and the decoder state advances only once per lost frame.
u32 AUDDecAjbDec(void *stream, void *decodeParams)
{
    if (stream == nullptr || decodeParams == nullptr) {
        DEC_CHECK_PTR(stream == nullptr ? "pStreamRecv" : "pstDecPrm");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    JbDecParam *prm = static_cast<JbDecParam *>(decodeParams);
    // Only the value 1 means lost; anything else needs a real packet with at least a full RTP
    // header.
    const u32 lost = prm->ulLost == 1 ? 1u : 0u;
    if (lost == 0 && (prm->pucData == nullptr || prm->ulLen < AUD_DEC_RTP_HEAD_LEN)) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const AudDecSiteInfo *owner = nullptr;
    for (const AudDecSiteInfo &site : g_audDecSites) {
        if (site.InUse != 0 && site.acmAjbHandle == stream) {
            owner = &site;
        }
    }
    // A handle that matches no site in use, or a site with a channel count of 0, counts as mono,
    // which also keeps the division below from dividing by zero.
    const u32 channels = owner != nullptr && owner->DecChnNum != 0 ? owner->DecChnNum : 1;
    if (lost != 0 && prm->ulChannel != 0) {
        // A further channel of the frame channel 0 concealed.
        if (prm->ulChannel >= channels || g_concealPerChannel == 0) {
            return 1;
        }
        // The planes lie one after another: with 960 samples per channel, channel 1 starts at
        // sample 960.
        memcpy(prm->psOut, g_concealFrame + prm->ulChannel * g_concealPerChannel,
               g_concealPerChannel * sizeof(i16));
        prm->ulOutLen = g_concealPerChannel;
        prm->ulAiOutLen = g_concealPerChannel;
        prm->ucFrameType = 1;
        return 0;
    }
    // The decoder gets the payload without the RTP header, or null and size 0 for a lost frame. A
    // packet that is all header gives size 0 with lost still 0.
    const u8 *data = lost != 0 ? nullptr : prm->pucData + AUD_DEC_RTP_HEAD_LEN;
    const u32 size = lost != 0 ? 0 : prm->ulLen - AUD_DEC_RTP_HEAD_LEN;
    // A concealed frame is written into channel 0's queue: every channel is
    // decoded aside first, so no more than one channel lands there.
    i16 *out = (lost != 0 && channels > 1) ? g_concealFrame : prm->psOut;
    u32 samples = 0;
    const u32 ret = AudDecProcess(stream, data, size, out, &samples, lost, 0);
    if (ret != 0) {
        DEC_ERR("[%s]AUDDecAjbDec AudDecProcess Failed! lRet:[%d]", __func__, ret);
        return 1;
    }
    // AudDecProcess counts samples over all channels, while the buffer wants them per channel:
    // 1920 samples in stereo are reported as 960.
    const u32 perChannel = samples / channels;
    if (lost != 0) {
        // A frame longer than a plane may be is recorded as 0, so the other channels' calls fail
        // instead of copying from it.
        g_concealPerChannel = perChannel <= kMaxFrameSamples ? perChannel : 0;
        if (out != prm->psOut) {
            memcpy(prm->psOut, out, perChannel * sizeof(i16));
        }
    }
    prm->ulOutLen = perChannel;
    prm->ulAiOutLen = perChannel;
    prm->ucFrameType = 1;
    return 0;
}

u32 AudDecAjbAddRtpPkt(AudDecSiteInfo *s, const u8 *rtp, u32 size)
{
    if (s == nullptr || s->acmAjbHandle == nullptr || rtp == nullptr) {
        DEC_CHECK_PTR(s == nullptr ? "decSiteInfoPtr" : (rtp == nullptr ? "rtpPktPtr" : "decSiteInfoPtr->acmAjbHandle"));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The upper limit matters as much as the lower: the block has room for AUD_DEC_MAX_RTP_PKT
    // bytes after the record, and the copy below relies on it.
    if (size < AUD_DEC_RTP_HEAD_LEN || size > AUD_DEC_MAX_RTP_PKT) {
        DEC_ERR("[%s]AudDecAjbAddRtpPkt Failed! Bad pktSize:[%d] < MinPktSize:[%d]", __func__, size,
                AUD_DEC_RTP_HEAD_LEN);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The buffer's packet record and a copy of the packet in one block,
    // which the buffer frees through AUDDecAjbRtpMemFree.
    JbRtpPacket *pkt = static_cast<JbRtpPacket *>(g_packetBlockCount > 0 && OnOwnerThread()
                                                      ? g_packetBlocks[--g_packetBlockCount]
                                                      : AudMallocEx(kPacketBlockBytes, __FILE__, __LINE__));
    if (pkt == nullptr) {
        DEC_ERR("[%s]Malloc PJVQ_PACKET_STRU Failed!", __func__);
        DEC_ERR("[%s]AudDecAjbCreateRtpPkt Failed!", __func__);
        return 1;
    }
    // Clears the record alone. A reused block still holds an older packet behind it, so only the
    // first ulLen bytes of the copy are meaningful.
    memset(pkt, 0, sizeof(*pkt));
    u8 *copy = reinterpret_cast<u8 *>(pkt + 1);
    memcpy(copy, rtp, size);
    pkt->pucData = copy;
    pkt->ulLen = size;
    // The top bit of this byte is the RTP marker, not part of the payload type: 0xE0 becomes 0x60,
    // type 96.
    pkt->ucPt = static_cast<u8>(rtp[1] & 0x7Fu);
    // These fields are read in host order, so the packet must already have had its header
    // converted; one straight from the network would give swapped numbers.
    pkt->usSn = AudDecHdrSeq(rtp);
    pkt->ulTs = AudDecHdrTs(rtp);
    pkt->ulSsrc = AudDecHdrSsrc(rtp);
    pkt->ulArrivalTime = AUDDecAjbGetTime();
    const i32 ret = JVQ_JB_AddPacket(static_cast<JbInstance *>(s->acmAjbHandle), pkt);
    // The buffer asks to be started again, which is done with the site's present settings. The
    // packet is not offered a second time here.
    if (ret == JVQ_JB_ERR_REINIT) {
        DEC_ERR("[%s]JVQ_JB_AddPacket JVQ_JB_RE_INIT!", __func__);
        const u32 init = AUDDecAjbInit(s->acmAjbHandle, s->DecSampleRate, s->DecChnNum, s->DecProtocol);
        DEC_INFO("[%s]aud dec ajb init, ret:0x%x", __func__, init);
        if (init != 0) {
            DEC_ERR("[%s]aud dec ajb init failed, ret:0x%x", __func__, init);
        }
        return 0;
    }
    if (ret != 0) {
        DEC_ERR("[%s]JVQ_JB_AddPacket Failed! rtn:[%d]", __func__, ret);
        return 1;
    }
    return 0;
}

// ---- per tick ----

u32 AudSndRtcpPkt(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || g_audDecSites[site].zovEveHandle == nullptr) {
        return 1;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    // {site, length, report}, padded to whole 128-byte units.
    u8 block[((kRtcpHeadBytes + JVQ_ZOVEVE_MAX_PKT + kMsgAlign - 1) / kMsgAlign) * kMsgAlign];
    // Zeroed so that the padding sent after the report holds no leftover stack contents.
    memset(block, 0, sizeof(block));
    i32 length = 0;
    u32 subtype26 = 0;
    const u32 ret = JVQ_ZovEVE_Send_GetRTCP(static_cast<ZovEVEInstance *>(s->zovEveHandle), block + kRtcpHeadBytes,
                                            &length, &subtype26);
    // An empty report counts as a failure too, so 1 can simply mean there was nothing to send.
    if (ret != 0 || length <= 0 || static_cast<u32>(length) > kZovEveRtcpBytes) {
        return 1;
    }
    const u32 words[2] = {site, static_cast<u32>(length)};
    memcpy(block, words, sizeof(words));
    const u32 used = kRtcpHeadBytes + static_cast<u32>(length);
    // Rounds up to the next multiple of 128. A report of 100 bytes uses 108 with its head and is
    // sent as 128; one of 120 uses exactly 128 and gets no padding.
    const u32 padded = (used + kMsgAlign - 1) / kMsgAlign * kMsgAlign;
    s->rtcpSendCnt++;
    AudioMsg msg = {};
    msg.msgId = AUDM_MSG_RTCP_STREAM;
    // The padding goes in the high byte, from which the receiver can work out the used length. It
    // is at most 127, so it fits: 20 bytes of padding give 0x1400.
    msg.uwSubMsgID = static_cast<u16>((padded - used) << 8);
    msg.sdwParam1 = reinterpret_cast<u64>(block);
    msg.sdwParam2 = padded;
    const u32 sent = AudsTransferMsg(AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &msg, 1);
    if (sent != 0) {
        DEC_ERR("[%s]trans rtcp data msg to swh failed, ret:0x%x", __func__, sent);
    }
    return sent;
}

u32 AudDecGetRtcpInfo(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const AudDecSiteInfo *s = &g_audDecSites[site];
    // Reports go out when the frame count is a multiple of 25, so at 0, 25, 50 and so on. Being
    // skipped is not an error and returns 0.
    if (s->confFrameCnt % 25 != 0 || s->zovEVEEnable == 0) {
        return 0;
    }
    return AudSndRtcpPkt(site);
}

// One tick of a site's receiver: send feedback if due, pass on the total delay, then fetch at most
// one packet. Results of the first two are ignored on purpose of the flow, so a failed report
// never holds up the audio.
u32 AudDecProcSiteZovEVE(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || g_audDecSites[site].zovEveHandle == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    ZovEVEInstance *z = static_cast<ZovEVEInstance *>(g_audDecSites[site].zovEveHandle);
    (void)AudDecGetRtcpInfo(site);
    u32 delay = 0;
    if (JVQ_ZovEVE_GetTotalDelay(z, &delay) == 0) {
        (void)AudDecNotifyEncTotalDelay(site, delay, MSG_TOTAL_DELAY_PACKAPP);
    }
    // Goes in as the room in the buffer and comes back as the packet's length, so it must be set
    // again before every fetch.
    i32 length = AUD_DEC_MAX_RTP_PKT;
    u32 got = 0;
    u8 *buffer = m_aucTempZoveveRtpBuf;
    // Having no packet ready is an ordinary tick and returns 0, the same as a failed fetch.
    if (JVQ_ZovEVE_Recv_GetRTP(z, buffer, &length, &got) != 0 || got != 1) {
        return 0;
    }
    // Compared as signed numbers, so a negative length is caught here before the cast to u32
    // below.
    if (length < static_cast<i32>(AUD_DEC_RTP_HEAD_LEN) || length > static_cast<i32>(AUD_DEC_MAX_RTP_PKT)) {
        g_audDecSites[site].dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return AudDecProcZovEVEJBOutData(site, static_cast<u32>(length));
}

}  // extern "C"
