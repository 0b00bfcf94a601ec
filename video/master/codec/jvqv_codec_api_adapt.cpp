/*
 * The plug-in call adapter. Each call finds the instance's plug-in record,
 * takes the function set of its plug-in codec type from the loader, checks
 * the slot it needs and calls it.
 */
#include "jvqv_codec_api_adapt.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"
#include "jvqv_trace.h"
#include "video_codec_open_dynamic.h"

// Routes engine calls for encoders, UVC streams, decoders and the web-camera snapshot into codec
// plug-ins, using a fresh copy of the function set on each call. Encoder calls pass the plug-in's
// own result back, while decoder calls reduce a plug-in failure to 1 and leave the code in the
// log. The snapshot encoder has its own record here: it is filled at create, fed by image
// messages, and its JPEG comes back through a callback that posts it to VIO. A failed hardware
// H.264 create starts a timed callback on a separate thread, which has to be ended through the
// stop functions or at unload.
#define CODEC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define CODEC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
// The name is evaluated twice, once for the trace and once for the log, so pass an expression
// without side effects. The do/while form lets the macro stand as one statement in an unbraced
// branch.
#define CODEC_NULL_REPORT(name)                          \
    do {                                                 \
        CODEC_ERR_TRACE("%s is NULL!", (name));          \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name)); \
    } while (0)

namespace {

// Indexes 0..12 belong to the encoder control. From 13 on, EncRecord looks for a UVC stream.
constexpr u32 kEncRecordMax = 13;
// Indexes 0..27 are ordinary decoders; 28 and 29 become wallpaper positions 0 and 1 in DecRecord.
constexpr u32 kDecRecordMax = 28;
// A record's encStreamIndex is the send stream number less 96, so index 3 is reported to the
// recreate callback as stream 99.
constexpr u32 kSendStreamBase = 96;
// Has to match JVQV_CODEC_UVC_ENC_IDX_BASE, since both describe where the UVC encoders start.
constexpr u32 kUvcEncIdxBase = 15;
/* The software H.264 encoder's bit-rate ceiling (kbit/s). */
constexpr u32 kH264SwMaxKbps = 10000;
// Serves as the snapshot's stream index, its plug-in channel and the sub-message id of both
// messages it sends.
constexpr u32 kWebCapChannel = 24;
constexpr u32 kWebCapDeviceId = 67;
constexpr u32 kWebCapWidth = 1920;
constexpr u32 kWebCapHeight = 1080;
constexpr u32 kWebCapFrameRate = 1;
constexpr u32 kWebCapBitRate = 8000;
// The limit also keeps the later u32 arithmetic exact: 41943040 + 128 = 41943168, far below the
// u32 maximum.
constexpr u64 kJpegMaxBytes = 41943040; /* 40 MiB */
// Names the engine buffer type for get and return, and also goes into the JPEG message's route
// word; the three uses have to agree.
constexpr u32 kJpegBufferType = 12;
/* The JPEG message announces 128 bytes more than the JPEG. */
constexpr u32 kJpegMsgTail = 128;
constexpr u16 kMsgWebCapJpegPicture = 0xe001;        /* VIDEO_PROXY_WEBCAP_JPEG_PICTURE */
constexpr u16 kMsgStopInnerCameraSnapshot = 0xa018;  /* OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT */

/*
 * The software recreates that wait their delay. Each copies the callback
 * and the stream number when it starts; the list's destructor (at unload)
 * ends the waiting ones, so none outlives the engine.
 */
class DelayedCalls {
public:
    ~DelayedCalls() { StopAll(); }

    // The new thread needs the mutex this method holds, so it cannot go past its first line until
    // the assignment to call.thread is complete and Start has returned. The caller never waits for
    // the delay itself. A null callback is accepted here and skipped when the delay ends.
    void Start(NuviVideoRecreateSwEncFn callback, u32 streamNo)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An earlier StopAll leaves the flag true. Without this reset a new call would end its
        // wait at once and never reach the callback.
        stopping_ = false;
        // Ended threads are collected here, on the next Start, so a finished call keeps its list
        // entry until then or until StopAll.
        Reap();
        calls_.emplace_back();
        Call &call = calls_.back();
        // The captured reference to the list node stays valid because std::list neither moves its
        // elements on insertion nor on splice. A vector in its place would leave running threads
        // with dangling references.
        call.thread = std::thread([this, &call, callback, streamNo] {
            std::unique_lock<std::mutex> wait(mutex_);
            // The predicate form returns the flag's value: true when StopAll ended the wait, false
            // when the full delay passed. Spurious wake-ups go back to waiting.
            const bool stopped = cv_.wait_for(wait, std::chrono::milliseconds(JVQV_CODEC_SW_RECREATE_DELAY_MS),
                                              [this] { return stopping_; });
            // The callback runs without the mutex, so it can take its time, or lead to another
            // Start, without blocking or deadlocking this class.
            wait.unlock();
            if (!stopped && callback != nullptr) {
                callback(streamNo);
            }
            std::lock_guard<std::mutex> done(mutex_);
            // Set under the mutex as the thread's last piece of work, so a Reap that sees it joins
            // a thread that is about to exit.
            call.done = true;
        });
    }

    // Cancels the calls still waiting and waits for those whose callback is already running, so it
    // can block as long as such a callback takes. With no calls pending it returns at once.
    void StopAll()
    {
        std::list<Call> calls;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            cv_.notify_all();
            // The nodes move to a local list so that the joins happen without the mutex, which
            // each thread still needs to wake up and to mark itself done. Joining under the lock
            // would deadlock. It also keeps a concurrent Reap from joining the same thread twice.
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
                // A std::thread destroyed while still joinable ends the process, so the join has
                // to come before the erase.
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

// Being a static object, its destructor runs StopAll at unload even when neither stop function was
// called.
DelayedCalls g_delayedCalls;

/* The MJPEG encoder of the web-camera snapshot (VCODEC and VENCIMG only). */
NuviVideoEncAdaptInfo g_webCapEnc;

void ReleaseWebCapInput(u32 channel, NuviVideoCodecImgInfo *picture)
{
    (void)JVQV_ReleaseOsInputBuffer(channel, picture);
}

/* The pass-through type of plug-in type 8, chosen once. */
u32 g_passThroughType = NUVI_VIDEO_CODEC_TYPE_NONE;

/* The plug-in block of an encoder index and where it lives: an encoder of
 * the encoder control (0..12) or a UVC stream (13 and 14 stream 0, 15 + n
 * stream n). */
struct EncTarget {
    NuviVideoEncAdaptInfo *rec = nullptr;
    JVQV_CODEC_ENC_INFO_S *info = nullptr;
    JVQV_CODEC_UVC_INFO_S *uvc = nullptr;
    u32 type = NUVI_VIDEO_CODEC_TYPE_NONE;
};

// Examples: 5 is encoder 5 of the encoder control, 13 and 15 both reach UVC stream 0, and 17
// reaches stream 2.
EncTarget EncRecord(u32 encIdx)
{
    EncTarget t;
    if (encIdx < kEncRecordMax) {
        t.info = JVQV_CodecGetEncMgntByIdx(encIdx);
        if (t.info == nullptr) {
            CODEC_NULL_REPORT("encInfo");
            return t;
        }
        t.rec = &t.info->encParams;
        // The type of a controlled encoder comes from the control record, not from
        // encParam.codecType; for UVC streams it is the other way round. A change of codec has to
        // reach the field that is read here.
        t.type = t.info->udwCodecType;
        return t;
    }
    const u32 uvcNo = encIdx < kUvcEncIdxBase ? 0 : encIdx - kUvcEncIdxBase;
    t.uvc = JvqvCodecGetUvcMgnt(uvcNo);
    if (t.uvc == nullptr) {
        CODEC_ERR_TRACE("JvqvCodecGetUvcMgnt error encIdx[%u]", encIdx);
        JVQV_LOG(JVQV_LOG_ERROR, "JvqvCodecGetUvcMgnt error encIdx[%u]", encIdx);
        return t;
    }
    t.rec = &t.uvc->encParams;
    t.type = t.rec->encParam.codecType;
    return t;
}

/* The encoder set of a type (7 runs on the 6 set); 0 or the engine code. */
u32 EncSet(u32 codecType, VideoCodecDynamicFun *fun, bool mapSeven)
{
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    // With mapSeven, type 7 is looked up as 6; create, delete and update ask for this, so all
    // three reach the same plug-in. Without it the type is used as given.
    const u32 type = mapSeven && codecType == 7 ? 6 : codecType;
    const u32 ret = loader->UseEncDynamicFunction(type, fun);
    if (ret != 0) {
        // The loader's own code appears in the trace, while callers get JVQV_CODEC_ERR_NO_FUN_SET
        // for both a missing loader and an unloaded library.
        CODEC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        JVQV_LOG(JVQV_LOG_ERROR, "No encoder plug-in of codecType[%u]: [%s] is not loaded", type,
                 loader->EncLibName(type)[0] != '\0' ? loader->EncLibName(type) : "none configured");
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    return 0;
}

/* The decoder record of an index: 0..27, or wallpaper decoder index - 28. */
NuviVideoDecAdaptInfo *DecRecord(u32 decIdx)
{
    if (decIdx < kDecRecordMax) {
        JVQV_CODEC_DEC_INFO_S *info = JVQV_CodecGetDecMgntByIdx(decIdx);
        if (info == nullptr) {
            CODEC_NULL_REPORT("decMgnt");
            return nullptr;
        }
        return &info->stDecAdaptInfo;
    }
    // The subtraction cannot wrap, because indexes below 28 have returned above. Index 29 gives
    // position 1.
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
    // Unlike EncSet, the loader's result goes back unchanged and unlogged, so decoder calls can
    // answer codes other than 0 and 1.
    return loader->UseDecDynamicFunction(codecType, fun);
}

void LogCreate(u32 encIdx, i32 ret, u32 type)
{
    JVQV_DEBUG_LOG("NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx, static_cast<u32>(ret), type);
    CODEC_INFO_TRACE("NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx, static_cast<u32>(ret), type);
    JVQV_LOG(JVQV_LOG_INFO, "NuviVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx,
             static_cast<u32>(ret), type);
}

void LogDelete(u32 encIdx, i32 ret, u32 type)
{
    JVQV_LOG(JVQV_LOG_INFO, "NuviVideoDeleteEncoder Enc[%u] ret[0x%08x], codecType[%u]", encIdx,
             static_cast<u32>(ret), type);
}

/* One picture through a set's encImage; 0 and 8 pass back without a log. */
u32 EncodeWith(const VideoCodecDynamicFun &fun, NuviVideoEncAdaptInfo *rec, NuviVideoCodecImgInfo *picture,
               u32 encIdx)
{
    if (fun.encImage == nullptr) {
        CODEC_NULL_REPORT("dyFun.encImage");
        return JVQV_CODEC_ERR_NO_ENC_IMAGE;
    }
    const i32 ret = fun.encImage(rec, picture);
    // The silent result is kept out of the log but still returned, so callers of the picture
    // functions have to expect it beside 0.
    if (ret != 0 && ret != JVQV_CODEC_ENC_RESULT_SILENT) {
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoEncOneImage Fail! EncNo[%u] ret[0x%08x]", encIdx, static_cast<u32>(ret));
    }
    return static_cast<u32>(ret);
}

/* A create or delete of the web-camera encoder on the type-6 set; a
 * missing slot answers 0x10000021 for both. */
u32 WebCapEncCall(bool create)
{
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(NUVI_VIDEO_CODEC_TYPE_MJPEG, &fun, false);
    if (setRet != 0) {
        return setRet;
    }
    // Both directions share the one static record, so a delete acts on whatever the last create
    // left in it.
    const NuviVideoEncCallFn call = create ? fun.creEnc : fun.delEnc;
    if (call == nullptr) {
        CODEC_NULL_REPORT(create ? "dyFun.creEnc" : "dyFun.delEnc");
        return JVQV_CODEC_ERR_NO_CRE_ENC;
    }
    const i32 ret = call(&g_webCapEnc);
    (create ? LogCreate : LogDelete)(kWebCapChannel, ret, NUVI_VIDEO_CODEC_TYPE_MJPEG);
    return static_cast<u32>(ret);
}

// The record of an encoder and its plug-in's entry `entry` (named name, its
// absence answered missing): 0 when both are there.
u32 FindEncCall(u32 encIdx, NuviVideoEncCallFn VideoCodecDynamicFun::*entry, const char *name, u32 missing,
                EncTarget *t, NuviVideoEncCallFn *call)
{
    *t = EncRecord(encIdx);
    // The target is written before any check, so it can be filled even on failure; the call
    // pointer is written only on success. The pointer is copied out of the local function set,
    // which may therefore go out of scope.
    if (t->rec == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(t->type, &fun, true);
    if (setRet != 0) {
        return setRet;
    }
    if (fun.*entry == nullptr) {
        CODEC_NULL_REPORT(name);
        return missing;
    }
    *call = fun.*entry;
    return 0;
}

// The texts of a decoder call: its entry's name, its failure (with the index
// and the plug-in's result) and its success (with the index; null: none).
struct DecCallTexts {
    const char *entry;
    const char *failed;
    const char *done;
};

// One call of a decoder's plug-in on its record; checkLimit refuses the
// wallpaper decoders' indexes first.
u32 RunDecCall(u32 decIdx, bool checkLimit, NuviVideoDecCallFn VideoCodecDynamicFun::*call, const DecCallTexts &t)
{
    // Tested before DecRecord, which would accept 28 and above as wallpaper decoders.
    if (checkLimit && decIdx >= kDecRecordMax) {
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
    if (fun.*call == nullptr) {
        CODEC_NULL_REPORT(t.entry);
        return 1;
    }
    const i32 ret = (fun.*call)(rec);
    // The plug-in's code survives only in the log line; the caller sees 1, the same answer as for
    // a missing record or slot.
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, t.failed, decIdx, static_cast<u32>(ret));
        return 1;
    }
    if (t.done != nullptr) {
        JVQV_LOG(JVQV_LOG_INFO, t.done, decIdx);
    }
    return 0;
}

}  // namespace

extern "C" {

void JVQV_CodeczOrizaStopDelayedCalls(void) { g_delayedCalls.StopAll(); }

// Fills the record's identity fields, calls creEnc, and for UVC streams follows with updateEnc.
// The rest of the record, callbacks and picture parameters included, has to be filled in by the
// caller beforehand.
u32 JVQV_CodeczOrizaCreEnc(u32 encIdx)
{
    const EncTarget t = EncRecord(encIdx);
    if (t.rec == nullptr) {
        // A missing UVC stream answers 1, a missing controlled encoder
        // JVQV_CODEC_ERR_NO_ENC_RECORD.
        return t.uvc == nullptr && encIdx >= kEncRecordMax ? 1u : JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    NuviVideoEncAdaptInfo *rec = t.rec;
    // These copies are taken at each create, so the plug-in sees the control record's current
    // numbers. updateRequest decides whether updateEnc follows below: 0 here, 1 for a UVC stream.
    if (t.info != nullptr) {
        rec->encStreamIndex = t.info->udwEncNo;
        rec->deviceId = t.info->udwDeviceId;
        rec->encParam.updateRequest = 0;
        rec->encParam.streamType = t.info->stProcCfgInfo.udwStmType;
    } else {
        rec->deviceId = t.uvc->outImgNo;
        rec->encParam.updateRequest = 1;
        rec->encParam.encLocation = 1;
    }
    const u32 type = t.type;
    // The cap is written into the record itself, so a request of 12000 kbit/s stays at 10000 for
    // later updates too. Other codec types keep their rate.
    if (type == NUVI_VIDEO_CODEC_TYPE_H264_SW && rec->encParam.publicParam.bitRate > kH264SwMaxKbps) {
        rec->encParam.publicParam.bitRate = kH264SwMaxKbps;
    }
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
    LogCreate(encIdx, ret, type);
    u32 result = static_cast<u32>(ret);
    // Only the hardware H.264 type has this fallback. The plug-in's real code is already in the
    // log from LogCreate, and the caller gets the pending code in its place, so it should not take
    // this answer as final.
    if (ret != 0 && type == NUVI_VIDEO_CODEC_TYPE_H264_HW) {
        /* The caller learns that a software encoder takes over shortly. */
        g_delayedCalls.Start(rec->encParam.encCallback.recreateSwEnc, kSendStreamBase + rec->encStreamIndex);
        result = JVQV_CODEC_ERR_SW_RECREATE_PENDING;
    }
    // The update's own result is dropped, so the value returned below is still the one from the
    // create.
    if (rec->encParam.updateRequest == 1) {
        if (fun.updateEnc == nullptr) {
            CODEC_NULL_REPORT("dyFun.updateEnc");
            return JVQV_CODEC_ERR_NO_UPDATE_ENC;
        }
        (void)fun.updateEnc(rec);
    }
    return result;
}

void JvqvCodecStopDelayedCalls(void)
{
    g_delayedCalls.StopAll();
}

// Calls the plug-in and returns its result; the instance's record is not cleared here, so its
// parameters remain for a later create.
u32 JVQV_CodeczOrizaDelEnc(u32 encIdx)
{
    EncTarget t;
    NuviVideoEncCallFn call = nullptr;
    const u32 missing = FindEncCall(encIdx, &VideoCodecDynamicFun::delEnc, "dyFun.delEnc", JVQV_CODEC_ERR_NO_DEL_ENC,
                                    &t, &call);
    if (missing != 0) {
        return missing;
    }
    const i32 ret = call(t.rec);
    LogDelete(encIdx, ret, t.type);
    // An encoder's pictures are the largest blocks the engine frees, in its
    // threads' heaps, which keep freed pages: hand them back now, or the
    // next share runs beside this one's leftovers.
    (void)malloc_trim(0);
    return static_cast<u32>(ret);
}

// Carries no parameters of its own: the caller first changes the instance's record, and this call
// makes the plug-in read it.
u32 JVQV_CodeczOrizaEncParamUpdate(u32 encIdx)
{
    EncTarget t;
    NuviVideoEncCallFn call = nullptr;
    const u32 missing = FindEncCall(encIdx, &VideoCodecDynamicFun::updateEnc, "dyFun.updateEnc",
                                    JVQV_CODEC_ERR_NO_UPDATE_ENC, &t, &call);
    if (missing != 0) {
        return missing;
    }
    const i32 ret = call(t.rec);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Update Enc[%u] Fail! ret[0x%08x]", encIdx, static_cast<u32>(ret));
    }
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaReqIFrame(u32 encIdx)
{
    const EncTarget t = EncRecord(encIdx);
    if (t.rec == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    const u32 type = t.type;
    // Any other type answers 1 before the loader is asked, and its record is left untouched.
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
    // The plug-in interface has no entry for an I-frame request, so it travels as a flag in the
    // record and needs updateEnc to be noticed.
    t.rec->encParam.publicParam.forceIdr = 1;
    const i32 ret = fun.updateEnc(t.rec);
    CODEC_INFO_TRACE("CodeczOrizaReqIFrame Enc[%u] ret[0x%08x], codecType[%d]", encIdx, static_cast<u32>(ret),
                     static_cast<int>(type));
    return static_cast<u32>(ret);
}

u32 JVQV_CodeczOrizaEncOneImg(u32 encIdx, void *picture)
{
    const EncTarget t = EncRecord(encIdx);
    if (t.rec == nullptr) {
        return JVQV_CODEC_ERR_NO_ENC_RECORD;
    }
    u32 type = t.type;
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        CODEC_NULL_REPORT("dlhandle");
        return JVQV_CODEC_ERR_NO_FUN_SET;
    }
    VideoCodecDynamicFun fun;
    // An instance without a codec type borrows the first loaded set, tried in the order 6, 4, 2.
    // If 6 is absent and 4 loaded, 4 is stored and used for all later pictures of such instances.
    // If none is loaded the stored value stays 8, and the next picture searches again.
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
    // Catches both a failed search, which leaves 8, and any larger value in the record.
    if (type >= NUVI_VIDEO_CODEC_TYPE_NUM) {
        CODEC_ERR_TRACE("codecType[%d] is not suport", static_cast<int>(type));
        return 1;
    }
    const u32 setRet = EncSet(type, &fun, false);
    if (setRet != 0) {
        return setRet;
    }
    return EncodeWith(fun, t.rec, static_cast<NuviVideoCodecImgInfo *>(picture), encIdx);
}

// Only confirms that a controlled encoder exists; no plug-in is called. The index is tested first
// so that the lookup never sees 13 or above, and UVC indexes therefore get the error.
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
        // Has to be written before creDec, which gets the record and can see the mark. For
        // decoders 0..27 the next JVQV_CodeczOrizaDecOneStream overwrites it with the frame's
        // time.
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
    // Reported after the plug-in has succeeded, and not for a first create or a wallpaper decoder.
    // The callback is optional, and its answer does not change the result.
    if (isReCreate && decIdx < kDecRecordMax && rec->decParam.decCallback.reportRecreateDone != nullptr) {
        (void)rec->decParam.decCallback.reportRecreateDone(decIdx);
    }
    return 0;
}

u32 JVQV_CodeczOrizaDelDec(u32 decIdx)
{
    // No index limit here, so wallpaper decoders 28 and 29 can be deleted this way, while pause
    // and update refuse them.
    return RunDecCall(decIdx, false, &VideoCodecDynamicFun::delDec,
                      { "dyFun.delDec", "Delete DecIdx[%u] Error! ret[0x%08x]", nullptr });
}

u32 JVQV_CodeczOrizaPauseDec(u32 decIdx)
{
    return RunDecCall(decIdx, true, &VideoCodecDynamicFun::pauseDec,
                      { "dyFun.pauseDec", "Pause DecIdx[%u] Error!eRet[0x%08x]", "Pause DecIdx[%u] succeed!" });
}

u32 JVQV_UpdateDec(u32 decIdx)
{
    return RunDecCall(decIdx, true, &VideoCodecDynamicFun::updateDec,
                      { "dyFun.updateDec", "Update decoder failed", "Update decoder succeed" });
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
    // The plug-in's stream entry has no time argument, so the time travels in the record and has
    // to be stored before the call. For wallpaper decoders the timeStamp argument is ignored.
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

// The answer is reversed from the other calls: 1 means released and 0 means any failure. The
// function set is chosen by the type stored in the picture, so no decoder index or record is
// needed.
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

// Writes only the fields below and leaves the others as they were. For the static snapshot record,
// which starts zeroed, the remaining callbacks are therefore null. The channel argument goes to
// channelId alone; the stream index is fixed at 24.
void JvqvCodeczOrizaGetJpegEncoderParam(u32 channel, NuviVideoEncAdaptInfo *record)
{
    if (record == nullptr) {
        CODEC_ERR_TRACE("%s is NULL!", "record");
        return;
    }
    record->encStreamIndex = kWebCapChannel;
    record->deviceId = kWebCapDeviceId;
    NuviVideoCodecEncParam &p = record->encParam;
    p.codecType = NUVI_VIDEO_CODEC_TYPE_MJPEG;
    p.channelId = channel;
    p.encLocation = 0;
    p.publicParam.width = kWebCapWidth;
    p.publicParam.height = kWebCapHeight;
    p.publicParam.frameRate = kWebCapFrameRate;
    p.publicParam.bitRate = kWebCapBitRate;
    p.releaseInputBuffer = ReleaseWebCapInput;
    p.encCallback.encDataOutProcess = JvqvCodeczOrizaOutputJpegStream;
    // Events and clock requests go to the engine's common functions; just the encoded data and the
    // release of the input picture take snapshot-specific ones.
    p.encCallback.codecCallback = JVQV_CodecCallback;
    p.encCallback.getClockTime = JVQV_CLK_getltime;
}

// The first argument is ignored. The second goes into reserved0 before creEnc runs, so each create
// brings its own value.
u32 JvqvCodeczOrizaCreateWebCapEnc(u32, u32 value)
{
    JvqvCodeczOrizaGetJpegEncoderParam(kWebCapChannel, &g_webCapEnc);
    g_webCapEnc.encParam.publicParam.reserved0 = value;
    return WebCapEncCall(true);
}

u32 JvqvCodeczOrizaDeleteWebCapEnc(void) { return WebCapEncCall(false); }

u32 JvqvCodecEncOneWebCapMjpegImg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_NULL_REPORT("msg");
        return 1;
    }
    if (msg->ulParam1 == 0) {
        CODEC_NULL_REPORT("msg->ulParam1");
        return 1;
    }
    // ulParam1 carries the address of an image header, not the picture itself. The header is only
    // read here, and its pOsImg is what the plug-in receives.
    const auto *header = reinterpret_cast<const JVQV_ENC_IMG_HEADER_S *>(msg->ulParam1);
    VideoCodecDynamicFun fun;
    const u32 setRet = EncSet(NUVI_VIDEO_CODEC_TYPE_MJPEG, &fun, false);
    if (setRet != 0) {
        return setRet;
    }
    return EncodeWith(fun, &g_webCapEnc, header->pOsImg, kWebCapChannel);
}

// Runs as the plug-in's data callback. The frame memory is valid only during this call, so the
// JPEG is copied into an engine buffer before it is sent to another task.
i32 JvqvCodeczOrizaOutputJpegStream(u32 channel, NuviVideoCodecEncStreamInfo *pstStreamInfo, u32 imgNo)
{
    if (pstStreamInfo == nullptr) {
        CODEC_NULL_REPORT("pstStreamInfo");
        return 1;
    }
    if (pstStreamInfo->pStmBuffer == nullptr) {
        CODEC_NULL_REPORT("pstStreamInfo->pStmBuffer");
        return 1;
    }
    const u64 size = pstStreamInfo->stmBuffSize;
    if (size == 0) {
        CODEC_ERR_TRACE("%s is Invalid!", "pstStreamInfo->stmBuffSize");
        return 1;
    }
    // Compared as u64, before the narrowing below, so a size beyond 32 bits cannot pass as a small
    // one.
    if (size > kJpegMaxBytes) {
        CODEC_ERR_TRACE("dataLen=%u error", static_cast<u32>(size));
        JVQV_LOG(JVQV_LOG_ERROR, "dataLen=%u error", static_cast<u32>(size));
        return 1;
    }
    JVQV_LOG(JVQV_LOG_INFO, "chnNo=%u imgNo=%u eFrameType=%u stmBuffSize=%zu uvcType=%u", channel, imgNo,
             pstStreamInfo->eFrameType, static_cast<size_t>(size), pstStreamInfo->encoderWord);
    /* The message names 128 bytes past the JPEG: the buffer holds them, zeroed. */
    const u32 jpegLen = static_cast<u32>(size);
    // A JPEG of 100000 bytes gets a buffer of 100128, with bytes 100000 to 100127 set to zero. The
    // same total is used for the message and for returning the buffer.
    const u32 announced = jpegLen + kJpegMsgTail;
    auto *buffer = static_cast<u8 *>(JVQV_GetBuffer(kJpegBufferType, announced));
    if (buffer == nullptr) {
        CODEC_ERR_TRACE("imageBuffe is null! channelID[%u] bufferLen[%u]", channel, jpegLen);
        JVQV_LOG(JVQV_LOG_ERROR, "imageBuffe is null! channelID[%u] bufferLen[%u]", channel, jpegLen);
        return 1;
    }
    std::memcpy(buffer, pstStreamInfo->pStmBuffer, jpegLen);
    std::memset(buffer + jpegLen, 0, kJpegMsgTail);
    TagJvqvSmsg jpeg;
    std::memset(&jpeg, 0, sizeof(jpeg));
    jpeg.kind = 1;
    jpeg.routeWord = kJpegBufferType;
    jpeg.usMsgID = kMsgWebCapJpegPicture;
    jpeg.usSubMsgID = kWebCapChannel;
    jpeg.ulParam1 = reinterpret_cast<u64>(buffer);
    jpeg.ulParam2 = announced;
    const u32 cpu = JVQV_GetLocalCpuId();
    // VIO runs on the master CPU, which may differ from the local one. Once the send succeeds the
    // buffer is no longer touched here; when it fails, this function still owns it and gives it
    // back.
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, JVQV_GetMasterCpuId(), TASKIDX_VIO, &jpeg) != JVQV_OK) {
        CODEC_INFO_TRACE("send VIDEO_PROXY_WEBCAP_JPEG_PICTURE failed");
        (void)JVQV_ReturnBuffer(buffer, announced, kJpegBufferType);
    }
    TagJvqvSmsg stop;
    std::memset(&stop, 0, sizeof(stop));
    stop.routeWord = JVQV_ROUTE_PLAIN;
    stop.usMsgID = kMsgStopInnerCameraSnapshot;
    stop.usSubMsgID = kWebCapChannel;
    // Sent whether or not the JPEG message got through, so one encoded picture ends the snapshot.
    // This message goes to the local CPU and carries no buffer, so a failed send needs no
    // clean-up.
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VLKSCFG, &stop) != JVQV_OK) {
        CODEC_INFO_TRACE("failed to send OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT to TASKIDX_OSV_AGENT_CONFIG");
    }
    // A failed send is traced but not reported to the plug-in; 1 is kept for bad input and a
    // missing buffer.
    return 0;
}

}  // extern "C"
