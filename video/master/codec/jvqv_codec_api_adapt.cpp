/*
 * The plug-in call adapter. Each call finds the instance's plug-in record,
 * takes the function set of its plug-in codec type from the loader, checks
 * the slot it needs and calls it.
 */
#include "jvqv_codec_api_adapt.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "jvqv_codec_later_parts.h"
#include "jvqv_trace.h"
#include "video_codec_open_dynamic.h"

#define CODEC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define CODEC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define CODEC_NULL_REPORT(name)                          \
    do {                                                 \
        CODEC_ERR_TRACE("%s is NULL!", (name));          \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name)); \
    } while (0)

namespace {

constexpr u32 kEncRecordMax = 13;
constexpr u32 kDecRecordMax = 28;
constexpr u32 kSendStreamBase = 96;

/*
 * The software recreates that wait their delay. Each copies the callback
 * and the stream number when it starts; the list's destructor (at unload)
 * ends the waiting ones, so none outlives the engine.
 */
class DelayedCalls {
public:
    ~DelayedCalls() { StopAll(); }

    void Start(NuviVideoRecreateSwEncFn callback, u32 streamNo)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        Reap();
        calls_.emplace_back();
        Call &call = calls_.back();
        call.thread = std::thread([this, &call, callback, streamNo] {
            std::unique_lock<std::mutex> wait(mutex_);
            const bool stopped = cv_.wait_for(wait, std::chrono::milliseconds(JVQV_CODEC_SW_RECREATE_DELAY_MS),
                                              [this] { return stopping_; });
            wait.unlock();
            if (!stopped && callback != nullptr) {
                callback(streamNo);
            }
            std::lock_guard<std::mutex> done(mutex_);
            call.done = true;
        });
    }

    void StopAll()
    {
        std::list<Call> calls;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            cv_.notify_all();
            calls.splice(calls.end(), calls_);
        }
        for (Call &c : calls) {
            if (c.thread.joinable()) {
                c.thread.join();
            }
        }
    }

private:
    struct Call {
        std::thread thread;
        bool done = false;
    };

    /* Joins the calls that have ended; with the mutex held. */
    void Reap()
    {
        for (auto it = calls_.begin(); it != calls_.end();) {
            if (it->done) {
                it->thread.join();
                it = calls_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::list<Call> calls_;
};

DelayedCalls g_delayedCalls;

/* The pass-through type of plug-in type 8, chosen once. */
u32 g_passThroughType = NUVI_VIDEO_CODEC_TYPE_NONE;

/* The encoder record of an index 0..12; UVC streams (13 and above) come later. */
JVQV_CODEC_ENC_INFO_S *EncRecord(u32 encIdx)
{
    JVQV_CODEC_ENC_INFO_S *info = encIdx < kEncRecordMax ? JVQV_CodecGetEncMgntByIdx(encIdx) : nullptr;
    if (info == nullptr) {
        if (encIdx >= kEncRecordMax) {
            (void)JvqvCodecGetUvcMgnt(encIdx < 15 ? 0 : encIdx - 15);
            CODEC_ERR_TRACE("JvqvCodecGetUvcMgnt error encIdx[%u]", encIdx);
        } else {
            CODEC_NULL_REPORT("encInfo");
        }
    }
    return info;
}

/* The encoder set of a type (7 runs on the 6 set); 0 or the engine code. */
u32 EncSet(u32 codecType, VideoCodecDynamicFun *fun, bool mapSeven)
{
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    const u32 type = mapSeven && codecType == 7 ? 6 : codecType;
    const u32 ret = loader->UseEncDynamicFunction(type, fun);
    if (ret != 0) {
        CODEC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    return 0;
}

/* The decoder record of an index: 0..27, or wallpaper decoder index - 28. */
NuviVideoDecAdaptInfo *DecRecord(u32 decIdx)
{
    if (decIdx < kDecRecordMax) {
        NuviVideoDecAdaptInfo *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
        if (rec == nullptr) {
            CODEC_NULL_REPORT("decMgnt");
        }
        return rec;
    }
    NuviVideoDecAdaptInfo *rec = JVQV_GetWallpaperDecMnt(decIdx - kDecRecordMax);
    if (rec == nullptr) {
        CODEC_NULL_REPORT("wpDecMnt");
    }
    return rec;
}

/* The decoder set of a record's type; 0, 1 or the loader's result. */
u32 DecSet(u32 codecType, VideoCodecDynamicFun *fun)
{
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return 1;
    }
    return loader->UseDecDynamicFunction(codecType, fun);
}

}  // namespace

extern "C" {

void JVQV_CodeczOrizaStopDelayedCalls(void) { g_delayedCalls.StopAll(); }

u32 JVQV_CodeczOrizaCreEnc(u32 encIdx)
{
    JVQV_CODEC_ENC_INFO_S *info = EncRecord(encIdx);
    if (info == nullptr) {
        return encIdx < kEncRecordMax ? JVQV_CODEC_ERR_NO_ENC_RECORD : 1u;
    }
    NuviVideoEncAdaptInfo *rec = &info->encParams;
    rec->encStreamIndex = info->udwEncNo;
    rec->deviceId = info->udwDeviceId;
    rec->encParam.updateRequest = 0;
    rec->encParam.streamType = info->udwStmType;
    const u32 type = info->udwCodecType;
    CODEC_INFO_TRACE("Create enc[%u] codecType[%u], encLocation[%d]", encIdx, type,
                     static_cast<int>(rec->encParam.encLocation));
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(type, &fun, true);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.creEnc == nullptr) {
        CODEC_NULL_REPORT("dyFun.creEnc");
        return JVQV_CODEC_ERR_NO_CRE_ENC;
    }
    const i32 ret = fun.creEnc(rec);
    JVQV_DEBUG_LOG("NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx, static_cast<u32>(ret), type);
    CODEC_INFO_TRACE("NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx, static_cast<u32>(ret), type);
    JVQV_LOG(JVQV_LOG_INFO, "NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx,
             static_cast<u32>(ret), type);
    u32 result = static_cast<u32>(ret);
    if (ret != 0 && type == NUVI_VIDEO_CODEC_TYPE_H264_HW) {
        /* The caller learns that a software encoder takes over shortly. */
        g_delayedCalls.Start(rec->encParam.encCallback.recreateSwEnc, kSendStreamBase + rec->encStreamIndex);
        result = JVQV_CODEC_ERR_SW_RECREATE_PENDING;
    }
    if (rec->encParam.updateRequest == 1) {
        if (fun.updateEnc == nullptr) {
            CODEC_NULL_REPORT("dyFun.updateEnc");
            return JVQV_CODEC_ERR_NO_UPDATE_ENC;
        }
        (void)fun.updateEnc(rec);
    }
    return result;
}

u32 JVQV_CodeczOrizaDelEnc(u32 encIdx)
{
    JVQV_CODEC_ENC_INFO_S *info = EncRecord(encIdx);
    if (info == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(info->udwCodecType, &fun, true);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.delEnc == nullptr) {
        CODEC_NULL_REPORT("dyFun.delEnc");
        return JVQV_CODEC_ERR_NO_DEL_ENC;
    }
    const i32 ret = fun.delEnc(&info->encParams);
    JVQV_LOG(JVQV_LOG_INFO, "NuviVideoDeleteEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx,
             static_cast<u32>(ret), info->udwCodecType);
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaEncParamUpdate(u32 encIdx)
{
    JVQV_CODEC_ENC_INFO_S *info = EncRecord(encIdx);
    if (info == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(info->udwCodecType, &fun, true);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.updateEnc == nullptr) {
        CODEC_NULL_REPORT("dyFun.updateEnc");
        return JVQV_CODEC_ERR_NO_UPDATE_ENC;
    }
    const i32 ret = fun.updateEnc(&info->encParams);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Update Enc[%u] Fail! ret[0x%08x]", encIdx, static_cast<u32>(ret));
    }
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaReqIFrame(u32 encIdx)
{
    JVQV_CODEC_ENC_INFO_S *info = EncRecord(encIdx);
    if (info == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    const u32 type = info->udwCodecType;
    if (type != 2 && type != 4) {
        CODEC_INFO_TRACE("Enc[%u] codecType[%d], not surport requst I frame yet", encIdx, static_cast<int>(type));
        return 1;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(type, &fun, false);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.updateEnc == nullptr) {
        CODEC_NULL_REPORT("dyFun.updateEnc");
        return JVQV_CODEC_ERR_NO_UPDATE_ENC;
    }
    info->encParams.encParam.publicParam.forceIdr = 1;
    const i32 ret = fun.updateEnc(&info->encParams);
    CODEC_INFO_TRACE("CodeczOrizaReqIFrame Enc[%u] ret[0x%08x], codecType[%d]", encIdx, static_cast<u32>(ret),
                     static_cast<int>(type));
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaEncOneImg(u32 encIdx, void *picture)
{
    JVQV_CODEC_ENC_INFO_S *info = EncRecord(encIdx);
    if (info == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    u32 type = info->udwCodecType;
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    VideoCodecDynamicFun fun;
    if (type == NUVI_VIDEO_CODEC_TYPE_NONE) {
        if (g_passThroughType == NUVI_VIDEO_CODEC_TYPE_NONE) {
            for (u32 candidate : {6u, 4u, 2u}) {
                if (loader->UseEncDynamicFunction(candidate, &fun) == 0) {
                    g_passThroughType = candidate;
                    break;
                }
            }
        }
        type = g_passThroughType;
    }
    if (type >= NUVI_VIDEO_CODEC_TYPE_NUM) {
        CODEC_ERR_TRACE("codecType[%d] is not suport", static_cast<int>(type));
        return 1;
    }
    const u32 setRet = EncSet(type, &fun, false);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.encImage == nullptr) {
        CODEC_NULL_REPORT("dyFun.encImage");
        return JVQV_CODEC_ERR_NO_ENC_IMAGE;
    }
    const i32 ret = fun.encImage(&info->encParams, static_cast<NuviVideoCodecImgInfo *>(picture));
    if (ret != 0 && ret != JVQV_CODEC_ENC_RESULT_SILENT) {
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoEncOneImage Fail! EncNo[%u] ret[0x%08x]", encIdx, static_cast<u32>(ret));
    }
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaEncTickOneSecond(u32 encIdx)
{
    if (encIdx >= kEncRecordMax || JVQV_CodecGetEncMgntByIdx(encIdx) == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "pEncMgnt");
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    return 0;
}

u32 JVQV_CodeczOrizaCreDec(u32 decIdx, bool isReCreate)
{
    NuviVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Create dec[%u] codecType[%d] isReCreate[%d]", decIdx,
             static_cast<int>(rec->decParam.eCodecType), isReCreate ? 1 : 0);
    if (isReCreate) {
        rec->decParam.timeStamp = 0xc0ff;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = DecSet(rec->decParam.eCodecType, &fun);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.creDec == nullptr) {
        CODEC_NULL_REPORT("dyFun.creDec");
        return 1;
    }
    const i32 ret = fun.creDec(rec);
    if (ret != 0) {
        CODEC_ERR_TRACE("Create Dec[%u] failed! ret[0x%08x]", decIdx, static_cast<u32>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "Create Dec[%u] failed! ret[0x%08x]", decIdx, static_cast<u32>(ret));
        return 1;
    }
    if (isReCreate && decIdx < kDecRecordMax && rec->decParam.decCallback.reportRecreateDone != nullptr) {
        (void)rec->decParam.decCallback.reportRecreateDone(decIdx);
    }
    return 0;
}

u32 JVQV_CodeczOrizaDelDec(u32 decIdx)
{
    NuviVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = DecSet(rec->decParam.eCodecType, &fun);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.delDec == nullptr) {
        CODEC_NULL_REPORT("dyFun.delDec");
        return 1;
    }
    const i32 ret = fun.delDec(rec);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Delete DecIdx[%u] Error! ret[0x%08x]", decIdx, static_cast<u32>(ret));
        return 1;
    }
    return 0;
}

u32 JVQV_CodeczOrizaPauseDec(u32 decIdx)
{
    if (decIdx >= kDecRecordMax) {
        CODEC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "decIdx", decIdx, "JVQV_DEC_MAX", kDecRecordMax);
        return 1;
    }
    NuviVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = DecSet(rec->decParam.eCodecType, &fun);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.pauseDec == nullptr) {
        CODEC_NULL_REPORT("dyFun.pauseDec");
        return 1;
    }
    const i32 ret = fun.pauseDec(rec);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Pause DecIdx[%u] Error!eRet[0x%08x]", decIdx, static_cast<u32>(ret));
        return 1;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Pause DecIdx[%u] succeed!", decIdx);
    return 0;
}

u32 JVQV_UpdateDec(u32 decIdx)
{
    if (decIdx >= kDecRecordMax) {
        CODEC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "decIdx", decIdx, "JVQV_DEC_MAX", kDecRecordMax);
        return 1;
    }
    NuviVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = DecSet(rec->decParam.eCodecType, &fun);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.updateDec == nullptr) {
        CODEC_NULL_REPORT("dyFun.updateDec");
        return 1;
    }
    if (fun.updateDec(rec) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Update decoder failed");
        return 1;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Update decoder succeed");
    return 0;
}

u32 JVQV_CodeczOrizaDecOneStream(u32 decIdx, u8 *data, u32 length, u32 timeStamp)
{
    if (data == nullptr) {
        CODEC_NULL_REPORT("pRawStream");
        return 1;
    }
    NuviVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    if (decIdx < kDecRecordMax) {
        rec->decParam.timeStamp = timeStamp;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = DecSet(rec->decParam.eCodecType, &fun);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.decStream == nullptr) {
        CODEC_NULL_REPORT("dyFun.decStream");
        return 1;
    }
    const i32 ret = fun.decStream(rec, data, length);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "process_buffer No[%u] Fail! ret[0x%08x]", decIdx, static_cast<u32>(ret));
        return 1;
    }
    return 0;
}

u32 JVQV_CodeczOrizaDecRelaseDecBuff(OS_S_VIDEO_CODEC_IMG_INFO *picture)
{
    if (picture == nullptr) {
        CODEC_NULL_REPORT("pBuffer");
        return 0;
    }
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return 0;
    }
    VideoCodecDynamicFun fun;
    if (loader->UseDecDynamicFunction(picture->codecType, &fun) != 0) {
        CODEC_ERR_TRACE("UseDecDynamicFunction err");
        return 0;
    }
    if (fun.relaseDec == nullptr) {
        CODEC_NULL_REPORT("dyFun.relaseDec");
        return 0;
    }
    if (fun.relaseDec(picture) != 0) {
        CODEC_ERR_TRACE("Release buffer failed");
        return 0;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "Release dec img buffer succeed");
    return 1;
}

}  // extern "C"
