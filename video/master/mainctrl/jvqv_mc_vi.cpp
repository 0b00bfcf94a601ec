/*
 * Input port requests: open, set and get parameters, application-capture
 * parameters, virtual (test-image) source, capture callback, frame queue
 * handle, replace input and close. The operations keep the input side of
 * the port and engine tables and drive the input/output control and the
 * device manager. VCTL only.
 */
#include <cstring>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "secbnd.h"

// param points to two u32 words, the value and then the kind of setting, as NuviVideoViSetParam
// builds them.
extern "C" u32 VideoNotifyVdmSetCamParam(u32 inEngNo, const void *param);

namespace {

// Answers a port or engine number outside the table, and also a port that exists in the table but
// is not in use.
constexpr u32 kRangeError = 3;
// Answers a request for an engine that is not open. The virtual source also uses it for an engine
// outside 18..27.
constexpr u32 kNotOpen = 7;
constexpr u32 kParamLen = sizeof(NuviVideoInPortParam);
constexpr u32 kCallbackLen = 16;
constexpr u32 kAppParamLen = sizeof(NuviVideoInAppParam);
// Engines 18 to 27, both included, take a test image as their source.
constexpr u32 kVirtualFirst = 18;
constexpr u32 kVirtualLast = 27;
// Engines 28 to 30, both included, have a frame queue handle to ask for.
constexpr u32 kQueueFirst = 28;
constexpr u32 kQueueLast = 30;
constexpr u8 kVideoPixel = 135;
constexpr u8 kInPortMode = 3;
constexpr u32 kTestImageKind = 14;
constexpr u32 kCamParamMirror = 20;
constexpr i32 kPortTypeScreen = 20;

void LimitTrace(const char *name, u32 value)
{
    MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", name, value, "VIO_E_IN_ENG_INDEX_BUTT", VIDEO_IN_PORT_NUM);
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

// On a null pointer the handlers return at once and send no answer. Otherwise the request is
// traced, so each handler calls this before anything else.
bool Guard(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return false;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    return true;
}

// Sends its reply without asking whether the request was synchronous; it serves the requests that
// return a value. The result travels in the 16-bit sub id, so codes must stay below 65536.
void Answer(const TagMsgBlock *inMsg, u32 result, u64 param1, const void *data, u32 dataLen)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usSubMsgID = static_cast<u16>(result);
    head.ulParam1 = param1;
    VideoSyncMsgResponse(inMsg, &head, data, dataLen);
}

// For requests that return a code only: an asynchronous sender gets nothing.
void AnswerIfSync(const TagMsgBlock *inMsg, u32 result)
{
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

// A record of size bytes: shorter data is refused (2), longer runs after the trace.
bool RecordFits(u32 dataLen, u32 size)
{
    if (dataLen != size) {
        MC_ERR_TRACE("dataLen error, dataLen=%u, requiredLen=%zu", dataLen, static_cast<size_t>(size));
    }
    return dataLen >= size;
}

bool InRange(i32 value, i32 low, i32 high)
{
    return value >= low && value <= high;
}

u32 VideoCheckViPortParamIsCorrect(const NuviVideoInPortParam &p)
{
    // Nothing is traced for a refused field; the returned code is the only sign of it.
    if (!InRange(p.colorGamut, 0, 2) || !InRange(p.dynamicRange, 0, 1) || !InRange(p.colorSpace, 0, 3) ||
        !InRange(p.colorDepth, 0, 5) || p.adaptMode > 4) {
        return VIDEO_ERR_PARAM;
    }
    const u32 r = p.rotationType;
    // The whole chain of comparisons is the condition of the ?: operator. Only quarter turns pass:
    // 90 is taken, 45 and 360 are refused.
    return r == 0 || r == 90 || r == 180 || r == 270 ? VIDEO_OK : VIDEO_ERR_PARAM;
}

// N comes from the array itself, so a plain pointer as target does not compile. Copying at most N
// - 1 characters cuts a longer text and keeps room for the zero; a failure is traced and the
// caller goes on.
template <size_t N>
void CopyText(char (&dst)[N], const char *src, const char *failText)
{
    if (strncpy_s(dst, N, src, N - 1) != 0) {
        MC_INFO_TRACE("%s", failText);
    }
}

void NuviVideoCopyAppParam(const VideoInPortEntry &port, VioInputSet &set)
{
    set.taskId = port.taskId;
    // The length is that of the target, so the port's position must be at least as large as the
    // one in the input set.
    std::memcpy(set.position, port.position, sizeof(set.position));
    set.windowId = port.windowId;
    // Overrides the location that the caller took from the port's info. This function must
    // therefore run after that assignment; before it, the 1 would be lost.
    if (port.captureFlag == 1) {
        set.location = 1;
    }
    CopyText(set.appName, port.appName, "strncpy_sp appName Fail");
    CopyText(set.testImagePath, port.testImagefilePath, "strncpy_sp testImagefilePath Fail");
    CopyText(set.uniqueName, port.uniqueName, "strncpy_sp uniqueName Fail");
}

}  // namespace

u32 NuviVideoViOpen(u32 viPort, u32 *inEngNo)
{
    if (viPort >= VIDEO_IN_PORT_NUM) {
        LimitTrace("viPort", viPort);
        return kRangeError;
    }
    if (inEngNo == nullptr) {
        NullReport("inEngNo");
        return VIDEO_ERR_PARAM;
    }
    // A port not in use gets the same code as one outside the table, and no engine is looked up
    // for it.
    if (g_inPortManager[viPort].inUse == 0) {
        MC_ERR_TRACE("viPort[%d] is not supported", static_cast<int>(viPort));
        return kRangeError;
    }
    u32 ret = VideoGetInEngNoByViPort(viPort, inEngNo);
    if (ret != VIDEO_OK) {
        InvalidTrace(ret);
        return ret;
    }
    // The device is opened before VIO is asked for the port; if the device fails, VIO is not
    // called.
    ret = VideoOpenViPort(*inEngNo);
    if (ret != 0) {
        MC_LOG_INFO("Open vi device[%u] failed ret[%d]", viPort, static_cast<int>(ret));
        return VIDEO_ERR;
    }
    ret = McVio()->openViPort(*inEngNo);
    if (ret != 0) {
        InvalidTrace(ret);
        return VIDEO_ERR;
    }
    JVQV_DEBUG_LOG("Open vi port[%u] EngNo[%u]", viPort, *inEngNo);
    return VIDEO_OK;
}

u32 NuviVideoViSetParam(u32 inEngNo, const NuviVideoInPortParam *viPortParam)
{
    if (viPortParam == nullptr) {
        NullReport("viPortParam");
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("Set vi port param, inEngNo[%u]", inEngNo);
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    // The range, the values and the open state are all checked before the port table is touched,
    // so a refused request leaves the stored parameters as they were.
    if (VideoCheckViPortParamIsCorrect(*viPortParam) != VIDEO_OK) {
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    // Callers and VIO use the engine number, while the parameters belong to the port behind it.
    // This step leads from one to the other.
    const u32 portNo = g_inEngineManager[inEngNo].engNo;
    VideoInPortEntry &port = g_inPortManager[portNo];
    // Stored before VIO answers. NuviVideoViGetParam then returns these values even if VIO refuses
    // them below.
    port.param = *viPortParam;
    VioInputSet set;
    // Fields not set below go to VIO as zero.
    std::memset(&set, 0, sizeof(set));
    set.ucVideoPixel = kVideoPixel;
    // A screen's rate is what its capture delivers, which may be below the
    // monitor's: the encoder behind it takes its rate and time step from this.
    const u32 fps = port.info.videoPortType == kPortTypeScreen ? NuviVideoVdmScreenCaptureFps(port.info.fps)
                                                               : port.info.fps;
    // The field is one byte wide, so it holds rates up to 255.
    set.ucFrameRate = static_cast<u8>(fps);
    set.ucInPortMode = kInPortMode;
    set.uwRotationType = static_cast<u16>(viPortParam->rotationType);
    set.uwWidth = static_cast<u16>(port.info.width);
    set.uwHeight = static_cast<u16>(port.info.height);
    set.udwColorDepth = static_cast<u32>(viPortParam->colorDepth);
    set.udwColorSpace = static_cast<u32>(viPortParam->colorSpace);
    set.bMirror = viPortParam->mirror;
    set.colorGamut = static_cast<u32>(viPortParam->colorGamut);
    set.dynamicRange = static_cast<u32>(viPortParam->dynamicRange);
    set.inputAttribute = static_cast<u8>(viPortParam->adaptMode);
    // Only a first value: NuviVideoCopyAppParam below replaces it with 1 for a port whose
    // captureFlag is 1.
    set.location = port.info.location;
    set.captureWord = g_inEngineManager[inEngNo].captureWord;
    NuviVideoCopyAppParam(port, set);
    const u32 ret = McVio()->setViParam(inEngNo, &set);
    MC_INFO_TRACE("Set vi port param, inEngNo[%u] result[%d]", inEngNo, static_cast<int>(ret));
    // The value comes first, the kind second. The device manager is told even when VIO refused the
    // parameters, and its answer is not looked at; the result of this function is VIO's alone.
    const u32 cam[2] = { viPortParam->mirror, kCamParamMirror };
    (void)VideoNotifyVdmSetCamParam(inEngNo, cam);
    if (ret != 0) {
        InvalidTrace(ret);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

namespace {

u32 NuviVideoSetAppCaptureParam(u32 inEngNo, const NuviVideoInAppParam *appInParam)
{
    if (appInParam == nullptr) {
        MC_LOG_ERR("param error inEngNo[%u] appInParam is null", inEngNo);
        return VIDEO_ERR_PARAM;
    }
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    // There is no test for an open engine, so the values can be set before the input is opened.
    // They stay in the table, where NuviVideoCopyAppParam takes them for the input set; only the
    // position goes to VIO at once.
    VideoInPortEntry &port = g_inPortManager[inEngNo];
    port.windowId = appInParam->windowId;
    // The task id is the window id cut to its low 32 bits.
    port.taskId = static_cast<u32>(appInParam->windowId);
    std::memcpy(port.position, appInParam->position, sizeof(port.position));
    port.captureFlag = appInParam->captureFlag;
    (void)McVio()->setAppParam(inEngNo, port.position);
    MC_INFO_TRACE("taskId=%u appName=%s", port.taskId, port.appName);
    return VIDEO_OK;
}

u32 NuviVideoSetVirtualViSrc(u32 virtualEngNo, const char *filePath)
{
    MC_INFO_TRACE("Set virtual viSrc, virtualEngNo[%u]", virtualEngNo);
    MC_LOG_INFO("Set virtual viSrc, virtualEngNo[%u]", virtualEngNo);
    if (filePath == nullptr) {
        MC_NULL_TRACE("filePath");
        return VIDEO_ERR_PARAM;
    }
    if (virtualEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("virtualEngNo", virtualEngNo);
        return kRangeError;
    }
    // The limit check above has to come first, because the open state is looked up by this number.
    // An engine that is open but outside 18..27, such as 17, gets the same code as a closed one.
    if (!VideoCheckInPortOpenState(virtualEngNo) || virtualEngNo < kVirtualFirst || virtualEngNo > kVirtualLast) {
        MC_ERR_TRACE("inEngNo[%u] not enable error", virtualEngNo);
        MC_LOG_ERR("inEngNo[%u] not enable error", virtualEngNo);
        return kNotOpen;
    }
    // The path is checked before it is stored, so a refused one does not replace the path in the
    // table.
    if (VideoCheckCharPtr(filePath) != VIDEO_OK) {
        MC_LOG_INFO("param fielPath has unsafe character");
        return VIDEO_ERR_PARAM;
    }
    VideoInPortEntry &port = g_inPortManager[virtualEngNo];
    // A path too long for the field is refused, whereas CopyText would cut it; a cut path would
    // name another file.
    if (strcpy_s(port.testImagefilePath, sizeof(port.testImagefilePath), filePath) != 0) {
        MC_INFO_TRACE("memcpy_s Fail");
        return VIDEO_ERR;
    }
    // VIO numbers its inputs in its own way, so the engine number is translated before the test
    // image is set.
    const u32 index = McVio()->getInputIndexByVideo(virtualEngNo);
    const u32 ret = VideoSetTestImgParam(index, kTestImageKind);
    if (ret != 0) {
        MC_LOG_INFO("SetTestImageParam ret[0x%x] failed!", ret);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoSetVioCallback(u32 engNo, const void *param)
{
    if (param == nullptr) {
        NullReport("param");
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("NuviVideoSetVioCallback, engNo[%d]", static_cast<int>(engNo));
    if (engNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("engNo", engNo);
        return kRangeError;
    }
    const u32 ret = McVio()->setCallback(engNo, param);
    if (ret != 0) {
        InvalidTrace(ret);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoViGetQueHandle(u32 inEngNo, u32 *queHandle)
{
    MC_LOG_INFO("Get vi queue handle, inEngNo=%u", inEngNo);
    // 27 and 31 are refused as out of range. This check comes before the one for the pointer, so a
    // bad number is reported even when queHandle is null.
    if (inEngNo < kQueueFirst || inEngNo > kQueueLast) {
        MC_ERR_TRACE("get queHandle, inEngNo is error, inEngNo[%u]", inEngNo);
        return kRangeError;
    }
    if (queHandle == nullptr) {
        NullReport("queHandle");
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    // The handle has a meaning only when VIDEO_OK is returned.
    if (McVio()->getQueHandle(inEngNo, queHandle) != 0) {
        MC_LOG_ERR("get queHandle is fail, inEngNo[%u]", inEngNo);
        MC_ERR_TRACE("get queHandle is fail, inEngNo[%u]", inEngNo);
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("NuviVideoViGetQueHandle Success, inEngNo[%u], queHandle[%u]", inEngNo, *queHandle);
    MC_LOG_INFO("NuviVideoViGetQueHandle Success, inEngNo[%u], queHandle[%u]", inEngNo, *queHandle);
    return VIDEO_OK;
}

}  // namespace

u32 NuviVideoViGetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        LimitTrace("inEngNo", inEngNo);
        return kRangeError;
    }
    if (viPortParam == nullptr) {
        NullReport("viPortParam");
        return VIDEO_ERR_PARAM;
    }
    // The answer comes from the port table, as NuviVideoViSetParam last stored it; VIO is not
    // asked.
    if (!VideoCheckInPortOpenState(inEngNo)) {
        return kNotOpen;
    }
    *viPortParam = g_inPortManager[g_inEngineManager[inEngNo].engNo].param;
    MC_INFO_TRACE("NuviVideoViGetParam success [%u]", inEngNo);
    return VIDEO_OK;
}


u32 NuviVideoViClose(u32 inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return kRangeError;
    }
    VideoInEngEntry &eng = g_inEngineManager[inEngNo];
    // Closing an input that is not open succeeds, so a close can be repeated.
    if (eng.openState != 1) {
        return VIDEO_OK;
    }
    // Cleared first, so the input counts as closed whatever the two calls below return. VIO goes
    // before the device, the reverse of the order in NuviVideoViOpen.
    eng.openState = 0;
    (void)McVio()->closeViPort(inEngNo);
    const u32 ret = VideoCloseViPort(inEngNo);
    // The device's code is only logged; past the range check the caller gets VIDEO_OK.
    MC_INFO_TRACE("NuviVideoViClose[%u] ret[%d]", inEngNo, static_cast<int>(ret));
    MC_LOG_INFO("NuviVideoViClose[%u] ret[%d]", inEngNo, static_cast<int>(ret));
    return VIDEO_OK;
}

void VideoDealViOpen(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 port = static_cast<u32>(jvqvMsg->ulParam1);
    MC_INFO_TRACE("port [%d]", static_cast<int>(port));
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("vi port error");
        Answer(inMsg, kRangeError, 0, nullptr, 0);
        return;
    }
    // Preset to a number no engine has, so an answer to an open that failed before the lookup
    // can't point to a real engine.
    u32 inEngNo = VIDEO_IN_PORT_NUM;
    const u32 ret = NuviVideoViOpen(port, &inEngNo);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViOpen failed");
    }
    // The engine number is sent twice, in ulParam1 and as the data.
    Answer(inMsg, ret, inEngNo, &inEngNo, sizeof(inEngNo));
}

void VideoDealViSetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    u32 ret = VIDEO_ERR_PARAM;
    if (data != nullptr && RecordFits(dataLen, kParamLen)) {
        NuviVideoInPortParam param;
        // Copied into a local record, so the data needs no alignment and bytes beyond the record
        // are left out.
        std::memcpy(&param, data, sizeof(param));
        ret = NuviVideoViSetParam(static_cast<u32>(jvqvMsg->ulParam1), &param);
    } else if (data == nullptr) {
        NullReport("viPortParam");
    }
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViSetParam failed");
    }
    AnswerIfSync(inMsg, ret);
}

void VideoDealSetAppCaptureParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                 u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    u32 ret = VIDEO_ERR_PARAM;
    if (RecordFits(dataLen, kAppParamLen)) {
        NuviVideoInAppParam param;
        std::memcpy(&param, data, sizeof(param));
        ret = NuviVideoSetAppCaptureParam(static_cast<u32>(jvqvMsg->ulParam1), &param);
    }
    AnswerIfSync(inMsg, ret);
}

void VideoDealSetVirtualParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    MC_LOG_INFO("set virtual engNo[%llu]", static_cast<unsigned long long>(jvqvMsg->ulParam1));
    // Stands as the answer when no zero is found in the data. Empty data ends there too, since a
    // search over 0 bytes finds nothing.
    u32 ret = VIDEO_ERR_PARAM;
    // The path must end within the data.
    if (std::memchr(data, '\0', dataLen) != nullptr) {
        ret = NuviVideoSetVirtualViSrc(static_cast<u32>(jvqvMsg->ulParam1), reinterpret_cast<const char *>(data));
    } else {
        MC_ERR_TRACE("msg[%u] data error, dataLen[%u]", inMsg->msgId, dataLen);
    }
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("set virtual viSrc error");
    }
    MC_INFO_TRACE("VideoDealSetVirtualParam response vi port dataLen = %d", static_cast<int>(dataLen));
    AnswerIfSync(inMsg, ret);
}

void VideoDealVioSetCallback(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    u32 ret = VIDEO_ERR_PARAM;
    if (data != nullptr && RecordFits(dataLen, kCallbackLen)) {
        // This buffer ends with the handler, so the pointer given to VIO is good only during the
        // call.
        u8 param[kCallbackLen];
        std::memcpy(param, data, sizeof(param));
        ret = NuviVideoSetVioCallback(static_cast<u32>(jvqvMsg->ulParam1), param);
    } else if (data == nullptr) {
        NullReport("param");
    }
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoSetVioCallback failed");
    }
    AnswerIfSync(inMsg, ret);
}

void VideoDealViReplacePort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    AnswerIfSync(inMsg, VIDEO_OK);  // nothing to replace on this platform
}

void VideoDealViGetQueueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    // Preset so that a request refused before VIO is asked answers with handle 0.
    u32 handle = 0;
    const u32 ret = NuviVideoViGetQueHandle(static_cast<u32>(jvqvMsg->ulParam1), &handle);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViGetQueHandle failed");
    }
    Answer(inMsg, ret, handle, &handle, sizeof(handle));
}

void VideoDealViClose(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    const u32 ret = NuviVideoViClose(static_cast<u32>(jvqvMsg->ulParam1));
    // A number outside the table is the one failure that NuviVideoViClose reports.
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViClose failed");
    }
    AnswerIfSync(inMsg, ret);
}

void VideoDealViGetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!Guard(inMsg, jvqvMsg, dataLen)) {
        return;
    }
    NuviVideoInPortParam param;
    // The whole struct goes out as raw bytes, so padding is cleared along with the fields.
    std::memset(&param, 0, sizeof(param));
    const u32 ret = NuviVideoViGetParam(static_cast<u32>(jvqvMsg->ulParam1), &param);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoViGetParam failed");
        // A failed request still gets an answer of full size, filled with zeros; the client must
        // look at the result code before the data.
        std::memset(&param, 0, sizeof(param));
    }
    Answer(inMsg, ret, 0, &param, sizeof(param));
}

void ChangeInPortOpenState(u32 port, u32 state)
{
    // The number is used as an engine index, and one outside the table is ignored without a trace.
    // NuviVideoViClose takes state 1 alone as open.
    if (port < VIDEO_IN_PORT_NUM) {
        g_inEngineManager[port].openState = state;
    }
}
