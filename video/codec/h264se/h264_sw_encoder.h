/*
 * H264SwEncoder: one channel of the encoder plug-in over the H.264 encoder
 * library. Engine threads hand in images (at most one waits); the channel's
 * looper thread encodes them, assembles each picture's NAL units into one
 * access unit (SPS and PPS in front of every IDR picture) and hands it to
 * the engine's output callback.
 *
 * Lock order: paramLock_ and queueLock_ are leaves; encodeLock_ is taken
 * before paramLock_ and detectorLock_.
 */
#ifndef H264_SW_ENCODER_H
#define H264_SW_ENCODER_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "base_encoder.h"
#include "frame_rate_recorder.h"
#include "handler.h"
#include "qz264e_api.h"

class OveruseDetector;
class OsvGraphicBuffer;

/* Sizes of the channel's buffers. */
#define H264SW_STREAM_BUFFER_BYTES 3110400u
#define H264SW_IDR_PREFIX_BYTES 1000u
#define H264SW_MAX_AU_BYTES 1500000u
#define H264SW_MSG_ENC_CAPABILITY 0x2011u   /* with sub id 1: message id 73745 */

/* Init's status for a frame rate or bit rate out of range. */
#define H264SW_ERR_PARAM (-8)

/* The rate drop of ProcessInputBuffer: keeps T of every M images. */
bool H264SwIsRateDrop(u32 inputCount, u32 measuredRate, u32 targetRate);

class H264SwEncoder : public BaseEncoder {
public:
    /* The plug-in's channels use one slice thread; a test may give more. */
    H264SwEncoder(u32 device, u32 channel, i32 sliceThreads = 1);
    ~H264SwEncoder() override;

    i32 Init(const NuviVideoCodecEncParam &encParam) override;
    i32 UpdateParams(const NuviVideoCodecEncParam &encParam) override;
    i32 ProcessInputBuffer(NuviVideoCodecImgInfo *image) override;
    virtual i32 StartProcess();
    virtual i32 StopProcess();
    void RequestIDRFrame() { idrRequest_.store(true); }

    /* The library's stream callback, shared by all channels. */
    static void OutputStream(u32 uiChannelID, u32 sliceContext, IQZ264E_NAL *nal);

private:
    i32 CheckEncParam(const NuviVideoCodecEncParam &encParam);
    i32 FillCtrlParam(const NuviVideoCodecEncParam &encParam, IQZ264E_CTRL_PARAM *ctrl);
    void FillInitParam(const NuviVideoCodecEncParam &encParam);
    i32 RecreateEnc(const NuviVideoCodecEncParam &encParam);
    void DeInit();
    i32 DeleteEnc();
    void CodecEncThread();
    i32 ProduceH264Inargs(NuviVideoCodecImgInfo *image);
    void ProcessOutputStream(u32 uiChannelID, IQZ264E_NAL *nal);
    void SendOutputStream(u32 frameType, u32 lastPri);
    void ReportEncCapability(u32 encNo, u32 value);
    void ReleaseImage(NuviVideoCodecImgInfo *image);
    void CountDrops();

    const u32 m_channelId;
    const i32 sliceThreads_;
    IQZ264E_HANDLE handle_ = nullptr;
    std::atomic<bool> active_{ false };
    std::atomic<bool> loopRunning_{ false };
    std::atomic<bool> run_{ false };
    std::atomic<bool> idrRequest_{ false };
    std::atomic<bool> recreating_{ false };
    std::atomic<u32> targetFps_{ 0 };

    std::mutex paramLock_;
    NuviVideoCodecEncParam current_{};     // guarded by paramLock_ (the running configuration)
    IQZ264E_CTRL_PARAM ctrlParam_{};       // guarded by paramLock_
    bool paramsChanged_ = false;           // guarded by paramLock_
    IQZ264E_INIT_PARAM initParam_{};

    /* The encode loop's own state (looper thread, under encodeLock_). */
    IQZ264E_INARGS inArgs_{};
    IQZ264E_OUTARGS outArgs_{};
    IQZ264E_FC_INFO fcInfo_{};
    u32 encCount_ = 0;
    u32 encSuccess_ = 0;
    u32 encFail_ = 0;
    u32 idrCount_ = 0;
    u32 mode_ = 0;
    bool desktopShare_ = false;
    bool svc_ = false;
    NuviVideoEncReleaseInputFn releaseFn_ = nullptr;
    NuviVideoEncDataOutFn dataOutFn_ = nullptr;
    u32 outWord_ = 0;

    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<NuviVideoCodecImgInfo *> queue_;  // guarded by queueLock_, at most one deep

    std::unique_ptr<Handler> looper_;
    std::unique_ptr<u8[]> stream_;
    u32 streamFill_ = 0;
    std::unique_ptr<u8[]> idrPrefix_;
    u32 idrPrefixFill_ = 0;
    FrameRateRecorder recorder_;
    std::mutex encodeLock_;
    bool pageDetectCreated_ = false;
    std::atomic<u32> rateDrops_{ 0 };
    std::atomic<u32> queueDrops_{ 0 };
    std::atomic<u32> argFailures_{ 0 };
    void *streamQi_ = nullptr;
    OsvGraphicBuffer *scaled_ = nullptr;
    std::mutex deleteLock_;
    std::mutex detectorLock_;
    std::unique_ptr<OveruseDetector> overuse_;  // guarded by detectorLock_
};

#endif /* H264_SW_ENCODER_H */
