/*
 * Decoder requests: create and delete a receive stream of the codec
 * adapter, check and set its parameters, its extended parameters and
 * queue, read the parameters back, start (the decoder port of the
 * input/output control), stop (the adapter pauses) and the move state of
 * the decoder-fed input port that shows the stream. The records of
 * g_decStmManager are touched on the VCTL thread only.
 */
#include <cstring>

#include "mc_internal.h"

namespace {

constexpr u32 kDecSvcSw = 10;
// Includes 10, which NuviVideoDecoderSetParam then refuses by a test of its own with a separate
// trace. The types that can really be set are 7, 8, 9, 11, 12 and 13.
constexpr u32 kDecTypeTable[] = { 7, 8, 9, 10, 11, 12, 13 };
// Both ends are included: the search for the port that shows a stream covers input ports 52 to 60.
constexpr u32 kDecPortFirst = 52;
constexpr u32 kDecPortLast = 60;

// Works out the range verdict and the codec type verdict separately and traces both, so a refused
// request shows which of them failed. Either one is enough to refuse.
bool CheckDecParamIsCorrect(const NuviVideoDecParam *p)
{
    if (p == nullptr) {
        MC_NULL_TRACE("decParam");
        MC_LOG_ERR("%s is NULL!", "decParam");
        return false;
    }
    MC_INFO_TRACE("payloadType=%d, w=%d, h=%d, strmTyp=%d, codecType=%d", static_cast<int>(p->payloadType),
                  static_cast<int>(p->w), static_cast<int>(p->h), static_cast<int>(p->strmTyp),
                  static_cast<int>(p->codecType));
    // All limits are inclusive and each side is tested alone: 120x90 and 7680x4320 pass, and so
    // does 120x4320, while 100x90 fails on its width.
    const bool rangeOk = p->payloadType <= 127 && p->w >= 120 && p->w <= 7680 && p->h >= 90 &&
                         p->h <= 4320 && p->strmTyp <= 2 && p->secType <= 3;
    MC_INFO_TRACE("isDecParamRangeCorrect = %d", rangeOk ? 1 : 0);
    bool found = false;
    // Ends at the first match, so the trace lists the table only up to the matching entry.
    for (size_t i = 0; i < sizeof(kDecTypeTable) / sizeof(kDecTypeTable[0]) && !found; i++) {
        MC_INFO_TRACE("g_nuviVideoDecTypeTable[%zu]=%d", i, static_cast<int>(kDecTypeTable[i]));
        found = p->codecType == kDecTypeTable[i];
    }
    MC_INFO_TRACE("isCodecTypeCorrect = %d", found ? 1 : 0);
    return rangeOk && found;
}

}  // namespace

// The gate for the stream requests below: it has to pass before g_decStmManager is indexed with a
// client's number. A number past the table and a stream that isn't created give different codes.
u32 VideoCheckDecStmNoUseState(u32 n)
{
    if (n >= VIDEO_DEC_STM_NUM) {
        return VIDEO_ERR_DEC_STM_NO;
    }
    const VideoDecStmEntry &s = g_decStmManager[n];
    if (s.state != 1) {
        MC_LOG_ERR("decStmNo[%u] state[%d]", n, static_cast<int>(s.state));
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    return VIDEO_OK;
}

namespace VideoServer {

// The adapter picks the number; this function only checks it and marks the record. When the number
// is refused, it still stands in *decStmNo, so a caller must not use it unless VIDEO_OK came back.
u32 NuviVideoDecoderCreate(u32 *decStmNo)
{
    if (decStmNo == nullptr) {
        MC_NULL_TRACE("decStmNo");
        MC_LOG_ERR("%s is NULL!", "decStmNo");
        return VIDEO_ERR_PARAM;
    }
    if (McCodecAdp()->decCreate(decStmNo, 1) != 0) {
        return VIDEO_ERR_NO_FREE_DEC;
    }
    // A number past the table would index outside it.
    if (*decStmNo >= VIDEO_DEC_STM_NUM) {
        MC_LOG_ERR("Create decoder failed, invalid decStmNo[%u]", *decStmNo);
        return VIDEO_ERR_DEC_STM_NO;
    }
    // State 1 is what VideoCheckDecStmNoUseState asks for, so from here on the other requests
    // accept this number.
    g_decStmManager[*decStmNo].state = 1;
    MC_INFO_TRACE("NuviVideoDecoderCreate success, decStmNo[%u]", *decStmNo);
    return VIDEO_OK;
}

// Closes the decoder port first and then deletes the adapter's stream, ignoring both results.
u32 NuviVideoDecoderDelete(u32 n)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    (void)McVio()->closeDecPort(n);
    (void)McCodecAdp()->decDelete(n);
    // Cleared whatever the two calls returned. A second delete of the same number gets
    // VIDEO_ERR_STM_NOT_CREATED until create hands the number out again.
    g_decStmManager[n].state = 0;
    return VIDEO_OK;
}

u32 NuviVideoDecoderSetParam(u32 n, const NuviVideoDecParam *p)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (!CheckDecParamIsCorrect(p)) {
        return VIDEO_ERR_PARAM;
    }
    if (p->codecType == kDecSvcSw) {
        MC_ERR_TRACE("Do not support NUVI_VIDEO_DEC_SVC_SW type");
        return VIDEO_ERR_PARAM;
    }
    JVQ_V_DEC_PARAMS rec;
    // Zeroed first, so a field that VideoSetDecParam doesn't write reaches the adapter as 0 and
    // not as stack content.
    std::memset(&rec, 0, sizeof(rec));
    VideoSetDecParam(p, &rec);
    if (McCodecAdp()->decSetParams(n, &rec) != 0) {
        MC_INFO_TRACE("JVQ_V_Decoder_SetParams fail!");
        MC_LOG_INFO("JVQ_V_Decoder_SetParams fail!");
        return VIDEO_ERR;
    }
    // Kept only after the adapter has accepted the values; a refused request leaves the previous
    // parameters in the record.
    g_decStmManager[n].decParams = rec;
    return VIDEO_OK;
}

u32 NuviVideoDecoderSetParamEx(u32 n, const NuviVideoDecParamEx *p)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (p == nullptr) {
        MC_NULL_TRACE("decParamEx");
        return VIDEO_ERR_PARAM;
    }
    const NuviVideoDecParamEx copy = *p;
    if (McCodecAdp()->decSetParamsEx(n, &copy) != 0) {
        MC_INFO_TRACE("JVQ_V_Decoder_SetParamsEx fail!");
        MC_LOG_INFO("JVQ_V_Decoder_SetParamsEx fail!");
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoDecoderSetQueHandle(u32 n, u32 queHandle)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    // The handle is recorded before the adapter is told, and the adapter's result is not reported:
    // a created stream always gets VIDEO_OK.
    g_decStmManager[n].queHandle = queHandle;
    (void)McCodecAdp()->decSetQueHandle(n, queHandle);
    return VIDEO_OK;
}

// Reads the parameters back from the adapter, not from the record that set wrote. A bad number is
// reported ahead of a null out pointer, and that ahead of a stream that isn't created; out is
// written only on success.
u32 NuviVideoDecoderGetParam(u32 n, NuviVideoDecParam *out)
{
    if (n >= VIDEO_DEC_STM_NUM) {
        return VIDEO_ERR_DEC_STM_NO;
    }
    if (out == nullptr) {
        MC_ERR_TRACE("decParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    JVQ_V_DEC_PARAMS rec;
    std::memset(&rec, 0, sizeof(rec));
    // The adapter gets the address of the local n, so a number it writes there shows up in the
    // trace below but never reaches the caller.
    if (McCodecAdp()->decGetParams(&n, &rec) != 0) {
        MC_ERR_TRACE("Get decoder[%d] param failed", static_cast<int>(n));
        return VIDEO_ERR;
    }
    VideoGetDecParam(out, &rec);
    MC_LOG_INFO("Get decParams success!");
    return VIDEO_OK;
}

// Starting means opening the decoder port of the stream. The result of that call is dropped, so
// VIDEO_OK says only that the stream was in the created state.
u32 NuviVideoDecoderStart(u32 n)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    (void)McVio()->openDecPort(n);
    return VIDEO_OK;
}

// Pauses the stream in the adapter and leaves the rest alone: the port isn't closed here and the
// state stays 1, so the stream can be started again or deleted.
u32 NuviVideoDecoderStop(u32 n)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    if (McCodecAdp()->decPause(n) != 0) {
        MC_ERR_TRACE("JVQ_V_Decoder_Pause fail!");
        MC_LOG_ERR("JVQ_V_Decoder_Pause fail!");
        return VIDEO_ERR;
    }
    JVQV_DEBUG_LOG("JVQ_V_Decoder_Pause success!");
    MC_INFO_TRACE("JVQ_V_Decoder_Pause success!");
    return VIDEO_OK;
}

u32 NuviVideoDecoderSetAntiJitter(u32 n, bool moveState)
{
    const u32 check = VideoCheckDecStmNoUseState(n);
    if (check != VIDEO_OK) {
        return check;
    }
    for (u32 port = kDecPortFirst; port <= kDecPortLast; port++) {
        // The first port that is linked and carries stream n wins, and the search ends there. Both
        // conditions are needed: stmNo counts only while linkState is 1.
        const NuviVideoInPortInfo &info = g_inPortManager[port].info;
        if (info.linkState == 1 && info.stmNo == n) {
            // The call gets a snapshot, not a pointer into g_inPortManager.
            const NuviVideoInPortInfo copy = info;
            return McVio()->setDecMoveState(&copy, moveState ? 1 : 0);
        }
    }
    // The stream exists but no decoder-fed port shows it; the code is the same as for a number out
    // of range.
    return VIDEO_ERR_DEC_STM_NO;
}

}  // namespace VideoServer

void VideoDealDecoderCreate(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    // Returning here sends nothing from this handler. If the request is synchronous and still has
    // no answer, PendingAnswer in the dispatcher replies with 1. The same holds for the guards of
    // the handlers below.
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    u32 decStmNo = 0;
    const u32 ret = VideoServer::NuviVideoDecoderCreate(&decStmNo);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video NuviVideoDecoderCreate failed, ret[%d]", static_cast<int>(ret));
        // A refused create may have left the adapter's number in the variable, so the failure
        // answer carries 0 instead.
        decStmNo = 0;
    }
    VideoAnswerCreate(inMsg, ret, decStmNo);
}

void VideoDealDecoderDelete(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    MC_INFO_TRACE("[VIDEO DEAL dec delete] msgId[%u], submsg[%u], param1[%llu], param2[%u], len[%u]",
                  static_cast<unsigned>(jvqvMsg->usMsgID), static_cast<unsigned>(jvqvMsg->usSubMsgID),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1), jvqvMsg->ulParam2, dataLen);
    const u32 ret = VideoServer::NuviVideoDecoderDelete(VideoParam1(jvqvMsg));
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video NuviVideoDecoderDelete failed, ret[%d]", static_cast<int>(ret));
    }
    VideoAnswerSync(inMsg, ret);
}

void VideoDealDecoderSetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoDecParam param;
    // A body that can't be taken as this record ends the request before any stream is touched;
    // param must not be read in that case.
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealDecoderSetParam dataLen=%u, requiredLen=%zu", true)) {
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderSetParam(VideoParam1(jvqvMsg), &param));
}

void VideoDealDecoderSetParamEx(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoDecParamEx param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealDecoderSetParamEx dataLen=%u, requiredLen=%zu", true)) {
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderSetParamEx(VideoParam1(jvqvMsg), &param));
}

void VideoDealDecoderSetQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    // The handle comes in the message head's second parameter, so this request needs no body.
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderSetQueHandle(VideoParam1(jvqvMsg), jvqvMsg->ulParam2));
}

void VideoDealDecoderGetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    NuviVideoDecParam out;
    // The whole record is sent back even when the read fails, so it must not hold leftover stack
    // bytes.
    std::memset(&out, 0, sizeof(out));
    const u32 ret = VideoServer::NuviVideoDecoderGetParam(VideoParam1(jvqvMsg), &out);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoDecoderGetParam failed");
    }
    VideoSyncMsgResult(inMsg, ret, &out, sizeof(out));
}

void VideoDealDecoderStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderStart(VideoParam1(jvqvMsg)));
}

void VideoDealDecoderStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderStop(VideoParam1(jvqvMsg)));
}

void VideoDealSetDecMoveState(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    MC_INFO_TRACE("jvqvMsg.decStmNo:%llu,jvqvMsg.videoMoveState:%d", static_cast<unsigned long long>(jvqvMsg->ulParam1),
                  static_cast<int>(jvqvMsg->ulParam2));
    // Any non-zero second parameter means moving: 2 becomes true and reaches the input/output
    // control as 1.
    VideoAnswerSync(inMsg, VideoServer::NuviVideoDecoderSetAntiJitter(VideoParam1(jvqvMsg), jvqvMsg->ulParam2 != 0));
}
