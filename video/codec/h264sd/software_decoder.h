/*
 * SoftwareDecoder: one decoder channel over the H.264 decoder library
 * (types 1 and 2) or the platform's H.265 decoder (type 3). The engine's
 * thread copies each NAL unit into one of 10 slots; the decode thread
 * decodes it and copies a finished picture into a pooled buffer; the output
 * thread hands the ready buffers to the engine, one per frame interval,
 * sleeping on a condition until a picture is ready or the channel stops.
 *
 * Lock order: stateLock_ before poolLock_; readyLock_ before outputLock_
 * and poolLock_.
 */
#ifndef SOFTWARE_DECODER_H
#define SOFTWARE_DECODER_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "base_decoder.h"
#include "blocking_queue.h"
#include "handler.h"
#include "iqz265d_api.h"
#include "qz264d_api.h"

class OsvGraphicBuffer;

#define SWDEC_SLOT_NUM 10
#define SWDEC_POOL_MAX 5u
#define SWDEC_READY_MAX 4u
#define SWDEC_SLOT_WAIT_MS 100
#define SWDEC_STOP_WAIT_MS 2000
#define SWDEC_SWITCH_ANNOUNCED 2u
#define SWDEC_SWITCH_FROZEN 3u

class SoftwareDecoder : public BaseDecoder {
public:
    /* One decoded picture from the decode path to the output path. */
    struct VlinkImageBufferData {
        u32 width;
        u32 height;
        u32 strideY;
        u32 strideUV;
        u64 reserved0;
        u32 reserved1;
        u32 frameType;
        u64 reserved2;
        const u8 *y;
        const u8 *u;
        const u8 *v;
        u64 reserved3;
    };
    struct InputItem {
        int slot;
        u8 *data;
        u32 length;
        bool endOfStream = false;  // the stop's last item: the library's end-of-stream call
    };

    SoftwareDecoder(u32 channel, NuviVideoCodecTypes codecType);
    ~SoftwareDecoder() override;

    i32 CodecInit(const NuviVideoCodecDecParam &param, void **handleSlot) override;
    i32 ProcessBuffer(const u8 *bytes, u32 length) override;
    i32 ReleaseBuffer(OS_S_VIDEO_CODEC_IMG_INFO *picture) override;
    i32 PauseDecoder() override { return 0; }
    void UpdateDecFreeze(bool freeze) override;
    bool GetPreviewStrategy() override;
    i32 StopReceiveStream() override;
    i32 RequestIFrame() override;
    void UpdateDecFrameRate(u32 rate);

    static u64 m_presentGenId;

private:
    bool UsesH264Library() const;
    i32 CreateDecoder(void **handleSlot);
    i32 AllocateBuffers();
    void ReturnBuffers();
    void StartSoftwareDecode();
    void StopSoftwareDecode();
    i32 CheckIfrm(int slot, const u8 *bytes, u32 length);
    i32 PushBuffer2Decoder(int slot, const u8 *bytes, u32 length);
    void DecodeLoop();
    void OutputLoop();
    void OnDecode264Buffer(const InputItem &item);
    void OnDecode265Buffer(const InputItem &item);
    void OnEndOfStream();
    void Push264BufferInOutputQueue(const IQZ264D_OUTARGS &out, u32 status);
    void Push265BufferInOutputQueue(const IH265DEC_OUTARGS &out, u32 status);
    void PushInOutputQueue(const VlinkImageBufferData &image, u32 frameType, u32 status);
    void DealFrameOut(const VlinkImageBufferData &image);
    OsvGraphicBuffer *GetOutputBuffer(const VlinkImageBufferData &image);
    OsvGraphicBuffer *GetNewOutBuffer();
    void PushBuffToOutputQueue(OsvGraphicBuffer *buffer);
    i32 SendBufferToOS(OsvGraphicBuffer *buffer);
    void ReportDecodeFinish(u32 frameType, u32 success);
    i32 DecQiCreate();
    i32 DecQiDestory();
    void AddHandleCnt();
    void DecHandleCnt();
    void ReturnToPool(OsvGraphicBuffer *buffer);

    u32 frameRate_ = 60;
    u32 frameIntervalUs_ = 16666;
    u32 cfgWidth_ = 0;
    u32 cfgHeight_ = 0;
    u32 is4k_ = 0;
    std::unique_ptr<Handler> decodeLooper_;
    std::unique_ptr<Handler> outputLooper_;
    BlockingQueue<int> freeSlots_;
    u8 *slots_[SWDEC_SLOT_NUM] = {};  // a slot's copy is touched by its holder only
    BlockingQueue<InputItem> input_;

    std::mutex poolLock_;
    std::deque<OsvGraphicBuffer *> pool_;  // guarded by poolLock_
    u32 poolCreated_ = 0;                  // guarded by poolLock_
    u32 poolWidth_ = 0;                    // guarded by poolLock_
    u32 poolHeight_ = 0;                   // guarded by poolLock_
    u32 lastCreatedW_ = 0;                 // guarded by poolLock_
    u32 lastCreatedH_ = 0;                 // guarded by poolLock_

    std::mutex readyLock_;
    std::deque<OsvGraphicBuffer *> ready_;  // guarded by readyLock_
    std::condition_variable readyWake_;     // a picture for a waiting output thread, or the stop
    bool outputWaiting_ = false;            // guarded by readyLock_
    bool drained_ = false;                  // guarded by readyLock_: the end of the stream was decoded
    std::condition_variable drainWake_;     // the end of the stream decoded, or the ready queue emptied
    bool outputClosed_ = false;             // guarded by stateLock_: no picture is output any more

    std::recursive_mutex stateLock_;
    std::mutex outputLock_;
    std::mutex threadLock_;
    std::condition_variable threadDone_;
    u32 threadCount_ = 0;  // guarded by threadLock_
    void *streamQi_ = nullptr;
    u32 qiChannel_ = 0;
};

#endif /* SOFTWARE_DECODER_H */
