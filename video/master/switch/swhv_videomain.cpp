/*
 * The switch task SWHV (17): its start-up in a fixed order (log ring,
 * channel tables, six pools, data channels, message record, shared-queue
 * records, the 10 ms tick), the handler that every message of both switch
 * tasks reaches, the routing by message id, the fixed configuration record
 * and the record of the last 2000 messages. Everything here runs on the
 * SWHV thread.
 */
#include <cstdlib>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_videomain.cpp";

SWHV_CFG_PARAM g_swhvCfg;
u32 m_udwMaxRemChanNum;
u32 m_udwMaxLocChanNum;
u32 m_udwMaxSwhvChanNum;
/* The 10 ms tick reads the receive channels' queues; it runs while one is in use. */
JvqvDemandTimer g_swhvTimer(1, TASKIDX_SWHV, TASKIDX_SWHV, SWHV_MSG_10MS_TIMER);
u32 g_swhvContentNext;
u32 g_swhvUnknownMsgs;

struct Route {
    u16 id;
    int (*handler)(JVQV_S_MESSAGE *msg);
};

const Route kMainRoutes[] = {
    { SWHV_MSG_H323_PACKET, SWHV_ProcReportVideoH323Packet },
    { SWITCH_MSG_ADD_VIDEO_CHAN, SWHV_ProcAddVideoChanlMsgFromMain },
    { SWITCH_MSG_DEL_VIDEO_CHAN, SWHV_ProcDelOneVideoChanlMsgFromMain },
    { SWITCH_MSG_DEL_ALL_VIDEO, SWHV_ProcDelAllVideoChanlMsgFromMain },
    { SWITCH_MSG_VIDEO_SWITCH, SWHV_ProcVideoSwitchMsgFromMain },
    { SWITCH_MSG_MODIFY_ENC_SEC_CAP, SWHV_ProModifySecCap },
    { SWITCH_MSG_MODIFY_DEC_SEC_CAP, SWHV_ProModifySecCap },
    { SWITCH_MSG_MODIFY_DEC_VID_PT, SWHV_ProModifyDecVidPT },
    { SWITCH_MSG_UPDATE_FRAME_RATE, SWHV_UpdateFrameRate },
    { SWHV_MSG_MOUSE_INFO, SwhvSendMouseInfo },
    { SWHV_MSG_DESTROY_QUEUE, Swhv_DestoryOneQueue },
    { SWITCH_MSG_MJPEG_STREAM, SwhvProcMjpegStream },
};

/* One start-up step: a failure is written to the debug log and ends the start-up. */
bool Step(u32 ret, const char *failText)
{
    if (ret == SWHV_OK) {
        return true;
    }
    SWHV_ERR_TRACE("%s", failText);
    SWHV_DebugLog("SwhvInitTask", __LINE__, "%s", failText);
    return false;
}

}  // namespace

extern "C" {

u32 g_ulSwhvMsgRecordCount;
SWHV_MSG_STORE_S *g_stSwhvMsgStore;
JVQV_S_MESSAGE *g_stSwhvMsgRecord;
SWHV_MSG_CONTENT_S *g_stSwhvMsgContent;

u32 JVQV_GetMaxSwhvChanNum(void) { return m_udwMaxSwhvChanNum; }
u32 JVQV_GetMaxRemChanNum(void) { return m_udwMaxRemChanNum; }
u32 JVQV_GetMaxLocChanNum(void) { return m_udwMaxLocChanNum; }
SWHV_CFG_PARAM *SWHV_GetSwhvParam(void) { return &g_swhvCfg; }
u32 SwhvGetUnknownMsgCount(void) { return g_swhvUnknownMsgs; }

u32 SWHV_GetConfigParam(SWHV_CFG_PARAM *cfg)
{
    if (cfg == nullptr) {
        SWHV_ERR_TRACE("param error!");
        return SWHV_ERR;
    }
    cfg->udwRemChanNum = 45;
    cfg->udwLocMainChanNum = 2;
    cfg->udwLocMidChanNum = 8;
    cfg->udwLocAuxChanNum = 2;
    cfg->udwMaxBitRate = 8000;
    return SWHV_OK;
}

void SWHV_ModuleInit(void)
{
    std::memset(&g_swhvCfg, 0, sizeof(g_swhvCfg));
    if (SWHV_GetConfigParam(&g_swhvCfg) != SWHV_OK) {
        SWHV_ERR_TRACE("Get config param fail");
    }
    m_udwMaxRemChanNum = SWHV_REM_CHAN_NUM;
    SWHV_INFO_TRACE("m_udwMaxRemChanNum = %d", static_cast<int>(m_udwMaxRemChanNum));
    m_udwMaxLocChanNum = SWHV_LOC_CHAN_NUM;
    SWHV_INFO_TRACE("m_udwMaxLocChanNum = %d", static_cast<int>(m_udwMaxLocChanNum));
    m_udwMaxSwhvChanNum = m_udwMaxRemChanNum + m_udwMaxLocChanNum;
    SWHV_INFO_TRACE("m_udwMaxSwhvChanNum = %d", static_cast<int>(m_udwMaxSwhvChanNum));
    SWHV_InitChanMgnt();
    SWHV_INFO_TRACE("SWHV_ModuleInit Successful");
}

static bool AnyRecvChannel()
{
    for (u32 c = 0; c < SWHV_REM_CHAN_NUM; ++c) {
        const SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
        if (chan != nullptr && chan->udwRecvUsed != 0) {
            return true;
        }
    }
    return false;
}

u32 Swhv_InitTimer(void)
{
    if (AnyRecvChannel() && SwhvKickRecvTimer() != SWHV_OK) {
        return SWHV_ERR;
    }
    SWHV_INFO_TRACE("Swhv_InitTimer Successful!!!");
    return SWHV_OK;
}

u32 SwhvKickRecvTimer(void)
{
    if (!g_swhvTimer.Kick()) {
        SWHV_ERR_TRACE("Err to create TmrOut timer!");
        return SWHV_ERR;
    }
    return SWHV_OK;
}

void SwhvRecvTimerIdle(void) { g_swhvTimer.IdleUnless(AnyRecvChannel); }

u64 SwhvRecvTimerId(void) { return g_swhvTimer.Id(); }

void SwhvInitMsgRecord(void)
{
    if (g_stSwhvMsgRecord != nullptr) {
        return;  /* made once; a second start-up keeps what was recorded */
    }
    JVQV_S_MESSAGE *record = static_cast<JVQV_S_MESSAGE *>(std::calloc(SWHV_MSG_RECORD_NUM, sizeof(JVQV_S_MESSAGE)));
    SWHV_MSG_STORE_S *store = static_cast<SWHV_MSG_STORE_S *>(std::calloc(SWHV_MSG_RECORD_NUM, sizeof(SWHV_MSG_STORE_S)));
    SWHV_MSG_CONTENT_S *content =
        static_cast<SWHV_MSG_CONTENT_S *>(std::calloc(SWHV_MSG_CONTENT_NUM, sizeof(SWHV_MSG_CONTENT_S)));
    if (record == nullptr || store == nullptr || content == nullptr) {
        SWHV_ERR_TRACE(record == nullptr  ? "g_stSwhvMsgRecord is NULL!!!"
                       : store == nullptr ? "g_stSwhvMsgStore is NULL!!!"
                                          : "g_stSwhvMsgContent is NULL!!!");
        std::free(record);
        std::free(store);
        std::free(content);
        return;
    }
    for (u32 i = 0; i < SWHV_MSG_RECORD_NUM; ++i) {
        store[i].udwContentIdx = JVQV_INVALID_U32;
    }
    g_ulSwhvMsgRecordCount = 0;
    g_swhvContentNext = 0;
    g_stSwhvMsgStore = store;
    g_stSwhvMsgContent = content;
    __atomic_store_n(&g_stSwhvMsgRecord, record, __ATOMIC_RELEASE);  /* published last, for inspection */
    SWHV_INFO_TRACE("SwhvInitMsgRecord Successful!!!");
}

void SwhvRecordMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg is NULL!");
        return;
    }
    if (msg->usMsgID == SWHV_MSG_H323_PACKET) {
        return;
    }
    if (g_stSwhvMsgRecord == nullptr || g_stSwhvMsgContent == nullptr || g_stSwhvMsgStore == nullptr) {
        SWHV_ERR_TRACE(g_stSwhvMsgRecord == nullptr    ? "g_stSwhvMsgRecord is NULL!"
                       : g_stSwhvMsgContent == nullptr ? "g_stSwhvMsgContent is NULL!"
                                                       : "g_stSwhvMsgStore is NULL!");
        return;
    }
    u32 n = g_ulSwhvMsgRecordCount;
    if (n >= SWHV_MSG_RECORD_NUM) {
        n = 0;
    }
    g_ulSwhvMsgRecordCount = n + 1;
    g_stSwhvMsgRecord[n] = *msg;
    (void)JVQV_GetSysTimeEx(&g_stSwhvMsgStore[n].stTime);
    g_stSwhvMsgStore[n].udwContentIdx = JVQV_INVALID_U32;
    /* Only an add-channel message keeps its payload, and only one that has one. */
    if (msg->usMsgID != SWITCH_MSG_ADD_VIDEO_CHAN || msg->ulParam1 == 0) {
        return;
    }
    u32 s = g_swhvContentNext;
    if (s >= SWHV_MSG_CONTENT_NUM) {
        s = 0;
    }
    g_swhvContentNext = s + 1;
    for (u32 i = 0; i < SWHV_MSG_RECORD_NUM; ++i) {
        if (g_stSwhvMsgStore[i].udwContentIdx == s) {
            g_stSwhvMsgStore[i].udwContentIdx = JVQV_INVALID_U32;
        }
    }
    const u32 len = msg->ulParam2 < SWHV_MSG_CONTENT_LEN ? msg->ulParam2 : SWHV_MSG_CONTENT_LEN;
    std::memset(g_stSwhvMsgContent[s].aucContent, 0, SWHV_MSG_CONTENT_LEN);
    std::memcpy(g_stSwhvMsgContent[s].aucContent, reinterpret_cast<const void *>(msg->ulParam1), len);
    g_stSwhvMsgContent[s].usMsgID = msg->usMsgID;
    g_stSwhvMsgStore[n].udwContentIdx = s;
}

u32 SwhvInitTask(void)
{
    SWHV_InitialLogRecord();
    SWHV_ModuleInit();
    if (!Step(SwhInitSwhToVidBufPool(), "ERROR: SwhInitSwhToVidBufPool failed, VidTask init failed!") ||
        !Step(SwhInitVidToSwhBufPool(), "ERROR: SwhInitVidToSwhBufPool failed, VidTask init failed!") ||
        !Step(SwhInitSECBufPool(), "ERROR: SwhInitSECBufPool failed, VidTask init failed!") ||
        !Step(SwhInitSECEncBufPool(), "ERROR: \n\rSWH: SwhInitSECEncBufPool failed, VidTask init failed!") ||
        !Step(SwhInitSECDecBufPool(), "ERROR: SwhInitSECDecBufPool failed, VidTask init failed!") ||
        !Step(SwhInitH263PlusH263BufPool(), "ERROR: SwhInitH263PlusH263BufPool failed, VidTask init failed!") ||
        !Step(SWHV_CreateAllVidToSwhvDataChan(),
              "ERROR: SWHV_CreateAllVidToSwhvDataChan failed, VidTask init failed!") ||
        !Step(SWHV_CreateAllSwhvToVidDataChan(),
              "ERROR: SWHV_CreateAllSwhvToVidDataChan failed, VidTask init failed!")) {
        return SWHV_ERR;
    }
    SwhvInitMsgRecord();
    (void)SwhvInitStmNoToShareQHandle();
    if (!Step(Swhv_InitTimer(), "ERROR: PLOV_TmrCreate 10MS TIMER result:failed!")) {
        return SWHV_ERR;
    }
    JvqvAddExitStep(JVQV_EXIT_RANK_SWITCH, SwhvExitTask);
    SWHV_INFO_TRACE("SwhvInitTask is Successful");
    return SWHV_OK;
}

void SwhvExitTask(void)
{
    SWHV_ClearAllDataChans();
    SwhFreeAllBufPools();
}

int SWHV_ProcVideoMsgFromMainModule(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("ProcMsgFromMain, pMsg = NULL!");
        return static_cast<int>(SWHV_ERR_NULL);
    }
    for (const Route &r : kMainRoutes) {
        if (r.id == msg->usMsgID) {
            const int ret = r.handler(msg);
            if (ret != 0) {
                (void)__atomic_fetch_add(&g_ulSwhvtest[55], 1u, __ATOMIC_RELAXED);
                SWHV_ERR_TRACE("Failed to process the control message! ret[%d], Msg ID[%u]", ret,
                               static_cast<u32>(msg->usMsgID));
            }
            return ret;
        }
    }
    SWHV_ERR_TRACE("Msg ID[%u] is error!", static_cast<u32>(msg->usMsgID));
    (void)__atomic_fetch_add(&g_ulSwhvtest[54], 1u, __ATOMIC_RELAXED);
    ++g_swhvUnknownMsgs;
    return 0;
}

int SWHV_ProcMsgFromSwitchModule(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg = NULL!");
        (void)__atomic_fetch_add(&g_ulSwhvtest[98], 1u, __ATOMIC_RELAXED);
        return static_cast<int>(SWHV_ERR_NULL);
    }
    if (msg->usMsgID != SWHV_MSG_10MS_TIMER) {
        SWHV_ERR_TRACE("VideoProcTask, Receive invalid msg ( Come from switch module )!");
        SWHV_ERR_TRACE("TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%llx, P2 = 0x%x", static_cast<int>(msg->ulSenderPid),
                       msg->usMsgID, msg->usSubMsgID, static_cast<unsigned long long>(msg->ulParam1), msg->ulParam2);
        return -1;
    }
    return SWHV_ProcVideo10msTimerMsg(msg);
}

int SWHV_MsgDealHandle(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("Msg is NULL!");
        return 1;
    }
    int ret;
    switch (msg->ulSenderPid) {
    case TASKIDX_VCTL:
    case TASKIDX_VMOUSE:
    case TASKIDX_VLCM:
        SwhvRecordMsg(msg);
        ret = SWHV_ProcVideoMsgFromMainModule(msg);
        break;
    case TASKIDX_VCODEC:
        ret = SWHV_ProcVideoMsgFromMainModule(msg);
        break;
    case TASKIDX_SWHV:
        ret = SWHV_ProcMsgFromSwitchModule(msg);
        break;
    default:
        SWHV_ERR_TRACE("VideoProcTask, Receive invalid msg! TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%llx, P2 = 0x%x",
                       static_cast<int>(msg->ulSenderPid), msg->usMsgID, msg->usSubMsgID,
                       static_cast<unsigned long long>(msg->ulParam1), msg->ulParam2);
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR,
                      "VideoProcTask, Receive invalid msg! TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%llx, P2 = 0x%x",
                      static_cast<int>(msg->ulSenderPid), msg->usMsgID, msg->usSubMsgID,
                      static_cast<unsigned long long>(msg->ulParam1), msg->ulParam2);
        return 1;
    }
    if (ret != 0) {
        SWHV_ERR_TRACE("Proc msg fail!ret = %d ulTaskID = %u", ret, msg->ulSenderPid);
    }
    return ret;
}

}  // extern "C"
