/*
 * UVC output streams of main control: the table of the eight stream slots,
 * the checks of the client's stream parameters, the VideoServer operations
 * and the north handlers of their requests. Every operation is passed on to
 * the VIO task, which owns the UVC engines and keeps their running state;
 * this file only knows which slots are open. The slot table is written on
 * the VCTL thread alone (the handlers, the initialisation and the close-all
 * of the engine reset all run there), so no lock guards it.
 */
#include "jvqv_debug_cmd.h"
#include "mc_internal.h"
#include "vio_interface.h"

namespace {

constexpr u32 kUvcSlotNum = 8;  // UVC_MAX_STM_NUM
// One past the last slot, so it can't be mistaken for a stream. The open handler answers with it
// when no slot was free.
constexpr u32 kUvcNoStream = kUvcSlotNum;
// Reply code for a stream number outside 0..7, kept apart from VIDEO_ERR so that the client can
// tell a bad number from a failed operation.
constexpr u32 kUvcErrStmNo = 11;

struct UvcSlot {
    // Set by open and cleared by close. Start and stop leave it alone, so a stopped stream can be
    // started again without a new open.
    bool isUsed;
    // Equals the slot's index once McUvcInit has run. Before that it is 0 in all slots, so the
    // initialisation must come before the first open, which hands this number out.
    u32 uvcStmNo;
    u32 reserved;
};
UvcSlot g_mcUvcInfoMgr[kUvcSlotNum];
// Keeps a second McUvcInit from marking slots free that are open.
bool g_uvcInited = false;

// A closed range of u32 values.
struct Range {
    u32 low;
    u32 high;
    // Both ends belong to the range: { 1, 120 } takes 1 and 120 and refuses 0 and 121.
    bool Holds(u32 v) const { return v >= low && v <= high; }
};

// One refused field: debug log, trace and error log record.
#define UVC_REFUSE(...)                \
    do {                               \
        JVQV_DEBUG_LOG(__VA_ARGS__);   \
        MC_ERR_TRACE(__VA_ARGS__);     \
        MC_LOG_ERR(__VA_ARGS__);       \
    } while (0)

// The first bad field ends the check, so the log names one field per request even when several are
// wrong.
u32 NuviVideoCheckUvcEncCommonParm(const NuviVideoUvcParam &p)
{
    if (p.uvcPortType > 2) {
        UVC_REFUSE("uvcPortType[%d] is invaild", static_cast<int>(p.uvcPortType));
        return VIDEO_ERR;
    }
    // Only these four types pass. NuviVideoCheckUvcParm relies on that when it takes everything
    // left over as H.265, so a type added here needs its own case there.
    const i32 media = p.uvcMediaType;
    if (media != NUVI_VIDEO_UVC_MEDIA_YUV && media != NUVI_VIDEO_UVC_MEDIA_MJPEG && media != NUVI_VIDEO_UVC_MEDIA_H264 &&
        media != NUVI_VIDEO_UVC_MEDIA_H265) {
        UVC_REFUSE("uvcMediaType[%d] is invaild", media);
        return VIDEO_ERR;
    }
    if (p.inEngNo > 91) {
        UVC_REFUSE("inEngNo[%u] is invaild", p.inEngNo);
        return VIDEO_ERR;
    }
    if (!Range{ 1, 120 }.Holds(p.framerate)) {
        UVC_REFUSE("framerate[%u] is invaild", p.framerate);
        return VIDEO_ERR;
    }
    if (!Range{ 10, 50000 }.Holds(p.bitrate)) {
        UVC_REFUSE("bitrate[%u] is invaild", p.bitrate);
        return VIDEO_ERR;
    }
    // Width and height are checked each for itself; their ratio is not, so 7680 x 90 passes.
    if (!Range{ 120, 7680 }.Holds(p.width)) {
        UVC_REFUSE("width[%u] is invaild", p.width);
        return VIDEO_ERR;
    }
    if (!Range{ 90, 4320 }.Holds(p.height)) {
        UVC_REFUSE("height[%d] is invaild", static_cast<int>(p.height));
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoCheckYuvParm(const NuviVideoUvcParam &p)
{
    // The meaning of protoInfo[0] depends on the media type: the format for YUV, the quality for
    // MJPEG and the rtpType for H.264 and H.265. It can be judged only once the type is known.
    if (!Range{ 1, 9 }.Holds(p.protoInfo[0])) {
        UVC_REFUSE("yuvFormat[%u] is invaild", p.protoInfo[0]);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoCheckMjpegParm(const NuviVideoUvcParam &p)
{
    if (!Range{ 1, 100 }.Holds(p.protoInfo[0])) {
        UVC_REFUSE("compQuality[%u] is invaild", p.protoInfo[0]);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

// The ranges of the H.264 and H.265 protocol words, checked level, profile,
// rtpType, sliceMode, then the QP rule.
struct CodecRanges {
    const char *name;
    Range rtpType;
    Range profile;
    Range level;
};
// The initialisers follow the member order rtpType, profile, level, which is not the order of the
// checks. Swapped ranges would still compile.
const CodecRanges kH264Ranges = { "h264Param", { 0, 2 }, { 66, 100 }, { 0, 15 } };
const CodecRanges kH265Ranges = { "h265Param", { 0, 1 }, { 1, 3 }, { 0, 26 } };
constexpr Range kSliceMode = { 0, 2 };
constexpr u32 kMaxQp = 51;

u32 CheckCodecParm(const NuviVideoUvcParam &p, const CodecRanges &r)
{
    // The words lie in the order rtpType, profile, level, sliceMode, while the checks start with
    // level. The order of the checks decides which field is named when several are bad.
    const u32 rtpType = p.protoInfo[0];
    const u32 profile = p.protoInfo[1];
    const u32 level = p.protoInfo[2];
    const u32 sliceMode = p.protoInfo[3];
    if (!r.level.Holds(level)) {
        UVC_REFUSE("%s level[%u] is invaild", r.name, level);
        return VIDEO_ERR;
    }
    if (!r.profile.Holds(profile)) {
        UVC_REFUSE("%s profile[%u] is invaild", r.name, profile);
        return VIDEO_ERR;
    }
    if (!r.rtpType.Holds(rtpType)) {
        UVC_REFUSE("%s rtpType[%u] is invaild", r.name, rtpType);
        return VIDEO_ERR;
    }
    if (!kSliceMode.Holds(sliceMode)) {
        UVC_REFUSE("%s sliceMode[%u] is invaild", r.name, sliceMode);
        return VIDEO_ERR;
    }
    // A zero in either limit skips the QP rule altogether. So 20 and 0 pass, 20 and 40 pass by the
    // rule, and 40 and 20 are refused.
    if (p.minPQP == 0 || p.maxPQP == 0) {
        return VIDEO_OK;
    }
    if (p.minPQP > kMaxQp || p.maxPQP > kMaxQp || p.minPQP > p.maxPQP) {
        UVC_REFUSE("%s minPQP[%u] and maxPQP[%u] is invaild", r.name, p.minPQP, p.maxPQP);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoCheckH264Parm(const NuviVideoUvcParam &p) { return CheckCodecParm(p, kH264Ranges); }
u32 NuviVideoCheckH265Parm(const NuviVideoUvcParam &p) { return CheckCodecParm(p, kH265Ranges); }

// The quiet test, for operations that treat a closed slot in their own way. The number is compared
// first, so the table is not read past its end.
bool SlotOpen(u32 uvcStmNo)
{
    return uvcStmNo < kUvcSlotNum && g_mcUvcInfoMgr[uvcStmNo].isUsed;
}

// A stream number below 8 whose slot is open; else traced and false.
bool CheckOpenSlot(u32 uvcStmNo)
{
    // The strict test, for setting parameters and starting, where a closed slot is an error.
    if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        return false;
    }
    if (!g_mcUvcInfoMgr[uvcStmNo].isUsed) {
        MC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "g_mcUvcInfoMgr[uvcStmNo].isUsed", 0u, 0u);
        return false;
    }
    return true;
}

// The entry trace of the UVC handlers.
void UvcInputTrace(const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    MC_INFO_TRACE("---------input--msgId[%d]--submsg[%d]--param1[%llu]--param2[%d]---len[%d]------",
                  static_cast<int>(jvqvMsg->usMsgID), static_cast<int>(jvqvMsg->usSubMsgID),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1), static_cast<int>(jvqvMsg->ulParam2),
                  static_cast<int>(dataLen));
}

// The reply code of a start, stop or close: 11 for a stream number of 8 or
// more (the operation is not run), else 1 when the operation failed.
template <typename Op>
u32 RunStreamOp(const char *handler, const JVQV_S_MESSAGE *jvqvMsg, Op op)
{
    const u32 uvcStmNo = VideoParam1(jvqvMsg);
    MC_LOG_INFO("%s: uvcStmNo[%u]", handler, uvcStmNo);
    // The operations check the number too, but they answer VIDEO_ERR for it. Testing it here first
    // is what gives the client the separate code 11.
    if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        return kUvcErrStmNo;
    }
    return op(uvcStmNo) != VIDEO_OK ? VIDEO_ERR : VIDEO_OK;
}

}  // namespace

u32 NuviVideoCheckUvcParm(const NuviVideoUvcParam *p)
{
    if (p == nullptr) {
        MC_NULL_TRACE("uvcParam");
        return VIDEO_ERR;
    }
    // Must come before the switch, since it limits the media type to the four known ones.
    if (NuviVideoCheckUvcEncCommonParm(*p) != VIDEO_OK) {
        return VIDEO_ERR;
    }
    switch (p->uvcMediaType) {
        case NUVI_VIDEO_UVC_MEDIA_YUV:
            return NuviVideoCheckYuvParm(*p);
        case NUVI_VIDEO_UVC_MEDIA_MJPEG:
            return NuviVideoCheckMjpegParm(*p);
        case NUVI_VIDEO_UVC_MEDIA_H264:
            return NuviVideoCheckH264Parm(*p);
        default:
            return NuviVideoCheckH265Parm(*p);
    }
}

u32 NuviVideoCheckUvcParamEx(const NuviVideoEncParamEx *p)
{
    if (p == nullptr) {
        MC_NULL_TRACE("uvcParamEx");
        return VIDEO_ERR;
    }
    const i32 rcMode = static_cast<i32>(p->rcMode);
    if (rcMode > 4) {
        UVC_REFUSE("Invalid rcMode [%u]", p->rcMode);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 McUvcInit(void)
{
    if (g_uvcInited) {
        return VIDEO_OK;
    }
    for (u32 i = 0; i < kUvcSlotNum; i++) {
        g_mcUvcInfoMgr[i] = UvcSlot{ false, i, 0 };
    }
    // A refusal by VIO is traced and nothing more: the slots count as set up, the result is
    // VIDEO_OK, and later calls return early above.
    if (VIO_SetUvcInit() != VIDEO_OK) {
        MC_ERR_TRACE("Set UVC callback faied.");
    }
    g_uvcInited = true;
    return VIDEO_OK;
}

namespace VideoServer {

u32 NuviVideoUvcOpen(u32 *uvcStmNo)
{
    if (uvcStmNo == nullptr) {
        MC_ERR_TRACE("uvcStmNo is null!");
        return VIDEO_ERR;
    }
    // Takes the lowest free slot: with 0 and 2 open the next is 1. The number is stored before VIO
    // is asked, so the caller has it for the close even when VIO fails. With all eight taken,
    // *uvcStmNo keeps the caller's value.
    for (UvcSlot &slot : g_mcUvcInfoMgr) {
        if (!slot.isUsed) {
            *uvcStmNo = slot.uvcStmNo;
            slot.isUsed = true;  // taken even when VIO refuses; a close frees it
            return VIO_OpenUVCPort(slot.uvcStmNo);
        }
    }
    JVQV_DEBUG_LOG("All uvcStmNos have been used.");
    MC_ERR_TRACE("All uvcStmNos have been used.");
    return VIDEO_ERR;
}

u32 NuviVideoUvcSetStmParam(u32 uvcStmNo, const NuviVideoUvcParam *uvcParam)
{
    // Checks the pointer and the slot, not the fields. The handler runs NuviVideoCheckUvcParm
    // first, and a direct caller has to do the same.
    if (uvcParam == nullptr) {
        MC_LOG_ERR("%s is NULL!", "uvcParam");
        return VIDEO_ERR;
    }
    if (!CheckOpenSlot(uvcStmNo)) {
        return VIDEO_ERR;
    }
    return VIO_SetUVCParam(uvcStmNo, uvcParam);
}

u32 NuviVideoUvcSetStmParamEx(u32 uvcStmNo, const NuviVideoEncParamEx *uvcParam)
{
    // As with the basic parameters, the values themselves are checked beforehand, here by
    // NuviVideoCheckUvcParamEx.
    if (uvcParam == nullptr) {
        MC_LOG_ERR("%s is NULL!", "uvcParam");
        return VIDEO_ERR;
    }
    if (!CheckOpenSlot(uvcStmNo)) {
        return VIDEO_ERR;
    }
    return VIO_SetUVCParamEx(uvcStmNo, uvcParam);
}

u32 NuviVideoUvcStartStream(u32 uvcStmNo)
{
    if (!CheckOpenSlot(uvcStmNo)) {
        return VIDEO_ERR;
    }
    return VIO_StartUVCStm(uvcStmNo);
}

u32 NuviVideoUvcStopStream(u32 uvcStmNo)
{
    if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        return VIDEO_ERR;
    }
    // Stopping a closed slot succeeds with a warning, so a repeated stop does no harm and does not
    // reach VIO.
    if (!SlotOpen(uvcStmNo)) {
        MC_WARN_TRACE("The UVC has been stopped, uvcStmNo[%u].", uvcStmNo);
        return VIDEO_OK;
    }
    const u32 ret = VIO_StopUVCStm(uvcStmNo);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("Stop uvc port fail, uvcStmNo[%u]", uvcStmNo);
        MC_LOG_ERR("Stop uvc port fail, uvcStmNo[%u]", uvcStmNo);
    }
    return ret;
}

u32 NuviVideoUvcForceKeyFrame(u32 uvcStmNo)
{
    if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        return VIDEO_ERR;
    }
    // Unlike stop and close, this fails on a closed slot: a key frame can't come from a stream
    // that is not there.
    if (!SlotOpen(uvcStmNo)) {
        MC_WARN_TRACE("The UVC has been closed, uvcStmNo[%u].", uvcStmNo);
        return VIDEO_ERR;
    }
    const u32 ret = VIO_UvcReqIFrame(uvcStmNo);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("UVC requst I frame failed, uvcStmNo[%u]", uvcStmNo);
        MC_LOG_ERR("UVC requst I frame failed, uvcStmNo[%u]", uvcStmNo);
    }
    return ret;
}

u32 NuviVideoUvcClose(u32 uvcStmNo)
{
    if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        return VIDEO_ERR;
    }
    if (!SlotOpen(uvcStmNo)) {
        MC_WARN_TRACE("The UVC has been closed, uvcStmNo[%u].", uvcStmNo);
        return VIDEO_OK;
    }
    // Once the slot is free, another close returns VIDEO_OK above without asking VIO again, even
    // if VIO refused the first one. The next open may hand the same number out at once.
    g_mcUvcInfoMgr[uvcStmNo].isUsed = false;  // free whatever VIO answers
    const u32 ret = VIO_CloseUVCPort(uvcStmNo);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("Close uvc port fail, uvcStmNo[%u]", uvcStmNo);
        MC_LOG_ERR("Close uvc port fail, uvcStmNo[%u]", uvcStmNo);
    }
    return ret;
}

}  // namespace VideoServer

u32 NuviVideoCloseAllUvcPort(void)
{
    JVQV_DEBUG_LOG("close all uvc port");
    // Stop comes before close because a closed slot is no longer passed on to VIO for stopping.
    // Failures do not end the loop, so all eight slots are tried; those already closed cost two
    // warnings each.
    for (u32 n = 0; n < kUvcSlotNum; n++) {
        (void)VideoServer::NuviVideoUvcStopStream(n);
        (void)VideoServer::NuviVideoUvcClose(n);
    }
    return VIDEO_OK;
}

void VideoDealOpenUvcPort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    // When the guard refuses the request, the handler returns without an answer. The other
    // handlers here do the same.
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    // Preset so that the answer holds 8 when no slot was free. When VIO refused the open, the
    // answer carries the error together with the number of the slot taken.
    u32 uvcStmNo = kUvcNoStream;
    const u32 ret = VideoServer::NuviVideoUvcOpen(&uvcStmNo);
    MC_LOG_INFO("VideoDealOpenUvcPort: uvcStmNo[%u]", uvcStmNo);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("NuviVideoUvcOpen failed");
    }
    VideoAnswerCreate(inMsg, ret, uvcStmNo);
}

void VideoDealSetUvcParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    const u32 uvcStmNo = VideoParam1(jvqvMsg);
    NuviVideoUvcParam p;
    u32 code = VIDEO_ERR;
    // The order matters: p is filled by VideoTakeRecord and may be read only after it succeeded.
    // Data that does not fit therefore answers VIDEO_ERR even when the stream number is also bad,
    // and 11 comes before any complaint about the fields.
    if (!VideoTakeRecord(data, dataLen, p, "VideoDealSetUvcParam dataLen=%u, requiredLen=%zu", true)) {
        code = VIDEO_ERR;
    } else if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        code = kUvcErrStmNo;
    } else if (NuviVideoCheckUvcParm(&p) != VIDEO_OK) {
        MC_ERR_TRACE("uvcParam include bad param, uvcStmNo[%u]", uvcStmNo);
        code = VIDEO_ERR;
    } else {
        MC_LOG_INFO("VideoDealSetUvcParam: uvcStmNo[%u] inEngNo[%u] width[%u] height[%u] framerate[%u] bitrate[%u] "
                    "minPQP[%u] maxPQP[%u]",
                    uvcStmNo, p.inEngNo, p.width, p.height, p.framerate, p.bitrate, p.minPQP, p.maxPQP);
        // Whatever code VIO gives, the client sees VIDEO_ERR. A slot that is not open ends here as
        // well.
        code = VideoServer::NuviVideoUvcSetStmParam(uvcStmNo, &p) != VIDEO_OK ? VIDEO_ERR : VIDEO_OK;
    }
    VideoAnswerSync(inMsg, code);
}

void VideoDealSetUvcParamEx(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    const u32 uvcStmNo = VideoParam1(jvqvMsg);
    NuviVideoEncParamEx p;
    u32 code = VIDEO_ERR;
    // Same order as in VideoDealSetUvcParam: the record, the stream number, the values, then the
    // operation.
    if (!VideoTakeRecord(data, dataLen, p, "VideoDealSetUvcParamEx dataLen=%u, requiredLen=%zu", true)) {
        code = VIDEO_ERR;
    } else if (uvcStmNo >= kUvcSlotNum) {
        MC_ERR_TRACE("uvcStmNo[%u] is invaild", uvcStmNo);
        code = kUvcErrStmNo;
    } else if (NuviVideoCheckUvcParamEx(&p) != VIDEO_OK) {
        MC_ERR_TRACE("uvcParam include bad extra param, uvcStmNo[%u]", uvcStmNo);
        code = VIDEO_ERR;
    } else {
        MC_LOG_INFO("VideoDealSetUvcParamEx: uvcStmNo[%u] lineBdw[%u] rtpFlowCtrlMode[%u] rcMode[%u] enAuxDelay[%u] "
                    "enSkipFrame[%u] enSurperFr[%u] adaptMode[%d]",
                    uvcStmNo, p.lineBdw, p.FlowCtrlMode, p.rcMode, p.enAuxDelay, p.SkipFrame, p.enSurperFr,
                    static_cast<int>(p.adaptMode));
        code = VideoServer::NuviVideoUvcSetStmParamEx(uvcStmNo, &p) != VIDEO_OK ? VIDEO_ERR : VIDEO_OK;
    }
    VideoAnswerSync(inMsg, code);
}

void VideoDealStartUvcStm(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    // __func__ puts this handler's name into the log line that RunStreamOp writes.
    VideoAnswerSync(inMsg, RunStreamOp(__func__, jvqvMsg, VideoServer::NuviVideoUvcStartStream));
}

void VideoDealStopUvcStm(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    // The code is kept over the call below, whose result does not change it; the client is
    // answered only after that call has returned.
    const u32 code = RunStreamOp(__func__, jvqvMsg, VideoServer::NuviVideoUvcStopStream);
    (void)JvqvSrGavlet();
    VideoAnswerSync(inMsg, code);
}

void VideoDealCloseUvcPort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    // Closing a slot that is already closed answers VIDEO_OK, so a client may repeat the request.
    VideoAnswerSync(inMsg, RunStreamOp(__func__, jvqvMsg, VideoServer::NuviVideoUvcClose));
}

void VideoDealForceKeyFrame(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    UvcInputTrace(jvqvMsg, dataLen);
    // Does not go through RunStreamOp: a stream number of 8 or more answers VIDEO_ERR here, not
    // 11, and a failure code of VIO reaches the client unchanged.
    VideoAnswerSync(inMsg, VideoServer::NuviVideoUvcForceKeyFrame(VideoParam1(jvqvMsg)));
}
