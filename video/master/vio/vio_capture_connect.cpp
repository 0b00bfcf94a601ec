/*
 * Capture connections: an input port bound to an encoder send stream, kept
 * in a table of at most 24 entries keyed by the stream, and the adapter
 * calls that make the encoder follow its input. The VIO task is the only
 * writer; readers on other threads (the debug dump) take a copy under the
 * table's lock.
 */
#include <mutex>
#include <unordered_map>

#include "vio_logic.h"

namespace {

constexpr size_t kMaxConnections = 24;

std::mutex s_capConMutex;
std::unordered_map<u32, VioCapConInfo> s_mapVioCapConInfo;  // guarded by s_capConMutex

u32 SetCapConInfo(u32 imgType, u32 viPort, u32 encStm, u8 streamType)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    if (s_mapVioCapConInfo.size() >= kMaxConnections) {
        VIO_DBG_ERR("Can't find idle. encStrmNo[%u]", encStm);
        return VIO_ERR;
    }
    const auto it = s_mapVioCapConInfo.find(encStm);
    if (it != s_mapVioCapConInfo.end()) {
        VIO_DBG_ERR("Find already set. encStrmNo[%u] inEngNo[%u]", encStm, it->second.CapHandle);
        return VIO_ERR;
    }
    VIO_INFO_TRACE("encStrmNo[%u] imgType[%u]", encStm, imgType);
    VIO_DebugLog(__func__, __LINE__, "INFO: SetCapConInfo, encStrmNo[%u] imgType[%u]", encStm, imgType);
    s_mapVioCapConInfo[encStm] = VioCapConInfo{ 1, streamType, imgType, viPort, encStm };
    return VIO_OK;
}

u32 ClearCapConInfo(u32 encStm)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    const auto it = s_mapVioCapConInfo.find(encStm);
    if (it == s_mapVioCapConInfo.end()) {
        VIO_DBG_ERR("Can't find. encStrmNo[%u]", encStm);
        return VIO_ERR;
    }
    VIO_INFO_TRACE("clear encStrmNo[%u]", encStm);
    VIO_DebugLog(__func__, __LINE__, "INFO: clear encStrmNo[%u]", encStm);
    s_mapVioCapConInfo.erase(it);
    return VIO_OK;
}

// A failed connect leaves no entry behind, so the same connect may be tried
// again.
void DropEntry(u32 encStm)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    s_mapVioCapConInfo.erase(encStm);
}

struct StaleEncoder {
    VioImage *img;
    u32 enc;
    u32 recreateFlag;
    bool disabled;
};

// A still enabled encoder image whose stream is neither enabled nor
// connected is left over from an encoder that went away: switched off.
void DisableStaleOutEngine(void *arg)
{
    StaleEncoder *s = static_cast<StaleEncoder *>(arg);
    if (s->img->Enable != 1) {
        return;
    }
    VIO_ERR_TRACE("StreamNo:%u, ImgType:%u, bRecreateFlag[%u], bEnable[%u] aready, disable it!", s->enc,
                  s->img->ImgType, s->recreateFlag, s->img->Enable);
    s->img->Enable = 0;
    s->disabled = true;
    VIO_LogicCtrlSetOutEngine(1, s->img->udwEngIdx);
}

void Commit(void *)
{
    VIO_LogicCtrlEnableLogicCfg();
}

}  // namespace

void VioClearAllCapConInfo(void)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    s_mapVioCapConInfo.clear();
}

std::vector<VioCapConInfo> VioCapConInfoCopy(void)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    std::vector<VioCapConInfo> copy;
    copy.reserve(s_mapVioCapConInfo.size());
    for (const auto &kv : s_mapVioCapConInfo) {
        copy.push_back(kv.second);
    }
    return copy;
}

extern "C" {

u32 VioCapConInfoGet(VioCapConInfo *out, u32 max)
{
    u32 n = 0;
    for (const VioCapConInfo &c : VioCapConInfoCopy()) {
        if (n >= max) {
            break;
        }
        out[n++] = c;
    }
    return n;
}

u32 VioCapConInfoCount(void)
{
    std::lock_guard<std::mutex> lock(s_capConMutex);
    return static_cast<u32>(s_mapVioCapConInfo.size());
}

u32 VIO_LogicCtrlSetCaptureConnect(const VIO_S_CONNECT *param, u32 recreateFlag)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    const u32 viPort = param->udwViPort;
    const u32 enc = param->hEncHandle;
    VIO_INFO_TRACE("Set capture connect, ViPort[%u], strmNo[%u], StreamType[%u].", viPort, enc,
                   static_cast<unsigned>(param->ucStreamType));
    const VioSeams *s = VioSeamsInUse();
    const u32 outImgType = s->adapter.stmEncGetImageType(enc);
    if (outImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("udwOutImgType", outImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return VIO_ERR;
    }
    VioImage *encImg = VIO_LogicCtrlGetImage(outImgType);
    if (encImg == nullptr) {
        VIO_NULL_TRACE("pstOutEncImgInfo");
        return VIO_ERR;
    }
    encImg->reserved2 = s->adapter.stmEncGetCodecType(enc);
    if (recreateFlag != 1 && s->adapter.stmIsEnabled(enc) != 1 && s->adapter.stmEncIsConnected(enc) != 1) {
        // The encoder image is shared with the codec thread: read and
        // disabled under the engine semaphore.
        StaleEncoder stale{ encImg, enc, recreateFlag, false };
        VIO_TestDotAdd(65);
        VioWithEngineSem(DisableStaleOutEngine, &stale);
        if (stale.disabled) {
            VIO_TestDotAdd(66);
            VioWithEngineSem(Commit, nullptr);
            VIO_TestDotAdd(67);
        }
    }
    const u32 inImgType = VIO_LogicCtrlViGetImgType(viPort);
    if (inImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LOG_ERR("Get imgNo failed, inEngNo[%u]", viPort);
        return 1;
    }
    if (SetCapConInfo(inImgType, viPort, enc, param->ucStreamType) != VIO_OK) {
        VIO_LOG_ERR("Set vi connect info failed, imgNo[%u] strmNo[%u] strmType[%u]", inImgType, enc,
                    static_cast<unsigned>(param->ucStreamType));
        return 1;
    }
    if (s->adapter.setEncoderConnect(viPort, enc) != JVQV_OK) {
        VIO_LOG_ERR("Set inEngNo[%u] to encStmNo[%d] faild", viPort, static_cast<int>(enc));
        DropEntry(enc);
        return 1;
    }
    if (s->adapter.captureConnect(viPort, enc, VioLogicCtlGetEncoderLocationByInEngNo(viPort)) != JVQV_OK) {
        VIO_DBG_ERR("Captrue connect failed. ViPort[%u], udwStreamNo[%u]. ", viPort, enc);
        DropEntry(enc);
        return 1;
    }
    VIO_INFO_TRACE("----VIO_LogicCtrlSetCaptureConnect viPort[%u] stmNo[%u] ret=%d", viPort, enc, 0);
    JVQV_DebugLog(__func__, __LINE__, "vio logic set capture connect viPort[%u] stmNo[%u] ret=%d", viPort, enc, 0);
    return VIO_OK;
}

u32 VIO_LogicCtrlSetCaptureDisconnect(const VIO_S_CONNECT *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    const u32 viPort = param->udwViPort;
    const u32 enc = param->hEncHandle;
    VIO_INFO_TRACE("Set capture disconnect, ViPort[%u], strmNo[%u], StreamType[%u].", viPort, enc,
                   static_cast<unsigned>(param->ucStreamType));
    if (VioSeamsInUse()->adapter.captureDisconnect(viPort, enc) != JVQV_OK) {
        VIO_DBG_ERR("Captrue disconnect failed. ViPort[%u], strmNo[%u]. ", viPort, enc);
    }
    if (ClearCapConInfo(enc) != VIO_OK) {
        VIO_DBG_ERR("Clear connection info failed. ViPort[%u], strmNo[%u]. ", viPort, enc);
        return VIO_ERR;
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlSetStmIn(const VIO_S_CONNECT *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("SetStmIn inEngNo[%u] stmNo[%u]", param->udwViPort, param->hEncHandle);
    VIO_LOG_INFO("SetStmIn inEngNo[%u] stmNo[%u]", param->udwViPort, param->hEncHandle);
    const VIO_S_CONNECT copy = *param;
    u32 state = 2;
    if (VIO_InEngCtrlGetState(copy.udwViPort, &state) != VIO_OK) {
        VIO_ERR_TRACE("Get vi port state failed ! udwInEngNo:%u ", copy.udwViPort);
        return VIO_ERR;
    }
    if (state != 1) {
        VIO_ERR_TRACE("ViPort is not opened, VIO_LogicCtrlSetStmIn failed!, udwInEngNo:%u", copy.udwViPort);
        return VIO_ERR;
    }
    if (VioSeamsInUse()->adapter.encoderSetRecreateFlag(copy.hEncHandle) != JVQV_OK) {
        VIO_ERR_TRACE("JVQ_V_Encoder_SetRecreateFlag failed!");
        return VIO_ERR;
    }
    if (ClearCapConInfo(copy.hEncHandle) != VIO_OK) {
        VIO_WARN_TRACE("Clear connection info failed. ViPort[%u], strmNo[%u]. ", copy.udwViPort, copy.hEncHandle);
    }
    if (VIO_LogicCtrlSetCaptureConnect(&copy, 1) != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlSetCaptureConnect failed!");
        return VIO_ERR;
    }
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

u32 DownCaptureConnectInfo(u32 connA, u32 connB)
{
    char buf[2048];
    int len = snprintf(buf, sizeof(buf),
                       "Capture connect info\r\nNo Enable  CapHandle ImgType  EncHandle StreamType\r\n"
                       "---------------------------------------------\r\n");
    NuviVideoLogSshSend(connA, connB, buf, len);
    u32 n = 0;
    for (const VioCapConInfo &c : VioCapConInfoCopy()) {
        std::memset(buf, 0, sizeof(buf));
        len = snprintf(buf, sizeof(buf) - 1, "%2u %6u %10u %7u %10u %10u\r\n", n++, static_cast<unsigned>(c.Enable),
                       c.CapHandle, c.ImgType, c.EncHandle, static_cast<unsigned>(c.StreamType));
        if (len < 0) {
            VIO_ERR_TRACE("%s is %d.", "strLen", -1);
            return VIO_ERR;
        }
        NuviVideoLogSshSend(connA, connB, buf, len);
    }
    return VIO_OK;
}

}  // extern "C"
