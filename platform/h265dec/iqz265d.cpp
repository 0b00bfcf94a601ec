// Stand-in of the platform's H.265 software decoder over libavcodec's HEVC
// decoder: each call sends one NAL unit as a packet and takes at most one
// finished picture, which the instance keeps until the next call.
#include "iqz265d_api.h"

#include <algorithm>
#include <cstdio>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

// Wraps one libavcodec HEVC context per handle behind three C entry points. IQZ265D_Create builds
// the Decoder record and hands it out as an opaque pointer, IQZ265D_DecodeAU moves input and
// output through that record's packet and frame, and IQZ265D_Delete releases it. The output record
// points straight into the frame the instance holds, so its planes live only as long as that frame
// reference. The record carries no lock, so calls on one handle must not overlap.
static_assert(sizeof(IH265DEC_OUTARGS) == 256, "the output record is 256 bytes");

namespace {

struct Decoder {
    uint32_t channel = 0;
    uint32_t maxWidth = 0;
    uint32_t maxHeight = 0;
    IQZ265D_LOG_FXN log = nullptr;
    AVCodecContext *ctx = nullptr;
    AVPacket *packet = nullptr;
    // Holds the reference to the buffers behind pY, pU and pV; dropping it ends the life of those
    // pointers.
    AVFrame *frame = nullptr;
    uint64_t pictures = 0;
};

uint32_t PicType(const AVFrame *f)
{
    switch (f->pict_type) {
    case AV_PICTURE_TYPE_I:
        return IQZ265D_PIC_I;
    case AV_PICTURE_TYPE_P:
        return IQZ265D_PIC_P;
    case AV_PICTURE_TYPE_B:
        return IQZ265D_PIC_B;
    default:
        // Picture types other than I, P and B fall back on the key-frame flag: a key frame is
        // still reported as I, the rest as NONE.
        return f->key_frame ? IQZ265D_PIC_I : IQZ265D_PIC_NONE;
    }
}

// Also takes a half-built instance: the libav free functions accept null members, so Create can
// call it whichever allocation failed.
void Free(Decoder *d)
{
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->ctx);
    delete d;
}

}  // namespace

extern "C" {

uint32_t IQZ265D_Create(IH265DEC_HANDLE *phDecoder, const IH265DEC_INIT_PARAM *pstInit)
{
    if (phDecoder == nullptr || pstInit == nullptr || pstInit->logFxn == nullptr) {
        return IQZ265D_ERR_NULL_ARG;
    }
    *phDecoder = nullptr;
    // auiConfig[4] is the bit depth; 8 is the only value accepted, in line with the 8-bit formats
    // IQZ265D_DecodeAU lets through.
    if (pstInit->uiMaxWidth == 0 || pstInit->uiMaxHeight == 0 || pstInit->auiConfig[4] != 8) {
        pstInit->logFxn(pstInit->uiChannelID, 0, "IQZ265D_Create : unsupported max size %ux%u or bit depth %u\n",
                        pstInit->uiMaxWidth, pstInit->uiMaxHeight, pstInit->auiConfig[4]);
        return IQZ265D_ERR_INIT;
    }
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    Decoder *d = new (std::nothrow) Decoder();
    if (d == nullptr) {
        return IQZ265D_ERR_MEMORY;
    }
    d->channel = pstInit->uiChannelID;
    d->maxWidth = pstInit->uiMaxWidth;
    d->maxHeight = pstInit->uiMaxHeight;
    d->log = pstInit->logFxn;
    // Without an HEVC decoder in libavcodec ctx stays null and the check below ends the call, so
    // avcodec_open2 never sees a null codec.
    d->ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (d->ctx == nullptr || d->packet == nullptr || d->frame == nullptr) {
        Free(d);
        return IQZ265D_ERR_MEMORY;
    }
    // Frame threading would hold pictures back by further packets, so one thread is used. Both
    // settings must be made before avcodec_open2.
    d->ctx->thread_count = 1;
    d->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(d->ctx, codec, nullptr) < 0) {
        d->log(d->channel, 0, "IQZ265D_Create : avcodec_open2 failed\n");
        Free(d);
        return IQZ265D_ERR_INIT;
    }
    *phDecoder = d;
    return IQZ265D_OK;
}

uint32_t IQZ265D_DecodeAU(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *pstIn, IH265DEC_OUTARGS *pstOut)
{
    if (hDecoder == nullptr || pstIn == nullptr || pstOut == nullptr) {
        return IQZ265D_ERR_NULL_ARG;
    }
    Decoder *d = static_cast<Decoder *>(hDecoder);
    *pstOut = IH265DEC_OUTARGS();
    pstOut->uiPicType = IQZ265D_PIC_NONE;
    // Runs before the input check, so even a call refused for its stream arguments ends the life
    // of the previous picture's planes.
    av_frame_unref(d->frame);
    // The limit of 1073741824 bytes keeps the length within int for av_new_packet, with room for
    // the padding it adds.
    if (pstIn->pStream == nullptr || pstIn->uiStreamLen == 0 || pstIn->uiStreamLen > (1u << 30)) {
        return IQZ265D_ERR_NULL_ARG;
    }
    if (av_new_packet(d->packet, static_cast<int>(pstIn->uiStreamLen)) < 0) {
        return IQZ265D_ERR_MEMORY;
    }
    // The input is copied because libavcodec reads past the end of the data; av_new_packet
    // supplies the zeroed padding that a caller's buffer need not have.
    std::copy(pstIn->pStream, pstIn->pStream + pstIn->uiStreamLen, d->packet->data);
    const int sent = avcodec_send_packet(d->ctx, d->packet);
    av_packet_unref(d->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        d->log(d->channel, 1, "IQZ265D_DecodeAU : stream error %d\n", sent);
        return IQZ265D_ERR_STREAM;
    }
    const int got = avcodec_receive_frame(d->ctx, d->frame);
    // No picture yet is not an error: the caller gets OK with uiWidth still 0 and the type NONE.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
        return IQZ265D_OK;
    }
    if (got < 0) {
        d->log(d->channel, 1, "IQZ265D_DecodeAU : decode error %d\n", got);
        return IQZ265D_ERR_STREAM;
    }
    // YUVJ420P has the same plane layout as YUV420P and differs only in its full sample range.
    if (d->frame->format != AV_PIX_FMT_YUV420P && d->frame->format != AV_PIX_FMT_YUVJ420P) {
        d->log(d->channel, 0, "IQZ265D_DecodeAU : picture format %d is not 4:2:0 8-bit\n", d->frame->format);
        av_frame_unref(d->frame);
        return IQZ265D_ERR_FORMAT;
    }
    // The limits are inclusive: with a maximum of 1920x1080 a picture 1920 wide passes and one
    // 1922 wide is refused.
    if (static_cast<uint32_t>(d->frame->width) > d->maxWidth || static_cast<uint32_t>(d->frame->height) > d->maxHeight) {
        d->log(d->channel, 0, "IQZ265D_DecodeAU : picture %dx%d above %ux%u\n", d->frame->width, d->frame->height,
               d->maxWidth, d->maxHeight);
        av_frame_unref(d->frame);
        return IQZ265D_ERR_PIC_SIZE;
    }
    pstOut->uiPicType = PicType(d->frame);
    pstOut->uiWidth = static_cast<uint32_t>(d->frame->width);
    pstOut->uiHeight = static_cast<uint32_t>(d->frame->height);
    // Strides count bytes per row and may exceed the width, so rows must be stepped by stride. U
    // and V share the one value taken from plane 1.
    pstOut->uiStrideY = static_cast<uint32_t>(d->frame->linesize[0]);
    pstOut->uiStrideUV = static_cast<uint32_t>(d->frame->linesize[1]);
    pstOut->uiBitDepth = 8;
    pstOut->pY = d->frame->data[0];
    pstOut->pU = d->frame->data[1];
    pstOut->pV = d->frame->data[2];
    // Counts delivered pictures only, starting at 1; those refused above for format or size do not
    // advance it.
    pstOut->ullPicCount = ++d->pictures;
    return IQZ265D_OK;
}

uint32_t IQZ265D_Delete(IH265DEC_HANDLE hDecoder)
{
    if (hDecoder == nullptr) {
        return IQZ265D_ERR_NULL_ARG;
    }
    Free(static_cast<Decoder *>(hDecoder));
    return IQZ265D_OK;
}

}  // extern "C"
