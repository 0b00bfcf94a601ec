/*
 * Settings main control fans out to the CPUs that decode: the freeze of a
 * decoder port (a local loop opening in a conference), the decode discard
 * mode of the slave-control CPUs (from the output layout), and the decoder
 * protection of a stream (its SEC capability in the switch, the stream and
 * port records and every decoding CPU). A fan-out stops at the first CPU
 * that cannot be told; CPUs already told keep the new setting.
 */
#include <atomic>

#include "jvqv_mc_dec_internal.h"
#include "swhv.h"

namespace {

constexpr u32 kCpuListMax = JVQV_CPU_LIST_MAX;
constexpr u32 kWordPort = 0;
constexpr u32 kWordFreeze = 2;
constexpr u32 kWordSecCap = 3;
constexpr u8 kRemote = 1;

// Written on VCTL; atomic for readers elsewhere.
std::atomic<u32> g_decDiscardMode{JVQV_DEC_DISCARD_MODE_INIT};

// A port record whose CPU list can be walked; null (traced) otherwise.
VIDEO_S_DEC_PORT_INFO *WalkablePort(u32 decPortNo)
{
    VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(decPortNo);
    if (p == nullptr) {
        MC_DEC_ERR("%s is NULL!", "pstDecPortInfo");
        return nullptr;
    }
    if (p->stDecCpuIdArr.actualIndex > kCpuListMax) {
        MC_DEC_ERR("DecPort[%u] cpu num[%u] is invalid!", decPortNo, p->stDecCpuIdArr.actualIndex);
        return nullptr;
    }
    return p;
}

}  // namespace

extern "C" {

u32 JVQV_McFreezeDecoder(u32 decPortNo, u32 bFreeze)
{
    if (decPortNo >= JVQV_DEC_PORT_BUTT) {
        MC_DEC_ERR("ulDecPortNo[%u] is invalid!", decPortNo);
        return JVQV_ERR;
    }
    const VIDEO_S_DEC_PORT_INFO *p = WalkablePort(decPortNo);
    if (p == nullptr) {
        return JVQV_ERR;
    }
    return McDecSendToPortCpus(p, MSG_APP_STMPROC_M3_FREEZE_DEC,
                               [decPortNo, bFreeze](u32 *w) {
                                   w[kWordPort] = decPortNo;
                                   w[kWordFreeze] = bFreeze;
                               },
                               "VID_SUB_FREEZE Failed.ulDecNo[%u]", decPortNo);
}

void JVQV_McSetSubSysDecDiscardMode(u32 cpuId, u32 mode)
{
    const u32 ret = McSendPlain(JVQV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, MSG_APP_STMPROC_SET_DEC_DISCARD_MODE,
                                static_cast<u16>(mode), 0);
    if (ret != JVQV_OK) {
        MC_DEC_ERR("SEND MSG_APP_STMPROC_SET_DEC_DISCARD_MODE to CPU[%u] FAIL! discardMode[%u]", cpuId, mode);
    }
}

void JVQV_McDealSetDecodeDiscardMode(u32 mode)
{
    const u32 old = g_decDiscardMode.load();
    if (mode == old) {
        return;
    }
    MC_DEC_INFO("Set Dec Discard Mode frome %d to %d", static_cast<int>(mode), static_cast<int>(old));
    g_decDiscardMode.store(mode);
    u32 cpus[kCpuListMax] = {};
    const u32 n = JVQV_GetSlaveCtrlCpuList(cpus, kCpuListMax);
    if (n == 0 || n >= kCpuListMax) {
        MC_DEC_ERR("invalid slaveCpuNum[%u].", n);
        return;
    }
    for (u32 i = 0; i < n; i++) {
        JVQV_McSetSubSysDecDiscardMode(cpus[i], mode);
    }
}

u32 JVQV_McGetDecodeDiscardMode(void) { return g_decDiscardMode.load(); }

u32 JVQV_McConfDoModifyDecSecCap(u32 streamNo, u8 isLocOrRem, u8 coderId, u8 value)
{
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VCTL;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = SWITCH_MSG_MODIFY_DEC_SEC_CAP;
    rec.usSubMsgID = static_cast<u16>(streamNo);
    rec.ulParam1 = static_cast<u64>(isLocOrRem) | static_cast<u64>(coderId) << 8 | static_cast<u64>(value) << 16;
    rec.ulParam2 = 0;
    rec.routeWord = JVQV_ROUTE_PLAIN;
    return JVQV_SendMessage(&rec) == JVQV_OK ? 0 : 1;
}

u32 JVQV_McConfSetDecAnitLostPack(u32 decStmNo, u32 secCap)
{
    if (decStmNo >= VIDEO_STREAM_NO_BUTT) {
        MC_DEC_ERR("ulDecStmNo[%u] is invalid!", decStmNo);
        return 1;
    }
    if (JVQV_McConfDoModifyDecSecCap(decStmNo, kRemote, 0, static_cast<u8>(secCap)) != 0) {
        MC_DEC_ERR("Do modify dec sec cap Fail!ulDecStmNo[%u] isLocOrRem[%u] ucCoderId[%u] ulDecSecCap[%u]", decStmNo,
                   static_cast<u32>(kRemote), 0u, secCap);
        return 1;
    }
    return 0;
}

u32 JVQV_McDealSetDecTNDCap(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return 1;
    }
    const u32 stmNo = msg->usSubMsgID;
    if (stmNo >= VIDEO_REM_STREAM_BUTT) {
        MC_DEC_ERR("ulDecStmNo[%u] is invalid!", stmNo);
        return 1;
    }
    const u32 mode = VideoParam1(msg);
    VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(stmNo);
    if (JVQV_Stm_IsEnabled(stmNo) == 0 || info == nullptr) {
        MC_DEC_ERR("DecStm[%u] is not enabled.", stmNo);
        return 1;
    }
    const u32 portNo = JVQV_StmDec_GetPortNo(stmNo);
    if (portNo >= JVQV_DEC_PORT_BUTT || !JVQV_Dec_IsReady(portNo)) {
        // Taken into the SEC capability when the port is set up at creation.
        info->decParams.eAntiPktLoss = mode;
        MC_DEC_INFO("DecStm[%u] port not ready: eAntiPktLoss[%u] kept", stmNo, mode);
        return 0;
    }
    VIDEO_S_DEC_PORT_INFO *port = WalkablePort(portNo);
    if (port == nullptr) {
        return 1;
    }
    const u32 cap = JVQV_Stm_SecCapAdapt(mode);
    if (JVQV_McConfSetDecAnitLostPack(stmNo, cap) != 0) {
        MC_DEC_ERR("JVQV_McConfSetDecAnitLostPack Failed.DecStmNo[%u] SecCap[%u]", stmNo, cap);
    }
    info->SecMode = cap;
    port->SecMode = cap;
    MC_DEC_INFO("DecStmNo[%u] DecPort[%u] SecCap[%u]", stmNo, portNo, cap);
    return McDecSendToPortCpus(port, MSG_APP_STMPROC_SET_DEC_SEC_CAP,
                               [portNo, cap](u32 *w) {
                                   w[kWordPort] = portNo;
                                   w[kWordSecCap] = cap;
                               },
                               "MSG_APP_STMPROC_SET_DEC_SEC_CAP Failed.ulDecNo[%u]", portNo);
}

void JVQV_McDealSetDecTNDCapMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      "VIDEO_TND_CAPACITY_OC_DEC", msg);
    JVQV_McRecordMsg(msg);
    // The adapter's parameter setter writes the same stream record under this semaphore.
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_McDealSetDecTNDCap(msg);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (ret != 0) {
        MC_DEC_ERR("VIDEO_TND_CAPACITY_OC_DEC FAIL!ulRet[0x%08x]", ret);
        JVQV_DEBUG_LOG("VIDEO_TND_CAPACITY_OC_DEC FAIL!ulRet[0x%08x]", ret);
    }
}

}  // extern "C"
