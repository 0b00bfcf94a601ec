// The scene-detection wrapper over g_pgDetectMngMap.
#include "scene_detection.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "osv_graphic_buffer.h"
#include "sw_log.h"

namespace {

const char kSwSource[] = "ExtRcPageDetection";

// State kept per channel between calls: SceneDetectionGetRes and SceneDetectionSetPreBits store
// what became of the last picture, and SceneDetectionUpdateParam feeds it to the rate control for
// the next one.
struct PageDetectMng {
    std::unique_ptr<ExternalBitRateControl> rc;
    u32 lastDiscard = 0;
    u32 frameRate = 0;
    u32 lastBytes = 0;
    u32 lastQp = 0;
    u32 bitRate = 0;
    // Sliding window of 1 and 0 flags, newest at the back; 1 marks a picture with motionType 2.
    std::deque<u32> moves;
};

// Held through each entry point, rate-control calls included, so a delete cannot free a manager in
// use on another thread; channels wait for one another.
std::mutex g_mapLock;
std::map<u32, PageDetectMng> g_pgDetectMngMap;  // guarded by g_mapLock

// Takes a signed value, so an unsigned QP beyond the int range arrives negative and ends at 13; 60
// becomes 50, with a warning.
u32 LimitQp(i32 qp)
{
    if (qp < 13 || qp > 50) {
        SW_TRACE(SW_TRACE_WARN, "scene detect abnormal: got invalid qp:%d", qp);
    }
    return static_cast<u32>(std::max(13, std::min(50, qp)));
}

// From kilobits to bytes a second: 4000 gives 500000.
u32 MaxByteRate(const IQZ264E_CTRL_PARAM &ctrl) { return static_cast<u32>(ctrl.iMaxBitRate) * 1000u / 8u; }

}  // namespace

extern "C" {

u32 SceneDetectionCreate(u32 channel)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    if (g_pgDetectMngMap.count(channel) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "id:%u already exist", channel);
        return 1;
    }
    PageDetectMng &mng = g_pgDetectMngMap[channel];
    mng.rc.reset(new ExternalBitRateControl(channel));
    SW_TRACE(SW_TRACE_INFO, "create pg mng success. id:%u", channel);
    return 0;
}

u32 SceneDetectionDelete(u32 channel)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end()) {
        SW_TRACE(SW_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", channel);
        return 1;
    }
    g_pgDetectMngMap.erase(it);
    SW_TRACE(SW_TRACE_INFO, "channelID:%u, delete pg mng success", channel);
    return 0;
}

u32 SceneDetectionInit(u32 channel, const IQZ264E_CTRL_PARAM *ctrl)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end() || ctrl == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "invalid id");
        return 1;
    }
    tagRcInitParam init = {};
    init.codecType = 2;
    // Profiles other than 77 and 100 go in as 66.
    init.profile = ctrl->eProfile == 77 || ctrl->eProfile == 100 ? static_cast<u32>(ctrl->eProfile) : 66u;
    init.imgWidth = static_cast<u32>(ctrl->iImgWidth);
    init.imgHeight = static_cast<u32>(ctrl->iImgHeight);
    init.minIqp = 13;
    init.maxIqp = 50;
    init.minPqp = 13;
    init.maxPqp = 50;
    init.bitRate = static_cast<u32>(ctrl->iBitRate) * 1000u;
    // The fraction is cut off, so 29.97 counts as 29.
    init.frameRate = static_cast<u32>(ctrl->fFrameRate);
    init.maxByteRate = MaxByteRate(*ctrl);
    init.superFrameBytes = init.maxByteRate;
    init.enableSVCRc = 0;
    init.enablePageDetect = 1;
    if (ExternalRcInit(it->second.rc.get(), &init) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "init ExternalRcInit fail. id:%u", channel);
        return 1;
    }
    // Remembered only after a successful init, so that SceneDetectionUpdateParam can tell a real
    // change from a repeated value.
    it->second.frameRate = init.frameRate;
    it->second.bitRate = init.bitRate;
    return 0;
}

u32 SceneDetectionUpdateParam(u32 channel, const IQZ264E_CTRL_PARAM *ctrl)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end() || ctrl == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "invalid id:%u", channel);
        return 1;
    }
    PageDetectMng &mng = it->second;
    const u32 bitRate = static_cast<u32>(ctrl->iBitRate) * 1000u;
    // A refused bit rate is logged but not stored, so the next update tries it again; the call
    // goes on either way.
    if (bitRate != mng.bitRate) {
        if (ExternalRcSetBitRate(mng.rc.get(), bitRate) != 0) {
            SW_TRACE(SW_TRACE_ERROR, "invalid iBitRate:%d", ctrl->iBitRate);
        } else {
            mng.bitRate = bitRate;
        }
    }
    // Figures of the picture before, with bytes turned into bits. The values must stay in the
    // order of tagBrekInParam's members.
    const tagBrekInParam in = { mng.lastQp, mng.lastBytes * 8u, mng.lastDiscard, MaxByteRate(*ctrl), 0 };
    if (ExternalRcUpdateParam(mng.rc.get(), &in) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "ExternalRcUpdateParam fail: got error/bigFrm/supFrm.");
        return 1;
    }
    const u32 frameRate = static_cast<u32>(ctrl->fFrameRate);
    // Reached only when the update above succeeded; a refused frame rate is logged and still ends
    // in status 0.
    if (frameRate != mng.frameRate) {
        if (ExternalRcSetFPS(mng.rc.get(), frameRate) != 0) {
            SW_TRACE(SW_TRACE_ERROR, "fail to set ExternalRcSetFPS. fr:%u", frameRate);
        } else {
            mng.frameRate = frameRate;
        }
    }
    return 0;
}

u32 SceneDetectionGetRes(u32 channel, IQZ264E_CTRL_PARAM *ctrl, void *buffer, tagRcOutParam *out)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end() || ctrl == nullptr || out == nullptr || buffer == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", channel);
        return 1;
    }
    PageDetectMng &mng = it->second;
    // Read before ExternalRcGetResult writes to out, so this is the value the caller passed in;
    // out must be initialised.
    mng.lastDiscard = out->isDiscardImg;
    u8 *planes[3] = {};
    if (static_cast<OsvGraphicBuffer *>(buffer)->GetImageAddr(planes) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "ExternalRcGetResult fail. id:%u", channel);
        return 1;
    }
    const u32 w = static_cast<u32>(ctrl->iImgWidth);
    RcFrameInfo frame = { w, static_cast<u32>(ctrl->iImgHeight), 0, 1, 1, { w, w / 4, w / 4 }, { planes[0], planes[1], planes[2] } };
    if (ExternalRcGetResult(mng.rc.get(), &frame, out) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "ExternalRcGetResult fail. id:%u", channel);
        return 1;
    }
    // Three seconds of pictures, at least 10: 30 a second gives 90, 3 a second gives 10.
    const size_t n = std::max<size_t>(3u * mng.frameRate, 10u);
    mng.moves.push_back(out->motionType == 2 ? 1u : 0u);
    // A loop, since a lowered frame rate can shrink the window by more than one: 60 to 30 cuts 180
    // flags to 90.
    while (mng.moves.size() > n) {
        mng.moves.pop_front();
    }
    size_t set = 0;
    for (u32 f : mng.moves) {
        set += f;
    }
    // Needs a full window with at least half its flags set: of 90, 45 pass and 44 do not. The
    // picture is then kept, its QP capped at 45 and its bits raised by a quarter, 100000 to
    // 125000.
    if (mng.moves.size() == n && set * 2 >= n) {
        out->isDiscardImg = 0;
        out->maxQP = 45;
        out->targetBits = out->targetBits * 25 / 20;
    }
    // The minimum is settled first because the maximum may not fall below it: 40 and 30 become 40
    // and 40.
    ctrl->iMinQP = static_cast<int32_t>(LimitQp(static_cast<i32>(out->minQP)));
    ctrl->iMaxQP = static_cast<int32_t>(std::max(static_cast<u32>(ctrl->iMinQP), LimitQp(static_cast<i32>(out->maxQP))));
    return 0;
}

u32 SceneDetectionSetIFrm(u32 channel)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end()) {
        SW_TRACE(SW_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", channel);
        return 1;
    }
    return ExternalRcSetIFrame(it->second.rc.get());
}

u32 SceneDetectionSetPreBits(u32 channel, const IQZ264E_OUTARGS *out)
{
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = g_pgDetectMngMap.find(channel);
    if (it == g_pgDetectMngMap.end() || out == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", channel);
        return 1;
    }
    // No rate-control call is made here; the figures wait for the next SceneDetectionUpdateParam.
    it->second.lastBytes = out->uiFrameBytes;
    it->second.lastQp = static_cast<u32>(out->iFrameQp);
    return 0;
}

}  // extern "C"
