// Video input, output and camera operations. Each operation checks its
// arguments, fills one head for the engine's control task and sends it
// through the send modes of video_msg.cpp; records travel as copies in the
// message data. Nothing here keeps state, so any thread may call.

#include <cinttypes>
#include <cstring>

#include "nuvi_video_port.h"
#include "os_thread.h"
#include "video_request.h"

namespace {

using nuvi::video::ArrayLen;
using nuvi::video::RefuseCount;
using nuvi::video::RefuseNull;
using nuvi::video::VideoRequest;

// Common tail of the two filter-window calls, which have already put the engine number and count
// into the request. The handles travel as message data of 8 bytes each, so a count of 536870912
// would need 4294967296 bytes, one more than a u32 length can express. The windows pointer is
// passed on as given.
u32 SendWindows(VideoRequest &req, u32 count, const u64 *windows)
{
    u32 len = 0;
    if (!ArrayLen(count, sizeof(u64), &len)) {
        return RefuseCount(req.Op(), count);
    }
    return req.Sync(windows, len);
}

}  // namespace

extern "C" {

// Shows the pattern of the calls in this file: build the request, check the arguments, then send
// with Read if the engine fills a buffer or with Sync if it does not. The request is built first
// because refusals report req.Op(); an early return comes before any send.
NUVI_API u32 NuviVideoCamGetPresetCount(u32 *count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_PRESET_COUNT);
    if (count == nullptr) {
        return RefuseNull(req.Op(), "count", NUVI_VIDEO_ERR);
    }
    return req.Read(count, sizeof(*count));
}

// The caller's array must have room for count records. The count serves twice: it tells the engine
// how many to return and sets the size of the reply, so both must come from the same value.
NUVI_API u32 NuviVideoCamQueryPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo, u32 count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_QUERY_PRESET);
    if (presetInfo == nullptr) {
        return RefuseNull(req.Op(), "presetInfo", NUVI_VIDEO_ERR);
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*presetInfo), &len)) {
        return RefuseCount(req.Op(), count);
    }
    req.Param1(engNo);
    req.Param2(count);
    return req.Read(presetInfo, len);
}

NUVI_API u32 NuviVideoCamControl(u32 inEngNo, NuviVideoCamCtrlCmd cmdType, u8 *data, u32 len)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_CAMERA_CONTROL);
    // Checked before the parameters are filled in; NUVI_VIDEO_CAM_CTRL_MAX itself is still
    // accepted.
    if (cmdType > NUVI_VIDEO_CAM_CTRL_MAX) {
        VIDEO_REFUSE_LOG("wrong ctrl param[%d]", static_cast<int>(cmdType));
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.Param1(inEngNo);
    req.Param2(cmdType);
    // The command decides which way data travels: for a read it is the buffer for the reply, for
    // other commands it is input for the engine. A new command that returns data has to be added
    // to this test, or its reply would never reach the caller's buffer.
    if (cmdType == NUVI_VIDEO_CAM_CTRL_READ) {
        return req.Read(data, len);
    }
    return req.Sync(data, len);
}

NUVI_API u32 NuviVideoCamSetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_PRESET);
    // The pointer is needed even though nothing is sent, because presetId is read for the log line
    // below.
    if (presetInfo == nullptr) {
        return RefuseNull(req.Op(), "presetInfo", NUVI_VIDEO_ERR);
    }
    // The engine's control task has no handler for this id: a request would
    // only wait out the whole time-out and end as a transport failure, so the
    // caller gets that status at once and nothing is sent.
    VIDEO_REFUSE_LOG("%s: msg[%u] has no engine handler, engNo[%u] presetId[%u] not sent", req.Op(),
                     static_cast<unsigned>(req.MsgId()), engNo, presetInfo->presetId);
    return req.Finish(NUVI_VIDEO_ERR);
}

NUVI_API u32 NuviVideoCamGetBoundaryState(u32 inEngNo, NuviVideoCamBoundaryState *boundaryState)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_BOUNDARY_STATE);
    if (boundaryState == nullptr) {
        return RefuseNull(req.Op(), "boundaryState", NUVI_VIDEO_ERR);
    }
    // The engine number goes in through Sub here, unlike the other camera calls, which use Param1.
    // Changing it to match them would move the number to another place in the request.
    req.Sub(inEngNo);
    return req.Read(boundaryState, sizeof(*boundaryState));
}

NUVI_API u32 NuviVideoGetViCount(u32 *count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VI_COUNT);
    if (count == nullptr) {
        return RefuseNull(req.Op(), "count", NUVI_VIDEO_ERR);
    }
    return req.Read(count, sizeof(*count));
}

NUVI_API u32 NuviVideoGetViPort(NuviVideoInPortInfo *viPortInfo, u32 count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VI_PORT);
    // Stricter than NuviVideoGetVoPort: null and a count of 0 are refused together with
    // NUVI_VIDEO_ERR_PARAM, where the output call answers null with NUVI_VIDEO_ERR. Callers that
    // compare status codes see the difference.
    if (viPortInfo == nullptr || count == 0) {
        VIDEO_REFUSE_LOG("param error, viPortInfo is null or count is 0");
        return NUVI_VIDEO_ERR_PARAM;
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*viPortInfo), &len)) {
        return RefuseCount(req.Op(), count);
    }
    req.Param1(count);
    return req.Read(viPortInfo, len);
}

NUVI_API u32 NuviVideoGetVoCount(u32 *count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VO_COUNT);
    if (count == nullptr) {
        return RefuseNull(req.Op(), "count", NUVI_VIDEO_ERR);
    }
    return req.Read(count, sizeof(*count));
}

// Output twin of NuviVideoGetViPort; voPortInfo must have room for count records, and the same
// count is sent in Param1.
NUVI_API u32 NuviVideoGetVoPort(NuviVideoOutPortInfo *voPortInfo, u32 count)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VO_PORT);
    if (voPortInfo == nullptr) {
        return RefuseNull(req.Op(), "voPortInfo", NUVI_VIDEO_ERR);
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*voPortInfo), &len)) {
        return RefuseCount(req.Op(), count);
    }
    req.Param1(count);
    // A count of 0 asks for no reply bytes, which the send refuses.
    return req.Read(voPortInfo, len);
}

// Takes a port number and returns the engine number that the other input calls expect. Enabling
// and disabling work on the port number again, so the two must not be mixed up.
NUVI_API u32 NuviVideoViOpen(u32 viPort, u32 *inEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_OPEN_VI_PORT);
    if (inEngNo == nullptr) {
        return RefuseNull(req.Op(), "inEngNo", NUVI_VIDEO_ERR);
    }
    req.Param1(viPort);
    return req.Read(inEngNo, sizeof(*inEngNo));
}

// Polls the engine and blocks the calling thread between attempts, so it should not be called
// where a delay of NUVI_VIDEO_QUE_HANDLE_TRIES pauses would hurt.
NUVI_API u32 NuviVideoViGetQueHandle(u32 inEngNo, u32 *queHandle)
{
    if (queHandle == nullptr) {
        VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE);
        return RefuseNull(req.Op(), "queHandle", NUVI_VIDEO_ERR);
    }
    // The engine creates an input's queue some time after the input starts;
    // only a missing queue is worth asking again.
    u32 ret = NUVI_VIDEO_ERR;
    for (u32 attempt = 0; attempt < NUVI_VIDEO_QUE_HANDLE_TRIES; ++attempt) {
        // Each attempt builds a fresh request, so nothing is carried over from the previous send.
        VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE);
        ret = req.Param1(inEngNo).Read(queHandle, sizeof(*queHandle));
        // These statuses are final and go straight to the caller; NUVI_VIDEO_ERR_NOT_READY is
        // among them and is not retried. Any other status leads to a pause and a new attempt. If
        // two attempts fail that way and the third succeeds, three requests are sent with two
        // pauses between them.
        if (ret == NUVI_VIDEO_OK || ret == NUVI_VIDEO_ERR_PARAM || ret == NUVI_VIDEO_ERR_ENG_NO ||
            ret == NUVI_VIDEO_ERR_NOT_READY) {
            return ret;
        }
        (void)OsSleepMs(NUVI_VIDEO_QUE_HANDLE_RETRY_MS);
    }
    VIDEO_REFUSE_LOG("get queHandle is fail timeout, inEngNo[%d]", static_cast<int>(inEngNo));
    // The caller gets the status of the last attempt, not a separate time-out code.
    return ret;
}

NUVI_API u32 NuviVideoViClose(u32 inEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_CLOSE_VI_PORT);
    req.Param1(inEngNo);
    return req.Sync();
}

// Sends the whole record to the engine; NuviVideoViGetParam reads the same record type back. A
// change to the structure affects both directions.
NUVI_API u32 NuviVideoViSetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VI_PARAM);
    if (viPortParam == nullptr) {
        return RefuseNull(req.Op(), "viPortParam", NUVI_VIDEO_ERR);
    }
    req.Param1(inEngNo);
    return req.Sync(viPortParam, sizeof(*viPortParam));
}

NUVI_API u32 NuviVideoViGetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VI_PARAM);
    if (viPortParam == nullptr) {
        return RefuseNull(req.Op(), "viPortParam", NUVI_VIDEO_ERR);
    }
    req.Param1(inEngNo);
    return req.Read(viPortParam, sizeof(*viPortParam));
}

// Carries the input's engine number in Param1 and the stream number in Param2. Disconnect and
// modify-input use the same order, and the message id alone tells the three apart.
NUVI_API u32 NuviVideoViConnect(u32 inEngNo, u32 stmNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VI_CONNECT);
    req.Param1(inEngNo);
    req.Param2(stmNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoViDisconnect(u32 inEngNo, u32 stmNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VI_DISCONNECT);
    req.Param1(inEngNo);
    req.Param2(stmNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoViStart(u32 inEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_START);
    req.Param1(inEngNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoViStop(u32 inEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_STOP);
    req.Param1(inEngNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoViModifyInput(u32 inEngNo, u32 stmNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_MODIFY_INPUT);
    req.Param1(inEngNo);
    req.Param2(stmNo);
    return req.Sync();
}

// length goes to the send unchanged, where the other calls pass sizeof values, so it counts bytes
// and not strategies. The flag is sent as 1 for freeze and 0 for defreeze, and the strategies go
// along in both cases.
NUVI_API u32 NuviVideoViFreeze(u32 inEngNo, bool flag, NuviVideoDefreezeStrategy *strategies, u32 length)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_ENCODER_FREEZE);
    req.Param1(inEngNo);
    req.Param2(flag ? 1u : 0u);
    return req.Sync(strategies, length);
}

NUVI_API u32 NuviVideoViSetEptzMoveSpeed(u32 inEngNo, NuviVideoEptzMoveSpeed speed)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_SET_EPTZ_MOVE_SPEED);
    req.Param1(inEngNo);
    req.Param2(speed);
    return req.Sync();
}

// Addresses the input by port number, as NuviVideoViOpen does, so it needs no engine number from
// an earlier open.
NUVI_API u32 NuviVideoViEnable(u32 viPort)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_ENABLE);
    req.Param1(viPort);
    return req.Sync();
}

NUVI_API u32 NuviVideoViDisable(u32 viPort)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VI_DISABLE);
    req.Param1(viPort);
    return req.Sync();
}

NUVI_API u32 NuviVideoSetVirtualViSrc(u32 virtualEngNo, const char *filePath)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM);
    if (filePath == nullptr) {
        return RefuseNull(req.Op(), "filePath", NUVI_VIDEO_ERR);
    }
    // The scan stops after NUVI_VIDEO_MAX_PATH_LEN + 1 bytes, so a string without a terminator is
    // not followed any further. The extra byte separates a path of exactly the maximum length,
    // which is accepted, from a longer one.
    const size_t len = strnlen(filePath, NUVI_VIDEO_MAX_PATH_LEN + 1);
    if (len > NUVI_VIDEO_MAX_PATH_LEN) {
        VIDEO_REFUSE_LOG("the length of filePath is too long");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.Param1(virtualEngNo);
    // The terminator is sent too: a path of 10 characters travels as 11 bytes, and an empty path
    // as one zero byte.
    return req.Sync(filePath, static_cast<u32>(len + 1));
}

NUVI_API u32 NuviVideoSetAppCaptureParam(u32 inEngNo, NuviVideoInAppParam *appInParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_APP_CAPTURE_PARAM);
    if (appInParam == nullptr) {
        return RefuseNull(req.Op(), "appInParam", NUVI_VIDEO_ERR_PARAM);
    }
    // A handle of 0 names no task, so it is refused here with the same status as a null record.
    if (appInParam->taskHandle == 0) {
        VIDEO_REFUSE_LOG("taskHandle is null");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.Param1(inEngNo);
    return req.Sync(appInParam, sizeof(*appInParam));
}

NUVI_API u32 NuviVideoAddFilterWindows(u32 inEngNo, u32 count, const u64 *windows)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_ADD_WINDOW);
    req.Param1(inEngNo);
    // Set before the count is checked, which does no harm: if SendWindows refuses the count, the
    // request is dropped unsent.
    req.Param2(count);
    return SendWindows(req, count, windows);
}

// Same layout as the add call, with only the message id different, so a change to how windows are
// sent belongs in SendWindows.
NUVI_API u32 NuviVideoDeleteFilterWindows(u32 inEngNo, u32 count, const u64 *windows)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_DELETE_WINDOW);
    req.Param1(inEngNo);
    req.Param2(count);
    return SendWindows(req, count, windows);
}

// Returns the engine number that the output calls taking outEngNo expect; enabling and disabling
// an output take the port number instead.
NUVI_API u32 NuviVideoVoOpen(u32 voPort, u32 *outEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_OPEN_VO_PORT);
    if (outEngNo == nullptr) {
        return RefuseNull(req.Op(), "outEngNo", NUVI_VIDEO_ERR);
    }
    req.Param1(voPort);
    return req.Read(outEngNo, sizeof(*outEngNo));
}

NUVI_API u32 NuviVideoVoSetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VO_PARAM);
    if (voPortParam == nullptr) {
        return RefuseNull(req.Op(), "voPortParam", NUVI_VIDEO_ERR);
    }
    req.Param1(outEngNo);
    return req.Sync(voPortParam, sizeof(*voPortParam));
}

// Both values fit into the parameters, so this message has no data. There is no retry here, in
// contrast to fetching a handle from an input.
NUVI_API u32 NuviVideoVoSetQueHandle(u32 outEngNo, u32 queHandle)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VO_QUE_HANDLE);
    req.Param1(outEngNo);
    req.Param2(queHandle);
    return req.Sync();
}

NUVI_API u32 NuviVideoVoGetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_GET_VO_PARAM);
    if (voPortParam == nullptr) {
        return RefuseNull(req.Op(), "voPortParam", NUVI_VIDEO_ERR);
    }
    req.Param1(outEngNo);
    return req.Read(voPortParam, sizeof(*voPortParam));
}

NUVI_API u32 NuviVideoVoSetSrc(u32 outEngNo, NuviVideoOutMultiPic *voMultiPicParam)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_VO_SRC);
    if (voMultiPicParam == nullptr) {
        return RefuseNull(req.Op(), "voMultiPicParam", NUVI_VIDEO_ERR);
    }
    // Must come before the trace loop, which uses picNum to index subPic and would otherwise run
    // past the sub-pictures of the record.
    if (voMultiPicParam->picNum > NUVI_VIDEO_MAX_SUBPIC_NUM) {
        VIDEO_REFUSE_LOG("Set picNum[%d] > NUVI_VIDEO_MAX_SUBPIC_NUM", static_cast<int>(voMultiPicParam->picNum));
        return NUVI_VIDEO_ERR_PARAM;
    }
    // Traces only; nothing is changed or refused per sub-picture. With picNum 0 the loop is
    // skipped and the record is still sent.
    for (u32 i = 0; i < voMultiPicParam->picNum; ++i) {
        const NuviVideoSubPicFullParam &p = voMultiPicParam->subPic[i].fullParam;
        JVQV_TRACE(JVQV_TRACE_INFO,
                   "subPic[%u]: decFlag[%u] inputId[%u] sufaceFlag[%u] winHandle[%#" PRIx64
                   "] colorSpace[%u] bas-width[%u] bas-height[%u] showMode[%u] mirror[%u]",
                   i, static_cast<unsigned>(p.decFlag), p.inputId, static_cast<unsigned>(p.sufaceFlag), p.winHandle,
                   p.colorSpace, p.basePicInfo.width, p.basePicInfo.height, p.showMode,
                   static_cast<unsigned>(p.mirror));
    }
    req.Param1(outEngNo);
    // The full record is sent whatever picNum says, so unused subPic entries travel as well;
    // picNum tells how many of them count.
    return req.Sync(voMultiPicParam, sizeof(*voMultiPicParam));
}

NUVI_API u32 NuviVideoVoSetOffset(u32 outEngNo, i32 xOffset, i32 yOffset)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET);
    req.Param1(outEngNo);
    // The offsets are signed and travel as message data, x first and then y, 8 bytes in all. The
    // parameters carry only the engine number.
    const i32 offset[2] = {xOffset, yOffset};
    return req.Sync(offset, sizeof(offset));
}

NUVI_API u32 NuviVideoVoStart(u32 outEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_START);
    req.Param1(outEngNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoVoStop(u32 outEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_STOP);
    req.Param1(outEngNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoVoClose(u32 outEngNo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_CLOSE);
    req.Param1(outEngNo);
    return req.Sync();
}

NUVI_API u32 NuviVideoVoNotifyWindowDestroyed(u32 outEngNo, u64 winHandle)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_WINDOW_DESTROY);
    // The 64-bit window handle takes Param1 and the engine number Param2, the reverse of the other
    // output calls. Reordering them for uniformity would send each value in the other's place.
    req.Param1(winHandle);
    req.Param2(outEngNo);
    return req.Sync();
}

// No engine number goes into the parameters; whatever the engine needs must be in the record
// itself.
NUVI_API u32 NuviVideoVoSetDisplayMode(NuviVideoOutDisplayInfo *displayInfo)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_DISPLAY_MODE);
    if (displayInfo == nullptr) {
        VIDEO_REFUSE_LOG("param displayInfo is null");
        return NUVI_VIDEO_ERR_PARAM;
    }
    // Only the upper limit is tested here; the other fields of the record go to the engine
    // unchecked.
    if (displayInfo->displayMode > NUVI_VIDEO_MAX_DISPLAY_MODE) {
        VIDEO_REFUSE_LOG("displayMode [%d] invalid", static_cast<int>(displayInfo->displayMode));
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Sync(displayInfo, sizeof(*displayInfo));
}

NUVI_API u32 NuviVideoVoSetDefaultImage(u32 outEngNo, u32 imageParam, const char *filePath)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE);
    // The null test is repeated here because the length is computed before the refusal below, and
    // strnlen must not be given a null pointer.
    const size_t len = filePath == nullptr ? 0 : strnlen(filePath, NUVI_VIDEO_MAX_PATH_LEN);
    // The limit is one character lower than in NuviVideoSetVirtualViSrc: path and terminator
    // together must fit into NUVI_VIDEO_MAX_PATH_LEN bytes. A path of exactly that many characters
    // is refused here but accepted there.
    if (filePath == nullptr || len >= NUVI_VIDEO_MAX_PATH_LEN) {
        VIDEO_REFUSE_LOG("the length of filePath is nullptr or too long");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.Param1(outEngNo);
    req.Param2(imageParam);
    return req.Sync(filePath, static_cast<u32>(len + 1));
}

// Applies without a port or engine number; the switch itself is the only value sent, as 1 or 0.
NUVI_API u32 NuviVideoVoSetDoviSrEnable(bool enable)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_SET_SR_ENABLE);
    req.Param1(enable ? 1u : 0u);
    return req.Sync();
}

// Like its disable counterpart, takes the port number that NuviVideoVoOpen takes, not the engine
// number it returns.
NUVI_API u32 NuviVideoVoEnable(u32 voPort)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_ENABLE);
    req.Param1(voPort);
    return req.Sync();
}

NUVI_API u32 NuviVideoVoDisable(u32 voPort)
{
    VideoRequest req = VIDEO_REQUEST_MSG_END(NUVI_VIDEO_MSG_VO_DISABLE);
    req.Param1(voPort);
    return req.Sync();
}

NUVI_API u32 NuviVideoGetOrientation(u32 viPort, u32 *orientation)
{
    (void)viPort;
    (void)orientation;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoCamGetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo)
{
    (void)engNo;
    (void)presetInfo;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoCamGetPosition(u32 engNo, void *position)
{
    (void)engNo;
    (void)position;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoReplaceInput(u32 inEngNo, u32 viPort)
{
    (void)inEngNo;
    (void)viPort;
    return NUVI_VIDEO_OK;
}

}  // extern "C"
