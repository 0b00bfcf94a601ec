/*
 * Output port requests: open, set and get parameters, frame queue handle,
 * screen offset, start, stop, close, enable, disable, window destroyed,
 * default image and display mode. The operations keep the output side of
 * the port and engine tables and the queue map, and drive the input/output
 * control and the device manager. VCTL only.
 */
#include <cstring>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr u32 kRangeError = 3;
constexpr u32 kNotOpen = 7;
constexpr u32 kParamLen = sizeof(NuviVideoOutPortParam);
constexpr u32 kOffsetLen = 8;
constexpr u32 kDisplayInfoLen = sizeof(NuviVideoOutDisplayInfo);
constexpr u32 kMaxDisplayVo = 8;
constexpr u32 kNoOtherCpuEngine = 1;

void LimitTrace(const char *name, u32 value)
{
    MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", name, value, "VIO_E_OUT_ENG_INDEX_BUTT", VIDEO_OUT_PORT_NUM);
}

void InvalidTrace(u32 ret)
{
    MC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
}

void NullReport(const char *name)
{
    MC_NULL_TRACE(name);
    MC_LOG_ERR("%s is NULL!", name);
}

bool Guard(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen, bool trace = true)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return false;
    }
    if (trace) {
        VideoDealTrace(jvqvMsg, dataLen);
    }
    return true;
}

void AnswerIfSync(const TagMsgBlock *inMsg, u32 result)
{
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

// The owning CPU of an out engine; false when the query failed.
bool OwnerCpu(u32 outEngNo, u32 *cpu)
{
    *cpu = JVQV_INVALID_U32;
    return QueryCpuIdByPort(false, outEngNo, cpu) == JVQV_OK;
}

// Negative values are refused too.
bool OutParamOk(const NuviVideoOutPortParam &p)
{
    return p.fr <= 120 && p.depth >= 0 && p.depth <= 5 && p.width >= 120 && p.width <= 7680 && p.height >= 90 &&
           p.height <= 4320 && p.dr >= 0 && p.dr <= 1 && p.cg >= 0 && p.cg <= 2 && p.cs >= 0 && p.cs <= 3;
}

}  // namespace

u32 NuviVideoVoOpen(u32 voPort, u32 *outEngNo)
{
    MC_INFO_TRACE("OpenVoPort[%d]", static_cast<int>(voPort));
    if (voPort >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("voPort", voPort);
        return kRangeError;
    }
    if (outEngNo == nullptr) {
        NullReport("outEngNo");
        return VIDEO_ERR_PARAM;
    }
    if (g_outPortManager[voPort].inUse == 0) {
        MC_ERR_TRACE("voPort[%u] is not supported", voPort);
        return kRangeError;
    }
    u32 ret = VideoGetOutEngNoByVoPort(voPort, outEngNo);
    if (ret != VIDEO_OK) {
        InvalidTrace(ret);
        return ret;
    }
    u32 cpu = JVQV_INVALID_U32;
    ret = QueryCpuIdByPort(false, *outEngNo, &cpu);
    if (ret != JVQV_OK) {
        InvalidTrace(ret);
        return ret;
    }
    if (cpu != JVQV_GetLocalCpuId()) {
        MC_LOG_INFO("no need to open voPort[%u] outEngNo[%u]", voPort, *outEngNo);
        return VIDEO_OK;
    }
    (void)VideoOpenVoPort(voPort, 0);
    MC_INFO_TRACE("OpenVoPort[%d] success, outEngNo[%u]", static_cast<int>(voPort), *outEngNo);
    MC_LOG_INFO("OpenVoPort[%d] success, outEngNo[%u]", static_cast<int>(voPort), *outEngNo);
    return VIDEO_OK;
}

u32 NuviVideoVoSetParam(u32 outEngNo, const NuviVideoOutPortParam *voPortParam)
{
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (voPortParam == nullptr) {
        NullReport("voPortParam");
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    const NuviVideoOutPortParam &p = *voPortParam;
    if (!OutParamOk(p)) {
        MC_LOG_ERR("VoSet failed! fr[%u] width[%u] height[%u] depth[%d] dr[%d] cg[%d] cs[%d]", p.fr, p.width,
                   p.height, static_cast<int>(p.depth), static_cast<int>(p.dr), static_cast<int>(p.cg),
                   static_cast<int>(p.cs));
        return VIDEO_ERR_PARAM;
    }
    const u32 port = g_outEngineManager[outEngNo].engNo;
    g_outPortManager[port].param = p;
    VioOutputSet set;
    std::memset(&set, 0, sizeof(set));
    set.bEnable = 1;
    set.ucFormat = 77;
    set.ucFramerate = static_cast<u8>(p.fr);
    set.uwAdaptMode = 1;
    set.udwPortMode = 10;
    set.bIsPlug = 1;
    set.udwColorDepth = 2;
    set.udwWidth = p.width;
    set.udwHeight = p.height;
    set.portStatus = 2;
    set.colorSpace = static_cast<u32>(p.cs);
    set.colorGamut = 1;
    VideoVdmVoInfo info{};
    if (VideoGetVoVdmInfo(outEngNo, &info) == 0) {
        set.udwPortMode = info.portMode;
        if (info.capNum != 0) {
            set.colorSpace = info.caps[0].colorSpace;
        }
    }
    (void)McVio()->setVoParam(outEngNo, &set);
    u32 cpu = JVQV_INVALID_U32;
    if (OwnerCpu(outEngNo, &cpu) && cpu != JVQV_GetLocalCpuId() && outEngNo == kNoOtherCpuEngine) {
        MC_LOG_INFO("No need to set outEngNo[%u]", kNoOtherCpuEngine);
        return VIDEO_OK;
    }
    VideoVdmVoParam vdm{};
    vdm.value[0] = p.width;
    vdm.value[1] = p.height;
    vdm.value[2] = p.fr;
    vdm.value[3] = p.mode == 0 ? 1 : 0;
    vdm.value[4] = p.isP;
    (void)VideoSetVoParam(outEngNo, &vdm);
    return VIDEO_OK;
}

namespace {

u32 NuviVideoVoSetQueHandle(u32 outEngNo, u32 queId)
{
    MC_INFO_TRACE("Set vo queue id, outEngNo[%u] queId[%#x]", outEngNo, queId);
    MC_LOG_INFO("Set vo queue id, outEngNo[%u] queId[%#x]", outEngNo, queId);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        MC_LOG_INFO("outEngNo[%u] do not been opend", outEngNo);
        return kNotOpen;
    }
    g_outPortManager[g_outEngineManager[outEngNo].engNo].queHandle = queId;
    VideoSetQueOwner(queId, outEngNo);
    MC_LOG_INFO("Set vo queue id success, outEngNo[%u] queId[%#x]", outEngNo, queId);
    return VIDEO_OK;
}

}  // namespace

u32 NuviVideoVoGetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam)
{
    MC_INFO_TRACE("Get vo param, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (voPortParam == nullptr) {
        NullReport("voPortParam");
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    *voPortParam = g_outPortManager[g_outEngineManager[outEngNo].engNo].param;
    MC_LOG_INFO("Get vo param success, outEngNo[%u]", outEngNo);
    return VIDEO_OK;
}

namespace {

// Start, stop and close only check the engine.
u32 CheckOpen(u32 outEngNo, const char *begin, const char *done)
{
    MC_LOG_INFO(begin, outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    MC_LOG_INFO(done, outEngNo);
    return VIDEO_OK;
}

}  // namespace

u32 NuviVideoVoClose(u32 outEngNo)
{
    MC_LOG_INFO("NuviVideoVoClose, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    (void)VideoCloseVoPort(outEngNo);
    MC_LOG_INFO("NuviVideoVoClose, outEngNo[%u]", outEngNo);
    return VIDEO_OK;
}

namespace {

u32 EnablePort(u32 voPort, u32 enable)
{
    const char *name = enable != 0 ? "NuviVideoVoEnable" : "NuviVideoVoDisable";
    MC_LOG_INFO("%s, voPort[%u]", name, voPort);
    if (voPort >= VIDEO_OUT_PORT_NUM) {
        return kRangeError;
    }
    if (g_outPortManager[voPort].inUse == 0) {
        MC_LOG_ERR("voPort[%u] is not supported", voPort);
        return kRangeError;
    }
    const u32 ret = VideoEnableVoPort(voPort, enable);
    MC_LOG_INFO("%s, voPort[%u] ret[%d]", name, voPort, static_cast<int>(ret));
    return VIDEO_OK;
}

u32 NuviVideoVoNotifyWindowDestroyed(u32 outEngNo, u64 window)
{
    MC_LOG_INFO("Set vo stop render, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (McVio()->voNotifyWindowDestroyed(outEngNo, window) != 0) {
        return VIDEO_ERR;
    }
    MC_LOG_INFO("Set vo stop render success, outEngNo[%u]", outEngNo);
    return VIDEO_OK;
}

u32 NuviVideoVoSetDefaultImage(u32 outEngNo, u64 imageValue, const char *filePath)
{
    if (filePath == nullptr) {
        MC_LOG_ERR("param error, filePath is null");
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckCharPtr(filePath) != VIDEO_OK) {
        MC_LOG_ERR("param filePath has unsafe character");
        return VIDEO_ERR_PARAM;
    }
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        LimitTrace("outEngNo", outEngNo);
        return kRangeError;
    }
    if (!VideoCheckOutPortOpenState(outEngNo)) {
        return kNotOpen;
    }
    MC_LOG_INFO("NuviVideoVoSetDefaultImage, outEngNo[%u]", outEngNo);
    (void)McVio()->voSetDefaultImage(outEngNo, imageValue, filePath);
    return VIDEO_OK;
}

u32 NuviVideoVoSetDisplayMode(const NuviVideoOutDisplayInfo *displayInfo)
{
    if (displayInfo == nullptr) {
        NullReport("displayInfo");
        return VIDEO_ERR_PARAM;
    }
    if (displayInfo->voNum > kMaxDisplayVo) {
        MC_LOG_ERR("displayInfo->voNum is %u", displayInfo->voNum);
        return VIDEO_ERR_PARAM;
    }
    MC_LOG_ERR("NuviVideoVoSetDisplayMode displayMode[%d] voNum[%u] fps[%u]",
               static_cast<int>(displayInfo->displayMode), displayInfo->voNum, static_cast<u32>(displayInfo->fps));
    if (McVio()->setOutputDisplayMode(displayInfo->displayMode, displayInfo->fps) != 0) {
        MC_LOG_ERR("video VIO_SetOutputDisplayMode failed");
        MC_ERR_TRACE("video VIO_SetOutputDisplayMode failed");
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

void Failed(u32 ret, const char *text)
{
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("%s", text);
    }
}

}  // namespace

void VideoDealVoOpen(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    MC_INFO_TRACE("Recv open vo port msg");
    u32 outEngNo = VIDEO_OUT_PORT_NUM;
    const u32 ret = NuviVideoVoOpen(static_cast<u32>(jvqvMsg->ulParam1), &outEngNo);
    Failed(ret, "video NuviVideoVoOpen failed");
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usSubMsgID = static_cast<u16>(ret);
    head.ulParam1 = outEngNo;
    VideoSyncMsgResponse(inMsg, &head, &outEngNo, sizeof(outEngNo));
}

void VideoDealVoSetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        NullReport("data");
        return;
    }
    if (dataLen != kParamLen) {
        MC_ERR_TRACE("VideoDealVoSetParam dataLen=%u, requiredLen=%zu", dataLen, static_cast<size_t>(kParamLen));
        return;
    }
    NuviVideoOutPortParam param;
    std::memcpy(&param, data, sizeof(param));
    MC_INFO_TRACE("colorSpace[%u]", static_cast<u32>(param.cs));
    const u32 ret = NuviVideoVoSetParam(static_cast<u32>(jvqvMsg->ulParam1), &param);
    Failed(ret, "video NuviVideoVoSetParam failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoSetQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoVoSetQueHandle(static_cast<u32>(jvqvMsg->ulParam1), jvqvMsg->ulParam2);
    Failed(ret, "video NuviVideoVoSetQueHandle failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoGetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    NuviVideoOutPortParam param;
    std::memset(&param, 0, sizeof(param));
    const u32 ret = NuviVideoVoGetParam(static_cast<u32>(jvqvMsg->ulParam1), &param);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoVoGetParam failed");
        std::memset(&param, 0, sizeof(param));
    }
    VideoSyncMsgResult(inMsg, ret, &param, sizeof(param));
}

void VideoDealVoSetScreenOffset(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen, false)) {
        return;
    }
    if (data == nullptr) {
        NullReport("data");
        return;
    }
    if (dataLen != kOffsetLen) {
        MC_ERR_TRACE("VideoDealVoSetScreenOffset dataLen=%u, requiredLen=%zu", dataLen,
                     static_cast<size_t>(kOffsetLen));
        return;
    }
    i32 xy[2];
    std::memcpy(xy, data, sizeof(xy));
    const u32 ret = VideoSetScreenOffset(static_cast<u32>(jvqvMsg->ulParam1), xy[0], xy[1]);
    Failed(ret, "video VideoSetScreenOffset failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = CheckOpen(static_cast<u32>(jvqvMsg->ulParam1), "Set vo start, outEngNo[%u]",
                              "Set vo start success, outEngNo[%u]");
    Failed(ret, "video NuviVideoVoStart failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = CheckOpen(static_cast<u32>(jvqvMsg->ulParam1), "Set vo stop, outEngNo[%u]",
                              "Set vo stop success, outEngNo[%u]");
    Failed(ret, "video NuviVideoVoStop failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoClose(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoVoClose(static_cast<u32>(jvqvMsg->ulParam1));
    Failed(ret, "video NuviVideoVoClose failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoEnable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = EnablePort(static_cast<u32>(jvqvMsg->ulParam1), 1);
    Failed(ret, "video NuviVideoVoEnable failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoDisable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = EnablePort(static_cast<u32>(jvqvMsg->ulParam1), 0);
    Failed(ret, "video NuviVideoVoDisable failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoNotifyWindowDestroyed(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                      u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoVoNotifyWindowDestroyed(jvqvMsg->ulParam2, jvqvMsg->ulParam1);
    Failed(ret, "video NuviVideoVoNotifyWindowDestroyed failed");
    AnswerIfSync(inMsg, ret);
}

void VideoDealVoSetDefaultImage(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        NullReport("data");
        return;
    }
    // The path must end within the data.
    u32 ret = VIDEO_ERR_PARAM;
    if (std::memchr(data, '\0', dataLen) != nullptr) {
        ret = NuviVideoVoSetDefaultImage(static_cast<u32>(jvqvMsg->ulParam1), jvqvMsg->ulParam2,
                                         reinterpret_cast<const char *>(data));
    }
    Failed(ret, "set vo default image error");
    AnswerIfSync(inMsg, ret);
}

void VideoDealSetDisplayMode(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        NullReport("data");
        return;
    }
    if (dataLen != kDisplayInfoLen) {
        MC_LOG_ERR("msgId[%u] dataLen[%d] error", inMsg->msgId, static_cast<int>(dataLen));
        AnswerIfSync(inMsg, VIDEO_ERR_PARAM);
        return;
    }
    NuviVideoOutDisplayInfo info;
    std::memcpy(&info, data, sizeof(info));
    AnswerIfSync(inMsg, NuviVideoVoSetDisplayMode(&info));
}
