// DecoderAdaptApi: the codec plug-in entry points of the decoder plug-in.
#include <cstring>

#include "decoder_manager.h"
#include "jvqv_trace.h"
#include "nuvi_video_codec_plugin.h"
#include "sw_log.h"

namespace {

// Gives the engine a C interface to the decoder channels. The entry points that take a channel
// record check their pointers, read the channel number from it and pass the call to the
// DecoderManager singleton, which does the work and keeps the channels. A channel is created
// first, then fed with frames, and deleted at the end. Pictures reach the engine through the
// callbacks in decParam and come back through NuviVideoRelaseDecBuffer. Failures of the manager
// are logged here and returned as -1.
const char kSwSource[] = "DecoderAdaptApi";

void *g_threadPool = nullptr;

#define DEC_DOT_TRACE_LEN 600

/* The decoder plug-in's capability values in record order. */
struct H264SdAbilityView {
    u16 support;
    // The digits in these member names are byte offsets in the record: pad2 starts at byte 2,
    // word32 at 32 and byte40 at 40. The tail covers bytes 41 to 75, which gives 41 + 35 = 76.
    u8 pad2[2];
    u32 blocksPs;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u32 maxChannel;
    u8 isSvc;
    u8 pad29[3];
    u32 word32;
    u8 byte36;
    u8 pad37;
    u16 half38;
    u8 byte40;
    u8 rest[35];
};
// The view is copied over the engine's record in both directions, so a difference in size would
// read or write past one of them. The check covers the total size; the order of the members has to
// be kept by hand.
static_assert(sizeof(H264SdAbilityView) == sizeof(NuviVideoCodecAbility), "one 76-byte record");

}  // namespace

extern "C" {

NUVI_API i32 NuviVideoCodecInit(u32, u64 *, i32)
{
    SW_LOG(SW_LOG_INFO, "NuviVideoCodecInit");
    return 0;
}

NUVI_API i32 NuviVideoCodecRegisterThreadPool(void *threadPool)
{
    if (threadPool == nullptr) {
        SW_LOG(SW_LOG_ERROR, "Create codec thread pool failed.");
        return -1;
    }
    g_threadPool = threadPool;
    return 0;
}

NUVI_API i32 NuviVideoGetCodecAbility(NuviVideoCodecAbility *ability)
{
    if (ability == nullptr) {
        return -1;
    }
    // The record is read first and written back whole, so bytes that are not set below, such as
    // the padding and the tail, keep the caller's values.
    H264SdAbilityView view;
    std::memcpy(&view, ability, sizeof(view));
    view.support = 1;
    view.blocksPs = 983040;
    view.maxWidth = 3840;
    view.minWidth = 240;
    view.maxHeight = 2160;
    view.minHeight = 180;
    view.maxChannel = 28;
    view.isSvc = 1;
    view.word32 = 1;
    view.byte36 = 1;
    // Sets bytes 38 and 39 to 1 each, whatever the byte order.
    view.half38 = 0x101;
    view.byte40 = 1;
    std::memcpy(ability, &view, sizeof(view));
    return 0;
}

NUVI_API i32 NuviVideoCreateDecoder(NuviVideoDecAdaptInfo *decMgnt)
{
    if (decMgnt == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
        return -1;
    }
    const u32 channel = decMgnt->decParam.uiChannelID;
    SW_LOG(SW_LOG_INFO, "NuviVideoCreateDecoder start %u", channel);
    // The library handle is written straight into decHandle of the caller's record, while decParam
    // is copied by the manager.
    const i32 ret = DecoderManager::GetInstance().CreateDecoder(&decMgnt->decHandle, &decMgnt->decParam);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "NuviVideoCreateDecoder Dec[%u] failed, ret[%d].", channel, ret);
        return -1;
    }
    SW_LOG(SW_LOG_INFO, "NuviVideoCreateDecoder success %u", channel);
    return 0;
}

NUVI_API i32 NuviVideoUpdateDecParam(NuviVideoDecAdaptInfo *decMgnt)
{
    if (decMgnt == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
        return -1;
    }
    const u32 channel = decMgnt->decParam.uiChannelID;
    SW_LOG(SW_LOG_INFO, "NuviVideoUpdateDecParam start %u", channel);
    const i32 ret = DecoderManager::GetInstance().UpdateDecoder(&decMgnt->decParam);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "NuviVideoUpdateDecParam Dec[%u] failed, ret[%d].", channel, ret);
        return -1;
    }
    return 0;
}

NUVI_API i32 NuviVideoPauseDecoder(NuviVideoDecAdaptInfo *decMgnt)
{
    if (decMgnt == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
        return -1;
    }
    const u32 channel = decMgnt->decParam.uiChannelID;
    SW_LOG(SW_LOG_INFO, "NuviVideoPauseDecoder start %u", channel);
    const i32 ret = DecoderManager::GetInstance().PauseDecoder(channel);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "NuviVideoPauseDecoder Dec[%u] failed, ret[%d].", channel, ret);
        return -1;
    }
    SW_LOG(SW_LOG_INFO, "NuviVideoPauseDecoder success %u.", channel);
    return 0;
}

NUVI_API i32 NuviVideoDeleteDecoder(NuviVideoDecAdaptInfo *decMgnt)
{
    if (decMgnt == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
        return -1;
    }
    const u32 channel = decMgnt->decParam.uiChannelID;
    SW_LOG(SW_LOG_INFO, "NuviVideoDeleteDecoder start Dec[%u]!", channel);
    const i32 ret = DecoderManager::GetInstance().DeleteDecoder(channel);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "NuviVideoDeleteDecoder Dec[%u] failed, ret[%d].", channel, ret);
        return -1;
    }
    return 0;
}

NUVI_API i32 NuviVideoDecOneStream(NuviVideoDecAdaptInfo *decMgnt, u8 *frame, u32 len)
{
    if (decMgnt == nullptr || frame == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", decMgnt == nullptr ? "decMgnt" : "rawStream");
        return -1;
    }
    // The frame may hold several NAL units, which the manager splits. They are copied before the
    // call returns, so the caller may reuse its bytes at once; decoding itself happens later on
    // another thread.
    const i32 ret = DecoderManager::GetInstance().DecoderProcessBuffer(frame, len, &decMgnt->decParam);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "NuviVideoDecOneStream Dec[%u] failed, ret[%d].", decMgnt->decParam.uiChannelID, ret);
        return -1;
    }
    return 0;
}

NUVI_API i32 NuviVideoRelaseDecBuffer(OS_S_VIDEO_CODEC_IMG_INFO *img)
{
    if (img == nullptr) {
        NuviVideoLogSshTracePrintf("%s is NULL!", "buffer");
        return -1;
    }
    // Read before the call, because a successful release deletes the record that img points to.
    const u32 channel = img->decNo;
    const i32 ret = DecoderManager::GetInstance().DecoderReleaseBuffer(img);
    if (ret != 0) {
        SW_LOG(SW_LOG_ERROR, "SoftwareDecoderReleaseFrameBuffer failed, dec %u, ret[%d].", channel, ret);
        return -1;
    }
    return 0;
}

NUVI_API i32 NuviVideoGetDotTrace(u32 *counters, i32 *len)
{
    if (counters == nullptr || len == nullptr) {
        // Null pointers give -2 here, while the other entry points use -1.
        return -2;
    }
    *len = DEC_DOT_TRACE_LEN;
    return 0;
}

NUVI_API i32 NuviVideoSetDebugTrace(u32 level)
{
    SW_TRACE(SW_TRACE_INFO, "level is %d", static_cast<int>(level));
    return 0;
}

}  // extern "C"
