// Video encoder and decoder operations: each one checks its arguments, sends
// one message to the engine's control task and returns its status; records
// travel by value as message data, replies are copied only when whole.
#include "nuvi_video_codec.h"

#include <atomic>

#include "video_request.h"

namespace {

using nuvi::video::RefuseNull;
using nuvi::video::VideoRequest;

// Counts FEC requests modulo the log period; the first of each period is logged.
std::atomic<u32> g_fecLogCounter{0};

// Claims the next slot of the log period by compare and swap and returns true to the caller that
// took slot 0. With a period of N, calls 1, N+1 and 2N+1 get true; threads calling at once take
// different slots, so one period gives one log turn.
bool TakeFecLogTurn()
{
    // Relaxed order is enough: the counter guards no other data, and the atomic exchange alone
    // keeps two threads from taking the same slot.
    u32 current = g_fecLogCounter.load(std::memory_order_relaxed);
    u32 next;
    do {
        // The next value is worked out inside the loop because a failed exchange, real or
        // spurious, reloads current. Wrapping here keeps the counter below the period, so u32
        // overflow can't upset the spacing of the log lines.
        next = (current + 1) % NUVI_VIDEO_FEC_LOG_PERIOD;
    } while (!g_fecLogCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return current == 0;
}

// Status lists: count entries of 32 bytes, sent and overwritten in place;
// false when the caller's array is shorter than that.
bool StatusListFits(u32 count, u32 length, u32 entrySize, u32 *bytes)
{
    // The product is taken in 64 bits. With 32-byte entries a count of 134217729 needs 4294967328
    // bytes, which in 32 bits would wrap to 32 and pass for a one-entry array.
    const u64 need = static_cast<u64>(count) * entrySize;
    // An array longer than needed is accepted, but bytes then gets the needed size, not length: 3
    // entries with length 100 give 96. On refusal bytes is left as it was.
    if (need > length) {
        return false;
    }
    *bytes = static_cast<u32>(need);
    return true;
}

}  // namespace

extern "C" {

/* ---- encoder ---- */

u32 NuviVideoEncoderCreate(u32 *encStmNo)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_CREATE);
    // The request object is built before the check so that the refusal can name it through Op().
    // Create refuses null with NUVI_VIDEO_ERR, while the other encoder calls use
    // NUVI_VIDEO_ERR_PARAM.
    if (encStmNo == nullptr) {
        return RefuseNull(req.Op(), "encStmNo", NUVI_VIDEO_ERR);
    }
    return req.Read(encStmNo, sizeof(*encStmNo));
}

u32 NuviVideoEncoderDelete(u32 encStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_DELETE).Param1(encStmNo).Sync();
}

u32 NuviVideoEncoderSetParam(u32 encStmNo, NuviVideoEncParam *encParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_ENC_PARAM);
    if (encParam == nullptr) {
        return RefuseNull(req.Op(), "encParam", NUVI_VIDEO_ERR_PARAM);
    }
    // The record is read only after the null check, and this codec type is refused here, so the
    // engine never receives it from this call.
    if (encParam->codecType == NUVI_VIDEO_ENC_SVC_SW) {
        VIDEO_REFUSE_LOG("Do not support NUVI_VIDEO_ENC_SVC_SW type");
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Param1(encStmNo).Sync(encParam, sizeof(*encParam));
}

u32 NuviVideoEncoderSetQueHandle(u32 encStmNo, u32 queId)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE).Param1(encStmNo).Param2(queId).Sync();
}

u32 NuviVideoEncoderGetParam(u32 encStmNo, NuviVideoEncParam *encParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_ENC_PARAM);
    if (encParam == nullptr) {
        return RefuseNull(req.Op(), "encParam", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(encStmNo).Read(encParam, sizeof(*encParam));
}

u32 NuviVideoEncoderStart(u32 encStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_START).Param1(encStmNo).Sync();
}

u32 NuviVideoEncoderStop(u32 encStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_STOP).Param1(encStmNo).Sync();
}

u32 NuviVideoEncoderSetFecParam(u32 encStmNo, NuviVideoFecParam *fecParam)
{
    // The check stands before the log turn is taken because both log lines read fecParam; a
    // refused call therefore uses up no turn.
    if (fecParam == nullptr) {
        return RefuseNull(__func__, "fecParam", NUVI_VIDEO_ERR_PARAM);
    }
    // Called for every loss report: only the first request of each period is
    // logged, the message is sent every time.
    if (TakeFecLogTurn()) {
        JVQV_TRACE(JVQV_TRACE_INFO, "NuviVideoEncoderSetFecParam Begin, encStmNo[%u], lossRate[%f], constLostNum[%u]",
                   encStmNo, static_cast<double>(fecParam->lossRate), fecParam->constLostNum);
        JVQV_LOG(JVQV_LOG_INFO, "NuviVideoEncoderSetFecParam Begin, encStmNo[%u], lossRate[%f], constLostNum[%u]",
                 encStmNo, static_cast<double>(fecParam->lossRate), fecParam->constLostNum);
    }
    // The head is filled by hand and sent directly. Its initialiser zeroes the fields not set
    // here, such as the sub message number and the second parameter, so they reach the engine as
    // 0.
    JVQV_S_MESSAGE head{};
    head.usMsgID = NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM;
    head.ulParam1 = encStmNo;
    const u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, fecParam, sizeof(*fecParam));
    if (ret != NUVI_VIDEO_OK) {
        VIDEO_REFUSE_LOG("%s failed[%d].", __func__, static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoEncoderGetStatus(u32 encStmNo, NuviVideoEncStatus *status)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_ENCODER_GET_STATUS);
    if (status == nullptr) {
        return RefuseNull(req.Op(), "status", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(encStmNo).Read(status, sizeof(*status));
}

u32 NuviVideoEncoderGetStatusInfos(u32 count, NuviVideoSpecEncStatus *status, u32 length)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS);
    if (status == nullptr) {
        return RefuseNull(req.Op(), "status", NUVI_VIDEO_ERR_PARAM);
    }
    u32 bytes = 0;
    if (!StatusListFits(count, length, sizeof(*status), &bytes)) {
        VIDEO_REFUSE_LOG("%s:encParam len error", req.Op());
        return NUVI_VIDEO_ERR_PARAM;
    }
    // The same array is request data and reply buffer. That works because the sender copies the
    // request into its own block first and writes the reply after the answer has arrived. bytes is
    // passed twice, so the answer must be the same size as the question.
    return req.Param1(count).Read(status, bytes, status, bytes);
}

u32 NuviVideoEncoderGetChrStatistics(u32 encStmNo, NuviVideoEncChrStatistics *statistics)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS);
    if (statistics == nullptr) {
        return RefuseNull(req.Op(), "statistics", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(encStmNo).Read(statistics, sizeof(*statistics));
}

u32 NuviVideoEncoderForceKeyFrame(u32 encStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME).Param1(encStmNo).Sync();
}

// The stream number travels in the sub message field here and Param1 carries the rate, whereas the
// other encoder requests that name a stream put it in Param1. Swapping the two would hand the
// engine a rate as a stream number.
u32 NuviVideoEncoderModifyFrameRate(u32 encStmNo, u32 frameRate)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE).Sub(encStmNo).Param1(frameRate).Sync();
}

u32 NuviVideoEncoderSetParamEx(u32 encStmNo, NuviVideoEncParamEx *encParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_ENC_PARAM_EX);
    if (encParam == nullptr) {
        return RefuseNull(req.Op(), "encParam", NUVI_VIDEO_ERR_PARAM);
    }
    // lineBdw may equal either limit, while the three modes must stay below their NUM constants.
    // One bad field refuses the whole record, and the log line does not say which.
    if (encParam->lineBdw < NUVI_VIDEO_ENC_LINE_BDW_MIN || encParam->lineBdw > NUVI_VIDEO_ENC_LINE_BDW_MAX ||
        encParam->FlowCtrlMode >= NUVI_VIDEO_ENC_FLOW_CTRL_MODE_NUM || encParam->rcMode >= NUVI_VIDEO_ENC_RC_MODE_NUM ||
        encParam->adaptMode >= NUVI_VIDEO_ADAPT_MODE_NUM) {
        VIDEO_REFUSE_LOG("error encparamex param");
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Param1(encStmNo).Sync(encParam, sizeof(*encParam));
}

u32 NuviVideoEncoderGetParamEx(u32 encStmNo, NuviVideoEncParamEx *encParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_ENC_PARAM_EX);
    if (encParam == nullptr) {
        return RefuseNull(req.Op(), "encParam", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(encStmNo).Read(encParam, sizeof(*encParam));
}

/* ---- decoder ---- */

u32 NuviVideoDecoderCreate(u32 *decStmNo)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_DEC_CREATE);
    if (decStmNo == nullptr) {
        return RefuseNull(req.Op(), "decStmNo", NUVI_VIDEO_ERR);
    }
    return req.Read(decStmNo, sizeof(*decStmNo));
}

u32 NuviVideoDecoderDelete(u32 decStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_DEC_DELETE).Param1(decStmNo).Sync();
}

u32 NuviVideoDecoderSetParam(u32 decStmNo, NuviVideoDecParam *decParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_DEC_PARAM);
    if (decParam == nullptr) {
        // Null gives NUVI_VIDEO_ERR here and in NuviVideoDecoderSetParamEx, but
        // NUVI_VIDEO_ERR_PARAM in the decoder getters; callers that compare codes see the
        // difference.
        return RefuseNull(req.Op(), "decParam", NUVI_VIDEO_ERR);
    }
    if (decParam->codecType == NUVI_VIDEO_DEC_SVC_SW) {
        VIDEO_REFUSE_LOG("%s: Do not support NUVI_VIDEO_DEC_SVC_SW type", req.Op());
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Param1(decStmNo).Sync(decParam, sizeof(*decParam));
}

// No field is inspected, unlike in NuviVideoEncoderSetParamEx: the record goes to the engine as
// given, and the returned status is the verdict on its values.
u32 NuviVideoDecoderSetParamEx(u32 decStmNo, NuviVideoDecParamEx *decParamEx)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_DEC_PARAMEX);
    if (decParamEx == nullptr) {
        return RefuseNull(req.Op(), "decParamEx", NUVI_VIDEO_ERR);
    }
    return req.Param1(decStmNo).Sync(decParamEx, sizeof(*decParamEx));
}

u32 NuviVideoDecoderSetQueHandle(u32 decStmNo, u32 queId)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_DEC_QUE_HANDLE).Param1(decStmNo).Param2(queId).Sync();
}

u32 NuviVideoDecoderGetParam(u32 decStmNo, NuviVideoDecParam *decParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_DEC_PARAM);
    if (decParam == nullptr) {
        return RefuseNull(req.Op(), "decParam", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(decStmNo).Read(decParam, sizeof(*decParam));
}

u32 NuviVideoDecoderStart(u32 decStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_DEC_START).Param1(decStmNo).Sync();
}

u32 NuviVideoDecoderStop(u32 decStmNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_DEC_STOP).Param1(decStmNo).Sync();
}

u32 NuviVideoDecoderGetStatus(u32 decStmNo, NuviVideoDecStatus *status)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_DECODER_GET_STATUS);
    if (status == nullptr) {
        return RefuseNull(req.Op(), "status", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(decStmNo).Read(status, sizeof(*status));
}

u32 NuviVideoDecoderGetStatusInfos(u32 count, NuviVideoSpecDecStatus *status, u32 length)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_DECODER_GET_ALL_STATUS);
    if (status == nullptr) {
        return RefuseNull(req.Op(), "status", NUVI_VIDEO_ERR_PARAM);
    }
    u32 bytes = 0;
    // Same rule as for the encoder list: count 2 needs a length of at least 64. Without this check
    // the reply, sized from count, could run past the caller's array.
    if (!StatusListFits(count, length, sizeof(*status), &bytes)) {
        VIDEO_REFUSE_LOG("%s:decParam len error", req.Op());
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Param1(count).Read(status, bytes, status, bytes);
}

u32 NuviVideoDecoderGetChrStatistics(u32 decStmNo, NuviVideoDecChrStatistics *statistics)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_DECODER_GET_CHR_STATISTICS);
    if (statistics == nullptr) {
        return RefuseNull(req.Op(), "statistics", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(decStmNo).Read(statistics, sizeof(*statistics));
}

u32 NuviVideoDecoderSetAntiJitter(u32 decStmNo, bool enableState)
{
    // The flag is sent as an explicit 1 or 0 in the second parameter, beside the stream number in
    // the first.
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_DEC_MOVE_STATE).Param1(decStmNo).Param2(enableState ? 1u : 0u).Sync();
}

}  // extern "C"
