/*
 * The remote cursor's positions copied to the remote mouse stream's queue,
 * the mouse detail recorder and its listings, and the inner-camera snapshot
 * request to the slave's configuration agent.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "jvqv_base.h"
#include "os_queue.h"
#include "vio_internal.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_request.h"

namespace {

constexpr u32 kPositionLen = sizeof(VioRemoteCursorHead);
constexpr u32 kSnapShotMsg = 0xa017;
constexpr u32 kInnerCameraPort = 18;
constexpr u32 kDebugOutLen = 2048;
constexpr u32 kRefused = 1;

// Copying needs this flag and a non-zero handle in g_remoteMouseQue. Closing clears just the flag;
// the handle stays until its queue is deleted.
std::atomic<u8> g_isCopyMouse{0};
std::atomic<u32> g_remoteMouseQue{0};

// The recorder's buffers; the listings print a copy taken under the lock.
struct MouseDetail {
    u8 recording = 0;
    // Zero means that no update has arrived since recording was requested; the first one sets it.
    u32 startTime = 0;
    u32 count = 0;
    // The slot for the next sample. After 60 samples it is back at 0, so a finished recording lies
    // in the arrays in order of time.
    u32 index = 0;
    u32 times[VIO_MOUSE_DETAIL_NUM] = {};
    i16 pos[VIO_MOUSE_DETAIL_NUM][2] = {};
    // Not cleared when a new recording starts, so the previous rate stays readable until the next
    // one completes. Zero means that no rate has been calculated yet.
    float frameRate = 0.0f;
};
std::mutex g_detailLock;
MouseDetail g_detail;  // guarded by g_detailLock

// Returns a whole copy so that the listings send their text without holding the lock, and cursor
// updates are not held up by the debug channel.
MouseDetail DetailCopy()
{
    std::lock_guard<std::mutex> lock(g_detailLock);
    return g_detail;
}

u32 NowMs()
{
    return VioSeamsInUse()->clock.clockMs();
}

bool RemoteStm(u32 mouseStmNo)
{
    return mouseStmNo >= VIO_REMOTE_MOUSE_FIRST && mouseStmNo <= VIO_REMOTE_MOUSE_LAST;
}

void FreeBuffer(OsShmBuffer *buf)
{
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        VIO_TestDotAdd(172);
        VIO_ERR_TRACE("OsShmAdvancedMemFreeBuffer error");
    }
}

// Sends one text on the debug channel; false when it could not be formed.
bool Reply(u32 shellId, u32 connId, const char *text)
{
    char out[kDebugOutLen];
    const int n = std::snprintf(out, sizeof(out), "%s", text);
    // snprintf returns the length the full text would need, so a value of 2048 or more means it
    // was cut. Such a text is dropped rather than sent in part.
    if (n < 0 || static_cast<u32>(n) >= sizeof(out)) {
        return false;
    }
    NuviVideoLogSshSend(shellId, connId, out, n);
    return true;
}

// Six lines of ten values from values[60].
bool PrintSixLines(u32 shellId, u32 connId, const u32 *values)
{
    for (u32 line = 0; line < VIO_MOUSE_DETAIL_NUM / 10; ++line) {
        const u32 *v = values + line * 10;
        char out[kDebugOutLen];
        const int n = std::snprintf(out, sizeof(out),
                                    "[%9u %11u %11u %11u %11u %11u %11u %11u %11u %11u]\r\n", v[0], v[1], v[2],
                                    v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
        if (n < 0 || static_cast<u32>(n) >= sizeof(out)) {
            return false;
        }
        NuviVideoLogSshSend(shellId, connId, out, n);
    }
    return true;
}

void PrintTimeDiff(u32 shellId, u32 connId, const MouseDetail &d)
{
    if (!Reply(shellId, connId,
               "\r\n-----------------------------------------------time diff info"
               "----------------------------------------------------------\r\n")) {
        return;
    }
    u32 diff[VIO_MOUSE_DETAIL_NUM] = {};
    // Slot 0 has no predecessor and stays 0. Times 1000 and 1016 give 16 in the later slot, and
    // the unsigned subtraction also holds when the clock wraps between two samples.
    for (u32 i = 1; i < VIO_MOUSE_DETAIL_NUM; ++i) {
        diff[i] = d.times[i] - d.times[i - 1];
    }
    (void)PrintSixLines(shellId, connId, diff);
}

// Continues with the differences for the same copy, so both listings describe one recording. If a
// header or line cannot be formed, the rest is left out.
void PrintTime(u32 shellId, u32 connId, const MouseDetail &d)
{
    if (!Reply(shellId, connId,
               "\r\n-----------------------------------------------mouse time info"
               "---------------------------------------------------------\r\n")) {
        return;
    }
    if (!PrintSixLines(shellId, connId, d.times)) {
        return;
    }
    PrintTimeDiff(shellId, connId, d);
}

}  // namespace

extern "C" {

u32 VioSetRemoteMouseQueHandle(u32 mouseStmNo, u32 queHandle)
{
    if (!RemoteStm(mouseStmNo)) {
        VIO_ERR_TRACE("SetRemoteMouseQueHandle, mouseStmNo[%u] err", mouseStmNo);
        return kRefused;
    }
    // The handle is stored before the flag is raised, so a copy that sees copying switched on by
    // this call does not find the queue still unset.
    g_remoteMouseQue.store(queHandle);
    g_isCopyMouse.store(1);
    VIO_INFO_TRACE("SetRemoteMouseQueHandle success, mouseStmNo[%u], newQueHandle[%u]", mouseStmNo, queHandle);
    return VIO_OK;
}

// For a remote stream, VioCloseCopyRemoteMousePosition has to come first: while copying is on, the
// queue is refused and not destroyed. The local mouse stream has no such condition, and any other
// stream number is refused.
u32 VioDeleteMouseQueHandle(u32 mouseStmNo, u32 queHandle)
{
    if (RemoteStm(mouseStmNo)) {
        if (g_isCopyMouse.load() != 0) {
            VIO_DBG_ERR("mouseStmNo[%u] not stopped, queHandle[%u]", mouseStmNo, queHandle);
            return kRefused;
        }
        // The registered handle is cleared only if it is the one being deleted, so a newer
        // registration survives. The exchange overwrites its first argument when it does not
        // match, hence the separate variable: queHandle is still needed for the destroy below.
        u32 registered = queHandle;
        (void)g_remoteMouseQue.compare_exchange_strong(registered, 0);
    } else if (mouseStmNo != VIO_LOCAL_MOUSE_STM) {
        VIO_DBG_ERR("mouseStmNo[%u] err, queHandle[%u]", mouseStmNo, queHandle);
        return kRefused;
    }
    // Runs after the handle has been withdrawn, so a copy starting later does not pick up a queue
    // that is being destroyed. If the destroy fails, its code is returned and the handle stays
    // withdrawn.
    const i32 ret = OsShmAdvancedDestroyQueue(queHandle, "VIDEO");
    if (ret != 0) {
        VIO_DBG_ERR("VioDeleteMouseQueHandle ret[%d] mouseStmNo[%u] queHandle[%u] g_remoteMouseQue[%u]", ret,
                    mouseStmNo, queHandle, g_remoteMouseQue.load());
        return static_cast<u32>(ret);
    }
    return VIO_OK;
}

void VioCloseCopyRemoteMousePosition(void)
{
    g_isCopyMouse.store(0);
}

u32 VioIsCopyRemoteMouse(void)
{
    return g_isCopyMouse.load();
}

u32 VioGetRemoteMouseQue(void)
{
    return g_remoteMouseQue.load();
}

void CopyRemoteMousePositionParam(const void *update)
{
    // The handle is read once into a local, so the allocation and the write use the same queue
    // even if another one is registered meanwhile.
    const u32 que = g_remoteMouseQue.load();
    if (g_isCopyMouse.load() == 0 || update == nullptr || que == 0) {
        return;
    }
    VioRemoteCursorHead head;
    std::memcpy(&head, update, sizeof(head));
    VIO_INFO_TRACE("hotSpotXinVideo[%d] hotSpotYinVideo[%d] queHandle [%u]", head.hotSpotXinVideo,
                   head.hotSpotYinVideo, que);
    OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(que, 0);
    if (buf == nullptr) {
        VIO_TestDotAdd(170);
        VIO_ERR_TRACE("mouseStream is nullptr! queHandle[%u]", que);
        return;
    }
    VIO_TestDotAdd(171);
    // Only the fixed cursor header is queued; the pixels behind it in the update are left out.
    buf->dataLen = kPositionLen;
    if (buf->pData == nullptr) {
        VIO_ERR_TRACE("mouseStream memcpy_sp fail!");
        FreeBuffer(buf);
        return;
    }
    std::memcpy(buf->pData, &head, kPositionLen);
    // Decides who owns the buffer: once written it is left to the queue's reader and must not be
    // touched here, while after a failed write it has to be freed or it would be lost.
    const i32 ret = OsShmAdvancedWriteBulkQueue(que, &buf, 1);
    if (ret != 0) {
        VIO_ERR_TRACE("OsShmAdvancedWriteBulkQueue fail, ret=%d", ret);
        FreeBuffer(buf);
        return;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "Write localmouse position to BulkQueue success");
}

u32 VioLogicCtrlDebugSaveMouseDetailInfo(u32 shellId, u32 connId)
{
    // The decision is made under the lock and the answer sent after it. A request during a running
    // recording changes nothing and gets the waiting text, yet returns VIO_OK; kRefused means that
    // the text could not be formed.
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(g_detailLock);
        if (g_detail.recording == 0) {
            std::memset(g_detail.times, 0, sizeof(g_detail.times));
            std::memset(g_detail.pos, 0, sizeof(g_detail.pos));
            g_detail.startTime = 0;
            g_detail.count = 0;
            g_detail.index = 0;
            g_detail.recording = 1;
            started = true;
        }
    }
    const char *text = started ? "start to save next 60 times mouse detail info\r\n"
                               : "last operation not finish, wait and try again\r\n";
    return Reply(shellId, connId, text) ? VIO_OK : kRefused;
}

// Does nothing until VioLogicCtrlDebugSaveMouseDetailInfo has started a recording, and ends that
// recording itself after 60 samples.
void VioLogicCtrlSaveMouse(const void *update)
{
    if (update == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return;
    }
    VioRemoteCursorHead head;
    std::memcpy(&head, update, sizeof(head));
    const u32 now = NowMs();
    std::lock_guard<std::mutex> lock(g_detailLock);
    MouseDetail &d = g_detail;
    if (d.recording == 0) {
        return;
    }
    // The first update only marks the start and is not stored, so a full recording takes 61
    // updates and the 60 samples cover 60 intervals.
    if (d.startTime == 0) {
        d.startTime = now;
        return;
    }
    if (d.index >= VIO_MOUSE_DETAIL_NUM) {
        d.index = 0;
    }
    d.count++;
    d.pos[d.index][0] = head.hotSpotXinVideo;
    d.pos[d.index][1] = head.hotSpotYinVideo;
    d.times[d.index] = now;
    d.index = (d.index + 1) % VIO_MOUSE_DETAIL_NUM;
    // Stops before the next sample could overwrite slot 0. With the start at 1000 and the sixtieth
    // sample at 2500, the rate is 60 * 1000 / 1500 = 40 updates per second. An elapsed time of 0
    // keeps the earlier rate and avoids a division by zero.
    if (d.count >= VIO_MOUSE_DETAIL_NUM) {
        d.recording = 0;
        // Unsigned arithmetic gives the elapsed time across a clock wrap too.
        const u32 elapsed = now - d.startTime;
        if (elapsed != 0) {
            d.frameRate = static_cast<float>(d.count * 1000.0 / elapsed);
        }
    }
}

void VioLogicCtrlPrintMousePosition(u32 shellId, u32 connId)
{
    // Positions, times, differences and rate are all printed from this one copy, so a recording
    // that runs meanwhile cannot mix its samples into the listing.
    const MouseDetail d = DetailCopy();
    if (d.frameRate == 0.0f) {
        return;
    }
    if (!Reply(shellId, connId,
               "\r\n---------------------------------------------mouse position info"
               "-------------------------------------------------------\r\n")) {
        return;
    }
    for (u32 line = 0; line < VIO_MOUSE_DETAIL_NUM / 10; ++line) {
        const i16(*p)[2] = d.pos + line * 10;
        char out[kDebugOutLen];
        const int n = std::snprintf(
            out, sizeof(out),
            "[%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d] [%4d %4d]\r\n",
            p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1], p[4][0], p[4][1], p[5][0],
            p[5][1], p[6][0], p[6][1], p[7][0], p[7][1], p[8][0], p[8][1], p[9][0], p[9][1]);
        if (n < 0 || static_cast<u32>(n) >= sizeof(out)) {
            return;
        }
        NuviVideoLogSshSend(shellId, connId, out, n);
    }
    PrintTime(shellId, connId, d);
    char out[kDebugOutLen];
    const int n = std::snprintf(out, sizeof(out), "g_mouseFrameRate = %0.3f\r\n", static_cast<double>(d.frameRate));
    if (n > 0 && static_cast<u32>(n) < sizeof(out)) {
        NuviVideoLogSshSend(shellId, connId, out, n);
    }
}

void VioLogicCtrlPrintMouseTime(u32 shellId, u32 connId)
{
    PrintTime(shellId, connId, DetailCopy());
}

void VioLogicCtrlPrintMouseTimeDiff(u32 shellId, u32 connId)
{
    PrintTimeDiff(shellId, connId, DetailCopy());
}

float VioGetMouseFrameRate(void)
{
    return DetailCopy().frameRate;
}

// Sends the request and does not wait for the picture: VIO_OK says that the message was sent, not
// that a snapshot was taken. A send error is returned unchanged.
u32 VioSnapShotInnerCameraImg(const VioLabelCaptureReq *request)
{
    if (request == nullptr) {
        VIO_NULL_TRACE("request");
        return kRefused;
    }
    TagJvqvSmsg msg{};
    msg.routeWord = VIO_SERVICE_WORD;
    msg.usMsgID = kSnapShotMsg;
    // The message field has 16 bits, so only the low half of the capture handle travels: 0x10005
    // arrives as 5.
    msg.usSubMsgID = static_cast<u16>(request->udwCapHandle);
    msg.ulParam1 = static_cast<u32>(request->captureType);
    // With an open state of 0, the port number 18 replaces the capture handle in the same field,
    // so this has to come after the assignment above.
    if (VioGetInnerCameraOpenState() == 0) {
        msg.usSubMsgID = kInnerCameraPort;
        VIO_LOG_INFO("VioSnapShotInnerCameraImg viPort=%u", kInnerCameraPort);
    }
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, NuviVideoGetSlaveCpuId(), TASKIDX_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("MSC msg failed! OSV_E_MSG_MASTER_SEND_SNAP_SHOT_TO_SLAVE:ret[0x%x].", ret);
        return ret;
    }
    return VIO_OK;
}

}  // extern "C"
