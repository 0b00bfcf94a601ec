// The media service: the media control block and the DOVI block, the
// media-control client's bring-up, the stream record defaults, the media
// session and the registered callbacks.
#include "pc_media.h"

#include <string.h>

#include "media_client.h"
#include "os_mem.h"
#include "os_thread.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_events.h"
#include "pc_media_face.h"
#include "pc_media_host.h"
#include "secbnd.h"
#include "pc_media_caps.h"
#include "pc_media_policy.h"
#include "pc_media_terminal.h"

#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

const u32 kClientRegistered = 2;    // NuvzOrizaInitialize: initialised and registered
const u32 kInitRetryMs = 200;
const u32 kInitMaxWaitMs = 10000;   // 50 attempts
const u32 kInitMaxAttempts = kInitMaxWaitMs / kInitRetryMs;
const u32 kWorkerDrainMs = 60000;   // each media-control call gives up after seconds

ProjectionClientMediaBasic *g_mediaBlock = nullptr; // the media control block
ProjectionClientMediaBasic *g_doviBlock = nullptr;  // the DOVI block

ProjectionClientMediaBasic *AllocBlock()
{
    return static_cast<ProjectionClientMediaBasic *>(
        OsMemMallocSetCharMon(sizeof(ProjectionClientMediaBasic), 0, 0, 0, __LINE__, __FILE__));
}

void ClearIds(MediaChanParams &record)
{
    record.streamId = PC_MEDIA_INVALID_ID;
    record.deviceId = PC_MEDIA_INVALID_ID;
}

void InitDoviBlock(ProjectionClientMediaBasic &dovi)
{
    dovi.blockSize = sizeof(ProjectionClientMediaBasic);
    MEDIA_LOG(PC_LOG_INFO, "zir DOVI block mem size:%u", dovi.blockSize);
    MediaChanParams &video = dovi.vidChannelParams;
    video.channelMode = 1;
    ClearIds(video);
    video.protocol = 0;
    video.word2 = 2;
    video.payloadType = 127;
    ClearIds(dovi.thirdChannelParams);
    dovi.virtualStreamId = PC_MEDIA_INVALID_ID;
    MEDIA_LOG(PC_LOG_INFO, "[DOVI] Dovi block init done.");
}

void FreeBlock(ProjectionClientMediaBasic *&block, bool wipe)
{
    if (block == nullptr) {
        return;
    }
    if (wipe) {
        (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    }
    (void)OSMemTypeFreeMon(block, 0, 0, __LINE__, __FILE__);
    block = nullptr;
}

} // namespace

void ProjectionClientInitMedia(void)
{
    MEDIA_LOG(PC_LOG_INFO, "ProjectionClientInitMedia in");
    if (g_mediaBlock != nullptr) {
        return;
    }
    g_mediaBlock = AllocBlock();
    if (g_mediaBlock == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "malloc failed");
    }
}

void ProjectionClientGetGlbCtlBlockTmp(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_mediaBlock;
    }
}

void ProjectionClientGetGlbCtlBlock(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_mediaBlock;
    }
}

void ProjectionClientGetDoviBlock(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_doviBlock;
    }
}

void ProjectionClientInitSessionParam(MediaChanParams *record)
{
    if (record == nullptr) {
        return;
    }
    record->channelMode = 2;
    record->word1 = 1;
    record->uiAvgDataRate = 1920;
    record->protocol = 0;
    record->word2 = 3;
    record->payloadType = 105;
    record->profile = 100;
    record->maxLevel = 40;
    record->uiFrameWidth = 1280;
    record->uiFrameHeight = 720;
    record->word3 = 10;
    record->uiMaxDataRate = 2560;
    record->uiFrameRate = 10;
    record->word4 = 5;
    record->enPacketMode = 0;
    record->antiLossType = 0;
    record->effectPriority = 1;
    record->cursorFlags[0] = 0;
    record->cursorFlags[1] = 0;
    record->uiScrFormat = PC_MEDIA_SCREEN_FORMAT;
    record->commonCapsReceived = 0;
    record->inConference = 0;
}

void ProjectionClientInitChanParams(void)
{
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    InitLocalCaps();
    block->pScrnSizeCallBack = CaptureScreenInfoCallback;
    block->pUserSetCapsCallBack = SetMediaCapCallBack;
    block->pAuxEncPolicyCallBack = SetPolicyCapsCallBack;
    ZirScreenInfoS screen;
    PcGetCurrentScreen(block, &screen);
    screen.width = 0;
    screen.height = 0;
    screen.frameRate = 0;
    PcSetCurrentScreen(block, &screen);
    block->isSupportHid = 0;
    block->vidChannelParams.uiScrFormat = PC_MEDIA_SCREEN_FORMAT;
    block->vidChannelParams.shareType = 0;
    block->vidChannelParams.appHandle = 0;
    block->vidChannelParams.isNeedDeleteEncoder = 0;
    (void)memset_s(&block->commonCodecInfo, sizeof(block->commonCodecInfo), 0, sizeof(block->commonCodecInfo));
}

u32 ProjectionClientInitMediaService(void)
{
    ProjectionClientInitMedia();
    ProjectionClientInitChanParams();
    MEDIA_LOG(PC_LOG_INFO, "before NuvzOrizaInitialize!");
    u32 waited = 0;
    for (;;) {
        u32 ret = NuvzOrizaInitialize(MediaServiceEventCallback);
        if (ret == kClientRegistered) {
            break;
        }
        MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaInitialize failed:%#x, total wait %u ms.", ret, waited);
        (void)OsSleepMs(kInitRetryMs);
        waited += kInitRetryMs;
        if (waited >= kInitMaxWaitMs) {
            MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaInitialize exceed max retry time %u return.", kInitMaxAttempts);
            return 1;
        }
    }
    MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaInitialize succeed, total wait %u ms.", waited);
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block != nullptr) {
        block->blockSize = sizeof(ProjectionClientMediaBasic);
        MEDIA_LOG(PC_LOG_INFO, "zir ctrl block mem size:%u", block->blockSize);
    }
    UpdateVideoEncCap(false);
    if (block != nullptr) {
        InitLocalCaps();
        block->vidChannelParams.uiScrFormat = PC_MEDIA_SCREEN_FORMAT;
        MEDIA_LOG(PC_LOG_INFO, "stVideoParams.uiScrFormat = NUVI_SHARE_DOVI_SCR_FORMAT");
        ClearIds(block->vidChannelParams);
        ClearIds(block->audChannelParams);
        ClearIds(block->mouseChannelParams);
        // The media event callback may read them already (monitor events).
        __atomic_store_n(&block->snapshotStreamId[0], PC_MEDIA_INVALID_ID, __ATOMIC_RELAXED);
        __atomic_store_n(&block->snapshotStreamId[1], PC_MEDIA_INVALID_ID, __ATOMIC_RELAXED);
        block->snapshotQueueId[0] = PC_MEDIA_INVALID_ID;
        block->snapshotQueueId[1] = PC_MEDIA_INVALID_ID;
        block->vidChannelParams.commonCapsReceived = 0;
    }
    CreateSnapshotStreams();
    InitSnapshotQueues();
    LoadFrameAdjustTable();
    if (g_doviBlock == nullptr) {
        g_doviBlock = AllocBlock();
    }
    if (g_doviBlock == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "DOVI block malloc failed!");
    } else {
        InitDoviBlock(*g_doviBlock);
    }
    PcHostInitMirrorBlock();
    MEDIA_LOG(PC_LOG_INFO, "end ProjectionClientInitMediaService");
    return 0;
}

void ProjectionClientUninitMediaService(void)
{
    MEDIA_LOG(PC_LOG_INFO, "start %s", __func__);
    if (g_mediaBlock == nullptr) {
        return;
    }
    // The worker's jobs work on the blocks: those queued run first. A
    // worker that never gets through keeps them.
    if (!ProjectionMediaWorker::Drain(kWorkerDrainMs)) {
        MEDIA_LOG(PC_LOG_ERR, "media worker still busy, blocks kept");
        return;
    }
    FreeFrameAdjustTables();
    FreeBlock(g_mediaBlock, false);
    FreeBlock(g_doviBlock, true);
}

u32 ProjectionClientCreateSession(const void *request, u32 *sessionId)
{
    if (request == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "invalid param!");
        return 1;
    }
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    if (block->uzOrizaSessId != 0) {
        MEDIA_LOG(PC_LOG_INFO, "MediaSess had created.");
        return 0;
    }
    ProjectionClientInitSessionParam(&block->vidChannelParams);
    if (sessionId != nullptr) {
        *sessionId = block->uzOrizaSessId;
    }
    return 0;
}

u32 ProjectionClientDeleteSession(u32 sessionId)
{
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    if (block->uzOrizaSessId != 0 && block->uzOrizaSessId == sessionId) {
        block->uzOrizaSessId = 0;
    } else {
        MEDIA_LOG(PC_LOG_INFO, "MediaSess had been deleted!");
    }
    return 0;
}

u32 RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback)
{
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // Read by the frame timer's expiries on the media worker.
    __atomic_store_n(&block->realTimeReportCallBack, callback, __ATOMIC_RELEASE);
    return 0;
}

u32 RegisterScreenSizeChangeNotifyCallBack(ProjectionScreenSizeChangeCallback callback)
{
    ProjectionClientMediaBasic *block = g_mediaBlock;
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    block->screenSizeNotifyCallBack = callback;
    return 0;
}

void ProjectionClientSetScrnSizeCallBack(void *) {}

bool IsSupportHid(void)
{
    ProjectionClientMediaBasic *block = g_mediaBlock;
    return block != nullptr && block->isSupportHid != 0;
}

u32 ProjectionClientSetMediaLogParams(const ProjectionMediaLogParams *params)
{
    if (params == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "invalid param!");
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "[MEDIA_SetLog]switch:%d, mode:%d, cb:%d, size:%u, file num:%u, level:%d", 1, 0, 0,
              params->size / 1000, params->fileNum, static_cast<int>(params->level));
    MEDIA_LOG(PC_LOG_INFO, "[RtpSetLog] level %u size %u count %u", params->level, params->size / 1000,
              params->fileNum);
    // This system has no media log of its own to configure.
    MEDIA_LOG(PC_LOG_ERR, "MEDIA_SetLog failed[%d]!", 1);
    MEDIA_LOG(PC_LOG_ERR, "MEDIA_SetSupportLog failed[%d]!", 1);
    return 1;
}

void GetVideoBuffer(u32 kind, u32 length, ProjectionMediaBufferRequest *request)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || cfg->videoCallback == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "videoCallback is null!");
        return;
    }
    if (request == nullptr) {
        return;
    }
    ProjectionMediaBufferRequest asked{};
    asked.kind = PC_MEDIA_BUFFER_KIND;
    asked.length = length;
    asked.data = request->data;
    (void)kind;
    cfg->videoCallback(&asked);
    request->kind = PC_MEDIA_BUFFER_KIND;
    request->length = asked.length;
    request->buffer = asked.buffer;
}

void GetAudioBuffer(const ProjectionMediaBufferRequest *request)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || cfg->audioCallback == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "audioCallback is null fail!");
        return;
    }
    if (request == nullptr) {
        return;
    }
    cfg->audioCallback(request->length, request->data, request->kind);
}
