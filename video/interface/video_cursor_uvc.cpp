// Video cursor and UVC operations: thin requests to the engine's cursor and
// UVC streams through the send modes of video_msg.cpp. The client keeps no
// state for these streams; the engine's stream number names each one.

#include "nuvi_video_cursor.h"
#include "video_request.h"

namespace {

using nuvi::video::RefuseNull;
using nuvi::video::SendHead;
using nuvi::video::SendMode;

// One member of the family: its name and lines for the log, and the head.
struct Op {
    const char *name;
    const char *startLine;  // cursor members: traced and logged; null: none
    const char *uvcMsgName; // UVC members: lines built from the message name
    u16 msgId;
    SendMode mode;
    // The five members before this one are filled by position in CURSOR_OP and UVC_OP, so their
    // order is tied to those macros. From here on the defaults hold unless a caller sets the
    // field.
    u16 sub = 0;
    u64 param1 = 0;
    u32 param2 = 0;
    // Send uses this as a format string with the status as its argument, so it needs exactly one
    // int conversion such as %d.
    const char *failNote = nullptr; // written with the status before the failure line
};

// mode is an enumerator's bare name, since the macro puts SendMode:: in front. A null start is
// allowed and makes Start silent for a cursor operation.
#define CURSOR_OP(name, start, id, mode) Op{(name), (start), nullptr, (id), SendMode::mode}
// #id turns the argument into text without expanding it, so the log shows the constant's name, for
// instance NUVI_VIDEO_MSG_INIT_UVC, and that name can't drift from the number that is sent.
#define UVC_OP(name, id, mode) Op{(name), nullptr, #id, (id), SendMode::mode}

// Chooses the log form by which text is set: a message name gives a UVC trace line, otherwise a
// start line is both traced and logged. Callers run it before checking their arguments, so a
// refused call still leaves its start line.
void Start(const Op &op)
{
    if (op.uvcMsgName != nullptr) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s start#####\n", op.uvcMsgName);
    } else if (op.startLine != nullptr) {
        JVQV_TRACE(JVQV_TRACE_INFO, "%s", op.startLine);
        JVQV_LOG(JVQV_LOG_INFO, "%s", op.startLine);
    }
}

// Sends op in its mode (its start line already written); the send status,
// with the failure line written.
u32 Send(const Op &op, const void *data = nullptr, u32 dataLen = 0, void *reply = nullptr, u32 replyLen = 0)
{
    // The zeroed head takes its values from op alone, so a caller must have set sub, param1 and
    // param2 before this call.
    JVQV_S_MESSAGE head{};
    head.usMsgID = op.msgId;
    head.usSubMsgID = op.sub;
    head.ulParam1 = op.param1;
    head.ulParam2 = op.param2;
    const u32 ret = SendHead(head, op.mode, data, dataLen, reply, replyLen);
    // The optional note comes first, then the common failure line with the status in hex and a
    // fixed second value of 0. The status is returned untouched, which leaves it to the caller
    // whether to fold it into a single code.
    if (ret != NUVI_VIDEO_OK) {
        if (op.failNote != nullptr) {
            JVQV_TRACE(JVQV_TRACE_ERROR, op.failNote, static_cast<int>(ret));
        }
        VIDEO_REFUSE_LOG("[%s] %s is Invalid![0x%x][0x%x]", "Send Msg Fail!", "retVal", ret, 0u);
    }
    return ret;
}

// The end of a UVC member: its success line; Init, Deinit, Open and
// ForceKeyFrame report any failed send as 1.
u32 UvcDone(const Op &op, u32 ret, bool failIsOne)
{
    // With failIsOne a status such as 5 comes back as NUVI_VIDEO_ERR, without it as 5. No failure
    // line is written here because Send has already done so.
    if (ret != NUVI_VIDEO_OK) {
        return failIsOne ? NUVI_VIDEO_ERR : ret;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s msg[%d]#####\n", op.uvcMsgName, 0);
    return NUVI_VIDEO_OK;
}

// Shared path of start, stop and close for UVC streams. op is taken by value, so param1 can be set
// on this copy, and a failure keeps its own status.
u32 UvcStream(Op op, u32 uvcStmNo)
{
    Start(op);
    op.param1 = uvcStmNo;
    return UvcDone(op, Send(op), false);
}

}  // namespace

extern "C" {

NUVI_API u32 NuviVideoRemoteMouseOpen(bool flag, u32 *mouseStmNo)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseOpen", "send NUVI_VIDEO_MSG_OPEN_MOUSE_PORT start",
                      NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, Reply);
    Start(op);
    if (mouseStmNo == nullptr) {
        return RefuseNull(op.name, "mouseStmNo", NUVI_VIDEO_ERR);
    }
    // The flag is the whole request; the new stream number comes back through mouseStmNo as a
    // 4-byte reply.
    op.param1 = flag ? 1u : 0u;
    const u32 ret = Send(op, nullptr, 0, mouseStmNo, sizeof(*mouseStmNo));
    // *mouseStmNo is read only on success, because after a failed send the caller's variable may
    // never have been written.
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_OPEN_MOUSE_PORT msg[%d], mouseStmNo[%d] #####\n", 0,
                   static_cast<int>(*mouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseConnect(u32 mouseStmNo, u32 decStmNo)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseConnect", "send NUVI_VIDEO_MSG_MOUSE_CONNECT start",
                      NUVI_VIDEO_MSG_MOUSE_CONNECT, Sync);
    Start(op);
    // The cursor stream number goes in the 16-bit sub field and the decoder stream in param1. A
    // cursor number must therefore lie in 0 to 65535 to arrive whole: 65537 would arrive as 1.
    op.sub = static_cast<u16>(mouseStmNo);
    op.param1 = decStmNo;
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO,
                   "#####send NUVI_VIDEO_MSG_MOUSE_CONNECT msg[%d], mouseStmNo[%d], decStmNo[%d] #####\n", 0,
                   static_cast<int>(mouseStmNo), static_cast<int>(decStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseSetQueHandle(u32 mouseStmNo, u32 queHandle)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseSetQueHandle", "send NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE start",
                      NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE, Sync);
    Start(op);
    op.sub = static_cast<u16>(mouseStmNo);
    op.param1 = queHandle;
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE msg[%d], mouseStmNo[%d] #####\n",
                   0, static_cast<int>(mouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseStart(u32 mouseStmNo)
{
    // The null start line and the absent Start call mean that this operation logs its outcome but
    // not its beginning.
    Op op = CURSOR_OP("NuviVideoRemoteMouseStart", nullptr, NUVI_VIDEO_MSG_MOUSE_START, Sync);
    op.sub = static_cast<u16>(mouseStmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_MOUSE_START msg[%d], mouseStmNo[%d] #####\n", 0,
                   static_cast<int>(mouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseStop(u32 mouseStmNo)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseStop", "#####send NUVI_VIDEO_MSG_MOUSE_STOP start#####",
                      NUVI_VIDEO_MSG_MOUSE_STOP, Sync);
    Start(op);
    op.sub = static_cast<u16>(mouseStmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_MOUSE_STOP msg[%d], mouseStmNo[%d] #####\n", 0,
                   static_cast<int>(mouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseClose(u32 mouseStmNo)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseClose", "send NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT start",
                      NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT, Sync);
    Start(op);
    op.sub = static_cast<u16>(mouseStmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT msg[%d], mouseStmNo[%d] \n", 0,
                   static_cast<int>(mouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoRemoteMouseSetBackgroundArea(u32 mouseStmNo, const NuviVideoPicBaseParam *area)
{
    Op op = CURSOR_OP("NuviVideoRemoteMouseSetBackgroundArea",
                      "#####send NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA start#####\n",
                      NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA, Sync);
    Start(op);
    if (area == nullptr) {
        return RefuseNull(op.name, "area", NUVI_VIDEO_ERR);
    }
    // This message carries the stream number in param1, unlike remote start, stop and close, which
    // use sub. The layout belongs to the message, so check it when copying one call to make
    // another.
    op.param1 = mouseStmNo;
    const u32 ret = Send(op, area, sizeof(*area));
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA msg ret[%d]#####\n",
                   static_cast<int>(ret));
    }
    return ret;
}

// Reports success without sending a message: both arguments are ignored, so the result doesn't
// show that the stream exists or that anything changed. NuviVideoRemoteMouseAttach,
// NuviVideoRemoteMouseForwardEnable and NuviVideoLocalMouseSetShowArea behave the same way.
NUVI_API u32 NuviVideoRemoteMouseSetIndependent(u32 mouseStmNo, bool independent)
{
    (void)mouseStmNo;
    (void)independent;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoRemoteMouseAttach(u32 mouseStmNo, u32 viPort)
{
    (void)mouseStmNo;
    (void)viPort;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoRemoteMouseForwardEnable(u32 mouseStmNo, bool enable)
{
    (void)mouseStmNo;
    (void)enable;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoLocalMouseOpen(u32 *localMouseStmNo)
{
    // op can be const because this request carries no parameters; the stream number exists only
    // once the reply has come.
    const Op op = CURSOR_OP("NuviVideoLocalMouseOpen", "send NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE start",
                            NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply);
    Start(op);
    if (localMouseStmNo == nullptr) {
        return RefuseNull(op.name, "localMouseStmNo", NUVI_VIDEO_ERR);
    }
    const u32 ret = Send(op, nullptr, 0, localMouseStmNo, sizeof(*localMouseStmNo));
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE msg[%d], mouseStmNo[%d] \n", 0,
                   static_cast<int>(*localMouseStmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseShowEnable(u32 stmNo, bool enable)
{
    // This extra line precedes the common start line, so one call leaves two start traces, of
    // which the second is also logged.
    JVQV_TRACE(JVQV_TRACE_INFO, "Set local mouse show enable start!");
    Op op = CURSOR_OP("NuviVideoLocalMouseShowEnable", "send NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE start\n",
                      NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, Sync);
    Start(op);
    op.param1 = stmNo;
    op.param2 = enable ? 1u : 0u;
    // A failure with status 2 first writes this note with result[2] and then the common failure
    // line.
    op.failNote = "Set local mouse show enable, result[%d]!";
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE msg[%d]\n", 0);
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseSetQueHandle(u32 stmNo, u32 queHandle)
{
    // Its lines carry the remote operation's message name.
    Op op = CURSOR_OP("NuviVideoLocalMouseSetQueHandle", "#####send NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE start#####",
                      NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE, Sync);
    Start(op);
    // The head is laid out as for the remote call, so the message number alone tells the engine
    // that stmNo is a local cursor stream.
    op.sub = static_cast<u16>(stmNo);
    op.param1 = queHandle;
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_SET_MOUSE_QUE_HANDLE msg[%d], mouseStmNo[%d] #####\n",
                   0, static_cast<int>(stmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseSetIndependent(u32 stmNo, bool independent)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseSetIndependent", "send NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT start",
                      NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, Sync);
    Start(op);
    // Like show enable and attach, this request puts the stream number in param1 and the value in
    // param2, while local start, stop and close put the number in sub.
    op.param1 = stmNo;
    op.param2 = independent ? 1u : 0u;
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT msg[%d], mouseStmNo[%u]\n", 0,
                   stmNo);
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseSetParam(u32 stmNo, const NuviVideoMouseParam *param)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseSetParam", "send NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM start",
                      NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, Sync);
    Start(op);
    // The stream number is set whether or not a record follows, so a head sent alone still names
    // its stream.
    op.param1 = stmNo;
    // No check: an absent record sends the head alone.
    const u32 ret = Send(op, param, param == nullptr ? 0u : static_cast<u32>(sizeof(*param)));
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM msg[%d], mouseStmNo[%u]\n", 0, stmNo);
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseStart(u32 stmNo)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseStart", "#####send NUVI_VIDEO_MSG_START_LOCAL_MOUSE start#####",
                      NUVI_VIDEO_MSG_START_LOCAL_MOUSE, Sync);
    Start(op);
    op.sub = static_cast<u16>(stmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_START_LOCAL_MOUSE msg[%d], mouseStmNo[%d] #####\n", 0,
                   static_cast<int>(stmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseStop(u32 stmNo)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseStop", "#####send NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE start#####",
                      NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE, Sync);
    Start(op);
    op.sub = static_cast<u16>(stmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE msg[%d], mouseStmNo[%d] #####\n", 0,
                   static_cast<int>(stmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseClose(u32 stmNo)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseClose", "send NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE start",
                      NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE, Sync);
    Start(op);
    op.sub = static_cast<u16>(stmNo);
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE msg[%d], mouseStmNo[%d] \n", 0,
                   static_cast<int>(stmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseAttach(u32 stmNo, u32 viPort)
{
    Op op = CURSOR_OP("NuviVideoLocalMouseAttach", "send NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE start",
                      NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE, Sync);
    Start(op);
    op.param1 = stmNo;
    // viPort is sent without a range check here, so the returned status is the only answer on
    // whether it was acceptable.
    op.param2 = viPort;
    const u32 ret = Send(op);
    if (ret == NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_INFO, "send NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE msg[%d], mouseStmNo[%d] \n", 0,
                   static_cast<int>(stmNo));
    }
    return ret;
}

NUVI_API u32 NuviVideoLocalMouseSetShowArea(u32 stmNo, const NuviVideoPicBaseParam *area)
{
    (void)stmNo;
    (void)area;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoUvcInit(void)
{
    // Async mode ends with the hand-over to the OS message system, so success here means that the
    // request was sent, not that the engine has finished setting up. The engine's own result does
    // not come back through this call.
    const Op op = UVC_OP("NuviVideoUvcInit", NUVI_VIDEO_MSG_INIT_UVC, Async);
    Start(op);
    return UvcDone(op, Send(op), true);
}

NUVI_API u32 NuviVideoUvcDeinit(void)
{
    const Op op = UVC_OP("NuviVideoUvcDeinit", NUVI_VIDEO_MSG_DEINIT_UVC, Async);
    Start(op);
    return UvcDone(op, Send(op), true);
}

NUVI_API u32 NuviVideoUvcOpen(u32 *uvcStmNo)
{
    const Op op = UVC_OP("NuviVideoUvcOpen", NUVI_VIDEO_MSG_OPEN_UVC_PORT, Reply);
    Start(op);
    if (uvcStmNo == nullptr) {
        return RefuseNull(op.name, "uvcStmNo", NUVI_VIDEO_ERR);
    }
    // A null argument, a failed send and an engine error look alike to the caller: they come back
    // as NUVI_VIDEO_ERR, and the log holds the details.
    return UvcDone(op, Send(op, nullptr, 0, uvcStmNo, sizeof(*uvcStmNo)), true);
}

NUVI_API u32 NuviVideoUvcSetStmParam(u32 uvcStmNo, const NuviVideoUvcParam *uvcParam)
{
    Op op = UVC_OP("NuviVideoUvcSetStmParam", NUVI_VIDEO_MSG_SET_UVC_PARAM, Sync);
    Start(op);
    if (uvcParam == nullptr) {
        return RefuseNull(op.name, "uvcParam", NUVI_VIDEO_ERR);
    }
    op.param1 = uvcStmNo;
    return UvcDone(op, Send(op, uvcParam, sizeof(*uvcParam)), false);
}

// Takes the encoder's extended record but doesn't apply the range checks of
// NuviVideoEncoderSetParamEx. The length is NUVI_VIDEO_ENC_PARAM_EX_LEN rather than sizeof, so the
// memory behind uvcParam must hold at least that many bytes.
NUVI_API u32 NuviVideoUvcSetStmParamEx(u32 uvcStmNo, const NuviVideoEncParamEx *uvcParam)
{
    Op op = UVC_OP("NuviVideoUvcSetStmParamEx", NUVI_VIDEO_MSG_SET_UVC_PARAM_EX, Sync);
    Start(op);
    if (uvcParam == nullptr) {
        return RefuseNull(op.name, "uvcParam", NUVI_VIDEO_ERR);
    }
    op.param1 = uvcStmNo;
    // Carried unchanged and unchecked.
    return UvcDone(op, Send(op, uvcParam, NUVI_VIDEO_ENC_PARAM_EX_LEN), false);
}

NUVI_API u32 NuviVideoUvcStartStream(u32 uvcStmNo)
{
    return UvcStream(UVC_OP("NuviVideoUvcStartStream", NUVI_VIDEO_MSG_START_UVC_STREAM, Sync), uvcStmNo);
}

NUVI_API u32 NuviVideoUvcStopStream(u32 uvcStmNo)
{
    return UvcStream(UVC_OP("NuviVideoUvcStopStream", NUVI_VIDEO_MSG_STOP_UVC_STREAM, Sync), uvcStmNo);
}

NUVI_API u32 NuviVideoUvcClose(u32 uvcStmNo)
{
    return UvcStream(UVC_OP("NuviVideoUvcClose", NUVI_VIDEO_MSG_CLOSE_UVC_PORT, Sync), uvcStmNo);
}

NUVI_API u32 NuviVideoUvcForceKeyFrame(u32 uvcStmNo)
{
    Op op = UVC_OP("NuviVideoUvcForceKeyFrame", NUVI_VIDEO_MSG_UVC_REQ_I_FRAME, Sync);
    Start(op);
    // The limit itself is a valid number; the first one above it is refused without a message.
    // That refusal returns its own constant, while a failed send is reported as NUVI_VIDEO_ERR.
    if (uvcStmNo > NUVI_VIDEO_UVC_MAX_STM_NO) {
        VIDEO_REFUSE_LOG("uvcStmNo[%u] is invaild\n", uvcStmNo);
        return NUVI_VIDEO_ERR_UVC_STM_NO;
    }
    op.param1 = uvcStmNo;
    return UvcDone(op, Send(op), true);
}

}  // extern "C"
