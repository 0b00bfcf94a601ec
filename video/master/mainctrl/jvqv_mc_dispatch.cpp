/*
 * North message dispatch and replies: every message to VCTL passes through
 * JVQV_MCHandler, which tells the video client's requests (ids 0x00..0xa3
 * found in g_northMessageHandler, from a sender the uid check grants) from
 * the engine's control messages (the capture-control, system-control and
 * conference-management tables), times each message and answers synchronous
 * requests through VideoSyncMsgResponse. A synchronous request that nothing
 * answers (no handler, a body its handler drops) is answered with 1 when its
 * handling ends. Engine messages that carry an address or wait on a
 * semaphore are taken from the engine's own tasks only. All of it runs on the
 * VCTL thread.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jvqv_mc_dec.h"
#include "mc_dec_branch.h"
#include "mc_internal.h"
#include "secbnd.h"

namespace {

// Pairs a request id with its handler. The table may have gaps and null handlers; lookups go
// through g_northSlotIndex and not through the table order.
struct NorthSlot {
    u16 id;
    VideoNorthHandler handler;
};

// Slots with a null handler are never answered.
const NorthSlot g_northMessageHandler[] = {
    { 0x00, VideoDealInit }, { 0x01, VideoDealExit }, { 0x02, VideoDealSetAndroidObj },
    { 0x05, VideoDealGetViCount }, { 0x06, VideoDealGetViPort }, { 0x07, VideoDealGetVoCount },
    { 0x08, VideoDealGetVoPort }, { 0x09, VideoDealViOpen }, { 0x0a, VideoDealViGetQueueHandle }, { 0x0b, VideoDealViClose },
    { 0x0c, VideoDealViSetParam }, { 0x0d, VideoDealViGetParam }, { 0x0e, VideoDealViConnect }, { 0x0f, VideoDealViDisconnect }, { 0x10, VideoDealViStart }, { 0x11, VideoDealViStop }, { 0x12, VideoDealViModifyInput },
    { 0x13, VideoDealGetOrientation }, { 0x14, VideoDealVoOpen }, { 0x16, VideoDealVoSetParam }, { 0x17, VideoDealVoSetQueHandle }, { 0x18, VideoDealVoGetParam }, { 0x19, VideoDealVoSetSrc }, { 0x1a, VideoDealVoSetScreenOffset },
    { 0x1b, VideoDealVoStart }, { 0x1c, VideoDealVoStop }, { 0x1d, VideoDealVoClose }, { 0x1e, VideoDealEncoderCreate }, { 0x1f, VideoDealEncoderDelete }, { 0x20, VideoDealEncoderSetParam }, { 0x23, VideoDealEncoderSetQueHandle },
    { 0x24, VideoDealEncoderGetParam }, { 0x25, VideoDealEncoderStart }, { 0x26, VideoDealEncoderStop }, { 0x27, VideoDealEncoderSetFecParam }, { 0x28, VideoDealDecoderCreate }, { 0x29, VideoDealDecoderDelete }, { 0x2a, VideoDealDecoderSetParam },
    { 0x2b, VideoDealDecoderSetParamEx }, { 0x2c, VideoDealDecoderSetQueHandle }, { 0x2d, VideoDealDecoderGetParam }, { 0x2e, VideoDealDecoderStart }, { 0x2f, VideoDealDecoderStop }, { 0x30, VideoDealUvcInitDevice }, { 0x31, VideoDealUvcDeInitDevice },
    { 0x32, VideoDealOpenUvcPort },
    { 0x33, VideoDealSetUvcParam },
    { 0x34, VideoDealSetUvcParamEx },
    { 0x35, VideoDealStartUvcStm },
    { 0x36, VideoDealStopUvcStm },
    { 0x37, VideoDealCloseUvcPort },
    { 0x38, VideoDealMouseOpen },
    { 0x3a, VideoDealMouseSetQueHandle }, { 0x3b, VideoDealMouseConnect }, { 0x3c, VideoDealMouseStart }, { 0x3d, VideoDealMouseStop }, { 0x3e, VideoDealMouseClose }, { 0x3f, VideoDealSetViCutoutParam }, { 0x40, VideoDealSetViPtzfParam },
    { 0x41, VideoDealGetViCutoutParam }, { 0x42, VideoDealGetViPtzfParam }, { 0x43, VideoDealExecutViTrackingParam }, { 0x44, VideoDealGetViPtStatus }, { 0x45, VideoDealGetViAfStatus }, { 0x46, VideoSetFaceQueueIdToCamera }, { 0x47, VideoDealVioSetCallback },
    { 0x48, VideoDealGetSnapshot }, { 0x49, nullptr }, { 0x4a, nullptr }, { 0x4b, VideoDealSetAnnotationStatus }, { 0x4c, nullptr }, { 0x4d, nullptr },
    { 0x4e, nullptr }, { 0x4f, nullptr }, { 0x50, nullptr }, { 0x51, nullptr }, { 0x52, nullptr },
    { 0x53, nullptr }, { 0x58, VideoDealAdvancedQueueClientInit }, { 0x5a, VideoDealEncoderGetStatus },
    { 0x5b, VideoDealEncoderGetStatusInfos }, { 0x5c, VideoDealEncoderGetChrStatistics },
    { 0x5d, VideoDealDecoderGetStatus }, { 0x5e, VideoDealDecoderGetStatusInfos },
    { 0x5f, VideoDealDecoderGetChrStatistics }, { 0x60, VideoDealEncoderForceKeyFrame }, { 0x61, VideoDealEncoderModifyFrameRate }, { 0x62, VideoDealGetEncodeCapability }, { 0x63, VideoDealGetDecodeCapability },
    { 0x65, VideoDealSetWallPaperInfo }, { 0x67, VideoDealSetDecMoveState }, { 0x68, VideoDealSetAppCaptureParam }, { 0x74, VideoDealSelectViPort }, { 0x75, VideoDealSelectViPort }, { 0x76, VideoDealSetLoopMode }, { 0x77, VideoDealStartLoop },
    { 0x78, VideoDealSetVirtualParam }, { 0x79, VideoDealLocalMouseOpen }, { 0x7a, VideoDealLocalMouseStart }, { 0x7b, VideoDealLocalMouseStop }, { 0x7c, VideoDealLocalMouseSetIndependent }, { 0x7d, VideoDealLocalMouseSetParam }, { 0x7e, VideoDealLocalMouseAttach },
    { 0x7f, VideoDealLocalMouseShowEnable }, { 0x80, VideoDealLocalMouseSetQueHandle }, { 0x81, VideoDealLocalMouseClose }, { 0x82, VideoDealRemoteMouseSetBackgroundArea },
    { 0x83, VideoDealForceKeyFrame },
    { 0x84, VideoDealViReplacePort },
    { 0x85, VideoDealCreateQueue }, { 0x86, VideoDealDestroyQueue }, { 0x87, VideoDealEncoderSetParamEx }, { 0x88, VideoDealEncoderGetParamEx }, { 0x89, VideoDealViFreeze },
    { 0x8a, VideoDealViEnable }, { 0x8b, VideoDealViDisable }, { 0x8c, VideoDealVoEnable }, { 0x8d, VideoDealVoDisable }, { 0x8e, VideoDealVerifyImage }, { 0x8f, VideoDealSetSrEnable }, { 0x90, VideoDealAddFilterWindow },
    { 0x91, VideoDealDeleteFilterWindow }, { 0x92, VideoDealVoSetDefaultImage }, { 0x93, VideoDealCameraControl }, { 0x95, VideoDealCamGetPresetCount }, { 0x96, VideoDealCamQueryPreset }, { 0x97, VideoDealCamGetBdSt }, { 0x98, VideoDealViSetEptzMoveSpeed },
    { 0x99, VideoDealGetCapability }, { 0x9a, VideoDealSetDisplayMode }, { 0x9b, VideoDealCreateOverlayParam }, { 0x9c, VideoDealGetOverlayQueHandle }, { 0x9d, VideoDealSetOverlayParam }, { 0x9e, VideoDealDestroyOverlayParam }, { 0x9f, VideoDealEnableOverlayParam },
    { 0xa0, VideoDealInitAndroidObjects }, { 0xa1, VideoDealSetAndroidMediaProjection }, { 0xa2, VideoDealVoNotifyWindowDestroyed },
    { 0xa3, VideoDealSetCallback },
};
// Adding or removing a slot means changing VIDEO_NORTH_SLOT_NUM as well, because the index below
// is built from that constant.
static_assert(sizeof(g_northMessageHandler) / sizeof(g_northMessageHandler[0]) == VIDEO_NORTH_SLOT_NUM,
              "139 north slots");

// Slot of each north id (0x00..0xa3), built once at load; kNoSlot: none.
constexpr u8 kNoSlot = 0xFF;
// Slot indexes run from 0 to 138, so 0xFF can't be a real one and is free to mean "no slot".
static_assert(VIDEO_NORTH_SLOT_NUM < kNoSlot, "slot indexes fit a byte");
// Turns the search for an id into one array access. For example, id 0x05 is the fourth entry of
// the table, so slot[0x05] is 3, while slot[0x03] stays kNoSlot because no entry has that id.
struct SlotIndex {
    u8 slot[VIDEO_NORTH_MAX_ID + 1];
    SlotIndex()
    {
        std::memset(slot, kNoSlot, sizeof(slot));
        // The first slot of an id wins, as a search in table order finds it.
        for (size_t i = VIDEO_NORTH_SLOT_NUM; i-- > 0;) {
            // The id is used as an index unchecked, so each id in the table must be at most
            // VIDEO_NORTH_MAX_ID. Walking from the end lets an earlier duplicate overwrite a later
            // one.
            slot[g_northMessageHandler[i].id] = static_cast<u8>(i);
        }
    }
};
// Must stay below g_northMessageHandler in this source, since its constructor reads that table
// while the program loads.
const SlotIndex g_northSlotIndex;

// Heads of these north requests are not written to the north message ring.
const u32 kNorthRecordFilter[] = { 0x5a, 0x5b, 0x5d, 0x5e, 0x27, 0x24, 0x20, 0x95, 0x96, 0x05,
                                   0x06, 0x07, 0x08, 0x82, 0x83, 0x41, 0x42, 0x3f, 0x40 };
constexpr u32 kNorthRecordFilterNum = sizeof(kNorthRecordFilter) / sizeof(kNorthRecordFilter[0]);
static_assert(kNorthRecordFilterNum == 19, "19 filtered ids");

// An engine message handler gets only the parsed head; there is no body argument as for north
// requests.
struct EngineSlot {
    u16 id;
    VideoEngineHandler handler;
};

// The three engine tables are searched one after the other for each message, so an id may stand in
// only one of them, or two handlers would run for one message.
const EngineSlot kCaptureCtrl[] = { { VIDEO_CAP_CREATE, JVQV_McDealCaptureCreateMsg },
                                    { VIDEO_CAP_DELETE, JVQV_McDealCaptureDeleteMsg } };

const EngineSlot kConfManage[] = {
    { VIDEO_CONF_START, JVQV_McDealConfStartMsg },
    { VIDEO_CONF_END, JVQV_McDealConfEndMsg },
    { VIDEO_ENC_ONE_STM, JVQV_McDealEncOneStmMsg },
    { VIDEO_RECREATE_ENC_STM, JVQV_McDealEncReCreateMsg },
    { VIDEO_RECREATE_SWENC_STM, JVQV_McDealSWEncReCreateMsg },
    { VIDEO_DEL_ENC_STM, JVQV_McDealDelEncStmMsg },
    { VIDEO_DEC_ONE_STM, JVQV_McDealDecOneStmMsg },
    { VIDEO_SET_ENC_BITRATE, JVQV_McDealSetEncBitRateMsg },
    { VIDEO_SET_IMAGE_QUALITY, JVQV_McDealSetEncFrameRateMsg },
    { VIDEO_FASTUPDATE, JVQV_McDealSetFastUpdateMsg },
    { VIDEO_REM_LOSTRATE, JVQV_McDealLostRateMsg },
    { VIDEO_LOC_LOSTRATE, JVQV_McDealLocLostRateMsg },
    { VIDEO_DEL_DEC_STM, JVQV_McDealDelDecStmMsg },
    { VIDEO_PAUSE_DEC_STM, JVQV_McDealPauseDecStmMsg },
    { VIDEO_TND_CAPACITY_OC, JVQV_McDealSetEncTNDCapMsg },
    { VIDEO_TND_CAPACITY_OC_DEC, JVQV_McDealSetDecTNDCapMsg },
    { VIDEO_ENABLE_SEC_CLOSE_TIME, JVQV_McDealSetSecCloseTimeMsg },
    { VIDEO_ENABLE_SEC_HP_10PER, JVQV_McDealEnableSecHP10PerMsg },
    { VID_SUB_SET_MAX_NALU_LEN, JVQV_McDealSetMaxNaluSizeMsg },
    { VID_SUB_UPDATE_ENC_PARAMS, JVQV_McDealEncUpdateParamsMsg },
    { VID_SUB_REPORT_ENC_STATE, JVQV_McDealEncReportStateMsg },
    { VID_SUB_REPORT_DEC_STATE, JVQV_McDealDecReportStateMsg },
    { VID_SUB_DEC_REQ_IFRAME, JVQV_McDealDecRequestIFrameMsg },
    { VID_SUB_DEC_RECV_IFRAME, JVQV_McDealDecReportRecvIFrameMsg },
    { VID_SUB_REPORT_DEC_FORMAT, JVQV_McDealDecReportFmtMsg },
    { VID_SUB_DEC_RECREATE_DONE, JVQV_ReportReCreateDecDone },
    { 0x2010, JVQV_EncRsrcInsufficient },  // 0x2010 and 0x2011 have no name
    { 0x2011, JVQV_McDealEncOverloadStautsReportMsg },
    { VID_SUB_REPORT_WPDEC_FORMAT, JVQV_McDealWallPaperDecReportFmtMsg },
    { VID_SUB_CRE_ENC_ACK, JVQV_McDealEncCreateResultMsg },
    { VID_SUB_DEL_ENC_ACK, JVQV_McDealEncDeleteResultMsg },
    { VID_SUB_CRE_DEC_ACK, JVQV_McDealDecCreateResultMsg },
    { VID_SUB_DEL_DEC_ACK, JVQV_McDealDecResultAckMsg },
    { VID_SUB_DEC_UNSUPP_RESOLUTION, JVQV_McDealDecUnSuppFormatMsg },
    { VID_SUB_SEC_SET_BR_TO_AIRAUX, JVQV_McDealSecSetZirAuxEncBitRateMsg },
    { VIDEO_SET_FR_ADAPT_MODE, JVQV_McDealSetFrAdaptModeMsg },
    { VIDEO_SET_RTP_FLOWCTRL_MODE, JVQV_McDealSetRtpFlowCtrlModeMsg },
    { VIDEO_RECREATE_DEC_STM, JVQV_McDealDecReCreateMsg },
    { VID_SUB_REPORT_ZIR_ENC_STATE, JVQV_McDealZirEncReportStateMsg },
    { VIDEO_SET_WALLPAPER_STM, JVQV_McDealWallpaperMsg },
    { VIDEO_WALLPAPER_DEC_CREATE, JVQV_McDealWallpaperDecCreateMsg },
    { VIDEO_WALLPAPER_DEC_DELETE, JVQV_McDealWallpaperDecDeleteMsg },
    { VIDEO_SET_ENC_START_FLAG, JvqvMcDealSetEncStartFlag },
    { VIDEO_SET_MASTER_DECODER_MAIN, JVQV_McDealSetMasterDecoderMainMsg },
    { VIDEO_SET_DEC_NEED_REPORT, JVQV_McDealSetDecNeedReportMsg },
    { VIDEO_SET_IS_AUX_DELAY, JVQV_McDealSetIsAuxDelayMsg },
    { VIDEO_CODEC_MAIN_CAPABILITY, JVQV_McDealSetCodecCapability },
    { VIDEO_START_LOCAL_LOOP, VideoMcDealStartLocalLoop },
    { VIDEO_CHECK_LED_LAYOUT_MODE, VideoCheckLedLayoutMode },
    { VIDEO_ANNOTATION_READY, VideoAnnotationReadyNotify },
    { VIDEO_BG_RESOURCE_READY, VideoBgResourceInitReadyNotify },
};
static_assert(sizeof(kConfManage) / sizeof(kConfManage[0]) == 51, "51 conference entries");

const EngineSlot kSystemCtrl[] = {
    { VID_CHECK_SUBSYS_STATE, JVQV_McCheckSubSysStateMsg }, { VID_SUB_SLAVE_LOG, JVQV_McDealSlaveDebugLogMsg }, { VIDEO_VI_PLUG_STATUS, JVQV_DeviceViPlugStatus },
    { VIDEO_VO_PLUG_STATUS, JVQV_DeviceVoPlugStatus }, { VIDEO_VO_DDC_INFO, JVQV_DeviceVoDdcInfo }, { VIDEO_VI_PORT_INFO, JVQV_DeviceViPortInfo },
    { VIDEO_SCREEN_CAPTURE_STATUS, JVQV_HandleScreenCapStatus }, { VIDEO_SCREEN_VI_MOTION, JVQV_HandleScreenViMotion },
    { VIDEO_FRESH_FRAME_REQUEST, JVQV_FrashFrameRequest }, { VIDEO_INIT_OK_MSG, JVQV_SendVideoInitOk2North },
    { VIDEO_UVC_INFO, JVQV_DeviceUvcInfo }, { VIDEO_PROXY_DIE_NOTIFY, JvqvDealVideoproxyDie },
    { VIDEO_NOTIFY_MASTER_CREATE_AI_LINK, JvqvCreateMasterAiLink },
    { VIDEO_NOTIFY_MASTER_DELETE_AI_LINK, JvqvDeleteMasterAiLink }, { VIDEO_PROXY_INIT_OK_NOTIFY, JvqvDealVideoproxyInitOk },
    { VIDEO_WIN_FIRST_FRAME, JvqvDealWinGetFirstFrame }, { VIDEO_CAM_CTRL_RESULT, JvqvDealCamCtrlResult },
    { VIDEO_WIN_DESTROY_LINK, JvqvDealWinDestroyLink }, { VIDEO_PRIVACY_COVER_ERROR, JvqvDealPrivacyCoverError },
    { VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT, JvqvDealMediaControlDiedEvent }, { VIDEO_PRIVACY_COVER_READY, JvqvDealPrivacyCoverReady },
    { VIDEO_VIO_REQUEST_FAILED, JvqvDealVioRequestFailed },
};
static_assert(sizeof(kSystemCtrl) / sizeof(kSystemCtrl[0]) == 22, "22 system-control entries");

// North requests the client only posts: never answered, whatever their kind (Exit ends the message system).
const u16 kNeverAnswered[] = { 0x01 /* NUVI_VIDEO_MSG_EXIT */, 0x46 /* NUVI_VIDEO_MSG_SET_CAMERA_QUEUE_ID */,
                               0x74 /* NUVI_VIDEO_MSG_SELECT_VI_PORT */, 0x75 /* NUVI_VIDEO_MSG_OPENCLOSE_VO_PORT */ };

// The array is taken by reference so that its length is known here, and a longer list needs no
// change at the call.
template <size_t N>
bool Holds(const u16 (&ids)[N], u32 id)
{
    for (u16 one : ids) {
        if (one == id) {
            return true;
        }
    }
    return false;
}

// The synchronous request being handled on this thread (VCTL's) and whether an answer to it went out.
thread_local const TagMsgBlock *t_request = nullptr;
// Set by VideoSyncMsgResponse when it answers the request in t_request, read by the destructor of
// PendingAnswer. Thread-local, so an answer sent from another thread isn't noticed here.
thread_local bool t_answered = false;

// While alive, notes the answers to msg; at its end a synchronous request that got none is answered with 1,
// so that no client waits out its time-out for a request that nothing serves.
class PendingAnswer {
public:
    // Remembers the outer request and its answered flag, so handling a message inside the handling
    // of another one doesn't disturb the outer one's bookkeeping.
    explicit PendingAnswer(const TagMsgBlock *msg) : msg_(msg), outerRequest_(t_request), outerAnswered_(t_answered)
    {
        t_request = msg;
        t_answered = false;
    }
    // Runs on every way out of JVQV_MCHandler once the object exists, so early returns on bad or
    // refused messages get their answer as well.
    ~PendingAnswer()
    {
        // Worked out before the two restores, because they overwrite t_answered with the outer
        // request's flag.
        const bool answer = !never_ && msg_->kind == OS_MSG_KIND_SYN_REQ && !t_answered;
        t_request = outerRequest_;
        t_answered = outerAnswered_;
        if (answer) {
            MC_WARN_TRACE("msg[%u] left unanswered: answered %u", msg_->msgId, VIDEO_ERR);
            VideoSyncMsgResult(msg_, VIDEO_ERR, nullptr, 0);
        }
    }
    PendingAnswer(const PendingAnswer &) = delete;
    PendingAnswer &operator=(const PendingAnswer &) = delete;
    void Never() { never_ = true; }

private:
    const TagMsgBlock *const msg_;
    const TagMsgBlock *const outerRequest_;
    const bool outerAnswered_;
    bool never_ = false;
};

// Runs the first handler whose id matches and is silent when none does. That silence lets
// JVQV_MCHandler offer the same head to several tables.
template <size_t N>
void Branch(const EngineSlot (&table)[N], const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    for (const EngineSlot &slot : table) {
        if (slot.id == head->usMsgID) {
            slot.handler(head);
            return;
        }
    }
}

bool InNorthTable(u32 id)
{
    // The range test must come first, as it protects the array access. An id with a null handler,
    // such as 0x49, still counts as being in the table.
    return id <= VIDEO_NORTH_MAX_ID && g_northSlotIndex.slot[id] != kNoSlot;
}

// Timing statistics, kept while the forced stream type is 2 (VCTL only).
constexpr u32 kStatBuckets = 7;
// The three limits are compared with "greater than", so they take effect from 500 ms, 200 ms and
// 180000 ms (three minutes).
constexpr u32 kSlowMs = 499;
constexpr u32 kStatLogMs = 199;
constexpr u32 kStatPeriodMs = 179999;
// Written on VCTL only; atomic for the inspection from other threads.
std::atomic<u32> g_statCount{0};
// One counter per cost class; BucketOf gives the index.
std::atomic<u32> g_statBuckets[kStatBuckets] = {};
// Not atomic because only VCTL touches it; JvqvMcGetNorthStat must not start reading it from
// another thread.
u32 g_statLastReport = 0;
std::once_flag g_statOnce;

// Classes in ms: 0 to 5, 6 to 99, four steps of one hundred up to 499, and 500 or more. A cost of
// 250 gives 250 / 100 + 1 = 3, and 499 gives 5.
u32 BucketOf(u32 ms)
{
    if (ms <= 5) {
        return 0;
    }
    if (ms < 100) {
        return 1;
    }
    return ms >= 500 ? 6 : ms / 100 + 1;
}

// Counts one handled message. JVQV_MCHandler calls it for engine messages as well as north
// requests, provided they weren't turned away by an early return.
void UpdateStat(u32 msgId, u32 cost, u32 now)
{
    if (JVQV_GetForceStrmType() != 2) {
        return;
    }
    // The period starts with the first counted message. With the initial 0 as its start, that
    // message would almost surely look overdue and be logged at once.
    std::call_once(g_statOnce, [now] { g_statLastReport = now; });
    g_statCount++;
    g_statBuckets[BucketOf(cost)]++;
    // Logs for a slow message or when the period has passed, and either one restarts the period.
    // The check runs only when a message arrives, so an idle thread logs nothing. The unsigned
    // difference stays right when the clock wraps.
    if (cost > kStatLogMs || now - g_statLastReport > kStatPeriodMs) {
        MC_LOG_INFO("deal northmsg: all[%u] cost[%u %u %u %u %u %u %u] curMsgId[%u] ulDiff[%u]", g_statCount.load(),
                    g_statBuckets[0].load(), g_statBuckets[1].load(), g_statBuckets[2].load(),
                    g_statBuckets[3].load(), g_statBuckets[4].load(), g_statBuckets[5].load(),
                    g_statBuckets[6].load(), msgId, cost);
        g_statLastReport = now;
    }
}

}  // namespace

// Reads jvqvMsg without a check; the decoder handlers call it only after VideoNorthGuard has let
// the message through.
void VideoDealTrace(const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    MC_INFO_TRACE("[VIDEO DEAL] msgId[%u], submsg[%u], param1[%llu], param2[%u], len[%u]",
                  static_cast<unsigned>(jvqvMsg->usMsgID), static_cast<unsigned>(jvqvMsg->usSubMsgID),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1), jvqvMsg->ulParam2, dataLen);
}

void VideoDealTraceLog(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    VideoDealTrace(jvqvMsg, dataLen);
    MC_LOG_INFO("recv msgId[%u], dataLen[%u]", inMsg->msgId, dataLen);
}

extern "C" {

void JVQV_McRecordMsg(const JVQV_S_MESSAGE *head)
{
    JVQV_RecordMsg(head, 1);
}

// Can be called from other threads, and either pointer may be null to skip that part; buckets
// needs room for 7 values. Each value is loaded separately, so while VCTL is counting, the sum of
// the buckets can differ from the count.
void JvqvMcGetNorthStat(u32 *count, u32 buckets[7])
{
    if (count != nullptr) {
        *count = g_statCount.load();
    }
    for (u32 i = 0; buckets != nullptr && i < kStatBuckets; i++) {
        buckets[i] = g_statBuckets[i].load();
    }
}

void NuviVideoCtrlBranchMsg(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    // Looks up the block's msgId, while JVQV_MCHandler tested the usMsgID of the parsed head. The
    // two are separate fields, so the id is checked again before it serves as an index.
    if (!InNorthTable(inMsg->msgId)) {
        return;
    }
    const size_t i = g_northSlotIndex.slot[inMsg->msgId];
    const NorthSlot &slot = g_northMessageHandler[i];
    // A known id that nothing serves: it is logged, and a synchronous client gets its answer from
    // PendingAnswer.
    if (slot.handler == nullptr) {
        MC_LOG_INFO("g_northMessageHandler[%zu].pHandler is nullptr", i);
        return;
    }
    slot.handler(inMsg, jvqvMsg, data, dataLen);
}

// Handles one message from start to end. JVQV_OK means that it was dispatched and timed, not that
// its handler succeeded or that a table had an entry for it; handler results go out through the
// answers and the log.
u32 JVQV_MCHandler(TagMsgBlock *msg)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    if (msg == nullptr) {
        return JVQV_ERR;
    }
    // Has to exist before the first return that follows, because its destructor is what answers a
    // synchronous request that is turned away.
    PendingAnswer pending(msg);
    const u32 start = JVQV_CLK_getltime();
    // Parsed this early only to get the id that decides between the two kinds. A failure is just
    // logged here; the engine branch parses again and gives up then, and the north branch takes
    // its head from the payload.
    if (ParseSimpleMsg(msg, &head) != JVQV_OK) {
        MC_ERR_TRACE("failed to parse or adapt message.");
    }
    // The sender is checked only for ids the north table knows. A north id from a sender that
    // isn't granted isn't dropped at once: it goes to the engine branch and has to pass the engine
    // task check there.
    const bool north = head.usMsgID <= VIDEO_NORTH_MAX_ID && InNorthTable(head.usMsgID) &&
                       UidPermissionCheck(msg) != 0;
    u32 osMsgId = msg->msgId;
    if (north) {
        // Covers both the copy of the head and the subtraction below, which would wrap round for a
        // message shorter than a head.
        if (msg->dataLen < VIDEO_HEAD_LEN || msg->data == nullptr) {
            return JVQV_ERR;
        }
        // The head of the request, out of the bytes that came with it.
        const u8 *payload = static_cast<const u8 *>(msg->data);
        JVQV_S_MESSAGE inHead;
        // Copied instead of used in place, since the payload is plain bytes with no promise of
        // alignment for the struct.
        std::memcpy(&inHead, payload, sizeof(inHead));
        (void)JvqvNorthMsgRecord(payload, kNorthRecordFilter, kNorthRecordFilterNum);
        // A request that is exactly one head long gives 0 here, and its handler then gets a null
        // body pointer with length 0.
        const u32 dataLen = msg->dataLen - VIDEO_HEAD_LEN;
        if (Holds(kNeverAnswered, msg->msgId)) {
            pending.Never();
        }
        NuviVideoCtrlBranchMsg(msg, &inHead, dataLen != 0 ? payload + VIDEO_HEAD_LEN : nullptr, dataLen);
    } else {
        if (ParseSimpleMsg(msg, &head) != JVQV_OK) {
            MC_ERR_TRACE("failed to parse or adapt message.");
            return JVQV_ERR;
        }
        // Engine messages are the engine's own tasks' only: they carry records by address, change the
        // engine's tables or wait on its semaphores, and another service of the program may send the same
        // ids. Refused before anything reads ulParam1.
        if (JvqvFromEngineTask(msg) == 0) {
            // The precision of 16 stops the formatting after 16 characters, so the name fields
            // needn't be terminated within that length.
            MC_LOG_WARN("msg[%#x] from task [%.16s] of [%.16s] refused: not an engine task",
                        static_cast<unsigned>(head.usMsgID), msg->sendTaskName, msg->sendProcName);
            return JVQV_ERR;
        }
        Branch(kCaptureCtrl, &head);
        Branch(kSystemCtrl, &head);
        Branch(kConfManage, &head);
        // From here the slow-message log names the engine id out of the parsed head; for north
        // requests it keeps the id of the block.
        osMsgId = head.usMsgID;
    }
    const u32 now = JVQV_CLK_getltime();
    // An unsigned difference, so it stays correct when the clock wraps between the two readings.
    const u32 cost = now - start;
    if (cost > kSlowMs) {
        JVQV_DEBUG_LOG("deal msg %u cost too much time[%u]", osMsgId, cost);
        // North requests get only the debug log line; a slow engine message is also written as a
        // warning.
        if (!north) {
            MC_LOG_WARN("deal msg %u cost too much time[%u]", osMsgId, cost);
        }
    }
    UpdateStat(msg->msgId, cost, now);
    return JVQV_OK;
}

// Joins head and data in one block and sends it as the answer to inMsg. Nothing is returned, so a
// caller can't see a failure; it is only in the log.
void VideoSyncMsgResponse(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *head, const void *data, u32 dataLen)
{
    if (inMsg == nullptr || head == nullptr) {
        MC_ERR_TRACE("Response msg error");
        return;
    }
    // Null data means an answer of the head alone, whatever dataLen says. Data that is given must
    // have 1 to VIDEO_MAX_DATA_LEN bytes, which also keeps the total below from overflowing.
    if (data != nullptr && (dataLen == 0 || dataLen > VIDEO_MAX_DATA_LEN)) {
        MC_ERR_TRACE("Response msg error, dataLen=%u", dataLen);
        return;
    }
    const u32 len = data != nullptr ? dataLen : 0;
    const u32 total = len + VIDEO_HEAD_LEN;
    auto *buffer = static_cast<u8 *>(malloc(total));
    if (buffer == nullptr) {
        MC_ERR_TRACE("malloc failed, len=%d", static_cast<int>(total));
        MC_LOG_ERR("malloc failed, len=%d", static_cast<int>(total));
        return;
    }
    if (memcpy_s(buffer, total, head, VIDEO_HEAD_LEN) != 0) {
        MC_ERR_TRACE("memcpy_s error, msgId=%d rspLen=%zu", static_cast<int>(inMsg->msgId),
                     static_cast<size_t>(VIDEO_HEAD_LEN));
        free(buffer);
        return;
    }
    // The room given is what remains after the head, which is exactly len bytes. An answer without
    // data skips the copy.
    if (len != 0 && memcpy_s(buffer + VIDEO_HEAD_LEN, total - VIDEO_HEAD_LEN, data, len) != 0) {
        MC_ERR_TRACE("VideoSyncMsgResponse memcpy_s error");
        free(buffer);
        return;
    }
    // Noted before the send and whatever its result, so a failed send isn't followed by a second
    // answer from PendingAnswer. The returns above come earlier and leave the flag alone, so a
    // synchronous request whose answer could not be built is still answered with 1.
    if (inMsg == t_request) {
        t_answered = true;
    }
    // The send takes a non-const block, while the handlers only hold a const one; hence the cast.
    const u32 ret = OsMsgSynSendResp(const_cast<TagMsgBlock *>(inMsg), buffer, total);
    if (ret != 0) {
        MC_LOG_ERR("OsMsgSynSendResp return = %d", static_cast<int>(ret));
    }
    // The buffer remains this function's own and is freed whether or not the send worked.
    free(buffer);
    MC_DEBUG_TRACE("OsMsgSynSendResp msgId=%d result=%d, dataLen=%u", static_cast<int>(inMsg->msgId),
                   static_cast<int>(ret), total);
}

void VideoSyncMsgResult(const TagMsgBlock *inMsg, u32 result, const void *data, u32 dataLen)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    // The result travels in a 16-bit field, so only its low half arrives: 0x70000661 would reach
    // the client as 0x0661. A code the client has to tell apart must differ within 16 bits.
    head.usSubMsgID = static_cast<u16>(result);
    VideoSyncMsgResponse(inMsg, &head, data, dataLen);
}

}  // extern "C"
