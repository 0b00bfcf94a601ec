// H264SwEncoder: parameter checks and mapping, the input queue, the encode
// loop on the channel's looper thread and the access-unit output path.
#include "h264_sw_encoder.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "jvqv_base.h"
#include "jvqv_overuse.h"
#include "os_log.h"
#include "os_time.h"
#include "osv_graphic_buffer.h"
#include "scene_detection.h"
#include "software_common.h"
#include "sw_library.h"
#include "sw_log.h"
#include "video_adapt_common.h"

namespace {

const char kSwSource[] = "H264SwEncoder";

/* The library's functions, resolved once per process. */
struct H264EncLib {
    decltype(&IQZ264E_Create) create = nullptr;
    decltype(&IQZ264E_Control) control = nullptr;
    decltype(&IQZ264E_Encode) encode = nullptr;
    decltype(&IQZ264E_FrameControl) frameControl = nullptr;
    decltype(&IQZ264E_Delete) destroy = nullptr;
    const char *missing = "libJVQ_Video_H264E";
};

const H264EncLib &EncLib()
{
    static const H264EncLib lib = [] {
        H264EncLib l;
        void *handle = GetH264SwEncHandle();
        if (handle == nullptr) {
            return l;
        }
        l.missing = nullptr;
        SwResolve(handle, "IQZ264E_Create", &l.create, &l.missing);
        SwResolve(handle, "IQZ264E_Control", &l.control, &l.missing);
        SwResolve(handle, "IQZ264E_Encode", &l.encode, &l.missing);
        SwResolve(handle, "IQZ264E_FrameControl", &l.frameControl, &l.missing);
        SwResolve(handle, "IQZ264E_Delete", &l.destroy, &l.missing);
        return l;
    }();
    return lib;
}

/* The output map: channel to its bound output function. */
std::mutex g_outputLock;
std::map<u32, std::function<void(u32, IQZ264E_NAL *)>> g_outputMap;  // guarded by g_outputLock

int32_t g_cpuList[1] = { 0 };

/* NuviVideoCodecRcType to IQZ264E_RC_TYPE. */
const IQZ264E_RC_TYPE kRcMap[5] = { IQZ264E_RC_TYPE_0, IQZ264E_RC_TYPE_1, IQZ264E_RC_TYPE_1, IQZ264E_RC_TYPE_0,
                                    IQZ264E_RC_TYPE_2 };

}  // namespace

bool H264SwIsRateDrop(u32 inputCount, u32 measuredRate, u32 targetRate)
{
    return measuredRate > targetRate && ((inputCount * (measuredRate - targetRate)) % measuredRate) >= targetRate;
}

H264SwEncoder::H264SwEncoder(u32 device, u32 channel, i32 sliceThreads)
    : BaseEncoder(device, channel), m_channelId(channel), sliceThreads_(sliceThreads),
      recorder_("FrameRateRecorder", 200, 100)
{
}

H264SwEncoder::~H264SwEncoder()
{
    {
        std::lock_guard<std::mutex> guard(detectorLock_);
        overuse_.reset();
    }
    DeInit();
}

i32 H264SwEncoder::CheckEncParam(const NuviVideoCodecEncParam &encParam)
{
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    bool ok = true;
    if (p.frameRate < 1 || p.frameRate > 60) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Invalid framerate : %u, must be in range[%d-%d]", p.frameRate, 1,
                     60);
        ok = false;
    }
    if (p.bitRate < 10 || p.bitRate > 30000) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Invalid bitrate : %u, must be in range[%d-%d]kbps", p.bitRate, 10,
                     30000);
        ok = false;
    }
    if (!ok) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "CheckEncParam failed!");
        return H264SW_ERR_PARAM;
    }
    return 0;
}

void H264SwEncoder::FillInitParam(const NuviVideoCodecEncParam &encParam)
{
    initParam_ = IQZ264E_INIT_PARAM();
    initParam_.uiChannelID = encParam.channelId;
    initParam_.iMaxWidth = static_cast<int32_t>(encParam.publicParam.width);
    initParam_.iMaxHeight = static_cast<int32_t>(encParam.publicParam.height);
    initParam_.iRefNum = 1;
    initParam_.iSliceThreads = sliceThreads_;
    initParam_.iSliceBytes = 0;
    initParam_.mallocFxn = SoftwareCodecMalloc;
    initParam_.freeFxn = SoftwareCodecFreeFxn;
    initParam_.logFxn = SoftwareCodecLogFxn;
    initParam_.streamFxn = H264SwEncoder::OutputStream;
    initParam_.bPreprocFlag = 0;
    initParam_.pCpuList = g_cpuList;
    initParam_.uiCpuNum = 0;
    initParam_.bFrameCtrlInit = 0;
    initParam_.iShortTermRefFrmCnt = encParam.h264Param.bIsSvc != 0 ? 2 : 1;
}

i32 H264SwEncoder::FillCtrlParam(const NuviVideoCodecEncParam &encParam, IQZ264E_CTRL_PARAM *ctrl)
{
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    *ctrl = IQZ264E_CTRL_PARAM();
    ctrl->iImgWidth = static_cast<int32_t>(p.width);
    ctrl->iImgHeight = static_cast<int32_t>(p.height);
    ctrl->iImgStride = static_cast<int32_t>(p.stride);
    ctrl->iBitRate = static_cast<int32_t>(p.bitRate);
    ctrl->iMaxBitRate = static_cast<int32_t>(p.bitRate);
    ctrl->fFrameRate = static_cast<float>(p.frameRate);
    ctrl->iKeyInterval = static_cast<int32_t>(p.reserved2); /* the key-frame interval word */
    ctrl->iMinQP = p.qpMinP;
    ctrl->iMaxQP = p.qpMaxP;
    ctrl->eProfile = static_cast<int32_t>(encParam.h264Param.profile);
    switch (encParam.h264Param.profile) {
    case 66:
    case 77:
        ctrl->bCabac = 0;
        ctrl->bDct8x8 = 0;
        break;
    case 100:
        ctrl->bCabac = 1;
        ctrl->bDct8x8 = 1;
        break;
    default:
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "profile[%d] error", static_cast<int>(encParam.h264Param.profile));
        return -1;
    }
    if (p.rcType > 4) {
        SW_TRACE(SW_TRACE_ERROR, "%s (%u) exceeds the limit (%s)!", "m_encParam.publicParam.rcType", p.rcType,
                 "NUVI_VIDEO_CODEC_RC_BUTT");
        return -1;
    }
    ctrl->eRcType = encParam.streamType == 0 ? IQZ264E_RC_TYPE_1 : kRcMap[p.rcType];
    ctrl->iQuality = 1;
    ctrl->iFmo = 0;
    ctrl->iMIR = 0;
    ctrl->fPeakRatio = 2.0f;
    ctrl->fSkipThresh = 0.0f;
    ctrl->iSkipMode = 0;
    ctrl->iFMEThresh = 20;
    ctrl->bSliceBalance = 0;
    ctrl->bSkipFmeSmallP = 1;
    ctrl->bBlackBorderFast = 1;
    ctrl->bPreProcSkipFast = 0;
    ctrl->bIsShareBoard = 0;
    ctrl->bFrameCtrl = 0;
    if (encParam.h264Param.bIsSvc != 0) {
        ctrl->iHierarchicalFlag = 1;
        ctrl->svcExtensionFlag = 0;
        ctrl->temporalLayerNum = 3;
        ctrl->SmallPFrame_num = 1;
    } else {
        ctrl->iHierarchicalFlag = 0;
        ctrl->svcExtensionFlag = 0;
        ctrl->temporalLayerNum = 1;
    }
    ctrl->iRefDecisionMode = 0;
    if (p.streamType == 1) {
        ctrl->eRcType = IQZ264E_RC_TYPE_1;
        ctrl->iDesktopShare = 1;
        ctrl->iRefRatioMode = 0;
    } else {
        ctrl->iDesktopShare = 0;
        ctrl->iRefRatioMode = 1;
    }
    if (p.forceIdr == 1) {
        idrRequest_.store(true);
    }
    return 0;
}

i32 H264SwEncoder::Init(const NuviVideoCodecEncParam &encParam)
{
    if (!stream_) {
        stream_.reset(new (std::nothrow) u8[H264SW_STREAM_BUFFER_BYTES]);
        if (!stream_) {
            SW_LOG(SW_LOG_ERROR, "malloc buffer error");
            return -1;
        }
    }
    const i32 checked = CheckEncParam(encParam);
    if (checked != 0) {
        return checked;
    }
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    scaled_ = new OsvGraphicBuffer(p.width, p.height, (p.height + 15u) & ~15u, NUVI_VIDEO_VLINK_FORMAT_I420);
    encParam_ = encParam;
    SW_LOG(SW_LOG_INFO, "Create H264 SW Encoder, W [%u], H [%u], Stride [%u], Bitrate [%u]kbps, Fps [%u]", p.width,
           p.height, p.stride, p.bitRate, p.frameRate);
    FillInitParam(encParam);
    IQZ264E_CTRL_PARAM ctrl;
    if (FillCtrlParam(encParam, &ctrl) != 0) {
        return -1;
    }
    fcInfo_ = IQZ264E_FC_INFO();
    mode_ = encParam.streamType;
    desktopShare_ = p.streamType == 1;
    svc_ = encParam.h264Param.bIsSvc != 0;
    releaseFn_ = encParam.releaseInputBuffer;
    dataOutFn_ = encParam.encCallback.encDataOutProcess;
    outWord_ = encParam.updateRequest;
    targetFps_.store(p.frameRate);
    if (mode_ == 1 && !pageDetectCreated_) {
        if (SceneDetectionCreate(initParam_.uiChannelID) == 0 && SceneDetectionInit(initParam_.uiChannelID, &ctrl) == 0) {
            pageDetectCreated_ = true;
        }
    }
    const H264EncLib &lib = EncLib();
    if (lib.missing != nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "H264 encoder library function %s not resolved", lib.missing);
        return -1;
    }
    const IQZ264E_CTRL_PARAM built = ctrl;  // the set command writes rates back into its record
    const u32 created = lib.create(&handle_, &initParam_);
    const u32 controlled = created == 0 ? lib.control(handle_, IQZVIDEO_ALG_CMD_SET, &ctrl) : 0;
    if (created != 0 || controlled != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "IQZ264E_Create or IQZ264E_Control failed! Ret[0x%x]",
                     created + controlled);
        if (created == 0) {
            lib.destroy(handle_);
        }
        handle_ = nullptr;
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(paramLock_);
        current_ = encParam;
        ctrlParam_ = built;
        paramsChanged_ = false;
    }
    if (!looper_) {
        looper_.reset(new Handler("H264Sw_CODEC_" + std::to_string(encParam.channelId)));
    }
    {
        std::lock_guard<std::mutex> guard(g_outputLock);
        g_outputMap.emplace(encParam.channelId,
                            [this](u32 channel, IQZ264E_NAL *nal) { ProcessOutputStream(channel, nal); });
    }
    streamQi_ = StreamQiCreate(StreamQiPrint, m_channelId, "Enc_H264", 2);
    {
        std::lock_guard<std::mutex> guard(detectorLock_);
        overuse_.reset(new OveruseDetector(encParam.channelId));
        overuse_->StartCheckForOveruse();
        overuse_->OnTargetFramerateUpdated(p.frameRate);
    }
    SW_LOG(SW_LOG_INFO, "ulEncNo:%u start check for overuse, frameRate:%u", encParam.channelId, p.frameRate);
    SW_LOG(SW_LOG_INFO, "H264 encoder create success!");
    return 0;
}

i32 H264SwEncoder::UpdateParams(const NuviVideoCodecEncParam &encParam)
{
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    if (p.width != encParam_.publicParam.width || p.height != encParam_.publicParam.height) {
        recreating_.store(true);
        if (RecreateEnc(encParam) != 0) {
            return -1;
        }
    }
    recreating_.store(false);
    encParam_ = encParam;
    if ((p.runFlag == 1) == (running_ != 0)) {
        IQZ264E_CTRL_PARAM ctrl;
        if (FillCtrlParam(encParam, &ctrl) != 0) {
            return -1;
        }
        {
            // The engine pushes its record before every picture: only a
            // record that differs goes to the library, whose set command
            // restarts the rate control's window.
            std::lock_guard<std::mutex> guard(paramLock_);
            current_ = encParam;
            paramsChanged_ = paramsChanged_ || std::memcmp(&ctrl, &ctrlParam_, sizeof(ctrl)) != 0;
            ctrlParam_ = ctrl;
        }
        targetFps_.store(p.frameRate);
        {
            std::lock_guard<std::mutex> guard(detectorLock_);
            if (overuse_) {
                overuse_->OnTargetFramerateUpdated(p.frameRate);
            }
        }
        SW_TRACE(SW_TRACE_INFO, "Encoder[%u] update params success", m_channelId);
        return 0;
    }
    if (p.runFlag == 1) {
        if (StartProcess() != 0) {
            SW_LOG(SW_LOG_ERROR, "Encoder start stream failed!");
            return -1;
        }
    } else if (StopProcess() != 0) {
        SW_LOG(SW_LOG_ERROR, "Encoder stop stream failed!");
        return -1;
    }
    running_ = p.runFlag == 1 ? 1 : 0;
    return 0;
}

i32 H264SwEncoder::RecreateEnc(const NuviVideoCodecEncParam &encParam)
{
    SW_LOG(SW_LOG_INFO, "RecreateEnc Enter!");
    DeInit();
    if (Init(encParam) != 0) {
        SW_LOG(SW_LOG_ERROR, "RecreateEnc failed");
        return -1;
    }
    StartProcess();
    running_ = 1;
    SW_LOG(SW_LOG_INFO, "RecreateEnc success!");
    return 0;
}

void H264SwEncoder::DeInit()
{
    if (run_.load()) {
        StopProcess();
    }
    {
        std::lock_guard<std::mutex> guard(deleteLock_);
        {
            std::lock_guard<std::mutex> map(g_outputLock);
            g_outputMap.erase(m_channelId);
        }
        DeleteEnc();
    }
    if (scaled_ != nullptr) {
        delete scaled_;
        scaled_ = nullptr;
    }
    if (streamQi_ != nullptr) {
        StreamQiDelete(streamQi_);
        streamQi_ = nullptr;
    }
}

i32 H264SwEncoder::DeleteEnc()
{
    SW_LOG(SW_LOG_INFO, "H264 SW encoder delete in!");
    run_.store(false);
    if (looper_) {
        looper_->StopSafty(true);
        looper_.reset();
    }
    if (desktopShare_ && pageDetectCreated_) {
        SceneDetectionDelete(m_channelId);
        pageDetectCreated_ = false;
    }
    i32 status = 0;
    if (!loopRunning_.load() && handle_ != nullptr) {
        if (EncLib().destroy(handle_) != 0) {
            SW_LOG(SW_LOG_ERROR, "IQZ264E_Delete failed!");
            status = -1;
        }
        handle_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(detectorLock_);
        overuse_.reset();
    }
    SW_LOG(SW_LOG_INFO, "ulEncNo:%u stop check for overuse", m_channelId);
    if (status == 0) {
        SW_LOG(SW_LOG_INFO, "H264 SW encoder delete success!");
    }
    return status;
}

i32 H264SwEncoder::StartProcess()
{
    active_.store(true);
    run_.store(true);
    if (looper_) {
        looper_->Post([this] { CodecEncThread(); });
    }
    SW_LOG(SW_LOG_INFO, "SW Encoder start success!");
    return 0;
}

i32 H264SwEncoder::StopProcess()
{
    active_.store(false);
    run_.store(false);
    std::lock_guard<std::mutex> encode(encodeLock_);
    std::deque<NuviVideoCodecImgInfo *> queued;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queued.swap(queue_);
    }
    for (NuviVideoCodecImgInfo *image : queued) {
        ReleaseImage(image);
    }
    SW_LOG(SW_LOG_INFO, "SW Encoder Stop success!");
    return 0;
}

void H264SwEncoder::ReleaseImage(NuviVideoCodecImgInfo *image)
{
    if (releaseFn_ != nullptr && image != nullptr) {
        releaseFn_(m_channelId, image);
    }
}

void H264SwEncoder::CountDrops()
{
    const u32 rate = rateDrops_.load();
    const u32 args = argFailures_.load();
    const u32 queue = queueDrops_.load();
    if (rate + args + queue > 999) {
        SW_LOG(SW_LOG_INFO, "%s m_channelId:%u drop frame cnt %u %u %u.", "StatusDropCnt", m_channelId, rate, args,
               queue);
        rateDrops_.store(0);
        argFailures_.store(0);
        queueDrops_.store(0);
    }
}

i32 H264SwEncoder::ProcessInputBuffer(NuviVideoCodecImgInfo *image)
{
    if (running_ == 0 || recreating_.load()) {
        ReleaseImage(image);
        return 0;
    }
    if (!active_.load() || !loopRunning_.load()) {
        SW_LOG(SW_LOG_INFO, "SW Encoder is not active [%u] or ready [%u]!", active_.load() ? 1u : 0u,
               loopRunning_.load() ? 1u : 0u);
        return -1;
    }
    inputCount_++;
    recorder_.Record();
    CountDrops();
    if (H264SwIsRateDrop(inputCount_, recorder_.GetRate(), targetFps_.load())) {
        rateDrops_.fetch_add(1);
        ReleaseImage(image);
        return 0;
    }
    NuviVideoCodecImgInfo *older = nullptr;
    {
        // A stop that cleared active_ drains the queue after this lock; an
        // image that comes later is refused instead of waiting unseen.
        std::lock_guard<std::mutex> guard(queueLock_);
        if (!active_.load()) {
            return -1;
        }
        if (!queue_.empty()) {
            older = queue_.front();
            queue_.pop_front();
        }
        queue_.push_back(image);
    }
    queueReady_.notify_one();
    if (older != nullptr) {
        {
            std::lock_guard<std::mutex> guard(detectorLock_);
            if (overuse_) {
                overuse_->AddFrameDropNum();
            }
        }
        queueDrops_.fetch_add(1);
        ReleaseImage(older);
    }
    return 0;
}

i32 H264SwEncoder::ProduceH264Inargs(NuviVideoCodecImgInfo *image)
{
    OsvGraphicBuffer *frame = static_cast<OsvGraphicBuffer *>(image->videoFrame);
    if (frame == nullptr) {
        SW_LOG(SW_LOG_ERROR, "encBuffer->videoFrame is nullptr");
        ReleaseImage(image);
        return -1;
    }
    IQZ264E_CTRL_PARAM ctrl;
    bool changed;
    u32 width, height;
    {
        std::lock_guard<std::mutex> guard(paramLock_);
        ctrl = ctrlParam_;
        changed = paramsChanged_;
        paramsChanged_ = false;
        width = current_.publicParam.width;
        height = current_.publicParam.height;
    }
    u8 *planes[3];
    if (frame->width != width || frame->height != height) {
        const i32 scaled = I420Scale(frame, scaled_);
        if (scaled != 0) {
            SW_LOG(SW_LOG_ERROR, "I420Scale fail! ret:%d", scaled);
            ReleaseImage(image);
            return -1;
        }
        frame = scaled_;
    }
    if (frame->GetImageAddr(planes) != 0) {
        ReleaseImage(image);
        return -1;
    }
    inArgs_ = IQZ264E_INARGS();
    inArgs_.pucY = planes[0];
    inArgs_.pucU = planes[1];
    inArgs_.pucV = planes[2];
    inArgs_.bForceIdr = idrRequest_.exchange(false) ? 1 : 0;
    if (changed) {
        const u32 status = EncLib().control(handle_, IQZVIDEO_ALG_CMD_SET, &ctrl);
        if (status != 0) {
            SW_LOG(SW_LOG_ERROR, "IQZ264E_Control failed! Ret[0x%x]", status);
            ReleaseImage(image);
            return -1;
        }
        SW_TRACE(SW_TRACE_INFO, "IQZ264E_Control success.");
    }
    return 0;
}

void H264SwEncoder::CodecEncThread()
{
    if (!active_.load()) {
        SW_LOG(SW_LOG_ERROR, "SW Encoder is not active!");
        return;
    }
    loopRunning_.store(true);
    const H264EncLib &lib = EncLib();
    while (run_.load()) {
        std::lock_guard<std::mutex> encode(encodeLock_);
        NuviVideoCodecImgInfo *image = nullptr;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            if (!queueReady_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !queue_.empty(); })) {
                continue;
            }
            image = queue_.front();
            queue_.pop_front();
        }
        if (image == nullptr) {
            SW_LOG(SW_LOG_ERROR, "encBuffer is nullptr");
            continue;
        }
        StreamQiIn(streamQi_);
        if (ProduceH264Inargs(image) != 0) {
            SW_LOG(SW_LOG_ERROR, "SW Encoder ProduceH264Inargs Fail!");
            argFailures_.fetch_add(1);
            continue;
        }
        if (mode_ == 1 && lib.frameControl(handle_, &outArgs_, &fcInfo_) == 1) {
            outArgs_.uiFrameBytes = 1;
            SW_LOG(SW_LOG_INFO, "FrameControl this nonforce-idr frame. uiChannelID:%u", m_channelId);
            ReleaseImage(image);
            rateDrops_.fetch_add(1);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(detectorLock_);
            if (overuse_) {
                overuse_->FrameCaptured(OsGetSystemTime());
            }
        }
        const u32 start = OsGetSysRunTime();
        const u32 status = lib.encode(handle_, &inArgs_, &outArgs_);
        const u32 took = OsGetSysRunTime() - start;
        if (took > 75 && mode_ == 0) {
            // A machine too slow for the frame rate says so on every frame.
            OS_LOG_EVERY(SW_LOG, OS_LOG_STEADY_PERIOD_MS, SW_LOG_INFO, "enc time:%u too long", took);
        }
        ReleaseImage(image);
        encCount_++;
        if (status != 0) {
            encFail_++;
            SW_LOG(SW_LOG_ERROR, "IQZ264E_Encode failed! Ret[0x%x]", status);
        } else {
            encSuccess_++;
        }
        if (outArgs_.eFrameType == 3) {
            idrCount_++;
            SW_TRACE(SW_TRACE_INFO, "SW Encoder output I frame!");
        }
    }
    loopRunning_.store(false);
}

void H264SwEncoder::OutputStream(u32 uiChannelID, u32, IQZ264E_NAL *nal)
{
    if (nal == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "stream");
        return;
    }
    std::function<void(u32, IQZ264E_NAL *)> out;
    {
        std::lock_guard<std::mutex> guard(g_outputLock);
        auto it = g_outputMap.find(uiChannelID);
        if (it == g_outputMap.end()) {
            return;
        }
        out = it->second;
    }
    out(uiChannelID, nal);
}

void H264SwEncoder::ProcessOutputStream(u32 uiChannelID, IQZ264E_NAL *nal)
{
    StreamQiOut(streamQi_);
    const u32 size = nal->NalSize;
    if (nal->Type == 7 || nal->Type == 8) {
        if (nal->Type == 7) {
            idrPrefix_.reset(new (std::nothrow) u8[H264SW_IDR_PREFIX_BYTES]);
            idrPrefixFill_ = 0;
            SW_TRACE(SW_TRACE_DEBUG,
                     "ChannelID[%u] send sps, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                     uiChannelID, static_cast<int>(nal->Type), static_cast<int>(size), static_cast<int>(nal->bFirst),
                     static_cast<int>(nal->bLast), static_cast<int>(nal->Pri), static_cast<int>(streamFill_));
        }
        if (!idrPrefix_) {
            SW_LOG(SW_LOG_ERROR, "mIdrData error");
            return;
        }
        if (nal->pucNalData == nullptr || size > H264SW_IDR_PREFIX_BYTES - idrPrefixFill_) {
            SW_LOG(SW_LOG_ERROR, "memcpy_sp fail !");
            return;
        }
        std::memcpy(idrPrefix_.get() + idrPrefixFill_, nal->pucNalData, size);
        idrPrefixFill_ += size;
        return;
    }
    if (nal->Type == 6 || nal->Type == 14) {
        SW_TRACE(SW_TRACE_DEBUG, "ChannelID[%u] discard sei, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d]",
                 uiChannelID, static_cast<int>(nal->Type), static_cast<int>(size), static_cast<int>(nal->bFirst),
                 static_cast<int>(nal->bLast), static_cast<int>(nal->Pri));
        return;
    }
    if (!stream_) {
        SW_LOG(SW_LOG_ERROR, "stmBuffer error");
        return;
    }
    if (nal->bFirst == 1) {
        SW_TRACE(SW_TRACE_DEBUG,
                 "ChannelID[%u] frame start, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                 uiChannelID, static_cast<int>(nal->Type), static_cast<int>(size), static_cast<int>(nal->bFirst),
                 static_cast<int>(nal->bLast), static_cast<int>(nal->Pri), static_cast<int>(streamFill_));
        streamFill_ = 0;
        if (nal->Type == 5) {
            if (!idrPrefix_ || idrPrefixFill_ == 0) {
                SW_LOG(SW_LOG_ERROR, "memcpy IDR frame info failed");
                streamFill_ = 0;
                return;
            }
            std::memcpy(stream_.get(), idrPrefix_.get(), idrPrefixFill_);
            streamFill_ = idrPrefixFill_;
        }
    }
    if (nal->pucNalData == nullptr || size > H264SW_STREAM_BUFFER_BYTES - streamFill_) {
        SW_LOG(SW_LOG_ERROR, "memcpy_sp fail !");
        return;
    }
    std::memcpy(stream_.get() + streamFill_, nal->pucNalData, size);
    streamFill_ += size;
    if (nal->bLast == 1) {
        SendOutputStream(nal->Type == 5 ? 2u : 0u, nal->Pri);
    }
}

void H264SwEncoder::SendOutputStream(u32 frameType, u32 lastPri)
{
    NuviVideoCodecEncStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    info.pStmBuffer = stream_.get();
    info.stmBuffSize = streamFill_;
    info.timeStamp = OsGetSystemTime();
    info.encoderWord = deviceId;
    info.eFrameType = frameType;
    info.svcLayerType = svc_ ? (lastPri == 0 ? 2u : (lastPri == 1 ? 1u : 0u)) : 0u;
    info.zero = 0;
    {
        std::lock_guard<std::mutex> guard(detectorLock_);
        if (overuse_) {
            overuse_->FrameSent(OsGetSystemTime());
            if (overuse_->NeedSetCallBack()) {
                overuse_->SetCallback([this](u32 encNo, u32 value) { ReportEncCapability(encNo, value); });
            }
        } else {
            SW_LOG(SW_LOG_ERROR, "pstEncMgnt->m_overuseDetector == nullptr.");
        }
    }
    if (streamFill_ > H264SW_MAX_AU_BYTES) {
        SW_LOG(SW_LOG_ERROR, "frame[%u] too large!", streamFill_);
        idrRequest_.store(true);
    } else if (dataOutFn_ == nullptr) {
        SW_LOG(SW_LOG_ERROR, "encDataOutProcess is nullptr");
    } else {
        dataOutFn_(m_channelId, &info, outWord_);
        SW_TRACE(SW_TRACE_DEBUG, "ChannelID[%u] frame end, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                 m_channelId, static_cast<int>(frameType), static_cast<int>(streamFill_), 0, 1,
                 static_cast<int>(lastPri), static_cast<int>(streamFill_));
    }
    streamFill_ = 0;
}

void H264SwEncoder::ReportEncCapability(u32 encNo, u32 value)
{
    u32 *body = static_cast<u32 *>(JVQV_GetBuffer_FuncLine(1, 8, "JVQV_ReportEncCability", static_cast<u32>(__LINE__)));
    if (body == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "EncNo %u report format fail!", encNo);
        return;
    }
    body[0] = encNo;
    body[1] = value;
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 1;
    msg.routeWord = 1;
    msg.usMsgID = static_cast<u16>(H264SW_MSG_ENC_CAPABILITY);
    msg.usSubMsgID = 1;
    msg.ulParam1 = reinterpret_cast<u64>(body);
    msg.ulParam2 = 8;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, 6, cpu, 1, &msg) != 0) {
        SW_TRACE(SW_TRACE_ERROR, "EncNo %u report format fail!", encNo);
        JVQV_ReturnBuffer_FuncLine(body, 8, 1, "JVQV_ReportEncCability", static_cast<u32>(__LINE__));
    }
}
