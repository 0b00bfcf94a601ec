// SoftwareDecoder: input slots, the decode and output loops, the output pool
// and the hand-over of pictures to the engine.
#include "software_decoder.h"

#include <chrono>
#include <cstring>

#include <libyuv/planar_functions.h>

#include "h265_sps.h"
#include "osv_graphic_buffer.h"
#include "software_common.h"
#include "sw_library.h"
#include "sw_log.h"
#include "video_adapt_common.h"

namespace {

// Turns the NAL units of one channel into pictures for the engine, with one thread that decodes
// and one that delivers. ProcessBuffer copies a unit into a numbered slot and queues it;
// DecodeLoop gives it to the H.264 or H.265 library and copies the picture into a pooled buffer.
// OutputLoop hands that buffer to the engine, which keeps it until ReleaseBuffer. Pictures are
// withheld while errorWait_ or switchFreeze_ is set. CodecInit comes first; StopReceiveStream
// drains the queues and the destructor ends the threads. Where these locks nest, the order is
// stateLock_, readyLock_, poolLock_.
const char kSwSource[] = "SoftwareDecoder";

struct H264DecLib {
    decltype(&IQZ264D_Create) create = nullptr;
    decltype(&IQZ264D_Decode) decode = nullptr;
    decltype(&IQZ264D_Delete) destroy = nullptr;
    // Starts as the library's name, so a library that did not load is reported by that name.
    // CreateDecoder goes on only when this is null.
    const char *missing = NUVI_H264_SW_DEC_LIB;
};

struct H265DecLib {
    decltype(&IQZ265D_Create) create = nullptr;
    decltype(&IQZ265D_DecodeAU) decode = nullptr;
    decltype(&IQZ265D_Delete) destroy = nullptr;
    const char *missing = NUVI_H265_SW_DEC_LIB;
};

const H264DecLib &Dec264()
{
    // Resolved once for the process on first use; channels created at the same time wait for the
    // same result.
    static const H264DecLib lib = [] {
        H264DecLib l;
        void *handle = GetH264SwDecHandle();
        if (handle != nullptr) {
            l.missing = nullptr;
            SwResolve(handle, "IQZ264D_Create", &l.create, &l.missing);
            SwResolve(handle, "IQZ264D_Decode", &l.decode, &l.missing);
            SwResolve(handle, "IQZ264D_Delete", &l.destroy, &l.missing);
        }
        return l;
    }();
    return lib;
}

const H265DecLib &Dec265()
{
    static const H265DecLib lib = [] {
        H265DecLib l;
        void *handle = GetH265SwDecHandle();
        if (handle != nullptr) {
            l.missing = nullptr;
            SwResolve(handle, "IQZ265D_Create", &l.create, &l.missing);
            SwResolve(handle, "IQZ265D_DecodeAU", &l.decode, &l.missing);
            SwResolve(handle, "IQZ265D_Delete", &l.destroy, &l.missing);
        }
        return l;
    }();
    return lib;
}

u64 MonotonicMs()
{
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

/* Frame types towards the engine. */
u32 H264FrameType(u32 libraryType) { return libraryType < 3 ? libraryType : 4u; }

u32 H265FrameType(u32 picType)
{
    switch (picType) {
    case IQZ265D_PIC_I:
        return 2;
    case IQZ265D_PIC_P:
        return 0;
    case IQZ265D_PIC_B:
        return 1;
    default:
        return 4;
    }
}

const u32 kStartCodeLen = 4;

}  // namespace

// Shared by the decoders of the process and counted up under genLock in the constructor, so
// successive decoders get different ids until the 32-bit genId_ wraps.
u64 SoftwareDecoder::m_presentGenId = 0;

SoftwareDecoder::SoftwareDecoder(u32 channel, NuviVideoCodecTypes codecType) : BaseDecoder(channel, codecType)
{
    errorWait_.store(true);
    static std::mutex genLock;
    {
        std::lock_guard<std::mutex> guard(genLock);
        genId_ = static_cast<u32>(m_presentGenId++);
    }
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "start create a decoder %u, codecType %u", channel, codecType);
}

SoftwareDecoder::~SoftwareDecoder()
{
    // The threads are told to stop before anything they use is released. After a CodecInit that
    // failed before the loops started, this returns at once and the thread count is already 0.
    StopSoftwareDecode();
    bool done;
    {
        std::unique_lock<std::mutex> lock(threadLock_);
        done = threadDone_.wait_for(lock, std::chrono::milliseconds(SWDEC_STOP_WAIT_MS),
                                    [this] { return threadCount_ == 0; });
    }
    DecQiDestory();
    ReturnBuffers();
    // A loop that is still counted may be inside the library, so the instance is left undeleted
    // rather than pulled away under a running call.
    if (!done) {
        SW_LOG(SW_LOG_ERROR, "Destroy m_decHandle fail, m_channelID[%u]", channelId_);
        return;
    }
    if (decHandle_ != nullptr) {
        if (UsesH264Library()) {
            Dec264().destroy(decHandle_);
        } else {
            Dec265().destroy(decHandle_);
        }
        decHandle_ = nullptr;
        SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "delete decoder success, %u", channelId_);
    }
}

bool SoftwareDecoder::UsesH264Library() const
{
    /* Types 1 and 2 are H.264 streams; 3 is H.265. */
    return codecType_ == NUVI_VIDEO_CODEC_TYPE_H264_SW || codecType_ == NUVI_VIDEO_CODEC_TYPE_H264_HW;
}

i32 SoftwareDecoder::CodecInit(const NuviVideoCodecDecParam &param, void **handleSlot)
{
    // A private copy, because the callbacks are called from the decoder's threads long after the
    // caller's record may be gone.
    param_.reset(new NuviVideoCodecDecParam(param));
    errorWait_.store(false);
    switchFreeze_.store(false);
    cfgWidth_ = param.maxWidth;
    cfgHeight_ = param.maxHeight;
    is4k_ = param.cfgWord[0]; /* the 4K flag: the word after the channel */
    if (CreateDecoder(handleSlot) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "CreateDecoder failed");
        return -1;
    }
    if (AllocateBuffers() != 0) {
        SW_LOG(SW_LOG_ERROR, "AllocateBuffers failed");
        return -1;
    }
    // Started last of the three steps, since the loops use the library handle and the slots. The
    // statistics object may follow, because the manager lists the channel only after CodecInit and
    // so no unit can arrive earlier.
    StartSoftwareDecode();
    (void)DecQiCreate();
    return 0;
}

i32 SoftwareDecoder::CreateDecoder(void **handleSlot)
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    u32 status;
    if (UsesH264Library()) {
        const H264DecLib &lib = Dec264();
        if (lib.missing != nullptr) {
            SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "H264 decoder library function %s not resolved", lib.missing);
            return -1;
        }
        IQZ264D_INIT_PARAM init;
        std::memset(&init, 0, sizeof(init));
        init.uiChannelID = channelId_;
        init.iRsolutionInterval = 30;
        init.ifFreeze = 0;
        init.mallocFxn = SoftwareCodecMalloc;
        init.freeFxn = SoftwareCodecFreeFxn;
        init.logFxn = SoftwareCodecLogFxn;
        status = lib.create(handleSlot, &init);
    } else {
        const H265DecLib &lib = Dec265();
        if (lib.missing != nullptr) {
            SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "H265 decoder library function %s not resolved", lib.missing);
            return -1;
        }
        IH265DEC_INIT_PARAM init;
        std::memset(&init, 0, sizeof(init));
        init.uiChannelID = channelId_;
        // The 4K flag wins over the configured size, and a size of 0 falls back to 1920x1080. A
        // channel with flag 1 and 1280x720 is created for 3840x2160; with flag 0 it is created for
        // 1280x720.
        init.uiMaxWidth = is4k_ == 1 ? 3840u : (cfgWidth_ != 0 ? cfgWidth_ : 1920u);
        init.uiMaxHeight = is4k_ == 1 ? 2160u : (cfgHeight_ != 0 ? cfgHeight_ : 1080u);
        const uint32_t config[8] = { 1, 1, 1, 1, 8, 0, 0, 1 };
        std::memcpy(init.auiConfig, config, sizeof(config));
        init.mallocFxn = SoftwareCodecMalloc;
        init.freeFxn = SoftwareCodecFreeFxn;
        init.logFxn = SoftwareH265CodecLogFxn;
        status = lib.create(handleSlot, &init);
    }
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "IQZ264D_Create failed! ChannelID[%u], Ret[%#x]", channelId_,
                     status);
        return -1;
    }
    // Kept here as well as in the caller's slot: the decode calls and the destructor use this
    // copy.
    decHandle_ = *handleSlot;
    return 0;
}

i32 SoftwareDecoder::AllocateBuffers()
{
    // Buffers of an earlier run are freed first, because the loop below overwrites the slot
    // pointers. Afterwards every slot number is in freeSlots_ exactly once; the memory itself is
    // allocated per unit in PushBuffer2Decoder.
    ReturnBuffers();
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    freeSlots_.Clear();
    for (int i = 0; i < SWDEC_SLOT_NUM; i++) {
        slots_[i] = nullptr;
        freeSlots_.Push(i);
    }
    return 0;
}

void SoftwareDecoder::ReturnBuffers()
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    // Taken by reference, so that setting null changes the array and a second call frees nothing
    // twice.
    for (u8 *&slot : slots_) {
        if (slot != nullptr) {
            SoftwareFree(slot);
            slot = nullptr;
        }
    }
    {
        // Taken in the same order as on the output thread, which holds readyLock_ when a refused
        // picture goes back to the pool. The reverse order could deadlock.
        std::lock_guard<std::mutex> ready(readyLock_);
        std::lock_guard<std::mutex> pool(poolLock_);
        for (OsvGraphicBuffer *buffer : ready_) {
            delete buffer;
        }
        ready_.clear();
        for (OsvGraphicBuffer *buffer : pool_) {
            delete buffer;
        }
        pool_.clear();
    }
}

void SoftwareDecoder::AddHandleCnt()
{
    std::lock_guard<std::mutex> guard(threadLock_);
    threadCount_++;
}

void SoftwareDecoder::DecHandleCnt()
{
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        threadCount_--;
    }
    // Wakes the destructor, which waits for the count to reach 0.
    threadDone_.notify_all();
}

void SoftwareDecoder::StartSoftwareDecode()
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    running_.store(true);
    /* Each loop counts itself when it starts: a loop that a quick stop discards before it
       ran leaves no count behind, so the library instance is still deleted. */
    decodeLooper_.reset(new Handler("SwDecodeThreadHandler"));
    decodeLooper_->Post([this] {
        AddHandleCnt();
        DecodeLoop();
    });
    outputLooper_.reset(new Handler("SwDecodeOutputHandler"));
    outputLooper_->Post([this] {
        AddHandleCnt();
        OutputLoop();
    });
}

void SoftwareDecoder::StopSoftwareDecode()
{
    std::unique_ptr<Handler> decode;
    std::unique_ptr<Handler> output;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        if (!running_.load()) {
            return;
        }
        running_.store(false);
        // DecodeLoop waits in Pop without a time limit. This item without data wakes it, and it
        // then sees that running_ is false.
        input_.Push(InputItem{ -1, nullptr, 0 });
        if (decodeLooper_) {
            decodeLooper_->StopSafty(false);
        }
        if (outputLooper_) {
            outputLooper_->StopSafty(false);
        }
        // The handlers are moved out here and destroyed at the end without the state lock, because
        // the decode loop needs that lock in PushInOutputQueue before it can finish its current
        // picture.
        decode.swap(decodeLooper_);
        output.swap(outputLooper_);
    }
    {
        // Taken after the flag changed, so the output thread either sees the
        // stop or is already waiting; and without the state lock, since the
        // output thread calls the engine while it holds this one.
        std::lock_guard<std::mutex> guard(readyLock_);
    }
    readyWake_.notify_all();
    drainWake_.notify_all();
    decode.reset();
    output.reset();
}

i32 SoftwareDecoder::StopReceiveStream()
{
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "decoder[%u]: StopReceiveStream", channelId_);
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // A second call returns at once, without another end marker or another wait.
        if (stopping_) {
            return 0;
        }
        stopping_ = true;
    }
    /* Input is refused from here on. The units already taken are decoded, the library's end of
       the stream gives the picture it still holds, and the output hands them out before it closes. */
    if (running_.load()) {
        // The marker queues behind the units already accepted, so DecodeLoop reaches it after
        // decoding them.
        InputItem last{ -1, nullptr, 0 };
        last.endOfStream = true;
        input_.Push(last);
        // The state lock is not held while waiting, as the decode loop needs it to queue the last
        // pictures. The output loop keeps readyLock_ during the engine's callback, so an empty
        // list seen here means that the last hand-over has returned too.
        std::unique_lock<std::mutex> lock(readyLock_);
        (void)drainWake_.wait_for(lock, std::chrono::milliseconds(SWDEC_STOP_WAIT_MS),
                                  [this] { return (drained_ && ready_.empty()) || !running_.load(); });
    }
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    // Set even when the wait timed out; DealFrameOut discards pictures that are decoded later.
    outputClosed_ = true;
    return 0;
}

void SoftwareDecoder::UpdateDecFreeze(bool freeze)
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    param_->bDecFreeze = freeze ? 1u : 0u;
    errorWait_.store(freeze);
}

bool SoftwareDecoder::GetPreviewStrategy()
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    return param_->bDecFreeze != 0;
}

void SoftwareDecoder::UpdateDecFrameRate(u32 rate)
{
    if (rate == frameRate_) {
        return;
    }
    frameRate_ = rate == 0 ? 60 : rate;
    // A rate of 30 gives 33333 microseconds between pictures. A rate of 0 stands for 60 and 16666,
    // which also avoids the division by zero.
    frameIntervalUs_ = rate == 0 ? 16666 : 1000000u / rate;
}

i32 SoftwareDecoder::ProcessBuffer(const u8 *bytes, u32 length)
{
    if (bytes == nullptr || length == 0) {
        SW_LOG(SW_LOG_ERROR, "stream buffer is null!");
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // Units that arrive during a stop are ignored and count as success, so the caller sees no
        // decode error.
        if (stopping_) {
            SW_LOG(SW_LOG_WARNING, "decoder[%u]: can not send buffer to decoder when stoping!", channelId_);
            return 0;
        }
    }
    int slot = -1;
    // Waits without the state lock. The decode loop gives slots back and needs that lock for its
    // pictures, so holding it here could block the very thread this call waits for.
    if (!freeSlots_.Pop(&slot, SWDEC_SLOT_WAIT_MS)) {
        SW_LOG(SW_LOG_ERROR, "decoder[%u] pop input buffer timeout!, size %u", channelId_,
               static_cast<u32>(freeSlots_.GetSize()));
        // The unit is lost, and later pictures may refer to it. From here CheckIfrm refuses units
        // until the next parameter set that starts a new sequence.
        m_isWaitIfr = true;
        return -1;
    }
    // A slot taken above must end up either in the input queue or back in freeSlots_. CheckIfrm
    // returns it itself when it refuses the unit, so it is not pushed again here.
    if (CheckIfrm(slot, bytes, length) == -1) {
        SW_LOG(SW_LOG_ERROR, "decoder[%u] CheckIfrm ret -1, index[%d]", channelId_, slot);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    if (PushBuffer2Decoder(slot, bytes, length) != 0) {
        SW_LOG(SW_LOG_ERROR, "decoder[%u] PushBuffer2Decoder failed.", channelId_);
        return -1;
    }
    return 0;
}

i32 SoftwareDecoder::CheckIfrm(int slot, const u8 *bytes, u32 length)
{
    const bool h264 = codecType_ == NUVI_VIDEO_CODEC_TYPE_H264_SW || codecType_ == NUVI_VIDEO_CODEC_TYPE_H264_HW;
    const bool h265 = codecType_ >= NUVI_VIDEO_CODEC_TYPE_H265_SW && codecType_ <= 5u;
    if (!h264 && !h265) {
        return 0;
    }
    /* The NAL header follows a 4-byte start code; a unit without one holds no header. */
    const bool hasHeader = length > kStartCodeLen + (h265 ? 1u : 0u);
    // In H.264 the type is the low five bits of the header byte: 0x67 & 0x1F = 7, an SPS. In H.265
    // it is bits 1 to 6: 0x40 >> 1 = 32, a VPS, and 0x42 >> 1 = 33, an SPS. A unit too short for a
    // header gets a value that matches no type.
    const u32 type = !hasHeader ? 0xFFFFFFFFu : (h264 ? (bytes[kStartCodeLen] & 0x1Fu) : ((bytes[kStartCodeLen] >> 1) & 0x3Fu));
    const u32 wanted = h264 ? 7u : 32u;
    if (m_isWaitIfr && type != wanted) {
        freeSlots_.Push(slot);
        SW_LOG(SW_LOG_ERROR, "CheckIfrm failed index[%d] m_isWaitIfr[%u] naluType[%u] .", slot, m_isWaitIfr ? 1u : 0u,
               type);
        return -1;
    }
    if (type == wanted) {
        SW_LOG(SW_LOG_INFO, h264 ? "decoder[%u] recv Ifrm SPS" : "decoder[%u] recv Ifrm VPS", channelId_);
        m_isWaitIfr = false;
        return 0;
    }
    if (h265 && type == 33) {
        u32 w = 0, h = 0;
        if (ParseH265SpsWH(bytes + kStartCodeLen, length - kStartCodeLen, &w, &h) != 0) {
            freeSlots_.Push(slot);
            SW_LOG(SW_LOG_ERROR, "ParseSpsWH failed");
            return -1;
        }
        /* An unconfigured channel takes what its decoder was created for. */
        const u32 maxW = cfgWidth_ != 0 ? cfgWidth_ : (is4k_ == 1 ? 3840u : 1920u);
        const u32 maxH = cfgHeight_ != 0 ? cfgHeight_ : (is4k_ == 1 ? 2160u : 1080u);
        // Refused before the library sees it. On an unconfigured channel without the 4K flag the
        // limit is 1920x1080, so an SPS of 2560x1440 is turned away while one of exactly 1920x1080
        // passes.
        if (w > maxW || h > maxH) {
            freeSlots_.Push(slot);
            SW_LOG(SW_LOG_ERROR, "265spsWH check failed. config w:[%u] h:[%u], real w:[%u] h:[%u]", cfgWidth_,
                   cfgHeight_, w, h);
            return -1;
        }
    }
    return 0;
}

i32 SoftwareDecoder::PushBuffer2Decoder(int slot, const u8 *bytes, u32 length)
{
    if (slot < 0 || slot >= SWDEC_SLOT_NUM) {
        SW_LOG(SW_LOG_ERROR, " PushBuffer2Decoder failed index[%u], size[%d].", static_cast<u32>(slot),
               SWDEC_SLOT_NUM);
        return -1;
    }
    // The copy of the slot's previous unit is kept until the slot is used again. It can be freed
    // now because the slot number came from freeSlots_, where it returns only once the library is
    // done with the unit.
    if (slots_[slot] != nullptr) {
        SoftwareFree(slots_[slot]);
        slots_[slot] = nullptr;
    }
    // SoftwareMalloc takes a signed size, so a length above the i32 range is treated as a failed
    // allocation instead of turning negative.
    u8 *copy = length <= 0x7FFFFFFFu ? static_cast<u8 *>(SoftwareMalloc(static_cast<i32>(length))) : nullptr;
    if (copy == nullptr) {
        SW_LOG(SW_LOG_ERROR, "malloc buffer failed!");
        freeSlots_.Push(slot);
        return -1;
    }
    std::memcpy(copy, bytes, length);
    slots_[slot] = copy;
    // The queue carries only the pointer; the slot array still owns the memory.
    input_.Push(InputItem{ slot, copy, length });
    return 0;
}

void SoftwareDecoder::DecodeLoop()
{
    while (running_.load()) {
        InputItem item{ -1, nullptr, 0 };
        // A time-out of 0 waits without limit, so the loop leaves this call only for a unit, an
        // end marker or the empty item of StopSoftwareDecode.
        if (!input_.Pop(&item, 0)) {
            continue;
        }
        if (item.endOfStream) {
            OnEndOfStream();
            continue;
        }
        if (item.data == nullptr) {
            continue;
        }
        StreamQiIn(streamQi_);
        if (UsesH264Library()) {
            OnDecode264Buffer(item);
        } else {
            OnDecode265Buffer(item);
        }
    }
    DecHandleCnt();
}

void SoftwareDecoder::OnDecode264Buffer(const InputItem &item)
{
    IQZ264D_INARGS in;
    in.pStream = item.data;
    in.iStreamSize = static_cast<int32_t>(item.length);
    in.iSingleNal = 1;
    IQZ264D_OUTARGS out;
    // Zeroed so that bFrameOut reads 0 if the library fails before it fills the record.
    std::memset(&out, 0, sizeof(out));
    const u32 s = Dec264().decode(decHandle_, &in, &out);
    if (s != 0) {
        if (s == QZ264D_ERR_STREAM || s == QZ264D_WARN_CONCEALED) {
            RequestIFrame();
        }
        errorWait_.store(true);
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "IQZ264D_Decode failed %#x", s);
    } else {
        // A decoded picture of these types ends both kinds of withholding, and it is itself the
        // first one to go out.
        if (out.eFrameType == 2 || out.eFrameType == 3) {
            errorWait_.store(false);
            switchFreeze_.store(false);
        }
        if (cfgWidth_ == 320 && cfgHeight_ == 180 && out.uiWidth > 320 && out.uiHeight > 180) {
            SW_TRACE(SW_TRACE_INFO, "wait for dec param update");
            RequestIFrame();
            errorWait_.store(true);
        }
    }
    // From here ProcessBuffer may take the slot and free its bytes, so item.data must not be read
    // any more.
    freeSlots_.Push(item.slot);
    // A picture that comes with an error status is passed on too: its end is reported to the
    // engine as failed, and errorWait_, set above, keeps it from being shown.
    if (out.bFrameOut == 1) {
        Push264BufferInOutputQueue(out, s);
    }
}

void SoftwareDecoder::OnEndOfStream()
{
    /* The H.264 library returns a picture it still holds (a picture whose last slices were lost,
       or one finished in the same call as another) to a call without bytes; a picture that would
       be withheld is not asked for. */
    for (int i = 0; i < 2 && UsesH264Library() && !errorWait_.load() && !switchFreeze_.load(); i++) {
        IQZ264D_INARGS in;
        in.pStream = nullptr;
        in.iStreamSize = 0;
        in.iSingleNal = 1;
        IQZ264D_OUTARGS out;
        std::memset(&out, 0, sizeof(out));
        const u32 s = Dec264().decode(decHandle_, &in, &out);
        if (s != 0 || out.bFrameOut != 1) {
            break;
        }
        Push264BufferInOutputQueue(out, s);
    }
    {
        std::lock_guard<std::mutex> guard(readyLock_);
        // Set after the last picture was queued, and under readyLock_, so StopReceiveStream cannot
        // see drained_ while a picture is still on its way into ready_.
        drained_ = true;
    }
    drainWake_.notify_all();
}

void SoftwareDecoder::Push264BufferInOutputQueue(const IQZ264D_OUTARGS &out, u32 status)
{
    VlinkImageBufferData image;
    std::memset(&image, 0, sizeof(image));
    image.width = out.uiWidth;
    image.height = out.uiHeight;
    image.strideY = out.uiStride;
    image.strideUV = out.uiStride / 2;
    image.y = out.pY;
    image.u = out.pU;
    image.v = out.pV;
    PushInOutputQueue(image, H264FrameType(static_cast<u32>(out.eFrameType)), status);
}

void SoftwareDecoder::OnDecode265Buffer(const InputItem &item)
{
    IH265DEC_INARGS in;
    in.pStream = item.data;
    in.uiStreamLen = item.length;
    in.uiNalMode = 1;
    IH265DEC_OUTARGS out;
    std::memset(&out, 0, sizeof(out));
    const u32 s = Dec265().decode(decHandle_, &in, &out);
    if (s != 0) {
        // Compared as signed numbers, so a code with the top bit set counts as negative.
        if (static_cast<i32>(s) >= static_cast<i32>(IQZ265D_ERR_STREAM)) {
            RequestIFrame();
        }
        errorWait_.store(true);
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "IQZ265_Decode failed %#x", s);
    } else if (out.uiWidth != 0 && out.uiPicType == IQZ265D_PIC_I) {
        errorWait_.store(false);
        switchFreeze_.store(false);
    }
    freeSlots_.Push(item.slot);
    // Unlike the H.264 path this also runs for units without a picture, such as parameter sets.
    // Their end is reported, and DealFrameOut then drops the empty image.
    Push265BufferInOutputQueue(out, s);
}

void SoftwareDecoder::Push265BufferInOutputQueue(const IH265DEC_OUTARGS &out, u32 status)
{
    VlinkImageBufferData image;
    std::memset(&image, 0, sizeof(image));
    image.width = out.uiWidth;
    image.height = out.uiHeight;
    image.strideY = out.uiStrideY;
    image.strideUV = out.uiStrideUV;
    image.y = out.pY;
    image.u = out.pU;
    image.v = out.pV;
    PushInOutputQueue(image, H265FrameType(out.uiPicType), status);
}

void SoftwareDecoder::PushInOutputQueue(const VlinkImageBufferData &in, u32 frameType, u32 status)
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    // Reported before the withholding test, so the engine also hears about pictures it will not
    // get.
    ReportDecodeFinish(frameType, status == 0 ? 1u : 0u);
    VlinkImageBufferData image = in;
    image.frameType = frameType;
    if (errorWait_.load() || switchFreeze_.load()) {
        if (errorWait_.load() && image.width != 0) {
            RequestIFrame();
        }
        return;
    }
    timeStamp_.store(MonotonicMs());
    DealFrameOut(image);
}

void SoftwareDecoder::ReportDecodeFinish(u32 frameType, u32 success)
{
    if (param_ && param_->decCallback.reportDecFinish != nullptr) {
        param_->decCallback.reportDecFinish(channelId_, frameType, success);
    }
}

void SoftwareDecoder::DealFrameOut(const VlinkImageBufferData &image)
{
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    if (outputClosed_) {
        SW_TRACE(SW_TRACE_WARN, "decoder is not running");
        return;
    }
    if (image.width == 0 || image.height == 0) {
        return;
    }
    width_ = image.width;
    height_ = image.height;
    // The library's planes are copied into a buffer of our own here, on the decode thread and
    // before its next decode call, so the engine can hold the picture for as long as it likes.
    OsvGraphicBuffer *buffer = GetOutputBuffer(image);
    if (buffer == nullptr) {
        SW_LOG(SW_LOG_ERROR, "get useful buffer failed!");
        return;
    }
    u8 *planes[3];
    const int w = static_cast<int>(buffer->width);
    if (buffer->GetImageAddr(planes) != 0 ||
        libyuv::I420Copy(image.y, static_cast<int>(image.strideY), image.u, static_cast<int>(image.strideUV), image.v,
                         static_cast<int>(image.strideUV), planes[0], w, planes[1], w / 2, planes[2], w / 2, w,
                         static_cast<int>(buffer->height)) != 0) {
        SW_LOG(SW_LOG_ERROR, "DecI420Copy err.");
        ReturnToPool(buffer);
        return;
    }
    PushBuffToOutputQueue(buffer);
}

OsvGraphicBuffer *SoftwareDecoder::GetNewOutBuffer()
{
    // The caller holds poolLock_, which guards the count and the pool size.
    poolCreated_++;
    OsvGraphicBuffer *buffer = new OsvGraphicBuffer(poolWidth_, poolHeight_, NUVI_VIDEO_VLINK_FORMAT_I420, false, true);
    if (!buffer->IsValid()) {
        delete buffer;
        return nullptr;
    }
    // Recorded only for a valid buffer. ReturnToPool compares with this size to tell which
    // returning buffers are still of use.
    lastCreatedW_ = poolWidth_;
    lastCreatedH_ = poolHeight_;
    return buffer;
}

OsvGraphicBuffer *SoftwareDecoder::GetOutputBuffer(const VlinkImageBufferData &image)
{
    std::lock_guard<std::mutex> guard(poolLock_);
    if (poolWidth_ == 0 || poolHeight_ == 0) {
        poolWidth_ = image.width;
        poolHeight_ = image.height;
    }
    OsvGraphicBuffer *buffer = nullptr;
    if (image.width == poolWidth_ && image.height == poolHeight_) {
        if (pool_.empty()) {
            // The limit counts buffers created for the present size, including those the engine
            // holds. If it keeps too many, new pictures are lost until it releases some.
            if (poolCreated_ < SWDEC_POOL_MAX) {
                buffer = GetNewOutBuffer();
            } else {
                SW_LOG(SW_LOG_ERROR, "decoder[%u] pop output buffer failed!", channelId_);
            }
        } else {
            buffer = pool_.front();
            pool_.pop_front();
            // If creating a buffer failed after a size change, the last created size is still the
            // old one, and old buffers can return to the pool. They are replaced here before a
            // picture of the new size is copied into them.
            if (buffer->width != image.width || buffer->height != image.height) {
                delete buffer;
                buffer = GetNewOutBuffer();
            }
        }
    } else {
        for (OsvGraphicBuffer *old : pool_) {
            delete old;
        }
        pool_.clear();
        // Counting starts again for the new size. Old buffers that are still queued or with the
        // engine are no longer counted; ReturnToPool deletes them when they come back with a size
        // other than the last one created.
        poolCreated_ = 0;
        poolWidth_ = image.width;
        poolHeight_ = image.height;
        buffer = GetNewOutBuffer();
    }
    if (buffer != nullptr) {
        buffer->SetFrameType(image.frameType);
    }
    return buffer;
}

void SoftwareDecoder::ReturnToPool(OsvGraphicBuffer *buffer)
{
    std::lock_guard<std::mutex> guard(poolLock_);
    if (buffer->width == lastCreatedW_ && buffer->height == lastCreatedH_) {
        pool_.push_back(buffer);
    } else {
        delete buffer;
    }
}

void SoftwareDecoder::PushBuffToOutputQueue(OsvGraphicBuffer *buffer)
{
    OsvGraphicBuffer *dropped = nullptr;
    bool wake;
    {
        std::lock_guard<std::mutex> guard(readyLock_);
        ready_.push_back(buffer);
        // When the engine is slower than the stream, the oldest waiting picture is dropped, which
        // bounds both the delay and the buffers held here.
        if (ready_.size() > SWDEC_READY_MAX) {
            dropped = ready_.front();
            ready_.pop_front();
        }
        wake = outputWaiting_;
    }
    if (wake) {
        readyWake_.notify_one();
    }
    if (dropped != nullptr) {
        // Done after readyLock_ is released, so the output thread is not held up by the pool.
        ReturnToPool(dropped);
    }
}

void SoftwareDecoder::OutputLoop()
{
    const auto stopped = [this] { return !running_.load(); };
    std::unique_lock<std::mutex> lock(readyLock_);
    while (running_.load()) {
        // A frame interval after the last picture (only a stop ends it
        // early), then until a picture is ready: a picture that comes later
        // is handed out as it comes.
        (void)readyWake_.wait_for(lock, std::chrono::microseconds(frameIntervalUs_), stopped);
        outputWaiting_ = true;
        // Both waits release readyLock_, which lets the decode thread add pictures meanwhile.
        // During the first wait outputWaiting_ is false, so a new picture sends no wake-up and the
        // interval runs to its end.
        readyWake_.wait(lock, [this] { return !running_.load() || !ready_.empty(); });
        outputWaiting_ = false;
        // Empty after this wait means that the loop was woken by a stop.
        if (ready_.empty()) {
            break;
        }
        OsvGraphicBuffer *buffer = ready_.front();
        ready_.pop_front();
        // The engine's callback runs with readyLock_ held. It must not stop or delete this channel
        // on the same thread, since StopReceiveStream takes that lock and it is not recursive.
        SendBufferToOS(buffer);
        if (ready_.empty()) {
            drainWake_.notify_all();  // a stop waits for the last picture
        }
    }
    lock.unlock();
    DecHandleCnt();
}

i32 SoftwareDecoder::SendBufferToOS(OsvGraphicBuffer *buffer)
{
    StreamQiOut(streamQi_);
    OS_S_VIDEO_CODEC_IMG_INFO *record = new OS_S_VIDEO_CODEC_IMG_INFO();
    record->genId = genId_;
    record->decHandleLow = static_cast<u32>(reinterpret_cast<uintptr_t>(decHandle_));
    record->codecType = codecType_;
    record->decNo = channelId_;
    record->timeStamp = timeStamp_.load();
    record->graphicBuffer = buffer;
    record->defreezeWord = -1;
    record->switchState = 0;
    const u32 frameType = buffer->GetFrameType();
    NuviVideoDecOutArgs out;
    std::memset(&out, 0, sizeof(out));
    out.imgInfo = record;
    out.timeStamp = record->timeStamp;
    /* The picture's own size: a buffer still waiting may predate a size change. */
    out.width = buffer->width;
    out.height = buffer->height;
    out.colorDepth = 2;
    out.colorGamut = 1;
    out.dynamicRange = 0;
    u32 result;
    {
        // The engine may pass the record to ReleaseBuffer on another thread as soon as it has it.
        // This lock holds back the delete until switchState has been read and written. The
        // callback itself must not release the record on this thread, as the lock is not
        // recursive.
        std::lock_guard<std::mutex> guard(outputLock_);
        result = param_->decCallback.decDataOutProcess(channelId_, &out);
        if (result == 0 && record->switchState == SWDEC_SWITCH_ANNOUNCED && frameType != 2) {
            switchFreeze_.store(true);
            record->switchState = SWDEC_SWITCH_FROZEN;
            SW_TRACE(SW_TRACE_INFO, "switch choose, enable freeze. channelId:%u", channelId_);
        }
    }
    // On a result of 0 the engine owns the record and its buffer until it calls ReleaseBuffer.
    // Otherwise both are taken back here, after outputLock_ is free, because ReleaseBuffer takes
    // it again.
    if (result != 0) {
        ReleaseBuffer(record);
        return -1;
    }
    return 0;
}

i32 SoftwareDecoder::ReleaseBuffer(OS_S_VIDEO_CODEC_IMG_INFO *picture)
{
    if (picture == nullptr) {
        SW_LOG(SW_LOG_ERROR, "ReleaseBuffer input null.");
        return -1;
    }
    OsvGraphicBuffer *buffer = static_cast<OsvGraphicBuffer *>(picture->graphicBuffer);
    if (buffer != nullptr) {
        ReturnToPool(buffer);
    }
    // Waits for a hand-over in progress, so SendBufferToOS does not touch a deleted record. The
    // pointer is invalid for the caller afterwards.
    std::lock_guard<std::mutex> guard(outputLock_);
    delete picture;
    return 0;
}

i32 SoftwareDecoder::RequestIFrame()
{
    if (!param_ || param_->decCallback.decNotify == nullptr) {
        SW_LOG(SW_LOG_ERROR, "decoder[%u] decNotify is nullptr", channelId_);
        return -1;
    }
    SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "decoder[%u] RequestIFrame", channelId_);
    // Can run on the caller's thread or on the decode thread, there partly with the recursive
    // state lock held, so a callback that blocks also blocks the decoder.
    param_->decCallback.decNotify(channelId_, NUVI_VIDEO_DEC_EVENT_REQ_IFRAME);
    return 0;
}

i32 SoftwareDecoder::DecQiCreate()
{
    streamQi_ = StreamQiCreate(StreamQiPrint, channelId_, "Dec", 2);
    qiChannel_ = channelId_;
    return streamQi_ != nullptr ? 0 : -1;
}

i32 SoftwareDecoder::DecQiDestory()
{
    // A failed delete keeps the pointer; only a successful one clears it.
    if (StreamQiDelete(streamQi_) != 0) {
        return -1;
    }
    streamQi_ = nullptr;
    return 0;
}
