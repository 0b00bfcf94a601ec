/*
 * Supervision and camera records: the heartbeat bookkeeping of the codec
 * CPUs driven by the periodic system-state check, one record per camera
 * input with its capture state, and the small control messages of VCTL
 * (capture create and delete, the master decoder's main stream, a slave's
 * debug-log lines, the local loop start from VIO, the privacy cover).
 * Handlers run on VCTL; the camera records are also read on other threads
 * under the capture semaphore.
 */
#include <atomic>
#include <cstdint>
#include <cstring>

#include "mc_internal.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

constexpr u32 kCheckIntervalTicks = 20;  // 200 ms
// The check message comes every 200 ms, so the heartbeat pass runs once in 50 x 200 ms = 10 s.
constexpr u32 kChecksPerHeartbeat = 50;
// The test is "more than", so the 13th pass in a row without a new report marks a CPU lost, about
// 130 s after its last one was seen.
constexpr u32 kMaxMissedChecks = 12;
constexpr u32 kCameraNamed = 18;         // 0..17 "CAMERA", the rest "Virtual"
constexpr u32 kCameraWaits = 5;
constexpr u32 kSlaveFileLen = 256;
constexpr u32 kSlaveTextLen = 256;
constexpr u32 kSlaveMaxLevel = 5;

// A record takes part in the check only while its cpuId equals its own index; any other value
// leaves that CPU unsupervised.
JvqvSubsysCheck g_stSubsysCheck[JVQV_CPU_ID_ARR_SIZE];  // VCTL only
JvqvCameraMgnt g_astCameraMgnt[VIDEO_IN_PORT_NUM];       // guarded by m_stJvqvMcCapSem
u64 g_checkSysTmrId = JVQV_INVALID_U32;
// Atomic because the count has a getter that other threads may call, while the handler on VCTL
// adds to it.
std::atomic<u32> g_checkCount{0};                        // written on VCTL
// Stays 1 until voDisplayParamInit returns 0; until then each heartbeat pass tries it again.
u8 g_displayParamPending = 1;                            // VCTL only

// The slave's debug-log record in its engine buffer.
struct SlaveLog {
    u32 reserved;
    u32 line;
    // The sender need not end the two texts with a zero, so the handler writes one into the last
    // byte of each before it prints them.
    char file[kSlaveFileLen];
    char text[kSlaveTextLen];
};
// The handler copies the record as one block of bytes. A changed field or new padding would shift
// the texts against what the slave wrote, so the build stops instead.
static_assert(sizeof(SlaveLog) == 520, "slave debug-log record is 520 bytes");

// Holds the capture semaphore for one scope and gives it back on each way out, early return and
// break included. Copying is deleted because a second destructor would release the semaphore
// twice.
class CapLock {
public:
    CapLock() { JVQV_sm_p(&m_stJvqvMcCapSem); }
    ~CapLock() { JVQV_sm_v(&m_stJvqvMcCapSem); }
    CapLock(const CapLock &) = delete;
    CapLock &operator=(const CapLock &) = delete;
};

// The message trace of a handler, with the message's name.
void MsgTrace(const JVQV_S_MESSAGE *head)
{
    // The head is read here without a test, so callers check it for null first.
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      JVQV_GetMsgNameByMsgId(head->usMsgID), head);
}

}  // namespace

extern "C" {

/* ---- subsystem supervision ---- */

void JVQV_McCreateSystemStateTimer(void)
{
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    // VCTL is both sender and receiver of the timer message. The check thus runs on the thread
    // that owns g_stSubsysCheck, and the table needs no lock.
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.usMsgID = VID_CHECK_SUBSYS_STATE;
    const u32 ret = JVQV_SetTimer(kCheckIntervalTicks, TASKIDX_VCTL, OS_TMR_PERIODIC, &msg, &g_checkSysTmrId);
    if (ret != JVQV_OK) {
        // A failure is only reported. Without the timer no check message arrives, so neither the
        // heartbeat pass nor the display parameter retry runs.
        MC_ERR_TRACE("Err[%d] to create CheckSysTmr.", static_cast<int>(ret));
        MC_LOG_ERR("Err[%d] to create CheckSysTmr.", static_cast<int>(ret));
        return;
    }
    MC_INFO_TRACE("succeed to create CheckSysTmr.");
}

void JVQV_McInitSubsysCheck(void)
{
    // The clock is read once before the loop, so the records all start from the same time.
    const u32 now = JVQV_CLK_getltime();
    for (JvqvSubsysCheck &rec : g_stSubsysCheck) {
        rec = JvqvSubsysCheck{ 0, JVQV_INVALID_U32, 0, 0, now, now };
    }
}

JvqvSubsysCheck *JVQV_GetSubsysCheckPtr(u32 cpu)
{
    if (cpu >= JVQV_CPU_ID_ARR_SIZE) {
        MC_ERR_TRACE("subCpu[%u] exceeds the limit JVQV_CPU_ID_ARR_SIZE!", cpu);
        return nullptr;
    }
    return &g_stSubsysCheck[cpu];
}

// Example across a wrap: now 5 and then 0xFFFFFFFE are 7 ticks apart in u32 arithmetic, and the
// result is 6. Without a wrap, 105 and 100 give 5.
u32 JVQV_CalculateTimeDiff(u32 now, u32 then)
{
    // A wrapped counter gives one less, as the engine always counted it.
    return now >= then ? now - then : now - then - 1u;
}

// Acts on a change of state only. Reporting the same state again returns early, so the settings
// are sent and the loss is logged once per change, however often callers repeat themselves.
void JVQV_McRecordCpuStatus(u32 cpu, u32 alive)
{
    if (cpu == JVQV_INVALID_U32) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "ulSubSysCpuID", cpu, "(0xFFFFFFFFU)");
        return;
    }
    JvqvSubsysCheck *rec = JVQV_GetSubsysCheckPtr(cpu);
    if (rec == nullptr || rec->aliveState == alive) {
        return;
    }
    rec->aliveState = alive;
    if (alive == 1) {
        JVQV_DEBUG_LOG("CPU[%u] is alived.", cpu);
        MC_INFO_TRACE("CPU[%u] is alived.", cpu);
        MC_LOG_INFO("CPU[%u] is alived.", cpu);
        // A CPU that has just come alive gets the current mode settings here, because nothing was
        // sent to it on this path while it was down. A new setting that a CPU must know after a
        // restart belongs in this list.
        const JvqvMcSeams *seams = McSeams();
        seams->setSubSysCpuMode(JVQV_SUBSYS_MODE_SEC_HP10PER, cpu, JVQV_GetSecSmallLostEnable());
        seams->setSubSysCpuMode(JVQV_SUBSYS_MODE_SEC_CLOSE_TIME, cpu, JVQV_GetSecCloseTime());
        seams->setSubSysCpuMode(JVQV_SUBSYS_MODE_FR_ADAPT, cpu, JVQV_GetFrAdaptMode());
        seams->setSubSysCpuMode(JVQV_SUBSYS_MODE_MAX_NALU, cpu, JVQV_GetMTU());
        seams->setSubSysCpuMode(JVQV_SUBSYS_MODE_AUX_DELAY, cpu, seams->getIsAuxDelay());
        return;
    }
    MC_ERR_TRACE("CPU[%u] is not alived.", cpu);
    // CPU 0 gets the error trace above but no entry in the debug log or the error log.
    if (cpu != 0) {
        JVQV_DEBUG_LOG("Codec cpu[%u] lost heartbeat", cpu);
        MC_LOG_ERR("Codec cpu[%u] lost heartbeat", cpu);
    }
}

void JVQV_McCheckSubsysTime(void)
{
    for (u32 cpu = 0; cpu < JVQV_CPU_ID_ARR_SIZE; cpu++) {
        JvqvSubsysCheck &rec = g_stSubsysCheck[cpu];
        if (rec.cpuId != cpu) {
            continue;
        }
        // The two stamps are compared for difference, not subtracted, so a clock wrap does not
        // matter. A report moving from 1000 to 1900 clears the misses and makes 1900 the new
        // reference.
        if (rec.lastReportTime != rec.lastSeenTime) {
            rec.missedCount = 0;
            rec.lastSeenTime = rec.lastReportTime;
            continue;
        }
        rec.missedCount++;
        // From the 13th miss on, the state call does nothing after its first time, but the trace
        // below repeats on each pass until a new report arrives. This pass does not set a CPU
        // alive again; that takes JVQV_McRecordCpuStatus with 1.
        if (rec.missedCount > kMaxMissedChecks) {
            JVQV_McRecordCpuStatus(cpu, 0);
            MC_ERR_TRACE("Codec cpu[%u] lost heartbeat.", cpu);
        }
    }
}

u32 JVQV_McGetSubsysCheckCount(void)
{
    // Counts the 200 ms check messages, not the heartbeat passes.
    return g_checkCount.load();
}

/* ---- camera records ---- */

u32 JVQV_McSetCameraInfoByIdx(u32 idx, JvqvCameraInfo *info)
{
    if (idx >= JVQV_CAMERA_IDX_BUTT) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "uiCameraIdx", idx, "JVQV_CAMERA_IDX_BUTT",
                     JVQV_CAMERA_IDX_BUTT);
        return VIDEO_ERR;
    }
    if (info == nullptr) {
        MC_NULL_TRACE("pstCameraInfo");
        return VIDEO_ERR;
    }
    const char *name = idx < kCameraNamed ? "CAMERA" : "Virtual";
    // The count of size - 1 leaves room for the final zero. The index is written only after the
    // copy succeeded, so a failed call leaves cameraIdx as it was.
    if (strncpy_s(info->name, sizeof(info->name), name, sizeof(info->name) - 1) != 0) {
        MC_ERR_TRACE("strncpy_s failed!");
        return VIDEO_ERR;
    }
    info->cameraIdx = static_cast<u8>(idx);
    info->zero = 0;
    return VIDEO_OK;
}

void JVQV_InitMcCamara(void)
{
    CapLock lock;
    // Clearing the table also drops each openFlag, so captures that were open count as closed
    // afterwards.
    std::memset(g_astCameraMgnt, 0, sizeof(g_astCameraMgnt));
    for (u32 idx = 0; idx < JVQV_CAMERA_IDX_BUTT; idx++) {
        JvqvCameraMgnt &rec = g_astCameraMgnt[idx];
        if (JVQV_McSetCameraInfoByIdx(idx, &rec.info) != VIDEO_OK) {
            MC_LOG_ERR("set camera[%u] info failed!", idx);
            // The records after a failed one keep initFlag 0, and JVQV_McCaptureCreate then
            // refuses them.
            break;
        }
        // JVQV_McCaptureCreate subtracts the same base to get back to the index, so the two must
        // change together.
        rec.capStreamNo = static_cast<u16>(idx + JVQV_CAMERA_STREAM_BASE);
        rec.initFlag = 1;
    }
}

// Takes a plain table index and returns a pointer without locking. The caller holds the capture
// semaphore, through JVQV_McCapLock, for as long as it uses the record.
JvqvCameraMgnt *JVQV_McGetCameraMgntByStreamNo(u32 inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return nullptr;
    }
    return &g_astCameraMgnt[inEngNo];
}

u32 JVQV_McGetCameraCount(void)
{
    // The lock is dropped before each sleep, since JVQV_InitMcCamara needs the same semaphore to
    // set the flag awaited here. Rounds 0 to 4 sleep; round 5 sets the flag of record 0 itself and
    // ends the wait, so the count is then at least 1.
    for (u32 waits = 0;; waits++) {
        {
            CapLock lock;
            if (g_astCameraMgnt[0].initFlag != 0) {
                break;
            }
            if (waits == kCameraWaits) {
                g_astCameraMgnt[0].initFlag = 1;
                break;
            }
        }
        JVQV_SleepS(1);
        MC_ERR_TRACE("camera have not been init!wait 1 ms!");
    }
    CapLock lock;
    u32 count = 0;
    for (u32 idx = 0; idx < JVQV_CAMERA_IDX_BUTT; idx++) {
        count += g_astCameraMgnt[idx].initFlag != 0 ? 1 : 0;
    }
    return count;
}

// Both run with the capture semaphore held.
u32 JVQV_McCaptureCreate(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return JVQV_CAP_CREATE_NULL;
    }
    // A sub id below the base wraps to a large u16, for example base - 1 to 65535, so the one
    // upper limit below refuses numbers on both sides.
    const u16 idx = static_cast<u16>(msg->usSubMsgID - JVQV_CAMERA_STREAM_BASE);
    if (idx >= JVQV_CAMERA_IDX_BUTT) {
        MC_ERR_TRACE("invalid %s: %u.", "uwStreamNo", static_cast<u32>(msg->usSubMsgID));
        return JVQV_CAP_CREATE_RANGE;
    }
    JvqvCameraMgnt &rec = g_astCameraMgnt[idx];
    if (rec.initFlag == 0) {
        MC_ERR_TRACE("Cap Idx[%u] is not init!", static_cast<u32>(idx));
        return JVQV_CAP_CREATE_NOT_INIT;
    }
    // A second create without a delete in between is refused and changes nothing.
    if (rec.openFlag == 1) {
        MC_ERR_TRACE("Cap Idx[%u] is open!Create Fail!", static_cast<u32>(idx));
        return JVQV_CAP_CREATE_OPEN;
    }
    rec.openFlag = 1;
    MC_INFO_TRACE("VCTL Send JVQV_CAMERA_CREATE Success!uwStreamNo=%d", static_cast<int>(msg->usSubMsgID));
    return VIDEO_OK;
}

u32 JVQV_McCaptureDelete(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return JVQV_CAP_DELETE_NULL;
    }
    // The sub id is the index itself here, not a stream number.
    const u32 idx = msg->usSubMsgID;
    if (idx >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "uwStreamNo", idx, "VIO_E_IN_ENG_INDEX_BUTT",
                     VIDEO_IN_PORT_NUM);
        return JVQV_CAP_DELETE_RANGE;
    }
    JvqvCameraMgnt &rec = g_astCameraMgnt[idx];
    if (rec.initFlag == 0) {
        MC_ERR_TRACE("Cap Idx[%u] is not init!", idx);
        return JVQV_CAP_DELETE_NOT_INIT;
    }
    if (rec.openFlag == 0) {
        MC_ERR_TRACE("Cap Idx[%u] is close!Delete Fail!", idx);
        return JVQV_CAP_DELETE_CLOSED;
    }
    rec.openFlag = 0;
    MC_INFO_TRACE("VCTL Send JVQV_CAMERA_DELETE Success!");
    return VIDEO_OK;
}

// For code that works on a record over several statements. Each call needs its JVQV_McCapUnlock on
// every path; inside one function CapLock does this by itself.
void JVQV_McCapLock(void)
{
    JVQV_sm_p(&m_stJvqvMcCapSem);
}

void JVQV_McCapUnlock(void)
{
    JVQV_sm_v(&m_stJvqvMcCapSem);
}

}  // extern "C"

/* ---- engine-message handlers ---- */

void JVQV_McCheckSubSysStateMsg(const JVQV_S_MESSAGE *)
{
    // fetch_add returns the old value, hence the + 1: the first message counts as 1 and the first
    // heartbeat pass runs at 50. When the u32 wraps to 0, one pass comes after 46 messages instead
    // of 50.
    const u32 count = g_checkCount.fetch_add(1) + 1;
    if (count % kChecksPerHeartbeat != 0) {
        return;
    }
    JVQV_McCheckSubsysTime();
    if (g_displayParamPending != 0) {
        MC_INFO_TRACE("JVQV_McCheckSubSysStateMsg calls NuviVideoVoDisplayParamInit");
        MC_LOG_INFO("JVQV_McCheckSubSysStateMsg calls NuviVideoVoDisplayParamInit");
        g_displayParamPending = McSeams()->voDisplayParamInit() != 0 ? 1 : 0;
    }
}

// Capture create and delete: traced, recorded, done under the capture semaphore.
static void DealCaptureMsg(const JVQV_S_MESSAGE *head, u32 (*op)(const JVQV_S_MESSAGE *), const char *failText)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    MsgTrace(head);
    JVQV_McRecordMsg(head);
    u32 ret;
    {
        // The inner block ends the lock before the failure is traced.
        CapLock lock;
        ret = op(head);
    }
    if (ret != VIDEO_OK) {
        // failText serves as the format string and must hold exactly one conversion, for the u32
        // code.
        MC_ERR_TRACE(failText, ret);
    }
}

void JVQV_McDealCaptureCreateMsg(const JVQV_S_MESSAGE *head)
{
    DealCaptureMsg(head, JVQV_McCaptureCreate, "VIDEO_CAP_CREATE FAIL!ulRet[0x%08x]");
}

void JVQV_McDealCaptureDeleteMsg(const JVQV_S_MESSAGE *head)
{
    DealCaptureMsg(head, JVQV_McCaptureDelete, "VIDEO_CAP_DELETE FAIL!ulRet[0x%08x]");
}

void JVQV_McDealSetMasterDecoderMainMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("userMsg");
        return;
    }
    JVQV_McRecordMsg(head);
    MsgTrace(head);
    const u32 stmNo = static_cast<u32>(head->ulParam1);
    // This setting is guarded by the conference semaphore, not by the capture semaphore of the
    // camera records.
    JVQV_sm_p(&m_stJvqvMcConfSem);
    McSeams()->setMasterDecoderMainStm(stmNo);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    MC_INFO_TRACE("Set g_isMasterDecoderMainStm to %u.", stmNo);
}

void JVQV_McDealSlaveDebugLogMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    // ulParam1 carries the buffer's address. Once it is known not to be null, every path runs on
    // to JVQV_ReturnBuffer at the end; an early return added in between would keep the buffer from
    // going back.
    auto *buffer = reinterpret_cast<u8 *>(static_cast<uintptr_t>(head->ulParam1));
    if (buffer == nullptr) {
        MC_NULL_TRACE("pstMsg->ulParam1");
        return;
    }
    // Only the low byte is the level: 0x0103 gives 3. A level above 5 prints nothing, but the
    // buffer is still returned.
    const u32 level = head->usSubMsgID & 0xFFu;
    // A buffer shorter than the record is not read.
    if (head->ulParam2 < sizeof(SlaveLog)) {
        MC_ERR_TRACE("slave log dataLen[%u] error", head->ulParam2);
    } else if (level <= kSlaveMaxLevel) {
        SlaveLog rec;
        // The zeros are written into this local copy, so the buffer goes back unchanged.
        std::memcpy(&rec, buffer, sizeof(rec));
        rec.file[kSlaveFileLen - 1] = '\0';
        rec.text[kSlaveTextLen - 1] = '\0';
        JVQV_LOG(level, "file = [%s],  ulLine = [%u], cLogBuff = [%s]", rec.file, rec.line, rec.text);
    }
    (void)JVQV_ReturnBuffer(buffer, head->ulParam2, JVQV_BUFFER_MSG);
}

void VideoMcDealStartLocalLoop(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("userMsg");
        return;
    }
    const u32 enc = head->usSubMsgID;
    const u32 dec = static_cast<u32>(head->ulParam1);
    MC_LOG_INFO("recv loop start enc[%u] dec[%u] from vio", enc, dec);
    const u32 ret = McSeams()->openLocLoopInConf(enc, dec);
    // The result is only traced; no answer goes out from here.
    MC_INFO_TRACE("JVQV_McOpenLocLoopInConf ret[%d]!", static_cast<int>(ret));
}

void JvqvDealPrivacyCoverReady(const JVQV_S_MESSAGE *)
{
    const u32 ret = McVio()->notifyPrivacyCoverReady();
    MC_INFO_TRACE("report privacy cover open ready, ret %d", static_cast<int>(ret));
}
