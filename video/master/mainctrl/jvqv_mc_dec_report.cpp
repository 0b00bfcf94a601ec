/*
 * The receive side's reports: what the decoders on a port's CPUs send back
 * to VCTL through the stream processing. Key-frame requests are spaced per
 * decoder port and go to the client, or to the local encoder of a loop;
 * format reports are checked and stored in the decoder port, then told to
 * the client or handed to the input/output control and the switch; state
 * reports become the stream's receive statistics. Need-report and local
 * loss-rate commands go the other way, to the stream processing of every
 * decoding CPU. All of it runs on the VCTL thread; the records are read
 * and written under m_stJvqvMcConfSem.
 */
#include <cstring>

#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "mc_internal.h"
#include "swhv.h"
#include "vio_interface.h"

/* One record of the engine's main log under this branch's source name. */
#define DEC_LOG(level, ...)                                                                                            \
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, (u8)(level), kLogSource, (u8)std::strlen(kLogSource), (u32)__LINE__,       \
                       __VA_ARGS__)

namespace {

const char kLogSource[] = "jvqv_main_ctrl_dec";

constexpr u32 kDecPortLast = 27;
constexpr u32 kDecStmLast = 27;
constexpr u32 kEncPortLast = 11;
// Marks a message without a sending CPU, or an empty place in a CPU list. The workers reject it
// before comparing CPU numbers.
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kCpuListMax = 16;
// The comparison is inclusive: 499 ms after the last request is still held back, 500 ms is passed
// on.
constexpr u32 kIFrameSpacingMs = 499;  // a request within this of the last one passed on is held back
constexpr u32 kLoopReqOrigin = 4;      // a key-frame request of a remote loop

// 88 bytes are 22 words, so word 21, the dynamic range, is the last one that fits. A new word
// index needs a larger length here, because ReportOf checks only against this value.
constexpr u32 kFmtReportLen = 88;
// 320 bytes are 80 words. The highest word read from a state report is 47, which ends at byte 192,
// well inside the checked length.
constexpr u32 kStateReportLen = 320;
constexpr u32 kAckLen = 24;  // words 0..5
constexpr u32 kCmdLen = 88;
constexpr u32 kNeedReportHeadLen = 4;

constexpr u32 kMinSide = 32;
constexpr u32 kMaxWidth = 5120;
constexpr u32 kMaxHeight = 3200;

constexpr u32 kEvRecreateOk = 3;  // NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY
constexpr u32 kEvIdrReceived = 114;

constexpr u16 kMsgSetDecNeedReport = 0x6011;  // MSG_APP_M3_SET_DEC_NEED_REPORT
constexpr u16 kMsgLocalLostRate = 0x6018;     // MSG_APP_STMPROC_LOCAL_LOST_RATE
// Word 14 starts at byte 56 of the 88-byte command, so it lies inside the zeroed buffer.
constexpr u32 kLostRateWord = 14;

// Words of the format report.
constexpr u32 kFmtWidth = 7;
constexpr u32 kFmtHeight = 8;
constexpr u32 kFmtFrameRate = 10;
// Read as a 64-bit value, so it covers words 12 and 13.
constexpr u32 kFmtReserved = 12;
constexpr u32 kFmtCpu = 18;
constexpr u32 kFmtColorDepth = 19;
constexpr u32 kFmtColorGamut = 20;
constexpr u32 kFmtDynamicRange = 21;

// Test points of the main-control counters.
constexpr u32 kDotFmt = 26;
constexpr u32 kDotFmtSize = 27;
constexpr u32 kDotFmtStored = 28;
constexpr u32 kDotFmtNotified = 29;
constexpr u32 kDotFmtRate = 30;
constexpr u32 kDotRate = 41;
constexpr u32 kDotRateOne = 42;
constexpr u32 kDotRateSlave = 43;
constexpr u32 kDotRateFirst = 44;
constexpr u32 kDotState = 45;
constexpr u32 kDotStateLoop = 46;
constexpr u32 kDotStateCounted = 47;
constexpr u32 kDotStateStored = 48;
constexpr u32 kDotIdr = 49;
constexpr u32 kDotIdrCounted = 50;
constexpr u32 kDotIdrNotified = 51;
constexpr u32 kDotFqz = 52;
constexpr u32 kDotLoopFmt = 55;
constexpr u32 kDotLoopFmtOk = 56;
constexpr u32 kDotLoopFmtFail = 57;

// Per decoder port, touched on VCTL only: the time of the last request passed on and a held-back one.
u32 g_lastIFrameReq[kDecPortLast + 1] = {};
u32 g_iframePending[kDecPortLast + 1] = {};

// Holds m_stJvqvMcConfSem for one scope, so early returns release it too. Copying is forbidden
// because a second destructor would release the semaphore twice.
class ConfLock {
public:
    ConfLock() { JVQV_sm_p(&m_stJvqvMcConfSem); }
    ~ConfLock() { JVQV_sm_v(&m_stJvqvMcConfSem); }
    ConfLock(const ConfLock &) = delete;
    ConfLock &operator=(const ConfLock &) = delete;
};

// In messages that carry a record, ulParam1 is the buffer's address and ulParam2 its length. The
// key-frame messages use the same two fields for a port and a CPU, and the loss-rate message puts
// the rate in ulParam1, so BufferOf and GiveBack must not be used on those.
u8 *BufferOf(const JVQV_S_MESSAGE *msg)
{
    return reinterpret_cast<u8 *>(static_cast<uintptr_t>(msg->ulParam1));
}

// Must be the last use of a message's buffer. A message without a buffer is accepted and nothing
// is returned.
void GiveBack(const JVQV_S_MESSAGE *msg)
{
    if (msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(BufferOf(msg), msg->ulParam2, JVQV_BUFFER_MSG);
    }
}

// The buffer of a report, or null when it is missing or shorter than its record.
const u8 *ReportOf(const JVQV_S_MESSAGE *msg, u32 need)
{
    // Neither failure gives the buffer back. That stays with the handler, which calls GiveBack
    // whether or not the record could be read.
    if (msg->ulParam1 == 0) {
        MC_NULL_TRACE("pucBuf");
        return nullptr;
    }
    if (msg->ulParam2 < need) {
        MC_ERR_TRACE("report 0x%04x too short: %u < %u", static_cast<u32>(msg->usMsgID), msg->ulParam2, need);
        DEC_LOG(JVQV_LOG_ERROR, "report 0x%04x too short: %u < %u", static_cast<u32>(msg->usMsgID), msg->ulParam2,
                need);
        return nullptr;
    }
    return BufferOf(msg);
}

// The trace output is made in both cases. The record flag adds an entry through JVQV_McRecordMsg
// before it.
void Trace(const JVQV_S_MESSAGE *msg, const char *name, bool record)
{
    if (record) {
        JVQV_McRecordMsg(msg);
    }
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO), name, msg);
}

void Failed(const char *name, u32 ret)
{
    if (ret == 0) {
        return;
    }
    JVQV_DEBUG_LOG("%s FAIL!ulRet[0x%08x]", name, ret);
    MC_ERR_TRACE("%s FAIL!ulRet[0x%08x]", name, ret);
    DEC_LOG(JVQV_LOG_ERROR, "%s FAIL!ulRet[0x%08x]", name, ret);
}

// kTraceNone skips tracing, kTraceOnly traces without recording, and kTraceRecord does both.
enum TraceKind { kTraceNone, kTraceOnly, kTraceRecord };

// A report handler's frame: traces the message, runs its worker under m_stJvqvMcConfSem and logs a failure;
// false for a missing message.
bool DealLocked(const JVQV_S_MESSAGE *msg, const char *name, TraceKind trace, u32 (*worker)(const JVQV_S_MESSAGE *))
{
    // The return value tells whether there was a message, not whether the worker succeeded.
    // Handlers with a buffer rely on this: after true they must give it back even if the worker
    // failed.
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return false;
    }
    if (trace != kTraceNone) {
        Trace(msg, name, trace == kTraceRecord);
    }
    // Declared outside the locked block so that the failure is logged after the semaphore has been
    // released.
    u32 ret = 0;
    {
        ConfLock hold;
        ret = worker(msg);
    }
    Failed(name, ret);
    return true;
}

bool Counts(u32 row, u32 streamType, const u32 *cpus, u32 count, u32 fromCpu)
{
    // The stream type matters only with two or more CPUs; with fewer there is no slave to prefer,
    // and the table is asked with 0.
    const u32 slaveOnly = count >= 2 ? JVQV_IsOnlySlaveCpuDecoder(streamType) : 0;
    if (JVQV_McDecReportCounts(row, slaveOnly, cpus, count, fromCpu) == 0) {
        MC_WARN_TRACE("report from cpu[%u] skipped, first cpu[%u].", fromCpu, count != 0 ? cpus[0] : kNoCpu);
        return false;
    }
    return true;
}

// The receive-stream record of a decoder port's stream, or null.
VIDEO_S_STM_DEC_INFO *StreamOfPort(const VIDEO_S_DEC_PORT_INFO &port, u32 *stmNo)
{
    *stmNo = port.ulStreamNo;
    // The number is checked before it is used for the lookup. It has already been written to
    // stmNo, so callers must test the returned pointer and not the number.
    if (*stmNo > kDecStmLast) {
        MC_ERR_TRACE("DecPort's stream[%u] is invalid.", *stmNo);
        return nullptr;
    }
    VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(*stmNo);
    if (info == nullptr) {
        MC_NULL_TRACE("pstStmDecInfo");
    }
    return info;
}

// The handle given to callbacks is the address from JVQV_StmDec_GetStmNoPtr widened to 64 bits. A
// null pointer gives 0, which callers test as "no decoder".
u64 DecHandle(u32 stmNo)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(JVQV_StmDec_GetStmNoPtr(stmNo)));
}

// Only size, frame rate and stream number reach the client. Colour depth, gamut and dynamic range
// are left out, and other fields of the info stay zero.
u32 NotifyStatus(const JvqvDecodeStatus &status)
{
    NuviVideoDecodeInfo info{};
    info.streamNo = status.streamNo;
    info.width = status.width;
    info.height = status.height;
    info.frameRate = status.frameRate;
    return VideoNotifyDecodeStatus(&info);
}

// Sends one 88-byte command of zeros but for its port word (and the loss rate) to VSPC on every CPU of the list,
// in order; stops at the first missing CPU, missing buffer or failed send (the buffer goes back). 0 or 1.
u32 SendToDecCpus(const CpuIdArrMgr &cpus, u16 msgId, u32 port, const u32 *lostRate)
{
    // Bounded by the list's own count and by 16 entries, whichever is smaller. An empty list sends
    // nothing and returns 0.
    for (u32 i = 0; i < cpus.actualIndex && i < kCpuListMax; i++) {
        const u32 cpu = cpus.cpuId[i];
        // Stopping here does not undo earlier sends: with a list of 3, 4, empty, CPUs 3 and 4 have
        // already been given the command.
        if (cpu == kNoCpu) {
            MC_ERR_TRACE("DecPort[%u] cpu list entry %u is empty.", port, i);
            return 1;
        }
        // Each CPU gets a buffer of its own, and this function does not touch it again after the
        // send, whether that succeeds or fails.
        auto *words = static_cast<u32 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, kCmdLen));
        if (words == nullptr) {
            MC_NULL_TRACE("pucBuf");
            return 1;
        }
        std::memset(words, 0, kCmdLen);
        words[0] = port;
        if (lostRate != nullptr) {
            words[kLostRateWord] = *lostRate;
        }
        if (McSendVspcCmd(cpu, msgId, words, kCmdLen) != JVQV_OK) {
            if (lostRate == nullptr) {
                MC_ERR_TRACE("fail to send dec[%u] need report msg to CPU[%u].", port, cpu);
                DEC_LOG(JVQV_LOG_ERROR, "fail to send dec[%u] need report msg to CPU[%u].", port, cpu);
            } else {
                MC_ERR_TRACE("fail to send dec[%u] local lost rate to CPU[%u].", port, cpu);
            }
            return 1;
        }
    }
    return 0;
}

// Common handler of create and delete acknowledgements. It reads only the message and no shared
// record, hence no lock. failText is used as a format string and must take exactly two unsigned
// values, the port and then the result.
void DealAck(const JVQV_S_MESSAGE *msg, const char *name, const char *failText)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    Trace(msg, name, true);
    const u8 *buf = ReportOf(msg, kAckLen);
    if (buf != nullptr) {
        const McRecord r(buf);
        const u32 port = r.U32(0);
        // Word 5 is bytes 20 to 23, the last word covered by the 24-byte minimum. Zero means
        // success.
        const u32 result = r.U32(5 * 4);
        if (result != 0) {
            MC_ERR_TRACE(failText, port, result);
            DEC_LOG(JVQV_LOG_ERROR, failText, port, result);
        } else {
            MC_INFO_TRACE("%s DecPort[%u] ok", name, port);
        }
    }
    GiveBack(msg);
}

}  // namespace

extern "C" {

/* ---- the report-selection table ---- */

u32 JVQV_McDecReportCounts(u32 row, u32 slaveOnly, const u32 *cpus, u32 count, u32 fromCpu)
{
    if (cpus == nullptr) {
        return 0;
    }
    // Where only slave CPUs decode, the first CPU's reports are ignored. With CPUs 4, 5 and 6, a
    // state report counts from 5 or 6, while a frame-rate report counts from 5 alone, so the
    // callback gets one rate and not two.
    if (count >= 2 && slaveOnly != 0) {
        return (row == JVQV_DEC_REPORT_ROW_STATE ? fromCpu != cpus[0] : fromCpu == cpus[1]) ? 1 : 0;
    }
    // With one CPU or none listed there is nothing to choose between, so a state report is
    // accepted from whichever CPU sent it.
    if (row == JVQV_DEC_REPORT_ROW_STATE && count <= 1) {
        return 1;
    }
    // In the remaining cases the first CPU of the list speaks for the whole port.
    return fromCpu == cpus[0] ? 1 : 0;
}

/* ---- key frames ---- */

u32 JVQV_McDecReqIFrame(u32 decPortNo, u32 req)
{
    // The order matters: the port number is bounded before JVQV_Dec_IsReady sees it and before it
    // indexes the two per-port arrays.
    if (req > 1 || decPortNo > kDecPortLast || !JVQV_Dec_IsReady(decPortNo)) {
        MC_ERR_TRACE("DecPort[%u] req[%u] invalid or not ready.", decPortNo, req);
        return 1;
    }
    // req 1 is a new request, while req 0 only asks whether a held-back one is due. With nothing
    // held back the poll ends here.
    if (req == 0 && g_iframePending[decPortNo] == 0) {
        return 0;
    }
    const u32 now = McNow();
    const u32 elapsed = JVQV_CalculateTimeDiff(now, g_lastIFrameReq[decPortNo]);
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(decPortNo);
    if (port == nullptr) {
        MC_NULL_TRACE("pstDecPortInfo");
        return 1;
    }
    // Example: one request passes at 1000 ms. Another at 1300 is 300 ms later, so it is only
    // marked as pending. A poll with req 0 at 1499 changes nothing; a poll at 1500 sends it.
    // Several requests within the interval collapse into that single one.
    if (elapsed <= kIFrameSpacingMs) {
        if (req == 1) {
            g_iframePending[decPortNo] = 1;
        }
        return 0;
    }
    // The interval starts here, before the stream is looked up, and the pending mark is cleared
    // because this request also answers the held-back one.
    g_lastIFrameReq[decPortNo] = now;
    g_iframePending[decPortNo] = 0;
    port->report.IFrmReqNum++;
    const u32 stmNo = port->ulStreamNo;
    if (stmNo > kDecStmLast) {
        MC_ERR_TRACE("DecPort[%u] stream[%u] is invalid.", decPortNo, stmNo);
        return 1;
    }
    const u32 loopEnc = JVQV_StmDec_GetLoopEncStmNo(stmNo);
    // A value of VIDEO_STREAM_NO_BUTT or above means that no local encoder feeds this stream, so
    // the far side has to be asked. The result of the request goes into the stream's counters and
    // does not change the return value.
    if (loopEnc >= VIDEO_STREAM_NO_BUTT) {
        const u32 ret = JVQV_ReqIFrame(stmNo);
        JVQV_StmDec_IncRemIFrameReqNum(stmNo, ret);
        return 0;
    }
    const u32 encPort = JVQV_StmEnc_GetPortNo(loopEnc);
    if (encPort > kEncPortLast) {
        MC_ERR_TRACE("loop EncStm[%u] EncPort[%u] is invalid.", loopEnc, encPort);
        return 1;
    }
    // In a loop the key frame comes from our own encoder, so the request is recorded there under
    // the loop's origin code and then raised on the encoder port.
    JVQV_Enc_RecordIFrmReq(encPort, kLoopReqOrigin);
    return JVQV_McEncUpdateIFrm(encPort, 0, 1) != 0 ? 1 : 0;
}

u32 JVQV_McDealDecRequestIFrame(const JVQV_S_MESSAGE *msg)
{
    const u32 port = static_cast<u32>(msg->ulParam1);
    const u32 cpu = msg->ulParam2;
    // The range test uses ulParam1 as it arrived, not the 32-bit copy. Otherwise a value such as
    // 0x100000005 would be cut to 5 and taken for a valid port.
    if (msg->ulParam1 > kDecPortLast || cpu == kNoCpu) {
        MC_ERR_TRACE("DecPort[%u] or cpu[%u] is invalid.", port, cpu);
        return 1;
    }
    const u32 ret = JVQV_McDecReqIFrame(port, 1);
    if (ret != 0) {
        MC_ERR_TRACE("failed[%u] to request I frame for DecPort[%u]. Msg from cpu[%u].", ret, port, cpu);
        DEC_LOG(JVQV_LOG_ERROR, "failed[%u] to request I frame for DecPort[%u]. Msg from cpu[%u].", ret, port, cpu);
        return 1;
    }
    return 0;
}

/* ---- format reports ---- */

u32 JVQV_McCheckDecImgFormat(u32 width, u32 height, u32 decPortNo, u32 reportFlag)
{
    // Both sides must be even and lie within 32 to 5120 by 32 to 3200, limits included. 1920x1080
    // passes; 1919x1080 fails on the odd width, and 0x0 fails on the minimum.
    const bool ok = width % 2 == 0 && height % 2 == 0 && width >= kMinSide && width <= kMaxWidth &&
                    height >= kMinSide && height <= kMaxHeight;
    if (ok) {
        return 0;
    }
    MC_ERR_TRACE("DecPort[%u] report bad size W[%u] H[%u] flag[%u].", decPortNo, width, height, reportFlag);
    DEC_LOG(JVQV_LOG_ERROR, "DecPort[%u] report bad size W[%u] H[%u] flag[%u].", decPortNo, width, height,
            reportFlag);
    // A bad size in a real format report asks for a new key frame, subject to the usual spacing.
    // With flag 0 the message is only a frame-rate report, so nothing is requested.
    if (reportFlag != 0) {
        (void)JVQV_McDecReqIFrame(decPortNo, 1);
    }
    return 1;
}

// Hands the frame rate to the stream's input/output callback, but only from the one CPU that
// speaks for the port. The caller must hold m_stJvqvMcConfSem and pass a port and stream that
// belong together.
void JVQV_McReportDecFrameRate(u32 fromCpuId, const JvqvDecodeStatus *status, VIDEO_S_DEC_PORT_INFO *port,
                               const VIDEO_S_STM_DEC_INFO *stm)
{
    JVQV_McTestDotAdd(kDotRate);
    const CpuIdArrMgr &cpus = port->stDecCpuIdArr;
    const u64 handle = DecHandle(status->streamNo);
    if (cpus.actualIndex > kCpuListMax || handle == 0) {
        MC_ERR_TRACE("DecStm[%u] cpu count[%u] or decoder handle invalid.", status->streamNo, cpus.actualIndex);
        return;
    }
    if (!Counts(JVQV_DEC_REPORT_ROW_FRAME_RATE, stm->StreamType, cpus.cpuId, cpus.actualIndex, fromCpuId)) {
        return;
    }
    JVQV_McTestDotAdd(cpus.actualIndex <= 1 ? kDotRateOne
                      : JVQV_IsOnlySlaveCpuDecoder(stm->StreamType) != 0 ? kDotRateSlave
                                                                         : kDotRateFirst);
    // The array is indexed by CPU number, so a number of 16 or more is not stored. The callback
    // below still gets the rate.
    if (fromCpuId < kCpuListMax) {
        port->report.cpuFrameRate[fromCpuId] = status->frameRate;
    }
    if (stm->pCallbackFunc == nullptr) {
        MC_ERR_TRACE("DecNo[%d] feedback Frame rate to VIO callback is NULL!", static_cast<int>(status->streamNo));
        return;
    }
    stm->pCallbackFunc(handle, 0, JVQ_V_MSG_DEC_FRAME, status->frameRate);
}

// Runs in the order check, store, tell. Nothing is stored for a bad size or a missing CPU, port or
// stream.
u32 JVQV_McDealDecReportFmt(const JVQV_S_MESSAGE *msg)
{
    JVQV_McTestDotAdd(kDotFmt);
    const u8 *buf = ReportOf(msg, kFmtReportLen);
    if (buf == nullptr) {
        return 1;
    }
    u8 copy[kFmtReportLen];
    std::memcpy(copy, buf, sizeof(copy));
    const McRecord r(copy);
    const u32 portNo = r.U32(0);
    const u32 cpu = r.U32(kFmtCpu * 4);
    // The sub-message number selects the kind of report: 0 carries only a frame rate, anything
    // else announces a format.
    const u32 flag = msg->usSubMsgID;
    if (cpu == kNoCpu) {
        MC_ERR_TRACE("DecPort[%u] format report without cpu.", portNo);
        return 1;
    }
    const u32 width = r.U32(kFmtWidth * 4);
    const u32 height = r.U32(kFmtHeight * 4);
    if (JVQV_McCheckDecImgFormat(width, height, portNo, flag) != 0) {
        return 1;
    }
    JVQV_McTestDotAdd(kDotFmtSize);
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        MC_NULL_TRACE("pstDecPortInfo");
        return 1;
    }
    u32 stmNo = 0;
    VIDEO_S_STM_DEC_INFO *stm = StreamOfPort(*port, &stmNo);
    if (stm == nullptr) {
        return 1;
    }
    JvqvDecodeStatus status{};
    status.reserved = r.U64(kFmtReserved * 4);
    status.streamNo = stmNo;
    status.width = width;
    status.height = height;
    status.frameRate = r.U32(kFmtFrameRate * 4);
    status.colorDepth = r.U32(kFmtColorDepth * 4);
    status.colorGamut = r.U32(kFmtColorGamut * 4);
    status.dynamicRange = r.U32(kFmtDynamicRange * 4);
    // Stored for both kinds of report and before any choice between CPUs, so the port holds the
    // values of whichever CPU reported last. The CPU filter applies only to the frame-rate
    // callback.
    JVQV_DEC_PORT_REPORT_S &rep = port->report;
    rep.realFrameRate = status.frameRate;
    rep.realWidth = width;
    rep.realHeight = height;
    rep.realColorDepth = status.colorDepth;
    rep.realColorGamut = status.colorGamut;
    rep.realDynamicRange = status.dynamicRange;
    JVQV_McTestDotAdd(kDotFmtStored);
    if (stm->pCallbackFunc == nullptr) {
        MC_ERR_TRACE("DecNo[%d] feedback Format to VIO callback is NULL!", static_cast<int>(stmNo));
        DEC_LOG(JVQV_LOG_ERROR, "DecNo[%d] feedback Format to VIO callback is NULL!", static_cast<int>(stmNo));
        return 1;
    }
    if (flag == 0) {
        JVQV_McTestDotAdd(kDotFmtRate);
        JVQV_McReportDecFrameRate(cpu, &status, port, stm);
        return 0;
    }
    // The client is told first. If that fails, the callback is skipped and the report counts as
    // failed.
    if (NotifyStatus(status) != 0) {
        MC_ERR_TRACE("DecStm[%u] decode status notify failed.", stmNo);
        DEC_LOG(JVQV_LOG_ERROR, "DecStm[%u] decode status notify failed.", stmNo);
        return 1;
    }
    JVQV_McTestDotAdd(kDotFmtNotified);
    // The callback receives the address of the local status record, which is valid only until this
    // function returns. It must not be kept for later use.
    stm->pCallbackFunc(DecHandle(stmNo), 0, JVQ_V_MSG_DEC_FORMAT,
                       static_cast<u64>(reinterpret_cast<uintptr_t>(&status)));
    return 0;
}

// Tells the switch the frame rate. It takes the semaphore itself, just for the stream lookup, so
// it must be called without holding it, and the message's buffer must still be there.
void JVQV_TransmitFmtMsgToSwhv(const JVQV_S_MESSAGE *msg)
{
    const u8 *buf = ReportOf(msg, kFmtReportLen);
    if (buf == nullptr) {
        return;
    }
    const McRecord r(buf);
    const u32 portNo = r.U32(0);
    const u32 frameRate = r.U32(kFmtFrameRate * 4);
    u32 stmNo = VIDEO_STREAM_NO_BUTT;
    {
        ConfLock hold;
        stmNo = JVQV_Dec_GetStmNoByPortNo(portNo);
        if (stmNo > kDecStmLast || DecHandle(stmNo) == 0) {
            MC_ERR_TRACE("DecPort[%u] stream[%u] has no decoder handle.", portNo, stmNo);
            return;
        }
    }
    // The message carries everything in its fields and has no buffer. A frame rate of 60 (0x3C)
    // gives ulParam1 0x003C0001; a rate above 255 keeps only its low byte.
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VCTL;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = SWITCH_MSG_UPDATE_FRAME_RATE;
    rec.usSubMsgID = static_cast<u16>(stmNo);
    // isLocOrRem 1 (remote), port 0, the frame rate's low byte, 0.
    rec.ulParam1 = 1u | static_cast<u64>(frameRate & 0xFFu) << 16;
    rec.ulParam2 = 0;
    rec.routeWord = JVQV_ROUTE_PLAIN;
    if (JVQV_SendMessage(&rec) != JVQV_OK) {
        MC_ERR_TRACE("DecStm[%u] frame rate to switch failed.", stmNo);
    }
}

/* ---- state reports and key frames received ---- */

u32 JVQV_McDealDecReportState(const JVQV_S_MESSAGE *msg)
{
    JVQV_McTestDotAdd(kDotState);
    const u8 *buf = ReportOf(msg, kStateReportLen);
    if (buf == nullptr) {
        return 1;
    }
    const McRecord r(buf);
    const u32 portNo = r.U32(0);
    VIDEO_S_DEC_PORT_INFO *port = portNo <= kDecPortLast ? JVQV_Dec_GetPortInfoPtr(portNo) : nullptr;
    if (port == nullptr) {
        MC_ERR_TRACE("DecPort[%u] is invalid.", portNo);
        return 1;
    }
    // Updated ahead of the loop test and the CPU choice, so even reports that are not counted
    // below refresh the port's frame rate.
    port->report.realFrameRate = r.U32(5 * 4);
    if (JVQV_IsInLocalLoop() == 1) {
        JVQV_McTestDotAdd(kDotStateLoop);
        MC_INFO_TRACE("No need report decoder status");
        return 1;
    }
    u32 stmNo = 0;
    VIDEO_S_STM_DEC_INFO *stm = StreamOfPort(*port, &stmNo);
    if (stm == nullptr) {
        return 1;
    }
    const u32 cpu = r.U32(43 * 4);
    if (cpu == kNoCpu) {
        MC_ERR_TRACE("DecPort[%u] state report without cpu.", portNo);
        return 1;
    }
    // This choice uses the stream's own CPU list, whereas the frame-rate callback uses the list in
    // the port record. The count is capped at the list's 16 entries.
    const u32 count = stm->udwCpuCount <= kCpuListMax ? stm->udwCpuCount : kCpuListMax;
    // A report from a CPU that does not count is normal with several decoders, so it returns 0 and
    // is not logged as a failure.
    if (!Counts(JVQV_DEC_REPORT_ROW_STATE, stm->StreamType, stm->udwDecCpuId, count, cpu)) {
        return 0;
    }
    JVQV_McTestDotAdd(kDotStateCounted);
    JVQV_STM_DEC_STAT_S &st = stm->stat;
    const u32 frameRateWord = r.U32(5 * 4);
    const float frameRate = static_cast<float>(frameRateWord);
    st.recv[JVQV_DEC_RECV_BIT_RATE] = r.U32(3 * 4);
    // This slot holds the bits of a float, unlike its integer neighbours: 30 is stored as
    // 0x41F00000. A reader must copy it back into a float and not use it as a number.
    std::memcpy(&st.recv[JVQV_DEC_RECV_FRAME_RATE], &frameRate, sizeof(frameRate));
    st.recv[JVQV_DEC_RECV_WIDTH] = r.U32(8 * 4);
    st.recv[JVQV_DEC_RECV_HEIGHT] = r.U32(9 * 4);
    st.recv[JVQV_DEC_RECV_PROFILE] = r.U32(47 * 4);
    st.RcvColorGamut = r.U32(45 * 4);
    st.RcvFrameCounts = r.U32(12 * 4);
    st.DecFrameCounts = r.U32(10 * 4);
    st.DecBytesOut = r.U64(18 * 4);
    st.RcvFirFrameCount = r.U32(13 * 4);
    st.DecKeyFrameCnt = r.U32(16 * 4);
    st.DecKeyFrameSize = r.U64(20 * 4);
    // Derived from the two totals stored just above, so it has to come after both.
    st.DecNonKeyFrameSize = st.DecBytesOut - st.DecKeyFrameSize;
    // All decoded frames less the key frames: 1500 frames with 20 key frames give 1480.
    st.DecNonKeyFrameCnt = static_cast<u32>(r.U32(10 * 4) - r.U32(16 * 4));
    st.MaxChannelDecodeDelay = r.U32(22 * 4);
    st.MinChannelDecodeDelay = r.U32(23 * 4);
    st.MeanChannelDecodeDelay = r.U32(24 * 4);
    st.CurrentChannelDecodeDelay = r.U32(25 * 4);
    st.NoDecDataCnt = r.U32(37 * 4);
    st.RcvRedBytes = r.U64(38 * 4);
    st.DecErrorCnt = r.U32(40 * 4);
    st.ChannelDecodeOverTimeCnt = r.U32(42 * 4);
    JVQV_McTestDotAdd(kDotStateStored);
    // The error count goes only to the log; the statistics take their error figure from word 40.
    const u32 errors = r.U32(15 * 4);
    if (errors != 0) {
        DEC_LOG(JVQV_LOG_INFO, "last minute, decoder[%d] decode %d errors ", static_cast<int>(portNo),
                static_cast<int>(errors));
    }
    return 0;
}

u32 JVQV_McDealDecReportRecvIFrame(const JVQV_S_MESSAGE *msg)
{
    JVQV_McTestDotAdd(kDotIdr);
    const u32 cpu = msg->ulParam2;
    if (msg->ulParam1 > kDecPortLast || cpu == kNoCpu) {
        MC_ERR_TRACE("DecPort[%llu] or cpu[%u] is invalid.", static_cast<unsigned long long>(msg->ulParam1), cpu);
        return 1;
    }
    const u32 portNo = static_cast<u32>(msg->ulParam1);
    if (!JvqvIsZirAuxDecPort(portNo)) {
        return 1;
    }
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(portNo);
    if (port == nullptr || !JVQV_Dec_IsReady(portNo)) {
        return 1;
    }
    u32 stmNo = 0;
    VIDEO_S_STM_DEC_INFO *stm = StreamOfPort(*port, &stmNo);
    if (stm == nullptr) {
        return 1;
    }
    const u32 count = stm->udwCpuCount <= kCpuListMax ? stm->udwCpuCount : kCpuListMax;
    if (!Counts(JVQV_DEC_REPORT_ROW_STATE, stm->StreamType, stm->udwDecCpuId, count, cpu)) {
        return 0;
    }
    JVQV_McTestDotAdd(kDotIdrCounted);
    // Counted even for streams that JvqvZirAuxDecSendsStm picks out next; those just get no event
    // to the client.
    stm->udwDecReportIFrameNum++;
    if (JvqvZirAuxDecSendsStm(stmNo)) {
        return 0;
    }
    DEC_LOG(JVQV_LOG_INFO, "DecStm[%u] report decoder IDR frame to MC", stmNo);
    (void)VideoSendNotifyMsg(kEvIdrReceived, 0, 0, nullptr, 0);
    JVQV_McTestDotAdd(kDotIdrNotified);
    return 0;
}

/* ---- commands to the decoding CPUs ---- */

u32 JVQV_McDealSetDecNeedReport(const JvqvDecNeedReportList *list)
{
    if (list == nullptr) {
        MC_NULL_TRACE("pstNeedReport");
        return 1;
    }
    if (list->count > JVQV_DEC_NEED_REPORT_MAX) {
        MC_ERR_TRACE("need report count[%u] is invalid.", list->count);
        return 1;
    }
    for (u32 i = 0; i < list->count; i++) {
        const JvqvDecNeedReportEntry &e = list->entry[i];
        // Only the value 1 causes a command. Other entries are skipped, and no command to stop
        // reporting is sent for them.
        if (e.needReport != 1) {
            continue;
        }
        VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(e.decPortNo);
        if (port == nullptr) {
            MC_NULL_TRACE("pstDecPortInfo");
            return 1;
        }
        if (port->stDecCpuIdArr.actualIndex > kCpuListMax) {
            MC_ERR_TRACE("DecPort[%u] cpu count[%u] is invalid.", e.decPortNo, port->stDecCpuIdArr.actualIndex);
            return 1;
        }
        if (SendToDecCpus(port->stDecCpuIdArr, kMsgSetDecNeedReport, e.decPortNo, nullptr) != 0) {
            return 1;
        }
    }
    return 0;
}

// The message names the stream in usSubMsgID and carries the rate itself in ulParam1, so there is
// no buffer to return. The stream must be enabled and its port ready before any CPU is told.
void JVQV_McDealLocLostRate(const JVQV_S_MESSAGE *msg)
{
    const u32 stmNo = msg->usSubMsgID;
    if (stmNo > kDecStmLast || JVQV_Stm_IsEnabled(stmNo) == 0) {
        MC_WARN_TRACE("DecStm[%u] is invalid or not enabled.", stmNo);
        return;
    }
    const u32 portNo = JVQV_StmDec_GetPortNo(stmNo);
    VIDEO_S_DEC_PORT_INFO *port = portNo <= kDecPortLast ? JVQV_Dec_GetPortInfoPtr(portNo) : nullptr;
    if (port == nullptr || !JVQV_Dec_IsReady(portNo)) {
        MC_WARN_TRACE("DecStm[%u] DecPort[%u] is not ready.", stmNo, portNo);
        return;
    }
    if (port->stDecCpuIdArr.actualIndex > kCpuListMax) {
        MC_ERR_TRACE("DecPort[%u] cpu count[%u] is invalid.", portNo, port->stDecCpuIdArr.actualIndex);
        return;
    }
    const u32 lostRate = static_cast<u32>(msg->ulParam1);
    (void)SendToDecCpus(port->stDecCpuIdArr, kMsgLocalLostRate, portNo, &lostRate);
}

/* ---- formats shown by the terminal platform or a local loop ---- */

u32 JVQV_McDealDecReportFqzFmt(u32 streamNo, u32 width, u32 height, u32 frameRate)
{
    JVQV_McTestDotAdd(kDotFqz);
    if (streamNo > kDecStmLast) {
        MC_ERR_TRACE("invalid %s: %u.", "streamNo", streamNo);
        return 1;
    }
    JvqvDecodeStatus status{};
    status.streamNo = streamNo;
    status.width = width;
    status.height = height;
    status.frameRate = frameRate;
    if (NotifyStatus(status) != 0) {
        MC_ERR_TRACE("DecStm[%u] fqz format notify failed.", streamNo);
    }
    return 0;
}

// The frame rate is left at 0 here, since a loop reports only the size. A failed notification is
// counted on its own test point and still returns 0.
u32 JVQV_McDealDecReportLoopFmt(u32 streamNo, u32 width, u32 height)
{
    JVQV_McTestDotAdd(kDotLoopFmt);
    if (streamNo > kDecStmLast) {
        MC_ERR_TRACE("invalid %s: %u.", "streamNo", streamNo);
        return 1;
    }
    JvqvDecodeStatus status{};
    status.streamNo = streamNo;
    status.width = width;
    status.height = height;
    if (NotifyStatus(status) != 0) {
        JVQV_McTestDotAdd(kDotLoopFmtFail);
        MC_ERR_TRACE("DecStm[%u] loop format notify failed.", streamNo);
        return 0;
    }
    JVQV_McTestDotAdd(kDotLoopFmtOk);
    return 0;
}

/* ---- the message handlers ---- */

void JVQV_McDealDecRequestIFrameMsg(const JVQV_S_MESSAGE *msg)
{
    (void)DealLocked(msg, "VID_SUB_DEC_REQ_IFRAME", kTraceOnly, JVQV_McDealDecRequestIFrame);
}

void JVQV_McDealDecReportRecvIFrameMsg(const JVQV_S_MESSAGE *msg)
{
    (void)DealLocked(msg, "VID_SUB_DEC_RECV_IFRAME", kTraceOnly, JVQV_McDealDecReportRecvIFrame);
}

void JVQV_McDealDecReportFmtMsg(const JVQV_S_MESSAGE *msg)
{
    // The order is fixed: the worker runs under the semaphore, the switch is told after its
    // release because that call takes the same semaphore, and the buffer goes back last because
    // both read it. The switch is told even when the worker failed.
    if (DealLocked(msg, "VID_SUB_REPORT_DEC_FORMAT", kTraceRecord, JVQV_McDealDecReportFmt)) {
        JVQV_TransmitFmtMsgToSwhv(msg);
        GiveBack(msg);
    }
}

void JVQV_McDealDecReportStateMsg(const JVQV_S_MESSAGE *msg)
{
    if (DealLocked(msg, "VID_SUB_REPORT_DEC_STATE", kTraceNone, JVQV_McDealDecReportState)) {
        GiveBack(msg);
    }
}

// The channel number travels in ulParam2 and there is no buffer to give back.
void JVQV_ReportReCreateDecDone(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    ConfLock hold;
    const u32 channel = msg->ulParam2;
    (void)VideoSendNotifyMsg(kEvRecreateOk, 0, channel, nullptr, 0);
    DEC_LOG(JVQV_LOG_INFO, "channel[%u] report ReCreate done", channel);
}

void JVQV_McDealDecCreateResultMsg(const JVQV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_CRE_DEC_ACK", "Failed to Create DecPort[%u]!ulResult[%u]");
}

void JVQV_McDealDecResultAckMsg(const JVQV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_DEL_DEC_ACK", "Failed to Delete DecPort[%u]!ulResult[%u]");
}

// Only logs the port. No record is changed, so the semaphore is not taken.
void JVQV_McDealDecUnSuppFormatMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    Trace(msg, "VID_SUB_DEC_UNSUPP_RESOLUTION", true);
    const u8 *buf = ReportOf(msg, kAckLen);
    if (buf != nullptr) {
        const u32 port = McRecord(buf).U32(0);
        if (port > kDecPortLast) {
            MC_ERR_TRACE("invalid %s: %u.", "DecPort", port);
        } else {
            MC_INFO_TRACE("DecPort[%u] unsupported resolution.", port);
        }
    }
    GiveBack(msg);
}

void JVQV_McDealSetDecNeedReportMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    Trace(msg, "VIDEO_SET_DEC_NEED_REPORT", false);
    u32 ret = 1;
    const u8 *buf = ReportOf(msg, kNeedReportHeadLen);
    if (buf != nullptr) {
        JvqvDecNeedReportList list{};
        list.count = McRecord(buf).U32(0);
        // Calculated in 64 bits so that a huge count cannot wrap round to a small size and pass
        // the length test.
        const u64 need = kNeedReportHeadLen + static_cast<u64>(list.count) * sizeof(JvqvDecNeedReportEntry);
        if (list.count <= JVQV_DEC_NEED_REPORT_MAX && msg->ulParam2 < need) {
            MC_ERR_TRACE("need report list of %u entries in %u bytes.", list.count, msg->ulParam2);
        } else {
            // A count above the maximum copies nothing, but the list still goes to the worker,
            // which rejects it by its count. The copy therefore stays within list.entry.
            if (list.count <= JVQV_DEC_NEED_REPORT_MAX) {
                std::memcpy(list.entry, buf + kNeedReportHeadLen, list.count * sizeof(JvqvDecNeedReportEntry));
            }
            // Released at the end of this block, before the result is logged and the buffer
            // returned.
            ConfLock hold;
            ret = JVQV_McDealSetDecNeedReport(&list);
        }
    }
    Failed("VIDEO_SET_DEC_NEED_REPORT", ret);
    GiveBack(msg);
}

void JVQV_McDealLocLostRateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    // Held across the sends because the worker reads the port's CPU list while it walks through
    // it.
    ConfLock hold;
    JVQV_McDealLocLostRate(msg);
}

}  // extern "C"
