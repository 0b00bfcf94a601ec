/*
 * The switch's channel tables: 57 switch channels (remote 0..44, local
 * 45..56 = send stream - 51), one pending-buffer record each, and the data
 * channels that meet the video side (45 switch-to-video, 12 video-to-switch).
 * It builds them at start-up, registers the data channels at the codec
 * control adapter, and binds a data channel to a switch channel by building
 * its empty queue (swhv_queue.cpp). Records are written on the SWHV thread
 * only; other threads reach the data channels through the queue calls.
 */
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_videomain.cpp";

SWHV_CHAN_INFO_S *g_chanInfo;      /* 57 records, or null when the table could not be made */
SWHV_BUFFER_INFO_S *g_bufferInfo;
OsSem m_SwhSendPakgSemID[SWHV_CHAN_NUM];
SWHV_S2V_DATA_CHAN_S g_s2vDataChan[SWHV_REM_CHAN_NUM];
SWHV_V2S_DATA_CHAN_S g_v2sDataChan[SWHV_LOC_CHAN_NUM];

u32 WaitForMainControl(void)
{
    if (JVQV_WaitForVIDCTRLTaskSyn() == 0) {
        SWHV_ERR_TRACE("WaitForMscTaskSyn error!");
        return SWHV_ERR_SYNC;
    }
    SWHV_INFO_TRACE("JVQV_WaitForVIDCTRLTaskSyn Successful!!!");
    return SWHV_OK;
}

u32 CreateV2SChans(void)
{
    for (u32 n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        SWHV_V2S_DATA_CHAN_S &dc = g_v2sDataChan[n];
        dc.udwChanNo = n;
        dc.pstSem = SwhGetSwhSem(n + SWHV_REM_CHAN_NUM);
        SwhSemCreate(dc.pstSem, "&m_audwSwhSemID[i + m_udwMaxRemChanNum]");
        char name[8];
        (void)std::snprintf(name, sizeof(name), "SRP%X", n);
        u32 id = 0;
        if (JVQV_q_create(name, 200, &id, 0, 9600) != JVQV_OK) {
            SWHV_ERR_TRACE("Init rev pSOS queue failed!");
            dc.udwFullQueId = 0;
            return SWHV_ERR_OS_QUEUE;
        }
        dc.udwFullQueId = id;
        dc.ucRealLen = 0;
        dc.udwChanBalance = 0;
        dc.FQLh = dc.FQGtOK = dc.FQGtFd = dc.FQSdOK = dc.FQSdFd = 0;
    }
    for (u32 n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        g_v2sDataChan[n].pfnAlloc = SwhGetV2SAllocEmptyVideoBufFunc(n);
        g_v2sDataChan[n].pfnReturn = SwhGetV2SReturnFullVideoBufFunc(n);
    }
    for (u32 n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        char name[8];
        (void)std::snprintf(name, sizeof(name), "SRV%X", n);
        if (JVQV_RegistVideoToSwitchQueue(name, 96 + n, TASKIDX_SWHV, g_v2sDataChan[n].pfnAlloc,
                                          g_v2sDataChan[n].pfnReturn) != 1) {
            SWHV_ERR_TRACE("CreatMscQueue[%d] for rcv video data fail!", static_cast<int>(n));
            return SWHV_ERR_SYNC;
        }
    }
    return SWHV_OK;
}

/* Gives every buffer in hand back to pool; a take that finds none ends the drain. */
void DrainEmptyQueue(u32 dataChan, bool remote, u32 *inQueue)
{
    const u64 pool = remote ? SwhGetSwhToVidBufPoolHandle() : SwhGetVidToSwhBufPoolHandle();
    while (*inQueue != 0) {
        u32 len = SWHV_BUF_LEN;
        if (!remote) {
            SWHV_INFO_TRACE("call SwhGetEmptyBufFromVidToSwhEmptyQueue.");
        }
        void *buf = remote ? SwhGetEmptyBufFromSwhToVidEmptyQueue(dataChan, &len)
                           : SwhGetEmptyBufFromVidToSwhEmptyQueue(dataChan, &len);
        if (buf == nullptr) {
            SWHV_ERR_TRACE("[%d], empty buffer error!", static_cast<int>(dataChan));
            return;
        }
        if (!remote) {
            SWHV_INFO_TRACE("[%d], get empty buffer!", static_cast<int>(dataChan));
        }
        if (SwhReturnBufToBufPool(pool, buf) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
    }
}

void ClearEmptyQueue(OsSem *sem, SWHV_EMPTY_QUE_S *que, const char *semName)
{
    if (!SwhSemP(sem, semName)) {
        return;
    }
    std::memset(que, 0, sizeof(*que));
    SwhSemV(sem, semName);
}

}  // namespace

SWHV_S2V_DATA_CHAN_S *SwhS2VDataChans(void) { return g_s2vDataChan; }
SWHV_V2S_DATA_CHAN_S *SwhV2SDataChans(void) { return g_v2sDataChan; }

extern "C" {

u32 SWHV_InitVideoAttrib(SWHV_VIDEO_ATTRIB_S *attr)
{
    if (attr == nullptr) {
        return SWHV_ERR_PARAM;
    }
    std::memset(attr, 0xFF, sizeof(*attr));
    return SWHV_OK;
}

u32 SWHV_InitSrcChanInfo(SWHV_SRC_CHAN_S *src)
{
    if (src == nullptr) {
        return SWHV_ERR_PARAM;
    }
    src->udwSrcIsLocOrRem = 0;
    src->udwSrcStmNo = JVQV_INVALID_U32;
    src->udwSrcAdaptNo = 0;
    src->udwSrcReserved = JVQV_INVALID_U32;
    src->udwSrcSwhvChanNo = JVQV_INVALID_U32;
    return SWHV_OK;
}

u32 NuviInitSwhvChanInfo(SWHV_CHAN_INFO_S *rec, u32 chan)
{
    if (rec == nullptr) {
        SWHV_ERR_TRACE("swhvChan is null");
        return SWHV_ERR;
    }
    const u32 dataChan = chan < SWHV_REM_CHAN_NUM ? chan : chan - SWHV_REM_CHAN_NUM;
    rec->udwSwhvChanNo = chan;
    rec->stmNO = JVQV_INVALID_U32;
    rec->udwStmType = JVQV_INVALID_U32;
    rec->udwAdaptNO = JVQV_INVALID_U32;
    rec->udwBand = 0;
    rec->udwEcCap = 0;
    rec->udwRouteEcCap = JVQV_INVALID_U32;
    rec->ucIsMouseChan = 0;
    rec->udwRecvUsed = 0;
    rec->udwIsMP = 0;
    rec->udwAdpt = 0;
    rec->udwIsLoc = 0;
    rec->udwS2VDataChanNo = dataChan;
    rec->udwRouteS2VWord = JVQV_INVALID_U32;
    rec->udwRouteS2VFlag = 0;
    if (SWHV_InitVideoAttrib(&rec->stRecvAttrib) != SWHV_OK || SWHV_InitVideoAttrib(&rec->stSendAttrib) != SWHV_OK) {
        SWHV_ERR_TRACE("Init video attrib fail");
    }
    rec->pstSecRstRcvHandle = nullptr;
    rec->udwSndChanStatus = 0;
    rec->udwV2SDataChanNo = dataChan;
    rec->udwSendBandLimit = 0;
    rec->udwRouteV2SWord = 0;
    rec->udwTime = 0;
    if (SWHV_InitSrcChanInfo(&rec->stSrcChan) != SWHV_OK) {
        SWHV_ERR_TRACE("Init src chan info fail");
    }
    rec->pstSecDecSndHandle = nullptr;
    rec->pstSecEncSndHandle = nullptr;
    rec->pstH263PlusVsH263SndHandle = nullptr;
    rec->udwRouteHandleWord = 0;
    rec->udwPkgs = 0;
    rec->udwLastSeqNum = JVQV_INVALID_U32;
    rec->udwFirstPktFlag = 0;
    rec->udwFirstFrameFlag = 0;
    return SWHV_OK;
}

u32 SWHV_InitOneSwhvChanlInfo(u32 chan)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (rec == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan is NULL.");
        return SWHV_ERR_NULL;
    }
    std::memset(rec->aucSvcLayer, 0, sizeof(rec->aucSvcLayer));
    const u32 ret = NuviInitSwhvChanInfo(rec, chan);
    if (ret != SWHV_OK) {
        SWHV_INFO_TRACE("Init Fail");
        return ret;
    }
    std::memset(&rec->stCnt, 0, sizeof(rec->stCnt));
    rec->udwPacketsPolled = 0;
    return SWHV_OK;
}

u32 SwhvInitOneSwhvbufferInfo(u32 chan)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("chnNO Over");
        return SWHV_ERR;
    }
    if (g_bufferInfo == nullptr) {
        SWHV_ERR_TRACE("swhvBuffer is NULL.");
        return SWHV_ERR;
    }
    SWHV_BUFFER_INFO_S &b = g_bufferInfo[chan];
    b.udwChanNo = chan;
    b.udwPendCnt = 0;
    std::memset(b.apstPendBuf, 0, sizeof(b.apstPendBuf));
    SwhSemCreate(&m_SwhSendPakgSemID[chan], "&m_SwhSendPakgSemID[chnNO]");
    b.pstSemMutex = &m_SwhSendPakgSemID[chan];
    return SWHV_OK;
}

void SWHV_InitChanMgnt(void)
{
    if (g_bufferInfo == nullptr) {
        g_bufferInfo = static_cast<SWHV_BUFFER_INFO_S *>(std::calloc(SWHV_CHAN_NUM, sizeof(SWHV_BUFFER_INFO_S)));
    }
    if (g_bufferInfo == nullptr) {
        SWHV_ERR_TRACE("SwhvBuffer mem is NULL.\n");
        return;
    }
    if (g_chanInfo == nullptr) {
        g_chanInfo = static_cast<SWHV_CHAN_INFO_S *>(std::calloc(SWHV_CHAN_NUM, sizeof(SWHV_CHAN_INFO_S)));
    }
    if (g_chanInfo == nullptr) {
        SWHV_ERR_TRACE("ChanMgnt mem is NULL.\n");
        return;
    }
    for (u32 chan = 0; chan < SWHV_CHAN_NUM; ++chan) {
        if (SWHV_InitOneSwhvChanlInfo(chan) != SWHV_OK) {
            SWHV_ERR_TRACE("Init one swhv chan info fail");
        }
        (void)SwhvInitOneSwhvbufferInfo(chan);
    }
    SWHV_INFO_TRACE("SWHV_InitChanMgnt Successful");
}

SWHV_CHAN_INFO_S *SWHV_GetSwhvChanInfoByChanNo(u32 chan)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("udwChanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chan, SWHV_CHAN_NUM);
        return nullptr;
    }
    return g_chanInfo != nullptr ? &g_chanInfo[chan] : nullptr;
}

SWHV_BUFFER_INFO_S *SwhvGetSwhvBufferInfoByChanNo(u32 chan)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("chanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chan, SWHV_CHAN_NUM);
        return nullptr;
    }
    return g_bufferInfo != nullptr ? &g_bufferInfo[chan] : nullptr;
}

SWHV_S2V_DATA_CHAN_S *SWHV_GetS2VDataChanInfoByChanNO(u32 n)
{
    if (n >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return nullptr;
    }
    return &g_s2vDataChan[n];
}

SWHV_V2S_DATA_CHAN_S *SWHV_GetV2SDataChanInfoByChanNO(u32 n)
{
    if (n >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return nullptr;
    }
    return &g_v2sDataChan[n];
}

u32 SWHV_GetDataChanNoBySwhvNo(u32 chan)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("udwSwhvNo[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chan, SWHV_CHAN_NUM);
        return JVQV_INVALID_U32;
    }
    return chan < SWHV_REM_CHAN_NUM ? chan : chan - SWHV_REM_CHAN_NUM;
}

u32 SWHV_GetRemChanNoByStreamNo(u32 strm)
{
    for (u32 chan = 0; g_chanInfo != nullptr && chan < SWHV_CHAN_NUM; ++chan) {
        if (g_chanInfo[chan].stmNO == strm && g_chanInfo[chan].ucIsLocOrRem == 1) {
            return chan;
        }
    }
    return JVQV_INVALID_U32;
}

u32 SWHV_GetLocChanNoByStreamNo(u32 strm)
{
    for (u32 chan = SWHV_REM_CHAN_NUM; g_chanInfo != nullptr && chan < SWHV_CHAN_NUM; ++chan) {
        if (g_chanInfo[chan].stmNO == strm && g_chanInfo[chan].ucIsLocOrRem == 0) {
            return chan;
        }
    }
    return JVQV_INVALID_U32;
}

u32 SWHV_GetSwhvChanNoByStrmNo(u8 isLocOrRem, u32 strm)
{
    if (strm > 254) {
        return JVQV_INVALID_U32;
    }
    return isLocOrRem == 0 ? SWHV_GetLocChanNoByStreamNo(strm) : SWHV_GetRemChanNoByStreamNo(strm);
}

u32 SWHV_GetUnusedSwhvChanInRange(u32 limit)
{
    if (limit >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return JVQV_INVALID_U32;
    }
    for (u32 chan = 0; g_chanInfo != nullptr && chan <= limit; ++chan) {
        if (g_chanInfo[chan].udwSndChanStatus == 0 && g_chanInfo[chan].udwRecvUsed == 0) {
            return chan;
        }
    }
    SWHV_ERR_TRACE("No chan can be used!");
    return JVQV_INVALID_U32;
}

u32 SWHV_GetOneUnusedSwhvChanByIsLocOrRem(u8 isLocOrRem, u32 sndStrm)
{
    if (sndStrm > 254) {
        SWHV_ERR_TRACE("param error!");
        return JVQV_INVALID_U32;
    }
    SWHV_INFO_TRACE("isLocOrRem=%d", isLocOrRem);
    u32 chan;
    if (isLocOrRem == 0) {
        chan = sndStrm - SWHV_LOC_STREAM_OFFSET;
        if (sndStrm < SWHV_LOC_STREAM_OFFSET + SWHV_REM_CHAN_NUM || chan >= SWHV_CHAN_NUM) {
            chan = 0xFF;
        }
    } else {
        chan = SWHV_GetUnusedSwhvChanInRange(SWHV_REM_CHAN_NUM - 1);
    }
    const SWHV_CFG_PARAM *cfg = SWHV_GetSwhvParam();
    const u32 a2 = cfg->udwRemChanNum - 1;
    const u32 b1 = cfg->udwRemChanNum;
    const u32 b2 = b1 + cfg->udwLocMainChanNum - 1;
    const u32 c1 = b2 + 1;
    const u32 c2 = c1 + cfg->udwLocMidChanNum - 1;
    const u32 d1 = c2 + 1;
    const u32 d2 = d1 + cfg->udwLocAuxChanNum - 1;
    SWHV_INFO_TRACE("a1[%u], a2[%u], b1[%u], b2[%u], c1[%u], c2[%u], d1[%u], d2[%u], ChanNo[%u], SndStrm[%u]", 0u, a2,
                    b1, b2, c1, c2, d1, d2, chan, sndStrm);
    return chan;
}

void SWHV_ClearAllDataChans(void)
{
    for (SWHV_V2S_DATA_CHAN_S &dc : g_v2sDataChan) {
        if (dc.udwFullQueId != 0 && JVQV_q_Delete(dc.udwFullQueId) != JVQV_OK) {
            SWHV_ERR_TRACE("delete queue of data channel[%u] failed", dc.udwChanNo);
        }
    }
    // Their empty queues held buffers of the pools that go with them.
    std::memset(static_cast<void *>(g_v2sDataChan), 0, sizeof(g_v2sDataChan));
    std::memset(static_cast<void *>(g_s2vDataChan), 0, sizeof(g_s2vDataChan));
}

u32 SWHV_CreateAllVidToSwhvDataChan(void)
{
    u32 ret = WaitForMainControl();
    if (ret != SWHV_OK) {
        return ret;
    }
    ret = CreateV2SChans();
    if (ret != SWHV_OK) {
        SWHV_INFO_TRACE("CreateAllVidToSwhvDataChan error!!!");
        return ret;
    }
    SWHV_INFO_TRACE("SWHV_CreateAllVidToSwhvDataChan Successful!!!");
    return SWHV_OK;
}

u32 SWHV_CreateAllSwhvToVidDataChan(void)
{
    const u32 ret = WaitForMainControl();
    if (ret != SWHV_OK) {
        return ret;
    }
    SWHV_INFO_TRACE("m_udwMaxRemChanNum = %d", static_cast<int>(SWHV_REM_CHAN_NUM));
    for (u32 n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        SWHV_S2V_DATA_CHAN_S &dc = g_s2vDataChan[n];
        dc.udwChanNo = n;
        dc.pstSem = SwhGetSwhSem(n);
        SwhSemCreate(dc.pstSem, "&m_audwSwhSemID[j]");
        dc.ucRealLen = 0;
        dc.udwChanBalance = 0;
        u8 index = 0;
        if (JVQV_RegistSwitchToVideoFreeFunc(SwhGetS2VFreeClearVideoBufFunc(n), &index) != 1) {
            SWHV_ERR_TRACE("Install FreeClearVideoBuf failed!");
            return SWHV_ERR_SYNC;
        }
    }
    SWHV_INFO_TRACE("SWHV_CreateAllSwhvToVidDataChan is Successful");
    return SWHV_OK;
}

u32 SWHV_BindSwhToVidDataChan(u32 chan)
{
    if (chan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("SWHV_BindSwhToVidDataChan[%d], Remote Site Channel error!", static_cast<int>(chan));
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (rec == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan[%d] not exist", static_cast<int>(chan));
        return SWHV_ERR_NO_CHAN_RECORD;
    }
    if (rec->udwRecvUsed == 0) {
        SWHV_ERR_TRACE("SWHV_BindSwhToVidDataChan[%d], Channel is not used!", static_cast<int>(chan));
        return SWHV_ERR_CHAN_NOT_USED;
    }
    SWHV_S2V_DATA_CHAN_S *dc = SWHV_GetS2VDataChanInfoByChanNO(rec->udwS2VDataChanNo);
    if (dc == nullptr) {
        SWHV_ERR_TRACE("pS2VDataChan[%d] is NULL.", static_cast<int>(rec->udwS2VDataChanNo));
        return SWHV_ERR_NULL;
    }
    if (dc->stEmptyQue.udwQueue != 0) {
        SWHV_ERR_TRACE("Queue has Created!");
        return SWHV_ERR_QUEUE_EXISTS;
    }
    const u32 band = rec->stRecvAttrib.udwBandWidth;
    const u32 len = band < 704 ? 10u : band / 64;
    /* Built and booked under the channel's lock: a give-back may come in as soon as the queue exists. */
    if (!SwhSemP(dc->pstSem, "m_audwSwhSemID[chan]")) {
        return SWHV_ERR_EMPTY_QUEUE_FAIL;
    }
    const u32 placed = SwhInitSwh2VidEmptyQueue(&dc->stEmptyQue.udwQueue, len, dc->udwChanNo);
    const bool ok = placed != 0 && placed < SWHV_ERR_PARAM;
    if (!ok) {
        dc->stEmptyQue.udwQueue = 0;
        dc->stEmptyQue.udwInQueue = 0;
    } else {
        dc->ucRealLen = static_cast<u8>(placed);
        dc->stEmptyQue.udwInQueue = placed;
    }
    SwhSemV(dc->pstSem, "m_audwSwhSemID[chan]");
    if (!ok) {
        SWHV_ERR_TRACE("Init empty queue failed!");
        return SWHV_ERR_EMPTY_QUEUE_FAIL;
    }
    rec->udwBand = 64 * placed;
    SWHV_INFO_TRACE("Bind One SWHV->VID data Chan [DataChnNo: %d, QueLen: %d] to swhvChan[%d], Real Quelen: %d.\r\n",
                    static_cast<int>(dc->udwChanNo), static_cast<int>(len), static_cast<int>(chan),
                    static_cast<int>(placed));
    return SWHV_OK;
}

u32 SWHV_BindVidToSwhvDataChan(u32 chan)
{
    if (chan < SWHV_REM_CHAN_NUM || chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("[%d], invalid chanNO!", static_cast<int>(chan));
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (rec == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan[%d] not exist", static_cast<int>(chan));
        return SWHV_ERR_NO_CHAN_RECORD;
    }
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(rec->udwV2SDataChanNo);
    if (dc == nullptr) {
        SWHV_ERR_TRACE("pV2SDataChan[%d] is NULL", static_cast<int>(rec->udwV2SDataChanNo));
        return SWHV_ERR_NULL;
    }
    if (dc->udwFullQueId == 0) {
        dc->FQLh = dc->FQGtOK = dc->FQGtFd = dc->FQSdOK = dc->FQSdFd = 0;
    }
    if (rec->udwSndChanStatus == 0) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, "pSwhvChan[%d] is off!", static_cast<int>(chan));
        SWHV_ERR_TRACE("pSwhvChan[%d] is off!", static_cast<int>(chan));
        SWHV_DEBUG_LOG("ERROR: pSwhvChan[%d] is off!", static_cast<int>(chan));
        return SWHV_ERR_CHAN_NOT_USED;
    }
    if (dc->stEmptyQue.udwQueue != 0) {
        SWHV_ERR_TRACE("[%d], Queue has Created!", static_cast<int>(chan));
        SWHV_DEBUG_LOG("ERROR: [%d], Queue has Created!", static_cast<int>(chan));
        return SWHV_ERR_QUEUE_EXISTS;
    }
    const u32 band = rec->stSendAttrib.udwBandWidth;
    const u32 len = band < 1344 ? 20u : band / 64;
    /* Built and booked under the channel's lock: a writer may take a buffer as soon as the queue exists. */
    if (!SwhSemP(dc->pstSem, "m_audwSwhSemID[chan]")) {
        return SWHV_ERR_EMPTY_QUEUE_FAIL;
    }
    const u32 placed = SwhInitVid2SwhEmptyQueue(&dc->stEmptyQue.udwQueue, len, chan);
    const bool ok = placed != 0 && placed < SWHV_ERR_PARAM;
    if (!ok) {
        dc->stEmptyQue.udwQueue = 0;
        dc->stEmptyQue.udwInQueue = 0;
        dc->stEmptyQue.udwQueueBalance = 0;
    } else {
        dc->ucRealLen = static_cast<u8>(placed);
        dc->stEmptyQue.udwInQueue = placed;
        dc->stEmptyQue.udwQueueBalance = 0;
    }
    SwhSemV(dc->pstSem, "m_audwSwhSemID[chan]");
    if (!ok) {
        rec->udwBand = 0;
        SWHV_ERR_TRACE("[%d], Init empty queue failed!", static_cast<int>(chan));
        SWHV_DEBUG_LOG("ERROR: [%d], Init empty queue failed!", static_cast<int>(chan));
        return SWHV_ERR_EMPTY_QUEUE_FAIL;
    }
    rec->udwBand = 64 * placed;
    SWHV_INFO_TRACE("Bind One VID->SWHV data chan[ChnNo: %d, Lenth: %d]: %d.\r\n", static_cast<int>(chan),
                    static_cast<int>(len), static_cast<int>(placed));
    return SWHV_OK;
}

u32 SWHV_DeleteRemBindingDataChanFromSwhvChan(u32 chan)
{
    SWHV_CHAN_INFO_S *rec = chan < SWHV_REM_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chan) : nullptr;
    if (rec == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan is NULL.");
        return SWHV_ERR_NULL;
    }
    if (rec->udwRecvUsed == 1) {
        SWHV_ERR_TRACE("[%d], rev chn in used", static_cast<int>(chan));
        return SWHV_ERR_CHAN_IN_USE;
    }
    SWHV_S2V_DATA_CHAN_S *dc = SWHV_GetS2VDataChanInfoByChanNO(rec->udwS2VDataChanNo);
    if (dc == nullptr) {
        SWHV_ERR_TRACE("[%d]pS2VChanInfo[%d] is NULL.", static_cast<int>(chan), static_cast<int>(rec->udwS2VDataChanNo));
        return SWHV_ERR_NULL;
    }
    if (dc->stEmptyQue.udwQueue == 0) {
        return SWHV_ERR_QUEUE_MISSING;
    }
    DrainEmptyQueue(dc->udwChanNo, true, &dc->stEmptyQue.udwInQueue);
    dc->ucRealLen = 0;
    ClearEmptyQueue(dc->pstSem, &dc->stEmptyQue, "&(m_audwSwhSemID[udwS2VChanNo])");
    rec->udwIsMP = 0;
    rec->udwIsLoc = 0;
    return SWHV_OK;
}

u32 SWHV_DeleteLocBindingDataChanFromSwhvChan(u32 chan)
{
    SWHV_CHAN_INFO_S *rec = chan >= SWHV_REM_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chan) : nullptr;
    SWHV_V2S_DATA_CHAN_S *dc = rec != nullptr ? SWHV_GetV2SDataChanInfoByChanNO(rec->udwV2SDataChanNo) : nullptr;
    if (dc == nullptr) {
        return SWHV_ERR_NULL;
    }
    if (rec->udwSndChanStatus == 1) {
        SWHV_ERR_TRACE("[%d], snd chn in used", static_cast<int>(chan));
        return SWHV_ERR_CHAN_IN_USE;
    }
    if (dc->stEmptyQue.udwQueue == 0) {
        return SWHV_ERR_QUEUE_MISSING;
    }
    DrainEmptyQueue(dc->udwChanNo, false, &dc->stEmptyQue.udwInQueue);
    ClearEmptyQueue(dc->pstSem, &dc->stEmptyQue, "&(m_audwSwhSemID[udwV2SChanNo + m_udwMaxRemChanNum])");
    void *dirty = SWHV_GetVidToSwhDirtyBuf();
    while (dc->FQLh != 0) {
        JVQV_S_MESSAGE msg;
        if (JVQV_q_receive(dc->udwFullQueId, 0, &msg, sizeof(msg)) != sizeof(msg)) {
            SWHV_ERR_TRACE("[%d], FULL buffer empty!", static_cast<int>(chan));
            break;
        }
        --dc->FQLh;
        ++dc->FQGtOK;
        void *buf = reinterpret_cast<void *>(msg.ulParam1);
        if (buf == dirty) {
            SWHV_ERR_TRACE("[%d], FULL buffer return dirty buffer!", static_cast<int>(chan));
            break;
        }
        if (buf != nullptr && SwhReturnBufToBufPool(SwhGetVidToSwhBufPoolHandle(), buf) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
        SWHV_ReduceVidToSwhBalance(dc->udwChanNo);
    }
    dc->ucRealLen = 0;
    dc->FQGtOK = dc->FQGtFd = dc->FQSdOK = dc->FQSdFd = 0;
    return SWHV_OK;
}

u32 SWHV_DeleteBindingDataChanFromSwhvChan(u32 chan)
{
    if (SWHV_GetSwhvChanInfoByChanNo(chan) == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan is NULL.");
        return SWHV_ERR_NULL;
    }
    return chan < SWHV_REM_CHAN_NUM ? SWHV_DeleteRemBindingDataChanFromSwhvChan(chan)
                                    : SWHV_DeleteLocBindingDataChanFromSwhvChan(chan);
}

}  // extern "C"
