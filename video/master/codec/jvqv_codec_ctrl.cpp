/*
 * The codec tasks: VCODEC's initialisation and timers, the plug-in start
 * and capability collection, and the dispatchers of VCODEC, VENCIMG and
 * VDECSTM.
 */
#include "jvqv_codec_ctrl.h"

#include <cstring>
#include <new>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"
#include "jvqv_trace.h"
#include "video_codec_open_dynamic.h"

#define CODEC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define CODEC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define CODEC_NULL_REPORT(name)                          \
    do {                                                 \
        CODEC_ERR_TRACE("%s is NULL!", (name));          \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name)); \
    } while (0)

extern "C" {
u64 g_vbTblAddr = 0;
}

namespace {

JvqvThreadPool *g_codecThreadPool = nullptr;
u32 g_codeczOrizaInitFlag = 0;
u32 g_codecTaskInitFlag = 0;
/* The ticks run while an encoder, decoder or UVC stream is active. */
JvqvDemandTimer g_codec100MsTimer(10, TASKIDX_VCODEC, TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER);
JvqvDemandTimer g_codec1000MsTimer(100, TASKIDX_VCODEC, TASKIDX_VCODEC, VIDEO_CODEC_1000MS_TIMER);
/* The allocation-failure handler that was set before the codec's own. */
std::new_handler g_previousNewHandler = nullptr;

const u32 kCodecTypeTransform[14][2] = {
    {0, 1}, {1, 2}, {2, 0}, {3, 8}, {4, 3}, {5, 4}, {7, 1},
    {8, 2}, {9, 0}, {10, 8}, {11, 3}, {12, 4}, {13, 5}, {6, 6},
};

constexpr u32 kPoolCore = 12;
constexpr u32 kPoolMax = 40;
constexpr u32 kPoolKeepAliveMs = 10000;
constexpr u32 kMaxColorDepth = 2;
/* Test dots of the codec task. */
constexpr u32 kDotLackOfMemory = 99;
constexpr u32 kDotOneSecondTick = 105;
constexpr u32 kDotStartPlugins = 391;
constexpr u32 kDotPluginsStarted = 392;

struct MsgEntry {
    u16 id;
    u32 (*handler)(JVQV_S_MESSAGE *);
};

const MsgEntry kCodecTable[32] = {
    {0x6000, JVQV_CodecDealCreateEncMsg},
    {0x205c, JVQV_CodecDealOslinkStartEncMsg},
    {0x6001, JVQV_CodecDealCreateDecMsg},
    {0x002e, JVQV_CodecDealStartDecMsg},
    {0x6002, JVQV_CodecDealDeleteEncMsg},
    {0x6003, JVQV_CodecDealDeleteDecMsg},
    {0x6004, JVQV_CodecDealPauseDecMsg},
    {VIDEO_CODEC_100MS_TIMER, JVQV_CodecDeal100MsTimerMsg},
    {VIDEO_CODEC_1000MS_TIMER, JVQV_CodecDeal1000MsTimerMsg},
    {0x6005, JVQV_CodecDealSetFrameRateMsg},
    {0x6006, JVQV_CodecDealSetBitRateMsg},
    {0x6007, JVQV_CodecDealFastUpdateMsg},
    {0x6008, JVQV_CodecDealSetIFrameIntervalMsg},
    {0x601e, JVQV_CodecDealSetSecEncMsg},
    {0x6009, JVQV_CodecDealFreezeDecMsg},
    {0x600a, JVQV_CodecDealUpdateEncMsg},
    {0x600b, JVQV_CodecDealUpdateDecMsg},
    {0x6011, JVQV_CodecDealSetDecNeedReportMsg},
    {0x600c, JVQV_CodecSetDecOutputModeMsg},
    {0x6016, JVQV_CodecSetDecSecCapMsg},
    {0x601c, JVQV_CodecSetEncStartFlagMsg},
    {0x2056, JvqvCodecDealStartUvcMsg},
    {0x2057, JvqvCodecDealStopUvcMsg},
    {0x2058, JvqvCodecDealUvcReqIFrameMsg},
    {0x2055, JvqvCodecDealModifyUvcMsg},
    {0x2059, JvqvCodecDealModifyUvcProtoMsg},
    {0x205a, JvqvCodecDealUvcSetMtuMsg},
    {0x600d, JVQV_CodecDealSetWallpaperMsg},
    {0x600e, JVQV_CodecDealCreateWallpaperMsg},
    {0x600f, JVQV_CodecDealDeleteWallpaperMsg},
    {0x6012, JVQV_CodecDealSetIsAuxDelayMsg},
    {0x6013, JVQV_CodecSetDecDiscardModeMsg},
};

const MsgEntry kEncImgTable[] = {
    {0x2042, JVQV_CodecDealEncImgMsg},
    {0x2043, JVQV_CodecDealEncMjpegImgMsg},
    {0x2044, JvqvCodecDealUvcImgMsg},
};

const MsgEntry kDecStmTable[] = {
    {0x601d, JVQV_CodecDealDecPacketMsg},
    {0x6010, JVQV_CodecDealDecOneFrameWPStmMsg},
};

template <size_t N>
const MsgEntry *Find(const MsgEntry (&table)[N], u16 id)
{
    for (const MsgEntry &e : table) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

u32 Unknown(const char *task, u16 id)
{
    CODEC_ERR_TRACE("%s Recv Msg ERR!,MsgID = %u.", task, static_cast<u32>(id));
    JVQV_LOG(JVQV_LOG_ERROR, "%s Recv Msg ERR!,MsgID = %u.", task, static_cast<u32>(id));
    return JVQV_ERR;
}

bool AnyEncActive()
{
    for (u32 idx = 0; idx < JVQV_CODEC_ENC_NUM; idx++) {
        if (__atomic_load_n(&JVQV_CodecGetEncMgntByIdx(idx)->bIsActive, __ATOMIC_ACQUIRE) == 1) {
            return true;
        }
    }
    return false;
}

bool AnyCodecActive()
{
    if (AnyEncActive() || JvqvCodecAnyUvcActive()) {
        return true;
    }
    for (u32 idx = 0; idx < JVQV_CODEC_DEC_NUM; idx++) {
        if (__atomic_load_n(&JVQV_CodecGetDecMgntByIdx(idx)->bIsActive, __ATOMIC_ACQUIRE) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

JvqvThreadPool *Jvqv_GetCodecThreadPool() { return g_codecThreadPool; }

extern "C" {

u32 JVQV_CodeczOrizaGetInitFlag(void) { return g_codeczOrizaInitFlag; }
void JVQV_CodeczOrizaSetInitFlag(u32 flag) { g_codeczOrizaInitFlag = flag; }
u32 JVQV_GetCodecTaskInitFlag(void) { return g_codecTaskInitFlag; }
void JVQV_SetCodecTaskInitFlag(u32 flag) { g_codecTaskInitFlag = flag; }

u32 JVQV_CodecTypeTransform(u32 engineType)
{
    for (const auto &pair : kCodecTypeTransform) {
        if (pair[0] == engineType) {
            CODEC_INFO_TRACE("northType = %d, southType = %d", static_cast<int>(pair[0]), static_cast<int>(pair[1]));
            return pair[1];
        }
    }
    return NUVI_VIDEO_CODEC_TYPE_NONE;
}

void JVQV_CodecNewHandler(void)
{
    JVQV_TestDotAdd(kDotLackOfMemory);
    JVQV_DEBUG_LOG("Lack of system memory!");
    CODEC_ERR_TRACE("Lack of system memory!");
    /* Give the process its earlier handler back; without one the retry throws. */
    std::set_new_handler(g_previousNewHandler);
}

u32 JVQV_CodecCreateTimer(void)
{
    /* Armed once here; the first tick that finds nothing active stops them. */
    if (!g_codec100MsTimer.Kick()) {
        JVQV_LOG(JVQV_LOG_ERROR, "Err to create VIDEO_CODEC_100MS_TIMER timer.");
        return JVQV_ERR;
    }
    if (!g_codec1000MsTimer.Kick()) {
        JVQV_LOG(JVQV_LOG_ERROR, "Err to create VIDEO_CODEC_1000MS_TIMER timer.");
        return JVQV_ERR;
    }
    CODEC_INFO_TRACE("Codec create timer succeed");
    return JVQV_OK;
}

void JVQV_CodecTimersKick(void)
{
    if (!g_codec100MsTimer.Kick() || !g_codec1000MsTimer.Kick()) {
        JVQV_LOG(JVQV_LOG_ERROR, "Err to start the codec timers.");
    }
}

bool JVQV_CodecTickRunning(void) { return g_codec100MsTimer.Id() != 0; }

u32 JVQV_CodecDeal100MsTimerMsg(JVQV_S_MESSAGE *msg)
{
    (void)JvqvCodecDealUvc100MsTimer(msg);
    (void)VJQV_CodecDealEnc100MsTimer(msg);
    (void)VJQV_CodecDealDec100MsTimer(msg);
    (void)VJQV_CodecDealZirEnc100MsTimer(msg);
    g_codec100MsTimer.IdleUnless(AnyCodecActive);
    return JVQV_OK;
}

u32 JVQV_CodecDeal1000MsTimerMsg(JVQV_S_MESSAGE *msg)
{
    JVQV_TestDotAdd(kDotOneSecondTick);
    (void)VJQV_CodecDealEnc1000MsTimer(msg);
    g_codec1000MsTimer.IdleUnless(AnyEncActive);
    return JVQV_OK;
}

u32 JVQV_CodecStartMediaResource(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_NULL_REPORT("msg");
        return JVQV_ERR;
    }
    const u32 maxColorDepth = static_cast<u32>(msg->ulParam1);
    JVQV_TestDotAdd(kDotStartPlugins);
    if (JVQV_CodeczOrizaGetInitFlag() == 1) {
        JVQV_DEBUG_LOG("CodeczOriza has inited");
        return JVQV_OK;
    }
    if (g_codecThreadPool == nullptr) {
        g_codecThreadPool = new (std::nothrow) JvqvThreadPool(kPoolCore, kPoolMax, kPoolKeepAliveMs);
        if (g_codecThreadPool == nullptr) {
            CODEC_ERR_TRACE("%s is Invalid!", "g_codecThreadPool");
            return JVQV_ERR;
        }
    }
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return JVQV_ERR;
    }
    VideoCodecDynamicFun fun;
    for (u32 type = 0; type < NUVI_VIDEO_CODEC_TYPE_NUM; type++) {
        if (loader->UseEncDynamicFunction(type, &fun) != 0 || fun.init == nullptr || fun.regThreadPool == nullptr) {
            continue;
        }
        if (fun.init(maxColorDepth, &g_vbTblAddr, static_cast<i32>(g_hardCodecType.load())) != 0) {
            JVQV_DEBUG_LOG("Init encoder failed. maxColorDepth[%d] g_vbTblAddr[%#x]", static_cast<int>(maxColorDepth),
                           static_cast<unsigned>(g_vbTblAddr));
        }
        (void)fun.regThreadPool(g_codecThreadPool);
    }
    for (u32 type = 0; type < NUVI_VIDEO_CODEC_TYPE_NUM; type++) {
        if (loader->UseDecDynamicFunction(type, &fun) != 0) {
            continue;
        }
        if (fun.init == nullptr) {
            CODEC_NULL_REPORT("dyFun.init");
            return JVQV_ERR;
        }
        if (fun.init(maxColorDepth, &g_vbTblAddr, 0) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Init decoder failed. maxColorDepth[%d] g_vbTblAddr[%#x]",
                     static_cast<int>(maxColorDepth), static_cast<unsigned>(g_vbTblAddr));
        }
        if (fun.regThreadPool == nullptr) {
            CODEC_NULL_REPORT("dyFun.regThreadPool");
            return JVQV_ERR;
        }
        (void)fun.regThreadPool(g_codecThreadPool);
    }
    JVQV_CodeczOrizaSetInitFlag(1);
    JVQV_TestDotAdd(kDotPluginsStarted);
    return JVQV_OK;
}

u32 JVQV_CodecStartMediaResourceMsg(JVQV_S_MESSAGE *msg)
{
    if (msg != nullptr) {
        JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    }
    const u32 ret = JVQV_CodecStartMediaResource(msg);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("MSG_APP_STMPROC_START_MEDIA_RES FAIL! ret[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_STMPROC_START_MEDIA_RES FAIL! ret[0x%08x]", ret);
    }
    return ret;
}

void JVQV_GetCodecCapability(void)
{
    JVQV_LOG(JVQV_LOG_INFO, "%s enter.", __func__);
    NuviVideoCodecAbility abilities[JVQV_CODEC_ABILITY_NUM];
    std::memset(abilities, 0, sizeof(abilities));
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return;
    }
    VideoCodecDynamicFun fun;
    for (u32 type = 0; type < NUVI_VIDEO_CODEC_TYPE_NUM; type++) {
        if (loader->UseEncDynamicFunction(type, &fun) != 0) {
            JVQV_DEBUG_LOG("Get enc capability skip codecType[%u]", type);
        } else if (fun.getAbility != nullptr && fun.getAbility(&abilities[type]) != 0) {
            CODEC_ERR_TRACE("Get enc capability failed codecType[%u]", type);
            JVQV_LOG(JVQV_LOG_ERROR, "Get enc capability failed codecType[%u]", type);
        }
    }
    for (u32 type = 0; type < NUVI_VIDEO_CODEC_TYPE_NUM; type++) {
        if (loader->UseDecDynamicFunction(type, &fun) != 0) {
            JVQV_LOG(JVQV_LOG_INFO, "Get dec capability skip codecType[%u]", type);
        } else if (fun.getAbility != nullptr && fun.getAbility(&abilities[NUVI_VIDEO_CODEC_TYPE_NUM + type]) != 0) {
            CODEC_ERR_TRACE("Get dec capability failed codecType[%u]", type);
            JVQV_LOG(JVQV_LOG_ERROR, "Get dec capability failed codecType[%u]", type);
        }
    }
    void *buffer = JVQV_GetBuffer(1, JVQV_CODEC_ABILITY_BYTES);
    if (buffer == nullptr) {
        CODEC_NULL_REPORT("capBuffer");
        return;
    }
    JVQV_LOG(JVQV_LOG_INFO, "%s send msg.", __func__);
    std::memcpy(buffer, abilities, sizeof(abilities));
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 1;
    msg.routeWord = 1;
    msg.usMsgID = VIDEO_CODEC_MAIN_CAPABILITY;
    msg.ulParam1 = reinterpret_cast<u64>(buffer);
    msg.ulParam2 = JVQV_CODEC_ABILITY_BYTES;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, &msg) != JVQV_OK) {
        CODEC_ERR_TRACE("Send message failed");
        JVQV_LOG(JVQV_LOG_ERROR, "Send message failed");
        (void)JVQV_ReturnBuffer(buffer, JVQV_CODEC_ABILITY_BYTES, 1);
        return;
    }
    JVQV_LOG(JVQV_LOG_INFO, "%s Ok.", __func__);
}

// The engine's end: no delayed recreate left to run, every plug-in
// instance deleted, the codec thread pool stopped; the next start of the
// codec task initialises everything again.
void JVQV_CodecExit(void)
{
    JvqvCodecStopDelayedCalls();
    JvqvCodecStopAllUvc();
    JVQV_CodecDeleteAllEnc();
    JVQV_CodecDeleteAllDec();
    JVQV_CodecDeleteAllWallpaperDec();
    delete g_codecThreadPool;
    g_codecThreadPool = nullptr;
    JVQV_CodeczOrizaSetInitFlag(0);
    JVQV_SetCodecTaskInitFlag(0);
    JVQV_LOG(JVQV_LOG_INFO, "JVQV_CodecExit OK!");
}

void JVQV_CodecTaskInit(void)
{
    const std::new_handler previous = std::set_new_handler(JVQV_CodecNewHandler);
    if (previous != JVQV_CodecNewHandler) {
        /* Installed by an earlier call: the one from before that stays kept. */
        g_previousNewHandler = previous;
    }
    if (JVQV_GetCodecTaskInitFlag() == 1) {
        return;
    }
    if (JVQV_CodecCreateTimer() != JVQV_OK) {
        CODEC_ERR_TRACE("%s is Invalid!", "ret");
        return;
    }
    char dir[NUVI_VIDEO_LIB_PATH_LEN];
    char path[NUVI_VIDEO_LIB_PATH_LEN];
    if (GetVideoConfigPath(dir, sizeof(dir)) != JVQV_OK ||
        JVQV_XmlGetFullPath(dir, CODEC_LIB_PATH_TBL_NAME, path, sizeof(path)) != JVQV_OK) {
        CODEC_ERR_TRACE("%s is Invalid!", "ret");
        return;
    }
    if (JvqvCodecInitDlopen(path) != 0) {
        CODEC_ERR_TRACE("%s is Invalid!", "sRet");
        return;
    }
    JVQV_CodecInitAllEncInfo();
    (void)JVQV_CodecInitAllDecInfo();
    JvqvCodecInitUvcInfo();
    JVQV_CODEC_InitialMsgRecord();
    JVQV_CodecInitWallpaperInfo();
    JVQV_SetCodecTaskInitFlag(1);
    JvqvAddExitStep(JVQV_EXIT_RANK_CODECS, JVQV_CodecExit);
    JVQV_S_MESSAGE start;
    std::memset(&start, 0, sizeof(start));
    start.ulParam1 = kMaxColorDepth;
    (void)JVQV_CodecStartMediaResourceMsg(&start);
    JVQV_GetCodecCapability();
    JVQV_LOG(JVQV_LOG_INFO, "JVQV_CodecTaskInit OK!");
}

u32 JVQV_CodecMsgCtrl(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "msg");
        return JVQV_ERR;
    }
    const MsgEntry *e = Find(kCodecTable, msg->usMsgID);
    return e != nullptr ? e->handler(msg) : Unknown("VCODEC", msg->usMsgID);
}

u32 JVQV_EncImgMsgCtrl(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "msg");
        return JVQV_ERR;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "Receive message, Id = %u", static_cast<u32>(msg->usMsgID));
    const MsgEntry *e = Find(kEncImgTable, msg->usMsgID);
    return e != nullptr ? e->handler(msg) : Unknown("VENCIMG", msg->usMsgID);
}

u32 JVQV_DecStmMsgCtrl(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "msg");
        return JVQV_ERR;
    }
    CODEC_INFO_TRACE("Receive message, Id = %u", static_cast<u32>(msg->usMsgID));
    const MsgEntry *e = Find(kDecStmTable, msg->usMsgID);
    return e != nullptr ? e->handler(msg) : Unknown("VDECSTM", msg->usMsgID);
}

}  // extern "C"
