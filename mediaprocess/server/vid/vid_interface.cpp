/*
 * Video channels as the server's message task sees them: a channel is made
 * for every video or aux stream when its parameters arrive, configured from
 * the client's parameters, and removed before the stream is deleted. The
 * records live in vid_proc.cpp.
 *
 * Making a channel installs its hooks on the stream: on a receive stream
 * the receive method, the recover method (the NACK list) and the data
 * notify after each packet is sorted into the jitter buffer; on a send
 * stream the data notify that writes the NAL priority. The adapters below
 * give the stream layer's callback types the channels' signatures.
 */
#include <string.h>

#include "mp_stream_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

u32 ReceiveHook(u32 strmNo, void **buffers, u32 count)
{
    return VidReceiveRTPBufferFromJitterBuffer(strmNo, reinterpret_cast<RTP_BUFFER **>(buffers), count);
}

/* The stream layer hands the stream number in the first argument. */
u32 RecoverHook(u64 strmNo, void *request)
{
    const StrmRecoveryRequest *req = static_cast<const StrmRecoveryRequest *>(request);
    if (req == nullptr) {
        return VID_NACK_STACK_CHOOSES;
    }
    return VidRtpCreateNackList(static_cast<u32>(strmNo), static_cast<RTP_BUFFER *>(req->first), req->list, req->size);
}

void SortedHook(u32 strmNo, void *buffer)
{
    VidRtpUpdateSecInfoAfterSortPacket(strmNo, static_cast<RTP_BUFFER *>(buffer));
}

void SendHook(u32 strmNo, void *buffer)
{
    VidSetRtpExtendNriBySvcLayer(strmNo, static_cast<RTP_BUFFER *>(buffer));
}

bool IsVideoMedia(u32 strmNo)
{
    const u32 media = VID_STRM_MEDIA(strmNo);
    return media == VID_MEDIA_VIDEO || media == VID_MEDIA_AUX;
}

}  // namespace

u32 VidInitProcChannel(u32 strmNo)
{
    VID_LOG(VID_LOG_INFO, "VidInitProcChannel in [%u]", strmNo);
    if (!IsVideoMedia(strmNo)) {
        VID_LOG(VID_LOG_WARN, "this rtp channel is not video channel");
        return 1;
    }
    (void)VidProcCreateChannel(strmNo);
    switch (VID_STRM_DIR(strmNo)) {
        case VID_DIR_RECV:
            StreamSetReceiveMethod(strmNo, ReceiveHook);
            StreamSetRecoverMethod(strmNo, RecoverHook);
            StreamSetDataNotify(strmNo, SortedHook);
            return 0;
        case VID_DIR_SEND:
            StreamSetDataNotify(strmNo, SendHook);
            return 0;
        default:
            (void)VidProcDeleteChannel(strmNo);
            return 1;
    }
}

u32 VidDeInitProcChannel(u32 strmNo)
{
    return VidProcDeleteChannel(strmNo);
}

u32 VidConfigureParam(const VidCfgParam *cfg)
{
    VID_LOG(VID_LOG_INFO, "ConfigureParam in");
    if (cfg == nullptr) {
        VID_LOG(VID_LOG_ERR, "VidConfigureParam, but vidCfgParam is null!");
        return 1;
    }
    VID_LOG(VID_LOG_INFO,
            "vid, stmno[%x], proto[%d] dir[%x], pram payload[%u], dtmfPayload[%u], ssrc[%u], isFixed[%d]\n"
            "bitrate[%u], lineBitrate[%u], jbms[%u], sample[%u], extendId[%u], arq[%d]antiloss[%d], streamType[%u]",
            cfg->stmno, static_cast<int>(cfg->proto), VID_STRM_DIR(cfg->stmno), cfg->payload, cfg->dtmfPayload,
            cfg->ssrc, cfg->isFixed, cfg->bitrate, cfg->lineBitrate, cfg->jbms, cfg->sample, cfg->extendId, cfg->arq,
            static_cast<int>(cfg->antiloss), cfg->streamType);
    VidStreamParam param;
    memset(&param, 0, sizeof(param));
    param.payload = cfg->payload;
    param.dtmfPayload = cfg->dtmfPayload;
    param.ssrc = cfg->ssrc;
    param.isFixed = cfg->isFixed;
    param.bitrate = cfg->bitrate;
    param.lineBitrate = cfg->lineBitrate;
    param.jbms = cfg->jbms;
    param.sample = cfg->sample;
    param.extendId = cfg->extendId;
    param.arq = cfg->arq;
    param.antiloss = static_cast<i32>(cfg->antiloss);
    param.streamType = cfg->streamType;
    param.proto = cfg->proto;
    if (VidSetStreamParam(cfg->stmno, &param) != 0) {
        VID_LOG(VID_LOG_ERR, "stmNo[%d], VidConfigureParam, but VidSetStreamParam is failed!",
                static_cast<int>(cfg->stmno));
        return 1;
    }
    VID_LOG(VID_LOG_INFO, "VidConfigureParam success!");
    return 0;
}
