// EncoderAdaptApi: the codec plug-in entry points of the encoder plug-in.
#include <cstring>
#include <map>
#include <mutex>

#include "encoder_manager.h"
#include "h264se_ability.h"
#include "jvqv_trace.h"
#include "nuvi_video_codec_plugin.h"
#include "sw_log.h"

namespace {

// Exposes the encoder plug-in as C functions that check their pointers, pass the work to the
// EncoderManager singleton and report the outcome to log and trace. A channel is created, updated
// or paused, fed images and deleted through the same record, whose channelId names it. The state
// kept here is the last init and thread pool values and a count of failed images per channel,
// which creation resets and deletion removes.
const char kSwSource[] = "EncoderAdaptApi";

void *g_threadPool = nullptr;
i32 g_hardCodecType = 0;
std::mutex g_imageFailLock;
// Keyed by channel id. An entry lives from a successful create to a successful delete, though a
// failed image also adds one for a channel that has none.
std::map<u32, u32> g_imageFailures;  // guarded by g_imageFailLock

}  // namespace

void H264SeFillAbility(NuviVideoCodecAbility *ability)
{
    H264SeAbilityView view;
    // The record is copied out, changed and copied back, so bytes of the view that are not
    // assigned below keep the caller's values. The caller must pass a non-null record of at least
    // sizeof(view) bytes.
    std::memcpy(&view, ability, sizeof(view));
    view.support = 1;
    view.isEncoder = 1;
    view.blocksPs = 243000;
    view.maxWidth = 1920;
    view.minWidth = 240;
    view.maxHeight = 1080;
    view.minHeight = 180;
    view.maxChannel = 12;
    view.isSvc = 1;
    view.word32 = 2;
    view.word36 = 1;
    view.word40 = 32768;
    view.byte44 = 1;
    view.byte46 = 1;
    view.maxQp = 51;
    view.word52 = 0;
    view.flag56[0] = 1;
    view.flag56[1] = 1;
    view.flag56[2] = 1;
    view.flag56[3] = 1;
    view.byte60 = 0;
    std::memcpy(ability, &view, sizeof(view));
}

extern "C" {

NUVI_API i32 NuviVideoCodecInit(u32 maxColorDepth, u64 *, i32 hardCodecType)
{
    g_hardCodecType = hardCodecType;
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "Ostrova encoder ColorDepth [%d]", static_cast<int>(maxColorDepth));
    return 0;
}

NUVI_API i32 NuviVideoCodecRegisterThreadPool(void *threadPool)
{
    // A null pool is refused before the assignment, so a pool registered earlier stays in place.
    if (threadPool == nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Ostrova encoder register thread pool failed");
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
    H264SeFillAbility(ability);
    return 0;
}

NUVI_API i32 NuviVideoCreateEncoder(NuviVideoEncAdaptInfo *encMgnt)
{
    if (encMgnt == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt");
        return ENC_ERR_NULL_RECORD;
    }
    const i32 status = EncoderManager::GetInstance().CreateEncoder(encMgnt);
    // Read after the call, so the log line and the counter use the id the record holds once the
    // manager is done with it.
    const u32 channel = encMgnt->encParam.channelId;
    if (status != 0) {
        // Status is printed unsigned: a return of -1 appears in the log as 4294967295.
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder [%d] create failed [%u]!", static_cast<int>(channel),
                     static_cast<u32>(status));
        return status;
    }
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "Encoder [%d] create and init success", static_cast<int>(channel));
    // Taken only after logging, so the lock covers just the map. Setting 0 gives a reused channel
    // id a fresh count, and its first failed image is logged again.
    std::lock_guard<std::mutex> guard(g_imageFailLock);
    g_imageFailures[channel] = 0;
    return 0;
}

NUVI_API i32 NuviVideoUpdateEncParam(NuviVideoEncAdaptInfo *encMgnt)
{
    if (encMgnt == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt");
        return ENC_ERR_NULL_RECORD;
    }
    const i32 status = EncoderManager::GetInstance().UpdateEncoder(encMgnt);
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder [%d] update failed [%u]!",
                     static_cast<int>(encMgnt->encParam.channelId), static_cast<u32>(status));
        return status;
    }
    SW_TRACE(SW_TRACE_DEBUG, "Encoder [%u] update success", encMgnt->encParam.channelId);
    return 0;
}

NUVI_API i32 NuviVideoPauseEncoder(NuviVideoEncAdaptInfo *encMgnt)
{
    if (encMgnt == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt");
        return ENC_ERR_NULL_RECORD;
    }
    // Pausing is an update with runFlag cleared in the caller's own record. The flag stays 0 after
    // the return, even when the update fails, so a later update with the same record still carries
    // 0 unless the caller sets it again.
    encMgnt->encParam.publicParam.runFlag = 0;
    const i32 status = EncoderManager::GetInstance().UpdateEncoder(encMgnt);
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder [%d] pause failed [%u]!",
                     static_cast<int>(encMgnt->encParam.channelId), static_cast<u32>(status));
        return status;
    }
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "Encoder [%d] pause success", static_cast<int>(encMgnt->encParam.channelId));
    return 0;
}

NUVI_API i32 NuviVideoDeleteEncoder(NuviVideoEncAdaptInfo *encMgnt)
{
    if (encMgnt == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt");
        return ENC_ERR_NULL_RECORD;
    }
    // Saved before the call, so the log line and the erase below use the requested id whatever the
    // manager does to the record.
    const u32 channel = encMgnt->encParam.channelId;
    const i32 status = EncoderManager::GetInstance().DeleteEncoder(encMgnt);
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder [%d] delete failed [%u]!", static_cast<int>(channel),
                     static_cast<u32>(status));
        return status;
    }
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "Encoder [%d] delete success", static_cast<int>(channel));
    std::lock_guard<std::mutex> guard(g_imageFailLock);
    // Reached only when the delete succeeded; after a failed one the channel keeps its count.
    g_imageFailures.erase(channel);
    return 0;
}

NUVI_API i32 NuviVideoEncOneImage(NuviVideoEncAdaptInfo *encMgnt, NuviVideoCodecImgInfo *img)
{
    if (encMgnt == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt");
        return ENC_ERR_NULL_RECORD;
    }
    // Null arguments return here with their own codes and do not count as failed images.
    if (img == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "imgBuffer");
        return ENC_ERR_NULL_IMAGE;
    }
    const u32 channel = encMgnt->encParam.channelId;
    const i32 status = EncoderManager::GetInstance().ProcessImgBuffer(encMgnt, img);
    if (status == 0) {
        SW_TRACE(SW_TRACE_DEBUG, "Encoder [%u] process one image success", channel);
        return 0;
    }
    u32 count;
    {
        std::lock_guard<std::mutex> guard(g_imageFailLock);
        // A missing entry starts at 0, so the first failure yields 1. The value is copied out
        // under the lock because another thread may change the map once it is released. Successful
        // images do not reset it.
        count = ++g_imageFailures[channel];
    }
    // Limits logging when a channel fails on image after image: counts 1, 1001 and 2001 are
    // written, 2 to 1000 are silent. The caller still gets the status each time.
    if (count % 1000 == 1) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder[%d] process image failed cnt[%u]!",
                     static_cast<int>(channel), count);
    }
    return status;
}

// This and the next two entry points give fixed answers and ignore their arguments; here the
// output pointers are left unwritten, so a caller must not read them after the -1.
NUVI_API i32 NuviVideoGetDotTrace(u32 *, i32 *) { return -1; }

NUVI_API i32 NuviVideoSetDebugTrace(u32) { return 0; }

NUVI_API i32 IsOsSupportHardCodec(u32) { return 0; }

}  // extern "C"
