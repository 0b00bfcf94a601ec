// The mirror block: a media control block whose first stream record is the
// mirror decode stream, with the mirror-control status and the request
// callback beside it. It lives from the media service's start to the end of
// the process.
#include <atomic>

#include "os_mem.h"
#include "pc_log.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "secbnd.h"

namespace {

constexpr u32 kInitialPayloadType = 127;

std::atomic<ProjectionClientMediaBasic *> g_mirrorBlock{nullptr};
std::atomic<ProjectionRequestIframeCallback> g_requestCallback{nullptr};

}  // namespace

void ProjectionClientInitMirrorBasic(void)
{
    if (g_mirrorBlock.load() != nullptr) {
        return;
    }
    auto *block = static_cast<ProjectionClientMediaBasic *>(
        OsMemMallocSetCharMon(sizeof(ProjectionClientMediaBasic), 0, 0, 0, __LINE__, __FILE__));
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] block malloc failed!");
        return;
    }
    block->blockSize = sizeof(ProjectionClientMediaBasic);
    MediaChanParams &video = block->vidChannelParams;
    video.channelMode = 1;
    video.streamId = PC_MEDIA_INVALID_ID;
    video.deviceId = PC_MEDIA_INVALID_ID;
    video.protocol = PC_VIDEO_FORMAT_H264;
    // The decoder description lives in the record from its payload field on.
    CastVideoCodecParam desc = PcMirrorReadDesc(video);
    desc.format = PC_VIDEO_FORMAT_H264;
    desc.payloadType = kInitialPayloadType;
    PcMirrorWriteDesc(video, desc);
    block->audChannelParams.streamId = PC_MEDIA_INVALID_ID;
    block->closingWord = PC_MEDIA_INVALID_ID;
    g_mirrorBlock.store(block);
    PC_LOG(PC_LOG_INFO, "[MIRROR] Mirror block init done, size %u.", block->blockSize);
}

void GetZirMirrorCastBlock(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_mirrorBlock.load();
    }
}

u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback callback)
{
    if (g_mirrorBlock.load() == nullptr) {
        PC_LOG(PC_LOG_ERR, "zirBasic is null.");
        return 1;
    }
    // The callback is read by the tick thread and the media event task.
    g_requestCallback.store(callback);
    return 0;
}

void syncMirrorRequest(u32 code)
{
    if (g_mirrorBlock.load() == nullptr) {
        PC_LOG(PC_LOG_ERR, "zirBasic is null.");
        return;
    }
    ProjectionRequestIframeCallback callback = g_requestCallback.load();
    if (callback != nullptr) {
        callback(code);
    }
}
