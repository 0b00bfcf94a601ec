/*
 * Input streaming requests: connect an open input to an encoder stream,
 * disconnect it, move a stream to another input, start and stop capture,
 * enable and disable the port, freeze and unfreeze its picture, super
 * resolution and the capture filter windows. The binding of an engine to a
 * stream is kept on both sides (the engine's stream, the stream's engine).
 * VCTL only.
 */
#include <cstddef>
#include <cstring>
#include <vector>

#include "jvqv_m_adapter.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr u32 kRangeError = 3;
constexpr u32 kNotOpen = 7;
constexpr u32 kNotCreated = 8;
constexpr u32 kStreamRange = 11;
constexpr size_t kStreamTypeAt = offsetof(VIDEO_S_STM_ENC_INFO, udwStreamType);  // its low byte
constexpr u32 kEncParamLen = 72;
constexpr u32 kEncParamTypeAt = 32;     // in the encoder's parameter record
constexpr u32 kStrategyLen = 8;
constexpr u32 kWindowIdLen = 8;

VideoEncStmEntry &Stream(u32 encStmNo)
{
    return g_encStmManager[encStmNo - VIDEO_ENC_STM_FIRST];
}

bool StreamCreated(u32 encStmNo)
{
    const VideoEncStmEntry &s = Stream(encStmNo);
    if (s.state != 1) {
        MC_LOG_ERR("encStmNo[%u] state[%d]", encStmNo, static_cast<int>(s.state));
        return false;
    }
    return true;
}

void LimitTrace(const char *name, u32 value)
{
    MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", name, value, "VIO_E_IN_ENG_INDEX_BUTT", VIDEO_IN_PORT_NUM);
}

bool Bound(u32 inEngNo, u32 encStmNo)
{
    return g_inEngineManager[inEngNo].encStmNo == encStmNo && Stream(encStmNo).inEngNo == inEngNo;
}

void Bind(u32 inEngNo, u32 encStmNo)
{
    g_inEngineManager[inEngNo].encStmNo = encStmNo;
    Stream(encStmNo).inEngNo = inEngNo;
}

// A physical port needs a whole format in its description.
bool VideoCheckInParam(u32 inEngNo)
{
    const NuviVideoInPortInfo &info = g_inPortManager[g_inEngineManager[inEngNo].engNo].info;
    MC_LOG_INFO("check param: inEngNo[%u] w = %u h = %u fps = %u isPhysic = %d", inEngNo, info.width, info.height,
                info.fps, static_cast<int>(info.physicType));
    return info.physicType == 0 || (info.width != 0 && info.height != 0 && info.fps != 0);
}

u32 NuviVideoViConnect(u32 inEngNo, u32 encStmNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("inEngNo error");
        return kRangeError;
    }
    if (!VideoEncStmInRange(encStmNo)) {
        MC_ERR_TRACE("encStmNo error");
        return kStreamRange;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    if (!StreamCreated(encStmNo)) {
        return kNotCreated;
    }
    if (Bound(inEngNo, encStmNo)) {
        MC_LOG_INFO("EncStm[%u] has already connected to EngNo[%u]!", encStmNo, inEngNo);
        return VIDEO_OK;
    }
    const JvqvMcSeams *seams = McSeams();
    if (seams->adpStmIsEnabled(encStmNo) != 1) {
        MC_ERR_TRACE("EncStm[%u] is not enable!", encStmNo);
        MC_LOG_ERR("EncStm[%u] is not enable!", encStmNo);
        return VIDEO_ERR;
    }
    const u8 *info = seams->adpEncStmInfo(encStmNo);
    if (info == nullptr) {
        MC_ERR_TRACE("EncStm[%u] is nullptr!", encStmNo);
        MC_LOG_ERR("EncStm[%u] is nullptr!", encStmNo);
        return VIDEO_ERR;
    }
    if (!VideoCheckInParam(inEngNo)) {
        MC_LOG_ERR("check vi param failed!");
        return VIDEO_ERR_PARAM;
    }
    Bind(inEngNo, encStmNo);
    if (McVio()->setCaptureConnect(inEngNo, encStmNo, info[kStreamTypeAt]) != 0) {
        MC_LOG_ERR("VIO_SetCaptureConnect failed");
        return VIDEO_ERR;
    }
    MC_LOG_INFO("Set inEngNo[%u] connect to stmNo[%u] succeed", inEngNo, encStmNo);
    return VIDEO_OK;
}

u32 NuviVideoViDisconnect(u32 inEngNo, u32 encStmNo)
{
    MC_LOG_INFO("Set inEngNo[%u] disconnect to stmNo[%u]", inEngNo, encStmNo);
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    if (!VideoEncStmInRange(encStmNo)) {
        MC_ERR_TRACE("encStmNo error");
        return kStreamRange;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    if (!StreamCreated(encStmNo)) {
        return kNotCreated;
    }
    if (Stream(encStmNo).inEngNo != inEngNo) {
        MC_LOG_ERR("inEngNo[%u] do not match stmNo[%u]", inEngNo, encStmNo);
        return VIDEO_ERR_PARAM;
    }
    Stream(encStmNo).inEngNo = VIDEO_IN_PORT_NUM;
    g_inEngineManager[inEngNo].encStmNo = 0;
    (void)McVio()->setCaptureDisconnect(inEngNo, encStmNo, 1);
    return VIDEO_OK;
}

u32 NuviVideoViModifyInput(u32 inEngNo, u32 encStmNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    if (!VideoEncStmInRange(encStmNo)) {
        MC_ERR_TRACE("modify input stmNo[%u] error", encStmNo);
        MC_LOG_ERR("modify input stmNo[%u] error", encStmNo);
        return kStreamRange;
    }
    if (Bound(inEngNo, encStmNo)) {
        MC_LOG_INFO("EncStm[%u] has already connected to EngNo[%u]!", encStmNo, inEngNo);
        return VIDEO_OK;
    }
    u8 param[kEncParamLen] = {};
    u32 ret = McSeams()->encoderGetParam(encStmNo, param);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video NuviVideoEncoderGetParam failed");
        return ret;
    }
    if (!VideoCheckInParam(inEngNo)) {
        MC_LOG_ERR("vi modify to check vi param failed!");
        return VIDEO_ERR_PARAM;
    }
    ret = McVio()->setStmIn(inEngNo, encStmNo, param[kEncParamTypeAt]);
    if (ret != 0) {
        MC_LOG_ERR("set stream input failed!");
        return ret;
    }
    Bind(inEngNo, encStmNo);
    return VIDEO_OK;
}

u32 NuviVideoViStart(u32 inEngNo)
{
    MC_INFO_TRACE("Start vi port, inEngNo=%u", inEngNo);
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    VideoInEngEntry &eng = g_inEngineManager[inEngNo];
    if (eng.running == 1) {
        return VIDEO_OK;
    }
    if (McVio()->startViPort(inEngNo) != 0) {
        MC_LOG_ERR("VIO_StartViPort failed");
        return VIDEO_ERR;
    }
    eng.running = 1;
    return VIDEO_OK;
}

u32 NuviVideoViStop(u32 inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    VideoInEngEntry &eng = g_inEngineManager[inEngNo];
    if (eng.running != 1) {
        return VIDEO_OK;
    }
    if (McVio()->stopViPort(inEngNo) != 0) {
        MC_LOG_ERR("VIO_StopViPort failed");
        return VIDEO_ERR;
    }
    eng.running = 0;
    MC_LOG_INFO("Stop vi port success, inEngNo=%u", inEngNo);
    return VIDEO_OK;
}

u32 EnablePort(u32 viPort, u32 enable)
{
    const char *name = enable != 0 ? "NuviVideoViEnable" : "NuviVideoViDisable";
    MC_LOG_INFO("%s viPort[%u]", name, viPort);
    if (viPort >= VIDEO_IN_PORT_NUM) {
        return kRangeError;
    }
    if (g_inPortManager[viPort].inUse == 0) {
        MC_LOG_ERR("viPort[%u] is not supported", viPort);
        return kRangeError;
    }
    const u32 ret = VideoEnableViPort(viPort, enable);
    MC_LOG_INFO("%s[%u] ret[%d]", name, viPort, static_cast<int>(ret));
    return VIDEO_OK;
}

bool Freezable(u32 inEngNo)
{
    return (inEngNo >= 31 && inEngNo <= 34) || (inEngNo >= 62 && inEngNo <= 89);
}

u32 NuviVideoViFreeze(u32 inEngNo, bool freeze, const u8 *strategies, u32 count)
{
    MC_LOG_INFO("NuviVideoViFreeze, inEngNo=%u, flag=%d", inEngNo, freeze ? 1 : 0);
    if (!Freezable(inEngNo)) {
        MC_LOG_ERR("EncoderFreeze, inEngNo is error, inEngNo[%u]", inEngNo);
        return kRangeError;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        MC_LOG_ERR("EncoderFreeze VideoCheckInPortOpenState inEngNo[%u]", inEngNo);
        return kNotOpen;
    }
    const std::vector<u8> list(strategies, strategies + static_cast<size_t>(count) * kStrategyLen);
    if (McVio()->viFreeze(inEngNo, freeze, list.data(), count) != 0) {
        MC_LOG_ERR("EncoderFreeze is fail, inEngNo[%u]", inEngNo);
        MC_ERR_TRACE("EncoderFreeze is fail, inEngNo[%u]", inEngNo);
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("NuviVideoViFreeze Success, inEngNo[%u]", inEngNo);
    MC_LOG_INFO("NuviVideoViFreeze Success, inEngNo[%u]", inEngNo);
    return VIDEO_OK;
}

bool Guard(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return false;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    return true;
}

void AnswerIfSync(const TagMsgBlock *inMsg, u32 result)
{
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

u32 Param1(const JVQV_S_MESSAGE *m)
{
    return static_cast<u32>(m->ulParam1);
}

void Failed(u32 ret, const char *text)
{
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("%s", text);
    }
}

// The window ids of a filter request: count of them, all within the data.
u32 FilterWindows(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen, bool add)
{
    const u32 count = jvqvMsg->ulParam2;
    MC_LOG_INFO(add ? "VideoDealAddFilterWindow inEngNo:%d, count:%d" : "VideoDealDeleteFilterWindow inEngNo:%d, count:%d",
                static_cast<int>(Param1(jvqvMsg)), static_cast<int>(count));
    if (static_cast<u64>(count) * kWindowIdLen > dataLen || (count != 0 && data == nullptr)) {
        MC_ERR_TRACE("msg[%u] data error, dataLen[%u]", inMsg->msgId, dataLen);
        return VIDEO_ERR_PARAM;
    }
    std::vector<u64> ids(count);
    if (count != 0) {
        std::memcpy(ids.data(), data, static_cast<size_t>(count) * kWindowIdLen);
    }
    const JvqvMcVio *vio = McVio();
    (void)(add ? vio->addFilterWindow : vio->deleteFilterWindow)(Param1(jvqvMsg), count, ids.data());
    return VIDEO_OK;
}

}  // namespace

void VideoDealViConnect(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViConnect(Param1(jvqvMsg), jvqvMsg->ulParam2);
    Failed(ret, "video NuviVideoViConnect failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViDisconnect(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViDisconnect(Param1(jvqvMsg), jvqvMsg->ulParam2);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViDisconnect failed [%d]", static_cast<int>(ret));
    }
    MC_LOG_INFO("video NuviVideoViDisconnect ret[%d]", static_cast<int>(ret));
    AnswerIfSync(inMsg, ret);
}

void VideoDealViModifyInput(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViModifyInput(Param1(jvqvMsg), jvqvMsg->ulParam2);
    Failed(ret, "video NuviVideoViModifyInput failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViStart(Param1(jvqvMsg));
    Failed(ret, "video NuviVideoViStart failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViStop(Param1(jvqvMsg));
    Failed(ret, "video NuviVideoViStop failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViEnable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = EnablePort(Param1(jvqvMsg), 1);
    Failed(ret, "video NuviVideoViEnable failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViDisable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = EnablePort(Param1(jvqvMsg), 0);
    Failed(ret, "video NuviVideoViDisable failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealViFreeze(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    if (dataLen == 0 || dataLen % kStrategyLen != 0) {
        MC_ERR_TRACE("dataLen error");
        return;
    }
    const u32 ret = NuviVideoViFreeze(Param1(jvqvMsg), jvqvMsg->ulParam2 != 0, data, dataLen / kStrategyLen);
    Failed(ret, "video NuviVideoViFreeze failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealSetSrEnable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const bool enable = jvqvMsg->ulParam1 == 1;
    MC_LOG_INFO("dovi flag[%d] enable[%d]", static_cast<int>(jvqvMsg->ulParam1), enable ? 1 : 0);
    (void)McVio()->setSrEnable(enable);
    AnswerIfSync(inMsg, VIDEO_OK);
}

void VideoDealAddFilterWindow(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    AnswerIfSync(inMsg, FilterWindows(inMsg, jvqvMsg, data, dataLen, true));
}

void VideoDealDeleteFilterWindow(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                 u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    AnswerIfSync(inMsg, FilterWindows(inMsg, jvqvMsg, data, dataLen, false));
}
