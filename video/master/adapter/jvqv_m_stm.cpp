/*
 * Stream routing between stream processing, the switch and the decoders,
 * on the engine's two routing tasks: VLCM takes every packed packet of a
 * send stream (0x6021) and hands it to the switch, loops it into a local
 * decoder, or drops it, and drains the ready rings on its 10 ms tick; VRMS
 * takes every remote packet from the switch (0x203c, 0x203d) and hands it
 * to the receive task VSPR of the decoding CPU, loops it back to the far
 * end, or both, and takes VLCM's local-loop copies (0x203b).
 *
 * Main control changes the routes through the mode functions below, under
 * the local semaphore (local records and remote loops) or the remote one
 * (remote sends); the packet handlers read the mode words without a lock,
 * so every word they read is loaded and stored atomically and a change
 * takes effect from the next packet.
 */
#include <cstring>

#include "jvqv_m_internal.h"
#include "jvqv_stmproc.h"
#include "jvqv_task_shell.h"
#include "os_thread.h"

namespace {

constexpr u32 kTrailer = JVQV_STMPROC_RTP_INFO_LEN;
constexpr u32 kMaxCpuId = 6;
constexpr u32 kStatNum = 27;

typedef struct {
    u32 bDecSend;
    u32 reserved0;
    u32 ulDecPort;
    u32 ulProto;
    u32 ulSrcChnNo;
    u32 ulSrcStmNo;
    u32 stats[8];
    u32 word12;
    u32 pair[2];
} ZirAuxTransInfo;

typedef struct {
    u32 reserved0;
    u32 bEnable;
    u32 ulStmNo;
    u32 reserved1;
    u32 ulPort;
    u32 bufTaken;
    u32 bufMissing;
    u32 sent;
    u32 failed;
} CaptureStmInfo;


JVQV_LC_TRANS_INFO_S m_astLcTransInfo[JVQV_ENC_PORT_BUTT];
JVQV_RM_TRANS_INFO_S m_astRmTransInfo[VIDEO_REM_STREAM_BUTT];
ZirAuxTransInfo g_stZirAuxTransInfo;
CaptureStmInfo g_stCaptureStmInfo;
u32 g_lastSendSeq[JVQV_ENC_PORT_BUTT];      /* VLCM only */
u32 g_lastRecvSeq[VIDEO_REM_STREAM_BUTT];   /* VRMS only */
u32 g_stmStat[kStatNum];
u32 g_jvqvExchangeStmType = 0;
OsSem m_stJVQVRmStmSem;
OsSem m_stJVQVLcStmSem;
OsSem m_stJVQVCapStmSem;
OsSem m_stJVQVZirAuxSem;
bool g_semOk[4];

struct PerSecond {
    u32 start;
    u32 count;
    u32 last;
};
PerSecond g_ulSndLCStmCntInTime;
PerSecond g_ulSndRMStmCntInTime;
PerSecond g_ulRcvLCStmCntInTime;
PerSecond g_ulRcvRMStmCntInTime;

enum StatIndex : u32 {
    kStatLcReturn = 0,
    kStatRmReturn,
    kStatLoopReturn,
    kStatCapReturn,
    kStatReturnFailed,
};

inline u32 Ld(const u32 &w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
inline void St(u32 &w, u32 v) { __atomic_store_n(&w, v, __ATOMIC_RELEASE); }
inline void Inc(u32 &w) { (void)__atomic_fetch_add(&w, 1u, __ATOMIC_RELAXED); }

class SemHold {
public:
    SemHold(OsSem &sem, bool ok) : sem_(ok ? &sem : nullptr) { JVQV_sm_p(sem_); }
    ~SemHold() { JVQV_sm_v(sem_); }
    SemHold(const SemHold &) = delete;
    SemHold &operator=(const SemHold &) = delete;

private:
    OsSem *sem_;
};
#define LC_LOCK() SemHold lcHold(m_stJVQVLcStmSem, g_semOk[1])
#define RM_LOCK() SemHold rmHold(m_stJVQVRmStmSem, g_semOk[0])

void GiveBack(void *buf, u32 len, u32 type, StatIndex stat)
{
    if (buf == nullptr) {
        return;
    }
    Inc(g_stmStat[stat]);
    if (JVQV_ReturnBuffer(buf, len, type) != 1) {
        ADP_ERR("failed to return buff of HeapId[%d].", static_cast<int>(type));
        Inc(g_stmStat[kStatReturnFailed]);
    }
}

/* Records of u32 words that the packet handlers read while main control writes: copied word by word. */
template <typename T>
void StoreWords(T &to, const T &from)
{
    static_assert(sizeof(T) % sizeof(u32) == 0, "a record of words");
    u32 *dst = reinterpret_cast<u32 *>(&to);
    const u32 *src = reinterpret_cast<const u32 *>(&from);
    for (size_t i = 0; i < sizeof(T) / sizeof(u32); ++i) {
        St(dst[i], src[i]);
    }
}

template <typename T>
void LoadWords(T &to, const T &from)
{
    u32 *dst = reinterpret_cast<u32 *>(&to);
    const u32 *src = reinterpret_cast<const u32 *>(&from);
    for (size_t i = 0; i < sizeof(T) / sizeof(u32); ++i) {
        dst[i] = Ld(src[i]);
    }
}

void ResetLc(JVQV_LC_TRANS_INFO_S &r, u32 word6)
{
    JVQV_LC_TRANS_INFO_S v{};
    v.ulEncPort = JVQV_ENC_PORT_BUTT;
    v.ulDstChnNo = VIDEO_STREAM_NO_BUTT;
    v.ulDstStmNo = VIDEO_STREAM_NO_BUTT;
    v.ulDecPort = JVQV_DEC_PORT_BUTT;
    v.ulWord6 = word6;
    StoreWords(r, v);
}

void ResetRm(JVQV_RM_TRANS_INFO_S &r)
{
    JVQV_RM_TRANS_INFO_S v{};
    v.ulSrcChnNo = VIDEO_STREAM_NO_BUTT;
    v.ulSrcStmNo = VIDEO_STREAM_NO_BUTT;
    v.ulDecPort = JVQV_DEC_PORT_BUTT;
    v.ulDstChnNo = VIDEO_STREAM_NO_BUTT;
    v.ulDstStmNo = VIDEO_STREAM_NO_BUTT;
    StoreWords(r, v);
}

void ResetZirAux()
{
    std::memset(&g_stZirAuxTransInfo, 0, sizeof(g_stZirAuxTransInfo));
    g_stZirAuxTransInfo.ulDecPort = JVQV_DEC_PORT_BUTT;
    g_stZirAuxTransInfo.ulProto = JVQV_PROTO_NONE;
    g_stZirAuxTransInfo.ulSrcChnNo = VIDEO_STREAM_NO_BUTT;
    g_stZirAuxTransInfo.ulSrcStmNo = VIDEO_STREAM_NO_BUTT;
    g_stZirAuxTransInfo.word12 = JVQV_ENC_PORT_BUTT;
    g_stZirAuxTransInfo.pair[0] = VIDEO_STREAM_NO_BUTT;
    g_stZirAuxTransInfo.pair[1] = VIDEO_STREAM_NO_BUTT;
}

u16 Seq(const u8 *packet) { return static_cast<u16>((packet[2] << 8) | packet[3]); }

u32 PostToVspr(u32 cpu, void *buf, u32 len)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_RTP_REMOTE_BUF_TYPE;
    m.usMsgID = JVQV_STMPROC_MSG_RECV_RTP;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len;
    return JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VRMS, cpu, TASKIDX_VSPR, &m);
}

/* Private copies for the decoding CPUs after the first. */
void CopyToExtendSp(const CpuIdArrMgr &cpus, const u8 *buf, u32 len)
{
    if (cpus.actualIndex > JVQV_CPU_LIST_MAX) {
        ADP_LIMIT_SET("pstDecCpuIdArr->actualIndex", cpus.actualIndex, "(16) + 1");
        return;
    }
    for (u32 i = 1; i < cpus.actualIndex; ++i) {
        void *copy = JVQV_GetBuffer(JVQV_RTP_REMOTE_BUF_TYPE, len);
        if (copy == nullptr) {
            ADP_ERR("Get Buffer From QSDE Failed!");
            continue;
        }
        std::memcpy(copy, buf, len);
        const u32 ret = cpus.cpuId[i] <= kMaxCpuId ? PostToVspr(cpus.cpuId[i], copy, len) : JVQV_ERR;
        if (ret != 0) {
            ADP_ERR("JVQV_SendStmto Stm proc fail ret = %u", ret);
            if (JVQV_ReturnBuffer(copy, len, JVQV_RTP_REMOTE_BUF_TYPE) != 1) {
                ADP_ERR("failed to return buff of RemStm.");
                return;
            }
        }
    }
}

/* Sends a packet (trailer written) to VSPR of its decoding CPU; 0 sent, else the buffer is the caller's. */
u32 SendToDecodingCpu(u32 decPort, u8 *buf, u32 len)
{
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(decPort);
    if (port == nullptr) {
        return JVQV_ERR;
    }
    const CpuIdArrMgr cpus = port->stDecCpuIdArr;
    u32 target;
    if (cpus.actualIndex == 0) {
        return JVQV_ERR;
    }
    if (cpus.actualIndex == 1) {
        target = cpus.cpuId[0];
    } else if (JVQV_IsOnlySlaveCpuDecoder(port->StreamType) == 1) {
        target = cpus.cpuId[1];
    } else {
        CopyToExtendSp(cpus, buf, len);
        target = cpus.cpuId[0];
    }
    if (target > kMaxCpuId) {
        return JVQV_ERR;
    }
    return PostToVspr(target, buf, len);
}

void WriteDecTrailer(u8 *buf, u32 len, u32 decPort)
{
    const JVQV_STMPROC_RTP_INFO_S t = { decPort, 0, 0 };
    std::memcpy(buf + len, &t, sizeof(t));
}

void CapToSocket(u32 senderTask, u32 stmNo, const u8 *packet, u32 len)
{
    if (senderTask > TASKIDX_COMMON || stmNo >= VIDEO_STREAM_NO_BUTT || packet == nullptr || len == 0) {
        return;
    }
    if (Ld(g_stCaptureStmInfo.bEnable) == 0) {
        return;  // no capture: the common case skips the capture lock
    }
    SemHold hold(m_stJVQVCapStmSem, g_semOk[2]);
    if (JVQV_GetCapStmNoByStreamNo(stmNo) != 0 || g_stCaptureStmInfo.ulPort == 0) {
        return;
    }
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(JVQV_CAP_BUF_TYPE, len + 16));
    if (buf == nullptr) {
        g_stCaptureStmInfo.bufMissing++;
        return;
    }
    g_stCaptureStmInfo.bufTaken++;
    const u32 head[2] = { g_stCaptureStmInfo.ulPort & 0xFFFFu, len };
    const u8 *payload = buf + 16;
    std::memcpy(buf, head, sizeof(head));
    std::memcpy(buf + 8, &payload, sizeof(payload));
    std::memcpy(buf + 16, packet, len);
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CAP_BUF_TYPE;
    m.usMsgID = VIDEO_CAP_STM_TO_SOCKET;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len + 16;
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), senderTask, JVQV_GetMasterCpuId(), TASKIDX_VCAP, &m) != 0) {
        g_stCaptureStmInfo.failed++;
        GiveBack(buf, len + 16, JVQV_CAP_BUF_TYPE, kStatCapReturn);
        return;
    }
    g_stCaptureStmInfo.sent++;
}

void CapTap(bool remote, u32 pointId, const u8 *packet, u32 len)
{
    // The base's table: point 0 is the remote decoder stream, point 5 the local encoder stream.
    JVQV_S_STM_CAP_POINT *point = remote ? &g_stStmCapPoint.stDecRmStm : &g_stStmCapPoint.stEncLcStm;
    if (Ld(point->udwState) == 0) {
        return;
    }
    JVQV_StmCapCount(point, JVQV_CpyStm2StmCaptureTask(TASKIDX_VRMS, static_cast<u16>(pointId), packet, len));
}

/* The first loop copy of a local packet to VRMS. */
void LcStmInLoop(u32 port, const u8 *packet, u32 len)
{
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[port];
    void *copy = JVQV_GetBuffer(JVQV_RTP_REMOTE_BUF_TYPE, len + kTrailer);
    if (copy == nullptr) {
        ADP_ERR("Get Buffer From QSDE Failed!");
        return;
    }
    std::memcpy(copy, packet, len);
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_RTP_REMOTE_BUF_TYPE;
    m.usMsgID = VIDEO_LOOP_PACKET;
    m.usSubMsgID = static_cast<u16>(port);
    m.ulParam1 = reinterpret_cast<u64>(copy);
    m.ulParam2 = len;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VLCM, cpu, TASKIDX_VRMS, &m) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send VIDEO_LOOP_PACKET Fail!");
        GiveBack(copy, len + kTrailer, JVQV_RTP_REMOTE_BUF_TYPE, kStatLoopReturn);
        Inc(r.ulLoopFail);
        return;
    }
    Inc(r.ulLoopSent);
}

}  // namespace

extern "C" {

u32 JvqvInitStm(void)
{
    for (JVQV_RM_TRANS_INFO_S &r : m_astRmTransInfo) {
        ResetRm(r);
    }
    for (JVQV_LC_TRANS_INFO_S &r : m_astLcTransInfo) {
        ResetLc(r, 6);
    }
    std::memset(&g_stCaptureStmInfo, 0, sizeof(g_stCaptureStmInfo));
    g_stCaptureStmInfo.ulStmNo = VIDEO_STREAM_NO_BUTT;
    ResetZirAux();
    struct {
        OsSem *sem;
        const char *text;
    } sems[] = {
        { &m_stJVQVRmStmSem, "Creat Sem m_stJVQVRmStmSem Error!" },
        { &m_stJVQVLcStmSem, "Creat Sem m_stJVQVLcStmSem Error!" },
        { &m_stJVQVCapStmSem, "Creat Sem m_stJVQVCapStmSem Error!" },
        { &m_stJVQVZirAuxSem, "Creat Sem m_stJVQVZirAuxSem Error!" },
    };
    for (u32 i = 0; i < 4; ++i) {
        if (!g_semOk[i]) {
            g_semOk[i] = JvqvSemCreate(sems[i].sem, 0, 1) == 0;
            if (!g_semOk[i]) {
                JVQV_DEBUG_LOG("%s", sems[i].text);
                ADP_ERR("%s", sems[i].text);
            }
        }
    }
    std::memset(g_stmStat, 0, sizeof(g_stmStat));
    std::memset(g_lastSendSeq, 0, sizeof(g_lastSendSeq));
    std::memset(g_lastRecvSeq, 0, sizeof(g_lastRecvSeq));
    return JVQV_OK;
}

u32 JvqvInitStmInConf(void)
{
    LC_LOCK();
    RM_LOCK();
    for (JVQV_RM_TRANS_INFO_S &r : m_astRmTransInfo) {
        if (Ld(r.bSend) != 1) {
            ResetRm(r);
        }
    }
    for (JVQV_LC_TRANS_INFO_S &r : m_astLcTransInfo) {
        ResetLc(r, Ld(r.ulWord6));
    }
    return JVQV_OK;
}

/* ---- mode functions ---- */

u32 JvqvSendLcStm(u32 encPort, u32 outChnNo, u32 dstStmNo)
{
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("error ulEncPort(%u) out of range", encPort);
        return JVQV_ERR;
    }
    if (outChnNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("err ulDstChnNo(%u) out of range", outChnNo);
        return JVQV_ERR;
    }
    if (dstStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("err ulDstStmNo(%u) out of range", dstStmNo);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[encPort];
    if (Ld(r.bSend) == 1) {
        ADP_WARN("warnning ulEncPort[%u].bSend=true, chn[%u] stm[%u]", encPort, r.ulDstChnNo, r.ulDstStmNo);
    }
    St(r.ulEncPort, encPort);
    St(r.ulDstChnNo, outChnNo);
    St(r.ulDstStmNo, dstStmNo);
    St(r.bSend, 1);
    return JVQV_OK;
}

u32 JvqvStopSendLcStm(u32 encPort)
{
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("ulEncPort (%u)out of range", encPort);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[encPort];
    JvqvClearLocalOneReadyStmFull(Ld(r.ulDstChnNo));
    if (Ld(r.bSend) == 1) {
        St(r.bSend, 0);
        St(r.ulDstChnNo, VIDEO_STREAM_NO_BUTT);
        St(r.ulDstStmNo, VIDEO_STREAM_NO_BUTT);
        if (Ld(r.bLoop) == 1) {
            ADP_INFO("Stop Send Lc Stm,But still in loop Mode!");
        } else {
            St(r.ulEncPort, JVQV_ENC_PORT_BUTT);
        }
    }
    return JVQV_OK;
}

u32 JvqvLoopLcStm(u32 encPort, u32 loopWord, u32 decPort, u32 loopOnly)
{
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("error ulEncPort(%u) out of range", encPort);
        return JVQV_ERR;
    }
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        ADP_ERR("error ulDecPort(%u) out of range", decPort);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[encPort];
    if (Ld(r.bLoop) == 1) {
        ADP_WARN("warnning ulEncPort[%u].bLoop=true, decPort[%u]", encPort, r.ulDecPort);
    }
    St(r.ulEncPort, encPort);
    St(r.ulDecPort, decPort);
    St(r.ulLoopWord, loopWord);
    St(r.bLoopOnly, loopOnly & 0xFFu);
    St(r.bLoop, 1);
    return JVQV_OK;
}

u32 JvqvStopLoopLcStm(u32 encPort)
{
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("ulEncPort (%u)out of range", encPort);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[encPort];
    if (Ld(r.bLoop) == 1) {
        St(r.bLoop, 0);
        St(r.ulDecPort, JVQV_DEC_PORT_BUTT);
        if (Ld(r.bSend) == 1) {
            ADP_INFO("Stop Send LcLoop Stm,But still in Lc Send Mode!");
        } else {
            St(r.ulEncPort, JVQV_ENC_PORT_BUTT);
        }
    }
    return JVQV_OK;
}

u32 JvqvSendRmStm(u32 srcChnNo, u32 srcStmNo, u32 decPort)
{
    if (srcChnNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("Error ulRmTransInfoIdx=%u", srcChnNo);
        return JVQV_ERR;
    }
    if (srcStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("Err ulSrcStmNo(%u) out of range", srcStmNo);
        return JVQV_ERR;
    }
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        ADP_ERR("Err ulDecPort(%u) out of range", decPort);
        return JVQV_ERR;
    }
    RM_LOCK();
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[srcChnNo];
    if (Ld(r.bLoop) == 1 && Ld(r.ulSrcStmNo) != srcStmNo) {
        ADP_ERR("error m_astRmTransInfo[%u].bLoop=true", srcChnNo);
        return JVQV_ERR;
    }
    St(r.ulSrcChnNo, srcChnNo);
    St(r.ulDecPort, decPort);
    St(r.ulSrcStmNo, srcStmNo);
    St(r.bSend, 1);
    return JVQV_OK;
}

u32 JvqvStopSendRmStm(u32 srcChnNo)
{
    if (srcChnNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("ulSrcChnNo (%u)out of range", srcChnNo);
        return JVQV_ERR;
    }
    RM_LOCK();
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[srcChnNo];
    if (Ld(r.bSend) == 1) {
        St(r.bSend, 0);
        St(r.ulDecPort, JVQV_DEC_PORT_BUTT);
        St(r.ulRecv, 0);
        if (Ld(r.bLoop) == 1) {
            ADP_INFO("Stop Send RM Stm,But still in loop Mode!");
        } else {
            St(r.ulSrcStmNo, VIDEO_STREAM_NO_BUTT);
            St(r.ulSrcChnNo, VIDEO_STREAM_NO_BUTT);
        }
    }
    return JVQV_OK;
}

u32 JvqvLoopRmStm(u32 srcChnNo, u32 srcStmNo, u32 outChnNo, u32 dstStmNo)
{
    if (srcStmNo >= VIDEO_STREAM_NO_BUTT || dstStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("ulSrcStmNo(%u) or ulDstStmNo(%u) out of range", srcStmNo, dstStmNo);
        return JVQV_ERR;
    }
    if (outChnNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("err ulDstChnNo(%u) out of range", outChnNo);
        return JVQV_ERR;
    }
    if (srcChnNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("error ulRmTransInfoIdx=%u", srcChnNo);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[srcChnNo];
    if (Ld(r.bSend) == 1 && Ld(r.ulSrcStmNo) != srcStmNo) {
        ADP_ERR("error m_astRmTransInfo[%u].bSend=true", srcChnNo);
        return JVQV_ERR;
    }
    St(r.ulSrcChnNo, srcChnNo);
    St(r.ulSrcStmNo, srcStmNo);
    St(r.ulDstChnNo, outChnNo);
    St(r.ulDstStmNo, dstStmNo);
    St(r.bLoop, 1);
    ADP_INFO("set remote loop success");
    return JVQV_OK;
}

u32 JvqvStopLoopRmStm(u32 srcChnNo)
{
    if (srcChnNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("SrcStmNo(%u) out of range!", srcChnNo);
        return JVQV_ERR;
    }
    if (srcChnNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("Error ulRmTransInfoIdx=%u", srcChnNo);
        return JVQV_ERR;
    }
    LC_LOCK();
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[srcChnNo];
    if (Ld(r.bLoop) == 1) {
        St(r.bLoop, 0);
        St(r.ulDstChnNo, VIDEO_STREAM_NO_BUTT);
        St(r.ulDstStmNo, VIDEO_STREAM_NO_BUTT);
        if (Ld(r.bSend) == 1) {
            ADP_INFO("Stop Send RMLoop Stm,But still in RmSend Mode!");
        } else {
            St(r.ulSrcChnNo, VIDEO_STREAM_NO_BUTT);
            St(r.ulSrcStmNo, VIDEO_STREAM_NO_BUTT);
        }
    }
    return JVQV_OK;
}

u32 JvqvSendZirAuxDecStm(u32 srcChnNo, u32 srcStmNo, u32 decPort, u32 proto)
{
    if (srcStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("SrcStmNo(%u) out of range!", srcStmNo);
        return JVQV_ERR;
    }
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        ADP_ERR("DecPort(%u) out of range!", decPort);
        return JVQV_ERR;
    }
    SemHold hold(m_stJVQVZirAuxSem, g_semOk[3]);
    ZirAuxTransInfo &z = g_stZirAuxTransInfo;
    if (Ld(z.bDecSend) == 1) {
        ADP_WARN("warnning Zir Aux Dec is in Sending...bDecSend=True, chn[%u] stm[%u] port[%u]", z.ulSrcChnNo,
                 z.ulSrcStmNo, z.ulDecPort);
    }
    std::memset(z.stats, 0, sizeof(z.stats));
    St(z.ulSrcChnNo, srcChnNo);
    St(z.ulSrcStmNo, srcStmNo);
    St(z.ulDecPort, decPort);
    St(z.ulProto, proto);
    St(z.bDecSend, 1);
    return JVQV_OK;
}

bool JvqvZirAuxDecSendsStm(u32 stmNo)
{
    return Ld(g_stZirAuxTransInfo.bDecSend) != 0 && Ld(g_stZirAuxTransInfo.ulSrcStmNo) == stmNo;
}

u32 JvqvStopZirAuxDecStm(u32 srcChnNo)
{
    SemHold hold(m_stJVQVZirAuxSem, g_semOk[3]);
    ZirAuxTransInfo &z = g_stZirAuxTransInfo;
    if (Ld(z.ulSrcChnNo) != srcChnNo) {
        ADP_ERR("ulSrcChnNo:%u is not in sending Mode!", srcChnNo);
        return JVQV_ERR;
    }
    St(z.bDecSend, 0);
    St(z.ulDecPort, JVQV_DEC_PORT_BUTT);
    St(z.ulProto, JVQV_PROTO_NONE);
    St(z.ulSrcChnNo, VIDEO_STREAM_NO_BUTT);
    St(z.ulSrcStmNo, VIDEO_STREAM_NO_BUTT);
    std::memset(z.stats, 0, sizeof(z.stats));
    return JVQV_OK;
}

/* ---- queries ---- */

u32 JVQV_IsLocalLoop(u32 decPort)
{
    for (const JVQV_LC_TRANS_INFO_S &r : m_astLcTransInfo) {
        if (Ld(r.bLoop) == 1 && Ld(r.ulDecPort) == decPort) {
            return 1;
        }
    }
    return 0;
}

u32 JVQV_IsRemoteLoop(u32 outChnNo, u32 stmNo)
{
    if (outChnNo >= VIDEO_STREAM_NO_BUTT || stmNo >= VIDEO_STREAM_NO_BUTT) {
        return 0;
    }
    for (const JVQV_RM_TRANS_INFO_S &r : m_astRmTransInfo) {
        if (Ld(r.bLoop) == 1 && Ld(r.ulDstChnNo) == outChnNo && Ld(r.ulDstStmNo) == stmNo) {
            return 1;
        }
    }
    return 0;
}

u32 JVQV_GetRmTransInfoIdxByStmNo(u32 stmNo)
{
    if (stmNo >= VIDEO_STREAM_NO_BUTT) {
        return VIDEO_REM_STREAM_BUTT;
    }
    for (u32 i = 0; i < VIDEO_REM_STREAM_BUTT; ++i) {
        const JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[i];
        if (Ld(r.ulSrcStmNo) == stmNo && (Ld(r.bSend) == 1 || Ld(r.bLoop) == 1)) {
            return i;
        }
    }
    return VIDEO_REM_STREAM_BUTT;
}

u32 JVQV_GetRmTransInfoIdxByChnno(u32 chnNo) { return chnNo; }

JVQV_STMPROC_RTP_INFO_S *JVQV_GetStmProcRTPInfo(u8 *buf, u32 len)
{
    if (buf == nullptr || len <= kTrailer) {
        return nullptr;
    }
    return reinterpret_cast<JVQV_STMPROC_RTP_INFO_S *>(buf + len - kTrailer);
}

u32 JVQV_ExchangeLcStmType(u32 encPort)
{
    VIDEO_S_ENC_PORT_INFO *origin = JVQV_Enc_GetPortInfoPtr(encPort);
    if (origin == nullptr) {
        ADP_NULL("originPortInfo");
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "originPortInfo");
        return encPort;
    }
    const u32 want = origin->ulStreamType == JVQV_STM_TYPE_MAIN ? JVQV_STM_TYPE_AUX : JVQV_STM_TYPE_MAIN;
    for (u32 p = 0; p < JVQV_ENC_PORT_BUTT; ++p) {
        VIDEO_S_ENC_PORT_INFO *other = JVQV_Enc_GetPortInfoPtr(p);
        if (other != nullptr && other->bReady == 1 && other->ulStreamType == want) {
            return p;
        }
    }
    return encPort;
}

u32 JvqvGetExchangeStmType(void) { return Ld(g_jvqvExchangeStmType); }
void JvqvSetExchangeStmType(u32 value) { St(g_jvqvExchangeStmType, value); }

u32 JVQV_GetCapStmNoByStreamNo(u32 stmNo)
{
    return Ld(g_stCaptureStmInfo.bEnable) != 0 && Ld(g_stCaptureStmInfo.ulStmNo) == stmNo ? 0 : 1;
}

void JVQV_CalcSendLostRate(u32 encPort, const u8 *packet)
{
    if (encPort >= JVQV_ENC_PORT_BUTT || packet == nullptr) {
        return;
    }
    const u32 cur = Seq(packet);
    const u32 last = g_lastSendSeq[encPort];
    const u32 lost = cur == ((last + 1) & 0xFFFFu) ? 0 : ((cur - last - 1) & 0xFFFFu);
    St(m_astLcTransInfo[encPort].ulLostPkt, lost);
    if (lost != 0) {
        ADP_INFO("ulEncPort=%u uwCurLostPkt=%u lastNo=%u curNo=%u", encPort, lost, last, cur);
    }
    g_lastSendSeq[encPort] = cur;
}

void JVQV_CalcRecvLostRate(u32 index, const u8 *packet)
{
    if (index >= VIDEO_REM_STREAM_BUTT || packet == nullptr) {
        return;
    }
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[index];
    const u32 cur = Seq(packet);
    if (Ld(r.bSeenPacket) == 1) {
        const u32 last = g_lastRecvSeq[index];
        St(r.ulLostPkt, cur == ((last + 1) & 0xFFFFu) ? 0 : ((cur - last - 1) & 0xFFFFu));
    }
    g_lastRecvSeq[index] = cur;
    St(r.bSeenPacket, 1);
}

void JVQV_GetStmCountInTime(u32 *windowStart, u32 *count, u32 *lastSecond)
{
    if (windowStart == nullptr || count == nullptr || lastSecond == nullptr) {
        ADP_ERR("pulTimeOfPreLCMsg or pulStmCntInTime is nullptr!");
        return;
    }
    const u32 now = JVQV_CLK_getltime();
    if (now < *windowStart) {
        *windowStart = now;
    }
    if (now - *windowStart >= 1000) {
        *lastSecond = *count;
        *windowStart = now;
        *count = 0;
        return;
    }
    (*count)++;
}

/* ---- packet handlers ---- */

void JVQV_DealLcStm(const JVQV_S_MESSAGE *msg)
{
    JVQV_GetStmCountInTime(&g_ulRcvLCStmCntInTime.start, &g_ulRcvLCStmCntInTime.count, &g_ulRcvLCStmCntInTime.last);
    if (msg == nullptr || msg->ulParam1 == 0) {
        ADP_NULL(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    u8 *buf = reinterpret_cast<u8 *>(msg->ulParam1);
    const u32 len = msg->ulParam2;
    const u32 cap = JVQV_GetHeapSizeByBuffType(JVQV_RTP_LOCAL_BUF_TYPE);
    if (cap == 0 || len > cap) {
        ADP_ERR("pstMsg->ulParam2's Len(%u) is out of range(%d)!", len, static_cast<int>(cap));
        GiveBack(buf, len, JVQV_RTP_LOCAL_BUF_TYPE, kStatLcReturn);
        return;
    }
    if (len <= kTrailer) {
        ADP_ERR("ulLenOfSPSendData(%u) is less than lenOfSPRTPInfo(%u)!", len, kTrailer);
        GiveBack(buf, len, JVQV_RTP_LOCAL_BUF_TYPE, kStatLcReturn);
        return;
    }
    JVQV_STMPROC_RTP_INFO_S trailer;
    std::memcpy(&trailer, buf + len - kTrailer, sizeof(trailer));
    u32 port = trailer.udwPort;
    if (Ld(g_jvqvExchangeStmType) == 1) {
        port = JVQV_ExchangeLcStmType(port);
    }
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("input error! ulEncPort(%u)", port);
        GiveBack(buf, len, JVQV_RTP_LOCAL_BUF_TYPE, kStatLcReturn);
        return;
    }
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[port];
    const u32 payload = len - kTrailer;
    Inc(r.ulRecv);
    JVQV_CalcSendLostRate(port, buf);
    CapToSocket(TASKIDX_VLCM, Ld(r.ulDstStmNo), buf, payload);
    CapTap(false, 9128 + port, buf, payload);
    const u32 send = Ld(r.bSend);
    const u32 loop = Ld(r.bLoop);
    if (send == 0 && loop == 0) {
        ADP_ERR("Error! EncPortNo(%u) is not active", port);
        ADP_ERR("Stm State is wrong!");
        GiveBack(buf, len, JVQV_RTP_LOCAL_BUF_TYPE, kStatLcReturn);
        return;
    }
    if (loop == 1) {
        LcStmInLoop(port, buf, payload);
    }
    const u32 chn = Ld(r.ulDstChnNo);
    const u32 dst = Ld(r.ulDstStmNo);
    if (JVQV_IsRemoteLoop(chn, dst) == 1 || (loop == 1 && Ld(r.bLoopOnly) != 0) || send == 0) {
        GiveBack(buf, len, JVQV_RTP_LOCAL_BUF_TYPE, kStatLcReturn);
        return;
    }
    const u32 ret = JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, static_cast<u16>((chn << 8) | (dst & 0xFFu)), buf, len);
    if (ret != 0) {
        Inc(r.ulSwhFail);
        ADP_ERR("JvqvSendMsgtoSWH() Failed, ulRet is %u ", ret);
        return;
    }
    if (Ld(r.ulSendToSwh) == 0) {
        ADP_INFO("Send First stm package To SWHV!Channel:%u!", chn);
        JVQV_LOG(JVQV_LOG_INFO, "Send First stm package To SWHV!Channel:%u!", chn);
    }
    JVQV_GetStmCountInTime(&g_ulSndLCStmCntInTime.start, &g_ulSndLCStmCntInTime.count, &g_ulSndLCStmCntInTime.last);
    Inc(r.ulSendToSwh);
}

void JVQV_DealRmStm(const JVQV_S_MESSAGE *msg)
{
    JVQV_GetStmCountInTime(&g_ulRcvRMStmCntInTime.start, &g_ulRcvRMStmCntInTime.count, &g_ulRcvRMStmCntInTime.last);
    if (msg == nullptr || msg->ulParam1 == 0) {
        ADP_NULL(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    u8 *buf = reinterpret_cast<u8 *>(msg->ulParam1);
    const u32 len = msg->ulParam2;
    const u32 cap = JVQV_GetHeapSizeByBuffType(JVQV_RTP_REMOTE_BUF_TYPE);
    if (cap == 0 || len == 0 || cap < len + kTrailer) {
        ADP_ERR("Get rtp packet's Length(%llu) is out of range(%d)!", static_cast<unsigned long long>(len),
                static_cast<int>(cap));
        JVQV_LOG(JVQV_LOG_ERROR, "Get rtp packet's Length(%u) is out of range(%d)!", len, static_cast<int>(cap));
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatRmReturn);
        return;
    }
    const u32 stm = msg->usSubMsgID & 0xFFu;
    const u32 idx = JVQV_GetRmTransInfoIdxByStmNo(stm);
    if (idx >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("Err ulStreamNo=%u ulRmTransInfoIdx=%u", stm, idx);
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatRmReturn);
        return;
    }
    JVQV_RM_TRANS_INFO_S &r = m_astRmTransInfo[idx];
    if (Ld(r.ulRecv) == 0) {
        ADP_INFO("Rcv First stm package From SWHV!Channel:%u!", idx);
        JVQV_LOG(JVQV_LOG_INFO, "Rcv First stm package From SWHV!Channel:%u!", idx);
    }
    Inc(r.ulRecv);
    if (len >= 4) {
        JVQV_CalcRecvLostRate(idx, buf);
    }
    CapToSocket(TASKIDX_VRMS, stm, buf, len);
    const u32 decPort = Ld(r.ulDecPort);
    CapTap(true, 9800 + decPort, buf, len);
    const u32 send = Ld(r.bSend);
    if (send == 0 && Ld(r.bLoop) == 0) {
        ADP_ERR("Error! ulDecPortNo(%u) is not active", decPort);
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatRmReturn);
        return;
    }
    if (Ld(r.bLoop) == 1) {
        u8 *copy = static_cast<u8 *>(JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, len + kTrailer));
        if (copy == nullptr) {
            ADP_ERR("Get buffer From Queue(%d)  for Loop Error!", static_cast<int>(JVQV_RTP_LOCAL_BUF_TYPE));
        } else {
            std::memcpy(copy, buf, len);
            std::memset(copy + len, 0xFF, kTrailer);
            const u32 chn = Ld(r.ulDstChnNo);
            const u32 dst = Ld(r.ulDstStmNo);
            const u16 param = static_cast<u16>((chn << 8) | (dst & 0xFFu));
            const u32 ret = JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, param, copy, len + kTrailer);
            if (ret != 0) {
                Inc(r.ulLoopFail);
                ADP_ERR("error call JVQV_SendMessage(ulChanNo:%u) ulDstStmNo(%u) ulSubMsgID=0x%x Ret = %u", chn, dst,
                        param, ret);
            } else {
                Inc(r.ulLoopSent);
            }
        }
    }
    if (send == 0 || JVQV_IsLocalLoop(decPort) == 1) {
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatRmReturn);
        return;
    }
    WriteDecTrailer(buf, len, decPort);
    const u32 ret = SendToDecodingCpu(decPort, buf, len + kTrailer);
    if (ret != 0) {
        Inc(r.ulDecFail);
        ADP_ERR("JVQV_SendStmto Stm proc fail ret = %u", ret);
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatRmReturn);
        return;
    }
    JVQV_GetStmCountInTime(&g_ulSndRMStmCntInTime.start, &g_ulSndRMStmCntInTime.count, &g_ulSndRMStmCntInTime.last);
    Inc(r.ulSendToDec);
}

void JVQV_DealLcLoopStm(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        ADP_NULL(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    u8 *buf = reinterpret_cast<u8 *>(msg->ulParam1);
    const u32 len = msg->ulParam2;
    const u32 port = msg->usSubMsgID & 0xFFu;
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_ERR("error ulEncPort=%u", port);
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatLoopReturn);
        return;
    }
    const u32 cap = JVQV_GetHeapSizeByBuffType(JVQV_RTP_REMOTE_BUF_TYPE);
    if (cap == 0 || cap < len + kTrailer) {
        ADP_ERR("pstMsg->ulParam2's Len(%u) is out of range(%d)!", len, static_cast<int>(cap));
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatLoopReturn);
        return;
    }
    JVQV_LC_TRANS_INFO_S &r = m_astLcTransInfo[port];
    if (Ld(r.bLoop) == 0) {
        ADP_ERR("Local Loop error, not enable !");
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatLoopReturn);
        return;
    }
    const u32 decPort = Ld(r.ulDecPort);
    WriteDecTrailer(buf, len, decPort);
    const u32 ret = SendToDecodingCpu(decPort, buf, len + kTrailer);
    if (ret != 0) {
        Inc(r.ulLoopToDecFail);
        ADP_ERR("Send Stm to Stmproc Fail !ret = %u", ret);
        GiveBack(buf, len, JVQV_RTP_REMOTE_BUF_TYPE, kStatLoopReturn);
        return;
    }
    Inc(r.ulLoopToDec);
}

void JVQV_DealTimerSendStmToSWH(const JVQV_S_MESSAGE *) { JvqvTimerSendStmToSWH(); }

/* ---- tasks ---- */

u32 JvqvProcLcStmMsgHandle(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ADP_NULL("pstMsg");
        return JVQV_ERR;
    }
    switch (msg->usMsgID) {
        case JVQV_STMPROC_MSG_SEND_RTP:
            JVQV_DealLcStm(msg);
            break;
        case SEND_STMMSG_P10MS:
            JVQV_DealTimerSendStmToSWH(msg);
            break;
        default:
            break;
    }
    return JVQV_OK;
}

u32 JvqvProcRmStmMsgHandle(const JVQV_S_MESSAGE *msg)
{
    typedef void (*Handler)(const JVQV_S_MESSAGE *);
    struct Row {
        u16 id;
        Handler fn;
    };
    static const Row kRows[] = {
        { VIDEO_H323_PACKET, JVQV_DealRmStm },
        { VIDEO_H320_PACKET, JVQV_DealRmStm },
        { VIDEO_LOOP_PACKET, JVQV_DealLcLoopStm },
        { VIDEO_WALLPAPER_TIMER, JVQV_DealWallpaperTimerMsg },
        { VIDEO_SET_WALLPAPER_FRAMERATE, JVQV_DealWallpaperOutputFrameRateMsg },
        { VIDEO_SET_WALLPAPER_STM, JVQV_DealWallpaperMsg },
        { VIDEO_SET_WALLPAPER_DEC_STATE, JVQV_DealSetWallpaperDecStateMsg },
    };
    if (msg == nullptr) {
        ADP_NULL("pstMsg");
        return JVQV_ERR;
    }
    for (const Row &row : kRows) {
        if (row.id != msg->usMsgID) {
            continue;
        }
        if (row.fn == nullptr) {
            ADP_ERR("cannot find handler MsgID[%u]!", static_cast<unsigned>(msg->usMsgID));
            continue;
        }
        row.fn(msg);
    }
    return JVQV_OK;
}

namespace {

// VLCM and VRMS end without main control's queues.
bool StreamTaskNotReady(const char *)
{
    ADP_ERR("JVQVScIsInit is error");
    return false;
}

u32 HandleStreamMsg(TagMsgBlock *block, u32 (*dispatch)(const JVQV_S_MESSAGE *))
{
    if (block == nullptr) {
        ADP_ERR("failed to parse or adapt message.");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    return JvqvParseBlock(block, &msg) ? dispatch(&msg) : JVQV_ERR;
}

void LocalEnter()
{
    JVQV_DEBUG_LOG("VLCM task Enter");
    ADP_INFO("VLCM task Enter");
}

void LocalInit()
{
    if (JVQV_Conf_Initial() != 0) {
        ADP_ERR("JVQV_Conf_Initial error.");
    }
}

void RemoteInit()
{
    (void)JVQV_InitWallpaperTime();
}

}  // namespace

void *JVQV_ProcLcStmTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VLCM", .thread = "VLCM", .beginLabel = "VLCM_Beg",
                                      .endLabel = "VLCM_End", .enter = LocalEnter, .waitForMain = true,
                                      .notReady = StreamTaskNotReady, .listed = LocalInit };
    return JvqvRunTask(kRow);
}

u32 JVQV_ProcLcStmHandler(TagMsgBlock *block)
{
    return HandleStreamMsg(block, JvqvProcLcStmMsgHandle);
}

void *JVQV_ProcRmStmTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VRMS", .thread = "VRMS", .beginLabel = "VRMS_Beg",
                                      .endLabel = "VRMS_End", .startText = "#####JVQV_VRMSTask enter========",
                                      .waitForMain = true, .notReady = StreamTaskNotReady, .listed = RemoteInit };
    return JvqvRunTask(kRow);
}

u32 JVQV_ProcRmStmHandler(TagMsgBlock *block)
{
    return HandleStreamMsg(block, JvqvProcRmStmMsgHandle);
}

u32 JvqvGetLcTransInfo(u32 encPort, JVQV_LC_TRANS_INFO_S *out)
{
    if (encPort >= JVQV_ENC_PORT_BUTT || out == nullptr) {
        return JVQV_ERR;
    }
    LoadWords(*out, m_astLcTransInfo[encPort]);
    return JVQV_OK;
}

u32 JvqvGetRmTransInfo(u32 index, JVQV_RM_TRANS_INFO_S *out)
{
    if (index >= VIDEO_REM_STREAM_BUTT || out == nullptr) {
        return JVQV_ERR;
    }
    LoadWords(*out, m_astRmTransInfo[index]);
    return JVQV_OK;
}

}  // extern "C"
