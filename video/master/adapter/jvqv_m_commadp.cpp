/*
 * The switch communication adapter: the lists through which the switch
 * lends its send buffers (one entry per send stream) and frees the buffers
 * it sends the other way, the hand-over of engine packets into switch
 * buffers, and the per-channel ready rings that hold packets while the
 * switch has no buffer, drained in order on VLCM's 10 ms tick.
 *
 * The lists are written while the switch registers at start-up and read
 * afterwards from VLCM and VRMS: each entry is complete before its count is
 * published (release), and readers load the count with acquire. A ring's
 * indexes and count change only under its lock; the count is atomic so the
 * unlocked tests read it whole, and a direct hand-over tests emptiness and
 * posts under the same lock, so no packet overtakes one already queued.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "jvqv_m_internal.h"
#include "os_lock.h"

namespace {

struct Swh2VidEntry {
    JvqvSwhFreeFunc pfnFree;
    u32 udwIndex;
    u32 reserved;
};

struct ReadyRing {
    u32 udwRead;                 /* guarded by sem */
    u32 udwWrite;                /* guarded by sem */
    std::atomic<u32> udwCount;   /* changed under sem */
    JvqvReadyEntry entries[JVQV_LOCAL_READY_BUFF_LEN];  /* guarded by sem */
    OsSem sem;
    bool semOk;
};

std::atomic<u32> g_vid2SwhCount{ 0 };
JvqvVid2SwhEntry g_vid2SwhCallBackFuncList[JVQV_VID2SWH_QUEUE_MAX];
std::atomic<u32> g_swh2VidCount{ 0 };
Swh2VidEntry g_swh2VidCallBackFuncList[JVQV_SWH2VID_FUNC_MAX];
ReadyRing m_aLocalReadyBuff[JVQV_VID2SWH_QUEUE_MAX];
std::atomic<u32> g_readyDrops[JVQV_VID2SWH_QUEUE_MAX];
std::atomic<u32> g_udwVidTestSendToSwhErr1{ 0 };
std::atomic<u32> g_udwVidBuffExceptionNum{ 0 };
std::atomic<u32> g_bIsBuffHasPackets{ 0 };
std::atomic<u32> m_bVidTaskSynFlag{ 0 };
// The switch waits on it for main control's start-up; set under g_synLock.
std::mutex g_synLock;
std::condition_variable g_synSet;
/* Registration runs on the switch task alone; this keeps two registrations from taking one slot. */
OsMutex g_regLock = OS_MUTEX_INITIALIZER;

class RingHold {
public:
    explicit RingHold(ReadyRing &r) : r_(r) { JVQV_sm_p(r_.semOk ? &r_.sem : nullptr); }
    ~RingHold() { JVQV_sm_v(r_.semOk ? &r_.sem : nullptr); }
    RingHold(const RingHold &) = delete;
    RingHold &operator=(const RingHold &) = delete;

private:
    ReadyRing &r_;
};

/* The per-entry counters are written by VLCM, VRMS and main control. */
inline void Bump(u32 &w) { (void)__atomic_fetch_add(&w, 1u, __ATOMIC_RELAXED); }

/* The entry index serving a channel, or JVQV_VID2SWH_QUEUE_MAX; no trace. */
u32 IndexOf(u32 outChnNo)
{
    if (!AdpIsEncStm(outChnNo)) {
        return JVQV_VID2SWH_QUEUE_MAX;
    }
    const u32 n = g_vid2SwhCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < n; ++i) {
        if (g_vid2SwhCallBackFuncList[i].udwOutChnNo == outChnNo) {
            return i;
        }
    }
    return JVQV_VID2SWH_QUEUE_MAX;
}

void ReturnLocal(void *buf, u32 len)
{
    if (buf != nullptr && JVQV_ReturnBuffer(buf, len, JVQV_RTP_LOCAL_BUF_TYPE) != 1) {
        ADP_ERR("failed to return buff of HeapId[%d].", static_cast<int>(JVQV_RTP_LOCAL_BUF_TYPE));
    }
}

/* Posts a message of VLCM to the switch; the result of the post. */
u32 PostToSwhv(u16 id, u16 param, void *data, u32 len)
{
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VLCM;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = id;
    rec.usSubMsgID = param;
    rec.ulParam1 = reinterpret_cast<u64>(data);
    rec.ulParam2 = static_cast<i32>(len);
    rec.routeWord = JVQV_ROUTE_PLAIN;
    return JVQV_SendMessageToSwhv(&rec);
}

/* Copies the packet (checked against the capacity) into a switch buffer and posts it; 0 posted (the
 * packet's buffer returned), 1 no switch buffer, 2 not posted (the switch buffer released); on 1 and 2 the
 * packet is still the caller's. */
u32 HandOver(JvqvVid2SwhEntry &e, u16 param, void *buf, u32 len)
{
    void *swh = e.pfnGet(static_cast<i32>(len));
    if (swh == nullptr) {
        return 1;
    }
    std::memcpy(swh, buf, len);
    if (PostToSwhv(JVQV_STM_PACKET_MSG, param, swh, len) != 0) {
        e.pfnRelease(swh, static_cast<i32>(len));
        Bump(e.udwFailures);
        return 2;
    }
    ReturnLocal(buf, len);
    Bump(e.udwSent);
    return 0;
}

/* Appends under the ring's lock (held by the caller); 1 on success. */
u32 AppendLocked(ReadyRing &r, u16 param, void *buf, u32 len)
{
    if (r.udwCount.load() >= JVQV_LOCAL_READY_BUFF_LEN) {
        return 0;
    }
    JvqvReadyEntry &slot = r.entries[r.udwWrite];
    slot.udwBufKind = 0;
    slot.usMsgId = JVQV_STM_PACKET_MSG;
    slot.usParam = param;
    slot.pData = buf;
    slot.udwLength = len;
    r.udwWrite = (r.udwWrite + 1) % JVQV_LOCAL_READY_BUFF_LEN;
    r.udwCount.fetch_add(1);
    g_bIsBuffHasPackets.store(1);
    return 1;
}

}  // namespace

extern "C" {

u32 JvqvInitCommAdp(void)
{
    for (auto &d : g_readyDrops) {
        d.store(0);
    }
    g_vid2SwhCount.store(0, std::memory_order_release);
    g_swh2VidCount.store(0, std::memory_order_release);
    std::memset(g_vid2SwhCallBackFuncList, 0, sizeof(g_vid2SwhCallBackFuncList));
    std::memset(g_swh2VidCallBackFuncList, 0, sizeof(g_swh2VidCallBackFuncList));
    for (u32 i = 0; i < JVQV_VID2SWH_QUEUE_MAX; ++i) {
        ReadyRing &r = m_aLocalReadyBuff[i];
        r.udwRead = 0;
        r.udwWrite = 0;
        r.udwCount.store(0);
        std::memset(r.entries, 0, sizeof(r.entries));
        if (!r.semOk) {
            r.semOk = JvqvSemCreate(&r.sem, 0, 1) == 0;
            if (!r.semOk) {
                JVQV_DEBUG_LOG("JvqvSemCreate m_aLocalReadyBuff[%u].stJvqvQueueSem failed!", i);
                ADP_ERR("JvqvSemCreate m_aLocalReadyBuff[%u].stJvqvQueueSem failed!", i);
                JVQV_LOG(JVQV_LOG_ERROR, "JvqvSemCreate m_aLocalReadyBuff[%u].stJvqvQueueSem failed!", i);
            }
        }
    }
    g_udwVidTestSendToSwhErr1.store(0);
    g_udwVidBuffExceptionNum.store(0);
    g_bIsBuffHasPackets.store(0);
    ADP_INFO("\nm_bVidTaskSynFlag = %d\n", static_cast<int>(m_bVidTaskSynFlag.load()));
    JvqvAddExitStep(JVQV_EXIT_RANK_TABLES, JvqvExitCommAdp);
    {
        std::lock_guard<std::mutex> guard(g_synLock);
        m_bVidTaskSynFlag.store(1, std::memory_order_release);
    }
    g_synSet.notify_all();
    return JVQV_OK;
}

void JvqvExitCommAdp(void)
{
    // The switch of the next boot registers again, once main control has cleared the lists.
    {
        std::lock_guard<std::mutex> guard(g_synLock);
        m_bVidTaskSynFlag.store(0, std::memory_order_release);
    }
    (void)OsMutexLock(&g_regLock);
    g_vid2SwhCount.store(0, std::memory_order_release);
    g_swh2VidCount.store(0, std::memory_order_release);
    (void)OsMutexUnLock(&g_regLock);
}

u32 JvqvInitCommAdpStartConf(void)
{
    const u32 n = g_vid2SwhCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < n; ++i) {
        __atomic_store_n(&g_vid2SwhCallBackFuncList[i].udwFailures, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_vid2SwhCallBackFuncList[i].udwSent, 0u, __ATOMIC_RELAXED);
    }
    return JVQV_OK;
}

u32 JVQV_WaitForVIDCTRLTaskSyn(void)
{
    // Woken as soon as main control is up, within the bound of 3001 one-second
    // checks: a switch that slept out a second after main control came up
    // registered its channels late, and the first pictures of a share started
    // meanwhile were dropped for a channel not registered.
    std::unique_lock<std::mutex> guard(g_synLock);
    return g_synSet.wait_for(guard, std::chrono::seconds(3001),
                             [] { return m_bVidTaskSynFlag.load(std::memory_order_acquire) == 1; })
               ? 1
               : 0;
}

u32 JVQV_RegistVideoToSwitchQueue(const char *name, u32 outChnNo, u32 queueId, JvqvSwhGetFunc get,
                                  JvqvSwhReleaseFunc release)
{
    if (get == nullptr || release == nullptr || name == nullptr || queueId > JVQV_VID2SWH_QUEUE_ID_MAX ||
        !AdpIsEncStm(outChnNo)) {
        return 0;
    }
    (void)OsMutexLock(&g_regLock);
    const u32 n = g_vid2SwhCount.load(std::memory_order_relaxed);
    u32 ok = 0;
    if (n < JVQV_VID2SWH_QUEUE_MAX) {
        JvqvVid2SwhEntry &e = g_vid2SwhCallBackFuncList[n];
        std::memset(&e, 0, sizeof(e));
        if (strnlen(name, sizeof(e.acName)) >= sizeof(e.acName)) {
            ADP_ERR("strncpy_s Err.\n");
        } else {
            std::memcpy(e.acName, name, strnlen(name, sizeof(e.acName)));
            e.udwOutChnNo = outChnNo;
            e.pfnRelease = release;
            e.pfnGet = get;
            e.udwQueueId = queueId;
            g_vid2SwhCount.store(n + 1, std::memory_order_release);
            ok = 1;
        }
    }
    (void)OsMutexUnLock(&g_regLock);
    return ok;
}

u32 JVQV_RegistSwitchToVideoFreeFunc(JvqvSwhFreeFunc func, u8 *index)
{
    if (func == nullptr || index == nullptr) {
        return 0;
    }
    (void)OsMutexLock(&g_regLock);
    const u32 n = g_swh2VidCount.load(std::memory_order_relaxed);
    u32 ok = 0;
    if (n < JVQV_SWH2VID_FUNC_MAX) {
        g_swh2VidCallBackFuncList[n] = { func, n, 0 };
        *index = static_cast<u8>(n);
        g_swh2VidCount.store(n + 1, std::memory_order_release);
        ok = 1;
    }
    (void)OsMutexUnLock(&g_regLock);
    return ok;
}

u32 JvqvGetIndexOfVid2SwhListbyChnNo(u32 outChnNo, u32 *index)
{
    const u32 i = IndexOf(outChnNo);
    if (index != nullptr) {
        *index = i;
    }
    if (i >= JVQV_VID2SWH_QUEUE_MAX) {
        ADP_ERR("JvqvGetIndexOfVid2SwhListbyChnNo() ERROR! udwOutChnNo =%d\r\n", static_cast<int>(outChnNo));
        return 0;
    }
    return 1;
}

u32 JVQV_SendMessageToSwhv(JvqvSendRec *rec)
{
    if (rec == nullptr) {
        ADP_NULL("pstMsg");
        return JVQV_ERR;
    }
    JvqvSendRec out = *rec;
    if (out.usMsgID == JVQV_STM_PACKET_MSG) {
        out.usMsgID = JVQV_SWHV_PACKET_MSG;
    }
    out.receiverTaskId = TASKIDX_SWHV;
    return JVQV_SendMessage(&out);
}

u32 JvqvSendMsgtoSWH(u16 msgId, u16 param, void *buf, u32 len)
{
    if (msgId != JVQV_STM_PACKET_MSG) {
        return PostToSwhv(msgId, param, buf, len);
    }
    if (buf == nullptr) {
        ADP_ERR("JvqvSendMsgtoSWH() ERROR! pLocalBuffer is NULL!\r\n");
        return JVQV_ERR;
    }
    const u32 capacity = JVQV_GetHeapSizeByBuffType(JVQV_RTP_LOCAL_BUF_TYPE);
    if (capacity == 0) {
        ADP_ERR("err to GetQueueSizeByQueueID!");
        ReturnLocal(buf, len);
        return JVQV_ERR;
    }
    const u32 chn = param >> 8;
    const u32 index = IndexOf(chn);
    if (index >= JVQV_VID2SWH_QUEUE_MAX) {
        ADP_ERR("JvqvSendMsgtoSWH() ERROR! udwChnNo %d is not registered!\r\n", static_cast<int>(chn));
        ReturnLocal(buf, len);
        return JVQV_ERR;
    }
    // Checked before a switch buffer is asked for: a packet no switch buffer can hold would otherwise
    // wait at the head of the ring and hold back every packet behind it.
    if (len > capacity) {
        ReturnLocal(buf, len);
        ADP_ERR("JvqvSendMsgtoSWH() ERROR! sdwLength = %d out of 2k!", static_cast<int>(len));
        g_udwVidTestSendToSwhErr1.fetch_add(1, std::memory_order_relaxed);
        return JVQV_ERR;
    }
    JvqvVid2SwhEntry &e = g_vid2SwhCallBackFuncList[index];
    ReadyRing &r = m_aLocalReadyBuff[index];
    {
        RingHold hold(r);
        if (r.udwCount.load() == 0 && HandOver(e, param, buf, len) == 0) {
            return JVQV_OK;
        }
        if (AppendLocked(r, param, buf, len) == 0) {
            ADP_ERR("JvqvSendMsgtoSWH() ERROR!!! m_aLocalReadyBuff[%d] is full!!\r\n", static_cast<int>(index));
            ReturnLocal(buf, len);
            g_readyDrops[index].fetch_add(1);
            return JVQV_ERR;
        }
    }
    // Queued for want of a switch buffer: the send timer retries it.
    (void)JVQV_SetStmSend10MSTimer();
    return JVQV_OK;
}

u32 JVQV_IsLocalReadyStmEmpty(u32 outChnNo)
{
    const u32 i = IndexOf(outChnNo);
    return i < JVQV_VID2SWH_QUEUE_MAX && m_aLocalReadyBuff[i].udwCount.load() == 0 ? 1 : 0;
}

u32 JVQV_IsLocalReadyStmFull(u32 outChnNo)
{
    const u32 i = IndexOf(outChnNo);
    return i < JVQV_VID2SWH_QUEUE_MAX && m_aLocalReadyBuff[i].udwCount.load() >= JVQV_LOCAL_READY_BUFF_LEN ? 1 : 0;
}

u32 JVQV_SendToLocalReadyStm(u32 outChnNo, u16 param, void *buf, u32 len)
{
    const u32 i = IndexOf(outChnNo);
    if (i >= JVQV_VID2SWH_QUEUE_MAX) {
        return 0;
    }
    {
        RingHold hold(m_aLocalReadyBuff[i]);
        if (AppendLocked(m_aLocalReadyBuff[i], param, buf, len) == 0) {
            ADP_ERR("JVQV_SendToLocalReadyStm() ERROR! The Buff of Channel %d is FULL\r\n",
                    static_cast<int>(outChnNo));
            return 0;
        }
    }
    (void)JVQV_SetStmSend10MSTimer();
    return 1;
}

u32 JVQV_GetFromLocalReadyStm(u32 outChnNo, u16 *msgId, u16 *param, void **buf, u32 *len, u32 *kind)
{
    const u32 i = IndexOf(outChnNo);
    if (i >= JVQV_VID2SWH_QUEUE_MAX || msgId == nullptr || param == nullptr || buf == nullptr || len == nullptr ||
        kind == nullptr) {
        return 0;
    }
    ReadyRing &r = m_aLocalReadyBuff[i];
    RingHold hold(r);
    if (r.udwCount.load() == 0) {
        return 0;
    }
    const JvqvReadyEntry &e = r.entries[r.udwRead];
    *msgId = e.usMsgId;
    *param = e.usParam;
    *buf = e.pData;
    *len = e.udwLength;
    *kind = e.udwBufKind;
    return 1;
}

void JVQV_PopLocalReadyStm(u32 outChnNo)
{
    const u32 i = IndexOf(outChnNo);
    if (i >= JVQV_VID2SWH_QUEUE_MAX) {
        return;
    }
    ReadyRing &r = m_aLocalReadyBuff[i];
    RingHold hold(r);
    if (r.udwCount.load() == 0) {
        ADP_ERR("JVQV_PopLocalReadyStm: ring of channel %u is empty", outChnNo);
        return;
    }
    r.entries[r.udwRead] = JvqvReadyEntry{};
    r.udwRead = (r.udwRead + 1) % JVQV_LOCAL_READY_BUFF_LEN;
    r.udwCount.fetch_sub(1);
}

void JvqvClearLocalOneReadyStmFull(u32 outChnNo)
{
    if (outChnNo > VIDEO_ENC_STREAM_END || IndexOf(outChnNo) >= JVQV_VID2SWH_QUEUE_MAX) {
        ADP_ERR(" clear udwOutChnNo = %u  is not registered\r\n", outChnNo);
        return;
    }
    ADP_INFO(" clear udwOutChnNo = %u  stm start\r\n", outChnNo);
    while (JVQV_IsLocalReadyStmEmpty(outChnNo) == 0) {
        u16 id = 0;
        u16 param = 0;
        void *buf = nullptr;
        u32 len = 0;
        u32 kind = 0;
        if (JVQV_GetFromLocalReadyStm(outChnNo, &id, &param, &buf, &len, &kind) == 0) {
            ADP_ERR("VIDM_ClearLocalOneReadyStmFull() call VIDM_GetFromLocalReadyStm return error\r\n");
            continue;
        }
        JVQV_CommadpReturnRtpBuff(kind, buf, len);
        JVQV_PopLocalReadyStm(outChnNo);
    }
}

void JVQV_ClearLocalReadyStmFull(void)
{
    for (u32 c = VIDEO_ENC_STREAM_BEGIN; c <= VIDEO_ENC_STREAM_END; ++c) {
        JvqvClearLocalOneReadyStmFull(c);
    }
}

void JVQV_CommadpReturnRtpBuff(u32 kind, void *buf, u32 len)
{
    (void)kind;
    if (buf == nullptr) {
        ADP_NULL("pRtpBuff");
        return;
    }
    ReturnLocal(buf, len);
}

void JvqvTimerSendStmStateCheck(void)
{
    if (JVQV_IsInConf() != 1 && g_bIsBuffHasPackets.load() == 1) {
        JVQV_ClearLocalReadyStmFull();
        g_bIsBuffHasPackets.store(0);
    }
}

void JvqvTimerSendStmToSWH(void)
{
    const u32 capacity = JVQV_GetHeapSizeByBuffType(JVQV_RTP_LOCAL_BUF_TYPE);
    JvqvTimerSendStmStateCheck();
    for (u32 c = VIDEO_ENC_STREAM_BEGIN; c <= VIDEO_ENC_STREAM_END; ++c) {
        const u32 index = IndexOf(c);
        if (index >= JVQV_VID2SWH_QUEUE_MAX) {
            continue;
        }
        JvqvVid2SwhEntry &e = g_vid2SwhCallBackFuncList[index];
        while (JVQV_IsLocalReadyStmEmpty(c) == 0) {
            u16 id = 0;
            u16 param = 0;
            void *buf = nullptr;
            u32 len = 0;
            u32 kind = 0;
            if (JVQV_GetFromLocalReadyStm(c, &id, &param, &buf, &len, &kind) == 0) {
                ADP_ERR("VIDM_TimerSendStmToSWH() call VIDM_GetFromLocalReadyStm return error\r\n");
                break;
            }
            if (len == 0 || buf == nullptr) {
                g_udwVidBuffExceptionNum.fetch_add(1);
                JVQV_CommadpReturnRtpBuff(kind, buf, len);
                Bump(e.udwSent);
                JVQV_PopLocalReadyStm(c);
                continue;
            }
            if (capacity == 0 || len > capacity) {
                ADP_ERR("udwLength(%u) exceeds the limit or invail heapSize(%u)", len, capacity);
                ReturnLocal(buf, len);
                Bump(e.udwFailures);
                JVQV_PopLocalReadyStm(c);
                break;
            }
            if (HandOver(e, param, buf, len) != 0) {
                break;  // no switch buffer or not posted: the entry waits for the next tick
            }
            JVQV_PopLocalReadyStm(c);
        }
    }
    JvqvStmSendTimerIdle();
}

u32 JvqvGetVid2SwhEntry(u32 outChnNo, JvqvVid2SwhEntry *out)
{
    const u32 i = IndexOf(outChnNo);
    if (i >= JVQV_VID2SWH_QUEUE_MAX || out == nullptr) {
        return JVQV_ERR;
    }
    const JvqvVid2SwhEntry &e = g_vid2SwhCallBackFuncList[i];
    *out = JvqvVid2SwhEntry{};
    out->udwOutChnNo = e.udwOutChnNo;
    out->pfnRelease = e.pfnRelease;
    out->pfnGet = e.pfnGet;
    out->udwQueueId = e.udwQueueId;
    std::memcpy(out->acName, e.acName, sizeof(out->acName));
    out->udwFailures = __atomic_load_n(&e.udwFailures, __ATOMIC_RELAXED);
    out->udwSent = __atomic_load_n(&e.udwSent, __ATOMIC_RELAXED);
    return JVQV_OK;
}

void JvqvGetCommAdpInfo(JvqvCommAdpInfo *out)
{
    if (out == nullptr) {
        return;
    }
    *out = JvqvCommAdpInfo{};
    out->swh2VidCount = g_swh2VidCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < out->swh2VidCount && i < JVQV_SWH2VID_FUNC_MAX; i++) {
        out->swh2VidIndex[i] = g_swh2VidCallBackFuncList[i].udwIndex;
    }
    out->vid2SwhCount = g_vid2SwhCount.load(std::memory_order_acquire);
    out->buffExceptionNum = g_udwVidBuffExceptionNum.load();
    out->sendErrNum = g_udwVidTestSendToSwhErr1.load();
    for (u32 i = 0; i < out->vid2SwhCount && i < JVQV_VID2SWH_QUEUE_MAX; i++) {
        (void)JvqvGetVid2SwhEntry(g_vid2SwhCallBackFuncList[i].udwOutChnNo, &out->vid2Swh[i]);
    }
    for (u32 i = 0; i < JVQV_VID2SWH_QUEUE_MAX; i++) {
        ReadyRing &r = m_aLocalReadyBuff[i];
        RingHold hold(r);
        out->ring[i].head = r.udwRead;
        out->ring[i].tail = r.udwWrite;
        out->ring[i].count = r.udwCount.load();
    }
}

void JvqvClearCommAdpCounts(void)
{
    for (JvqvVid2SwhEntry &e : g_vid2SwhCallBackFuncList) {
        __atomic_store_n(&e.udwFailures, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&e.udwSent, 0u, __ATOMIC_RELAXED);
    }
}

u32 JvqvGetSwh2VidCount(void) { return g_swh2VidCount.load(std::memory_order_acquire); }
u32 JvqvGetReadyDropCount(u32 index) { return index < JVQV_VID2SWH_QUEUE_MAX ? g_readyDrops[index].load() : 0; }
u32 JvqvGetSendToSwhTooLong(void) { return g_udwVidTestSendToSwhErr1.load(); }
u32 JvqvGetBuffExceptionNum(void) { return g_udwVidBuffExceptionNum.load(); }
u32 JvqvGetReadyCount(u32 outChnNo)
{
    const u32 i = IndexOf(outChnNo);
    return i < JVQV_VID2SWH_QUEUE_MAX ? m_aLocalReadyBuff[i].udwCount.load() : 0;
}

}  // extern "C"
