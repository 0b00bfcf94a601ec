/*
 * The logic tick and the logic execution. Changes live in the image records
 * until an execution hands every input and output engine to the OS
 * adaptation and commits, at once or on the second 100 ms tick after the
 * last deferred request, so a burst of changes is committed once. The
 * engine applications and the commits meet the codec callback thread only
 * under s_SemVioEngine.
 */
#include <atomic>
#include <chrono>
#include <mutex>

#include "os_sem.h"
#include "vio_logic_output.h"
#include "vio_logic.h"
#include "vio_logic_uvc.h"

namespace {

// Outputs 53 to 64, both ends included, are held back in a general pass:
// VIO_LogicCtrlJudgeIfNeedReConfigOutEng sends them their backup image unless an update names the
// engine.
constexpr u32 kEncOutFirst = 53;
constexpr u32 kEncOutLast = 64;
// Input port whose image SetBackground puts behind a sub-picture. The port is turned into an image
// type at each use, so the image has to exist by the time an output is configured.
constexpr u32 kBackgroundViPort = 23;

// Ticks counted so far. Time spent with the timer stopped is added when the timer is kicked again,
// so read it through VIO_LogicCtrlGetTimeoutCount, which also adds the idle periods still running.
std::atomic<u32> g_timeoutCount{0};
// Key-frame request periods, in ticks; 0 switches the request off. A nonzero value also keeps the
// logic timer running through LogicTickHasWork.
std::atomic<u32> g_reqLocEncIFrameTimeInterval{0};
std::atomic<u32> g_reqRemoteIFrameTimeInterval{0};
std::atomic<u32> g_setVoSrcType{0};
std::atomic<u32> g_setViParamType{0};

// The logic tick runs while it has work: a deferred execution or a key-frame
// period.
JvqvDemandTimer g_logicTimer(10, TASKIDX_VIO, TASKIDX_VIO, VIO_E_MSG_SET_LOGIC_TIMEOUT);

// While the tick is stopped the count still runs with the clock, so what
// measures time in ticks (the cursor delay) keeps measuring it.
std::mutex g_idleLock;
u64 g_idleSinceMs = 0;  // g_idleLock; 0 while the tick runs or never ran

// Monotonic milliseconds plus one. The extra one keeps the result from being 0, which
// g_idleSinceMs uses to say that the tick is running.
u64 NowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + 1;
}

// Whole 100 ms periods since the tick stopped; the remainder is dropped, so 250 ms of idling
// counts as 2. The caller must already hold g_idleLock, because the start time is read twice here.
u32 IdlePeriods()  // g_idleLock
{
    return g_idleSinceMs == 0 ? 0u : static_cast<u32>((NowMs() - g_idleSinceMs) / 100u);
}

// The condition handed to the timer's IdleUnless. Any new work that depends on the tick has to be
// added here, or the timer may stop while that work is still waiting.
bool LogicTickHasWork()
{
    return g_stVioState.LogicDo != 0 || g_reqLocEncIFrameTimeInterval.load() != 0 ||
           g_reqRemoteIFrameTimeInterval.load() != 0;
}

// Rounds down to an even number by clearing the lowest bit: 1081 becomes 1080, and 1 becomes 0.
u32 Even(u32 v)
{
    return v & ~1u;
}

void CommitLocked(void *)
{
    VIO_LogicCtrlEnableLogicCfg();
}

// Hands over all inputs, then all outputs. Update flag 0 together with the end index as encoder
// number means that no single encoder is being updated, so outputs 53 to 64 are sent their backup
// images.
void ApplyAllLocked(void *)
{
    VIO_LogicCtrlSetInEngine();
    VIO_TestDotAdd(51);
    VIO_LogicCtrlSetOutEngine(0, VIO_E_OUT_ENG_INDEX_BUTT);
}

// Configures one enabled output. The image is copied into the real-out record, both are adjusted,
// and the configuration is then built from the pair: general fields from the image, sub-pictures
// from the real-out record. A failed step leaves this output without a new configuration, while
// the caller's loop goes on to the next one.
void SetOutportEnable(u32 outEngNo, VioImage &image)
{
    VIO_TestDotAdd(40);
    if (VIO_LogicCtrlCheckImageFormat(&image) != 0) {
        VIO_DBG_ERR("VIO_LogicCtrlCheckImageInfo error!");
        return;
    }
    VIO_TestDotAdd(41);
    VioImage *realOut = VIO_LogicCtrlGetRealOutImage(outEngNo);
    if (realOut == nullptr) {
        VIO_NULL_TRACE("realOutImageInfo");
        return;
    }
    VIO_TestDotAdd(42);
    *realOut = image;
    if (realOut->VoSrcInfo.MPicMode > 68) {
        VIO_DBG_ERR("MPicMode[%d] is invalid!.", static_cast<int>(realOut->VoSrcInfo.MPicMode));
        return;
    }
    // Has to run before the configuration is built: it works out bFullScreen, backGround and
    // adaptedDynamicRange, which VIO_LogicCtrlConfigOsParams copies from the image.
    VIO_LogicCtrlOutEngineExOutPutSet(outEngNo, &image, realOut);
    // The configuration record is large: kept off the stack.
    static thread_local VIO_S_VO_CFG cfg;
    // The record outlives the call, so it is cleared each time. Otherwise an output would inherit
    // sub-pictures or encoder words from the output configured before it on this thread.
    std::memset(&cfg, 0, sizeof(cfg));
    if (VIO_LogicCtrlConfigOsParams(&cfg, &image, outEngNo, realOut) != 0) {
        return;
    }
    VIO_INFO_TRACE("OutEngNo(%u) subPicNum(%u) bFullScreen(%u) bUpdateEnc(%u) udwOutCpuId(%u).", outEngNo,
                   cfg.ulSubPicNum, cfg.bFullScreen, cfg.udwOutFlag2, cfg.udwCpuId);
    VIO_TestDotAdd(46);
    const u32 r = VIO_SetVoConfig(outEngNo, &cfg);
    VIO_TestDotAdd(47);
    if (r != JVQV_OK) {
        VIO_DBG_ERR("[OutEngNo:%u] VIO_SetVoConfig error! ", outEngNo);
    }
}

void SetOneOutEngine(u32 outEngNo, VioImage &image)
{
    VIO_TestDotAdd(37);
    if (image.Enable != 0) {
        SetOutportEnable(outEngNo, image);
    } else {
        VIO_LogicCtrlSetOutportNoEnable(outEngNo, &image);
    }
}

}  // namespace

// Runs fn between the wait and the post of the engine semaphore. Keeping both here means an early
// return inside fn cannot skip the release. The callback has no result, so failures inside it show
// up in the logs alone.
void VioWithEngineSem(void (*fn)(void *), void *arg)
{
    VioSemWaitTraced(&s_SemVioEngine);
    fn(arg);
    VioSemPostTraced(&s_SemVioEngine);
}

extern "C" {

// ---- the tick ----

void VIO_LogicCtrlSetTimeoutCount(void)
{
    g_timeoutCount++;
}

u32 VIO_LogicCtrlGetTimeoutCount(void)
{
    // The lock covers both the count and the idle periods. Without it a kick could add the idle
    // periods to the count between the two reads, and they would be counted twice.
    std::lock_guard<std::mutex> hold(g_idleLock);
    return g_timeoutCount.load() + IdlePeriods();
}

bool VIO_LogicCtrlKickTimer(void)
{
    std::lock_guard<std::mutex> hold(g_idleLock);
    // Idle time is folded into the count only after the kick succeeded; otherwise it stays open
    // and goes on growing. With a count of 40 and 350 ms idle, readers see 43 before the kick and
    // 43 after it.
    if (!g_logicTimer.Kick()) {
        return false;
    }
    g_timeoutCount += IdlePeriods();
    g_idleSinceMs = 0;
    return true;
}

void VIO_LogicCtrlTimerIdle(void)
{
    std::lock_guard<std::mutex> hold(g_idleLock);
    // The timer is sampled before and after IdleUnless so that the idle start is set only when it
    // really goes from running to stopped. Setting it again on a stopped timer would lose the idle
    // time gathered so far.
    const bool running = g_logicTimer.Id() != 0;
    g_logicTimer.IdleUnless(LogicTickHasWork);
    if (running && g_logicTimer.Id() == 0) {
        g_idleSinceMs = NowMs();
    }
}

u64 VIO_LogicCtrlTimerId(void)
{
    return g_logicTimer.Id();
}

u32 VIO_LogicCtrlGetReqLocEncIFrameTimeInterval(void)
{
    return g_reqLocEncIFrameTimeInterval.load();
}

u32 VIO_LogicCtrlGetReqRemoteIFrameTimeInterval(void)
{
    return g_reqRemoteIFrameTimeInterval.load();
}

void VIO_LogicCtrlSetReqIFrameTimeInterval(u32 localTicks, u32 remoteTicks)
{
    // Both periods are stored before the kick, so an idle check that follows already sees the
    // work. Setting both to 0 does not stop the timer here; VIO_LogicCtrlTimerIdle does that once
    // nothing else is pending.
    g_reqLocEncIFrameTimeInterval = localTicks;
    g_reqRemoteIFrameTimeInterval = remoteTicks;
    if (localTicks != 0 || remoteTicks != 0) {
        (void)VIO_LogicCtrlKickTimer();
    }
}

// Sends the periodic key-frame requests. A request is due when the count is a multiple of its
// period: with a period of 10, at counts 10, 20 and 30, about once a second. The zero test comes
// first because it guards the modulo. Type 0 asks the local encoder and type 1 the remote side.
void VIO_LogicCtrlDealIFrameReqMsg(void)
{
    const u32 n = VIO_LogicCtrlGetTimeoutCount();
    const u32 p = VIO_LogicCtrlGetReqLocEncIFrameTimeInterval();
    const u32 q = VIO_LogicCtrlGetReqRemoteIFrameTimeInterval();
    if (p != 0 && n % p == 0 && VioSeamsInUse()->adapter.forceEncOrDecReqIFrame(0) != 0) {
        VIO_DBG_ERR("reqLocEncIFrame failed. reqIFrameType[%d]", 0);
        return;
    }
    if (q != 0 && n % q == 0 && VioSeamsInUse()->adapter.forceEncOrDecReqIFrame(1) != 0) {
        VIO_DBG_ERR("reqRemoteIFrame failed. reqIFrameType[%d]", 1);
    }
}

// Counts a pending execution down and commits when it reaches 0. A deferred request starts at 2:
// the first tick makes it 1 and returns, the second makes it 0 and commits. An immediate request
// starts at 1, so its own call commits.
void VioLogicCtrlSetLogicEnableDo(void)
{
    if (g_stVioState.LogicDo == 0) {
        return;
    }
    if (g_stVioState.LogicTMR > 0) {
        g_stVioState.LogicTMR--;
    }
    if (g_stVioState.LogicTMR != 0) {
        VIO_INFO_TRACE("LogicTMR is not 0, return.\n");
        return;
    }
    // Cleared before LogicEnable is tested, so a commit that falls due while the logic is disabled
    // is used up. It takes another execution request to set LogicDo again.
    g_stVioState.LogicDo = 0;
    if (g_stVioState.LogicEnable == 0) {
        VIO_INFO_TRACE("not enable set logic, return.\n");
        return;
    }
    VIO_TestDotAdd(53);
    VioWithEngineSem(CommitLocked, nullptr);
    VIO_TestDotAdd(54);
}

// Commits what the engines were given and then refreshes the mouse configuration, whose result is
// ignored. Within this file it is reached through CommitLocked, with the engine semaphore held.
void VIO_LogicCtrlEnableLogicCfg(void)
{
    VIO_EnableOSConfig();
    (void)VioSeamsInUse()->logic.logicCtrlCurrMouseInfoCfg();
}

void VIO_LogicCtrlSetSetVoSrcType(u32 type)
{
    if (g_setVoSrcType.load() != type) {
        g_setVoSrcType = type;
    }
}

u32 VIO_LogicCtrlGetSetVoSrcType(void)
{
    return g_setVoSrcType.load();
}

void VIO_LogicCtrlSetSetViParamType(u32 type)
{
    if (g_setViParamType.load() != type) {
        g_setViParamType = type;
    }
}

u32 VIO_LogicCtrlGetSetViParamType(void)
{
    return g_setViParamType.load();
}

// ---- executions ----

void VioLogicCtrlSetLogicExecute(void)
{
    // A count of 1 lets the countdown reach 0 in the call below. It also overwrites the count of a
    // deferred request still waiting, so that request is served by this commit and does not cause
    // a second one.
    g_stVioState.LogicTMR = 1;
    g_stVioState.LogicDo = 1;
    // The engines must have their new configuration before the commit. Each of the two steps takes
    // and releases the engine semaphore by itself.
    VioLogicCtrlSetLogicNoEnable();
    VioLogicCtrlSetLogicEnableDo();
}

void VioLogicCtrlFreshVideoLinke(void)
{
    VioLogicCtrlSetLogicExecute();
}

// Reports success in every case: engine and commit failures are logged on the way and do not come
// back to the caller.
u32 VIO_LogicCtrlExecute(void)
{
    VioLogicCtrlSetLogicExecute();
    return VIO_OK;
}

void VioLogicCtrlSetLogicExecuteDelay(void)
{
    // Each new request puts the count back to 2, which pushes the commit out again during a burst.
    // Only the commit waits; the engines receive the current images in this call. LogicDo is set
    // before the kick so that the timer has a reason to stay running.
    g_stVioState.LogicTMR = 2;
    g_stVioState.LogicDo = 1;
    (void)VIO_LogicCtrlKickTimer();
    VioLogicCtrlSetLogicNoEnable();
}

void VioLogicCtrlSetLogicNoEnable(void)
{
    VIO_TestDotAdd(50);
    VioWithEngineSem(ApplyAllLocked, nullptr);
    VIO_TestDotAdd(52);
}

// Walks through the input engines and sends each enabled one its configuration. A failure in one
// engine moves on to the next, but a missing image record ends the whole pass.
void VIO_LogicCtrlSetInEngine(void)
{
    VIO_TestDotAdd(15);
    VIO_INFO_TRACE("begin to set InEngine");
    VIO_S_VI_CFG cfg;
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        u32 imgType = VIO_E_IMAGE_TYPE_BUTT;
        // A nonzero result is not necessarily an error: for a disabled image the helper has
        // already sent the disable records itself, and there is nothing left to do. The helper
        // also clears cfg, which is shared by all turns of this loop.
        if (NuviLogicCtrlSetInEngine(&cfg, e, 0, &imgType) != 0) {
            continue;
        }
        VioImage *image = VIO_LogicCtrlGetImage(imgType);
        if (image == nullptr) {
            VIO_ERR_TRACE("%s is NULL!", "pstImageInfo");
            return;
        }
        if (NuviLogicCtrlIudegParams(&cfg, e, image) != 0) {
            continue;
        }
        VIO_INFO_TRACE("[InEngNo :%d] [StmType :%d]", static_cast<int>(e), static_cast<int>(image->stInput.stmType));
        VIO_TestDotAdd(26);
        cfg.udwVideoPixel = VIO_LogicCtrlVioFmtToVideoFmt(image->Format);
        if (NuviLogicCtrlCopyParams(&cfg, e, image) != 0) {
            continue;
        }
        // One record goes to each CPU of the input, with just the CPU number changed. The count is
        // capped at 16 to stay within the range the other loops over cpuId accept, and a count of
        // 0 sends nothing. One failing CPU does not keep the others from being configured.
        const u32 n = image->cpu.actualIndex <= 16 ? image->cpu.actualIndex : 16;
        for (u32 i = 0; i < n; i++) {
            cfg.udwCpuId = image->cpu.cpuId[i];
            VIO_INFO_TRACE("--------- before VIO_SetViConfig, stCfgViParam.udwCpuId=%d ---------",
                           static_cast<int>(cfg.udwCpuId));
            const u32 r = VIO_SetViConfig(e, &cfg);
            VIO_TestDotAdd(28);
            if (r != JVQV_OK) {
                VIO_ERR_TRACE("[sdwInNo:%d] VIO_SetViConfig error! CpuId[%d]", static_cast<int>(e),
                              static_cast<int>(cfg.udwCpuId));
                VIO_DebugLog(__func__, __LINE__, "INFO: [sdwInNo:%d] VIO_SetViConfig error! CpuId[%d]",
                             static_cast<int>(e), static_cast<int>(cfg.udwCpuId));
            }
        }
    }
    VIO_TestDotAdd(29);
}

// Sends every output its configuration, from the live image or from the backup, and then the mouse
// configuration. An output without a valid image type or record ends the pass early, so the
// outputs after it and the mouse are not reached.
void VIO_LogicCtrlSetOutEngine(u32 encLinkUpdate, u32 encEngNo)
{
    VIO_TestDotAdd(30);
    VIO_INFO_TRACE("encEngNo(%u) encLinkUpdate(%u), begin to set OutEngine", encEngNo, encLinkUpdate);
    VIO_DebugLog(__func__, __LINE__, "INFO: encEngNo(%u) encLinkUpdate(%u), begin to set OutEngine", encEngNo,
                 encLinkUpdate);
    VioLogicCtrlResetDefaultImage();
    VioLogicCtrlRefreshSize();
    VIO_TestDotAdd(31);
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        VIO_TestDotAdd(32);
        const u32 imgType = VIO_LogicCtrlOutEngGetImgType(o);
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
            return;
        }
        VioImage *image = VIO_LogicCtrlGetImage(imgType);
        VioImage *backup = VIO_LogicCtrlGetBackupImage(imgType);
        if (image == nullptr || backup == nullptr) {
            VIO_NULL_TRACE(image == nullptr ? "imageInfo" : "backImageInfo");
            return;
        }
        // Nonzero means that this output is not the target of the pass, so the image it was last
        // given is sent again. Changes waiting in its live image stay there until a pass selects
        // the engine.
        if (VIO_LogicCtrlJudgeIfNeedReConfigOutEng(encLinkUpdate, encEngNo, o) != 0) {
            VIO_TestDotAdd(89);
            VIO_WARN_TRACE("OutEngNo(%u) encEngNo(%u) encLinkUpdate(%u) set Backup img info.", o, encEngNo,
                           encLinkUpdate);
            SetOneOutEngine(o, *backup);
        } else {
            VIO_TestDotAdd(36);
            // The backup is taken after this call because the call writes the full-screen,
            // background and dynamic range results into the image. The saved copy therefore holds
            // the values that were used.
            SetOneOutEngine(o, *image);
            *backup = *image;
        }
    }
    if (VioSeamsInUse()->logic.logicCtrlSetMouseConfig() != 0) {
        VIO_DBG_ERR("set mouse config error !");
    }
    VIO_TestDotAdd(48);
}

// Returns 0 for the live image and 1 for the backup. With update flag 1 and encoder 55, only
// output 55 gets 0. With flag 0, outputs 53 to 64 get 1 and the other valid outputs get 0.
u32 VIO_LogicCtrlJudgeIfNeedReConfigOutEng(u32 updateFlag, u32 encEngNo, u32 outEngNo)
{
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    if (updateFlag != 0 && outEngNo != encEngNo) {
        VIO_TestDotAdd(33);
        return 1;
    }
    if (updateFlag == 0 && outEngNo >= kEncOutFirst && outEngNo <= kEncOutLast) {
        VIO_TestDotAdd(34);
        return 1;
    }
    return 0;
}

// Maps image format numbers to the OS layer's numbers, which have gaps. Values below 117 pass
// unchanged, 117 to 125 become 119 to 127, 126 to 131 become 139 to 144, and everything higher
// becomes 145.
u32 VIO_LogicCtrlVioFmtToVideoFmt(u32 format)
{
    static const u32 kHigh[] = { 119, 120, 121, 122, 123, 124, 125, 126, 127, 139, 140, 141, 142, 143, 144 };
    if (format < 117) {
        return format;
    }
    if (format <= 131) {
        return kHigh[format - 117];
    }
    return 145;
}

// Fills the output record and returns 0 on success. It sets encoder and UVC words only for
// matching image types and leaves the rest alone, so the caller must pass a cleared record.
u32 VIO_LogicCtrlConfigOsParams(VIO_S_VO_CFG *cfg, const VioImage *image, u32 outEngNo, const VioImage *realOut)
{
    if (image == nullptr || realOut == nullptr) {
        VIO_NULL_TRACE(image == nullptr ? "imageInfo" : "realOutImageInfo");
        return 1;
    }
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT || cfg == nullptr) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    cfg->bEnable = image->Enable;
    cfg->ulImgNo = image->ImgType;
    cfg->bFullScreen = image->bFullScreen;
    cfg->bInterlace = image->interleave;
    cfg->udwPortMode = image->portMode;
    cfg->udwVideoPixel = VIO_LogicCtrlVioFmtToVideoFmt(image->Format);
    cfg->udwWidth = image->width;
    cfg->udwHeight = image->height;
    cfg->udwFrameRate = image->frameRate;
    cfg->udwColorDepth = image->colorDepth;
    cfg->udwColorSpace = image->colorSpace;
    cfg->udwColorGamut = image->colorGamut;
    cfg->udwDynamicRange = image->adaptedDynamicRange;
    cfg->ulSubPicNum = image->VoSrcInfo.SubPicNum;
    const u32 mode = image->VoSrcInfo.MPicMode;
    cfg->udwOutFlag = mode == 21 || mode == 67 || mode == 68 ? 1 : 0;
    cfg->udwCpuId = image->OutCpuId;
    cfg->udwOutParam = image->backGround;
    cfg->udwOutColorSpace = image->colorSpace;
    cfg->ullOutData = image->displayWord64;
    VioEncOutWords enc{};
    if (VioEncOutWordsOf(image->ImgType, &enc)) {
        cfg->udwMagicNum = enc.linkNum;
        cfg->udwPortType = enc.portType;
        cfg->lLayerStack = -1;
        cfg->udwOutFlag2 = enc.updateEnc;
        cfg->further0[0] = enc.carried[0];
        cfg->further0[1] = enc.carried[1];
        cfg->further0[2] = enc.carried[2];
        cfg->further0[3] = enc.codecType;
    }
    VioUvcOutWords uvc{};
    // Writes some of the same fields as the encoder block above, namely udwMagicNum, udwOutFlag2
    // and further0. If both lookups accepted an image type, the values from this block would
    // stand.
    if (VioUvcOutWordsOf(image->ImgType, &uvc)) {
        cfg->udwMagicNum = uvc.linkNum;
        cfg->udwOutFlag2 = uvc.updateFlag;
        cfg->udwMediaType = uvc.mediaType;
        std::memcpy(cfg->further0, uvc.displayWords, sizeof(uvc.displayWords));
    }
    // At this point the number still counts the image's own sub-pictures. The combining step below
    // replaces it with the number of entries written, backgrounds included.
    if (cfg->ulSubPicNum >= VIO_SUBPIC_SLOTS) {
        VIO_ERR_TRACE("OutEngNo(%u) subPicNum(%u) exceeds the limit.", outEngNo, cfg->ulSubPicNum);
        return 1;
    }
    VIO_TestDotAdd(45);
    return VIO_LogicCtrlCombPicParamCfgAndCheck(outEngNo, realOut, cfg);
}

}  // extern "C"

// ---- the combined picture of an output ----

namespace {

// Stores a rectangle as left, top, right and bottom edges. The edges are rounded and not the size,
// so x 101 with width 51 gives 100 and 152, a width of 52.
void TakeDest(VIO_S_VO_SUBPIC &e, u32 x, u32 y, u32 w, u32 h)
{
    e.r[2] = Even(x);
    e.r[3] = Even(y);
    e.r[4] = Even(x + w);
    e.r[5] = Even(y + h);
}

void TakeSrc(VIO_S_VO_SUBPIC &e, u32 x, u32 y, u32 w, u32 h)
{
    e.w[2] = Even(x);
    e.w[3] = Even(y);
    e.w[4] = Even(x + w);
    e.w[5] = Even(y + h);
}

// A physical output puts a background under a sub-picture whose background
// differs from its picture.
bool WantsBackground(u32 outEngNo, const VioImage &realOut, const VioSubPicSrc &sub)
{
    // The background size is rounded to even before the tests, so a width or height of 1 becomes 0
    // and counts as no background. Only outputs 0 to 7 qualify.
    const u32 bw = Even(sub.bgW);
    const u32 bh = Even(sub.bgH);
    return outEngNo <= 7 && (bw != sub.dstW || bh != sub.dstH) && bw != 0 && bh != 0 && realOut.colorGamut != 2 &&
           sub.isSurface != 0;
}

}  // namespace

// Fills the source and destination rectangles, the source image and the layer of one entry. The
// flags and the CPU number of the entry are set by VIO_LogicCtrlCombPicParamCfg before this call.
void SetForeground(VIO_S_VO_SUBPIC *e, const VioSubPicSrc *sub)
{
    VIO_INFO_TRACE("DX[%u] DY[%u] DZ[%u] DW[%u] DH[%u] IMG[%u]", sub->dstX, sub->dstY, sub->dstLayer, sub->dstW,
                   sub->dstH, sub->srcImgType);
    e->udwSrcInEng = VIO_LogicCtrlGetInEngNoByImgType(static_cast<i32>(sub->srcImgType));
    e->w[0] = sub->srcImgType;
    e->w[1] = sub->word;
    TakeSrc(*e, sub->srcX, sub->srcY, sub->srcW, sub->srcH);
    e->r[1] = sub->dstLayer;
    TakeDest(*e, sub->dstX, sub->dstY, sub->dstW, sub->dstH);
}

// Fills the entry behind a picture, one layer below it: a picture on layer 5 gets its background
// on layer 4. The whole background image is the source. If that image is missing the result is 1,
// and the caller does not count the entry, so the next sub-picture reuses the slot.
u32 SetBackground(VIO_S_VO_SUBPIC *e, const VioSubPicSrc *sub)
{
    VIO_INFO_TRACE("BX[%u] BY[%u] BZ[%u] BW[%u] BH[%u] IMG[%u]", sub->bgX, sub->bgY, sub->bgLayer, sub->bgW, sub->bgH,
                   sub->srcImgType);
    if (sub->dstLayer < 2) {
        VIO_ERR_TRACE("SubImage's destLayer[%u] is invalid!", sub->dstLayer);
    } else {
        e->r[1] = sub->dstLayer - 1;
    }
    e->w[1] = 1;
    TakeDest(*e, sub->bgX, sub->bgY, sub->bgW, sub->bgH);
    const u32 backType = VIO_LogicCtrlViGetImgType(kBackgroundViPort);
    const VioImage *back = VIO_LogicCtrlGetImage(backType);
    if (back == nullptr) {
        VIO_DBG_ERR("pstBackImageInfo IS NULL udwBlackImageType:%u", backType);
        return 1;
    }
    e->udwSrcInEng = VIO_LogicCtrlGetInEngNoByImgType(static_cast<i32>(back->ImgType));
    e->w[0] = back->ImgType;
    TakeSrc(*e, 0, 0, back->width, back->height);
    e->udwCpuId = sub->capCpuId;
    return 0;
}

extern "C" {

u32 VIO_LogicCtrlCombPicParamCfg(u32 outEngNo, const VioImage *realOutPtr, VIO_S_VO_CFG *cfg)
{
    if (realOutPtr == nullptr || cfg == nullptr) {
        VIO_NULL_TRACE(realOutPtr == nullptr ? "realOutImageInfo" : "config");
        return 1;
    }
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    // Sub-picture flags are copied from the real-out record, which keeps the
    // "used" mark of a background: a copy the caller owns.
    VioImage &realOut = *const_cast<VioImage *>(realOutPtr);
    // k counts entries written and i counts sub-pictures, and they drift apart with each
    // background. Two sub-pictures of which the first has a background give picture, background,
    // picture, and a final count of 3.
    u32 k = 0;
    const u32 n = realOut.VoSrcInfo.SubPicNum < VIO_SUBPIC_SLOTS ? realOut.VoSrcInfo.SubPicNum : VIO_SUBPIC_SLOTS;
    for (u32 i = 0; i < n; i++) {
        VioSubPicSrc &sub = realOut.VoSrcInfo.astSubPicSrc[i];
        const bool background = WantsBackground(outEngNo, realOut, sub);
        // An entry is written only where it fits: a background takes two.
        if (k + (background ? 2 : 1) > VIO_VO_SUBPIC_NUM) {
            VIO_LIMIT_TRACE("index", k + (background ? 2 : 1), "40");
            return 1;
        }
        VIO_S_VO_SUBPIC &e = cfg->astSubPic[k];
        e.r[0] = sub.ucDecFlag == 1 || sub.ucDecFlag == 3 ? 1 : 0;
        e.udwCpuId = sub.capCpuId;
        e.f0 = static_cast<u8>(sub.freeze != 0 ? 1 : 0);
        e.f1 = sub.isSurface;
        e.f2 = sub.fastOutput != 0 ? 1 : 0;
        e.usingGpu = sub.usingGpu != 0 ? 1 : 0;
        e.usingMemc = sub.usingMemc != 0 ? 1 : 0;
        e.f5 = sub.tailByte;
        e.v = sub.surfaceWord;
        e.d = sub.surfaceId;
        e.udwColorSpace = sub.ColorSpace;
        VIO_INFO_TRACE("multiPic colorSpace[%d], voParam colorSpace[%d]", static_cast<int>(sub.ColorSpace),
                       static_cast<int>(realOut.colorSpace));
        SetForeground(&e, &sub);
        if (background) {
            sub.used = 1;
            k += SetBackground(&cfg->astSubPic[k + 1], &sub) == 0 ? 2 : 1;
        } else {
            k += 1;
        }
        // Reaching the limit already counts as failure, so a successful result holds at most
        // VIO_VO_SUBPIC_NUM - 1 entries. On failure ulSubPicNum is not updated.
        if (k >= VIO_VO_SUBPIC_NUM) {
            VIO_LIMIT_TRACE("index", k, "40");
            return 1;
        }
    }
    cfg->ulSubPicNum = k;
    return 0;
}

u32 VIO_LogicCtrlCombPicParamCfgAndCheck(u32 outEngNo, const VioImage *realOut, VIO_S_VO_CFG *cfg)
{
    if (realOut == nullptr || cfg == nullptr) {
        VIO_NULL_TRACE("realOutImageInfo");
        return 1;
    }
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    if (VIO_LogicCtrlCombPicParamCfg(outEngNo, realOut, cfg) != 0) {
        VIO_DBG_ERR("Set Comb Pic failed ! OutEngNo :%u ", outEngNo);
        return 1;
    }
    VIO_INFO_TRACE("Sub pic num include back ground! ulSubPicNum:%u", cfg->ulSubPicNum);
    // This pass only reports. A missing or disabled source image is logged, and the output is
    // still configured with that entry.
    for (u32 i = 0; i < cfg->ulSubPicNum; i++) {
        const VioImage *src = VIO_LogicCtrlGetImage(cfg->astSubPic[i].w[0]);
        if (src == nullptr) {
            VIO_DBG_ERR("img[%d] is invalid, pstImageInfo is NULL! ", static_cast<int>(cfg->astSubPic[i].w[0]));
        } else if (src->Enable == 0) {
            VIO_INFO_TRACE("OutEngNo:[%u] src ImgNo[%u] is not enable! ", outEngNo, cfg->astSubPic[i].w[0]);
        }
    }
    return 0;
}

// Returns 1 only for exactly one sub-picture whose image has dynamic range 0. No sub-picture,
// several of them, or a missing image all give 0.
u32 VIO_LogicCtrlSubImgIsSingleAndSdr(u32 subPicNum, u32 subImgType)
{
    if (subPicNum != 1) {
        return 0;
    }
    const VioImage *sub = VIO_LogicCtrlGetImage(subImgType);
    if (sub == nullptr) {
        VIO_NULL_TRACE("subImageInfo");
        return 0;
    }
    return sub->dynamicRange == 0 ? 1 : 0;
}

void VIO_LogicCtrlOutEngineExOutPutSet(u32 outEngNo, VioImage *image, VioImage *realOut)
{
    if (image == nullptr || realOut == nullptr) {
        VIO_NULL_TRACE(image == nullptr ? "imageInfo" : "realOutImageInfo");
        return;
    }
    // The first sub-picture decides full screen: it must be the only one, start at 0,0 and match
    // the output size exactly. On a 1920x1080 output a picture of 1918x1080 does not count.
    const VioSubPicSrc &first = realOut->VoSrcInfo.astSubPicSrc[0];
    const u32 full = image->VoSrcInfo.SubPicNum == 1 && first.dstX == 0 && first.dstY == 0 &&
                             first.dstW == image->width && first.dstH == image->height
                         ? 1
                         : 0;
    image->bFullScreen = full;
    realOut->bFullScreen = full;
    image->backGround = 0;
    realOut->backGround = 0;
    // The adapted value starts from the configured range on each call and may be lowered below.
    // dynamicRange itself is not changed, so the output returns to its own range once the single
    // SDR picture is gone.
    image->adaptedDynamicRange = image->dynamicRange;
    realOut->adaptedDynamicRange = realOut->dynamicRange;
    if (outEngNo > 7) {
        return;
    }
    realOut->backGround = realOut->colorGamut != 2 ? 1 : 0;
    image->backGround = image->colorGamut != 2 ? 1 : 0;
    if (VIO_LogicCtrlSubImgIsSingleAndSdr(image->VoSrcInfo.SubPicNum, first.srcImgType) == 1 &&
        realOut->dynamicRange == 1) {
        VIO_INFO_TRACE("outEngNo(%u)'s SubPicNum is %u, SubImgType[%u] is SDR, force to change "
                       "dynamicRange[%u --> %u]\n",
                       outEngNo, image->VoSrcInfo.SubPicNum, first.srcImgType, realOut->dynamicRange, 0u);
        image->adaptedDynamicRange = 0;
        realOut->adaptedDynamicRange = 0;
    }
}

void VIO_LogicCtrlSetOutportNoEnable(u32 outEngNo, const VioImage *image)
{
    if (image == nullptr) {
        VIO_NULL_TRACE("imageInfo");
        return;
    }
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return;
    }
    // The record is large: kept off the stack.
    static thread_local VIO_S_VO_CFG cfg;
    // A cleared record means bEnable 0 and no sub-pictures, which is what switches the output off.
    // Only the image number, CPU and display words are then filled in.
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.ulImgNo = image->ImgType;
    cfg.udwCpuId = image->OutCpuId;
    cfg.udwOutValue = image->displayWord;
    cfg.ullOutExtra = image->displayWord64;
    VIO_TestDotAdd(38);
    const u32 r = VIO_SetVoConfig(outEngNo, &cfg);
    VIO_TestDotAdd(39);
    if (r != JVQV_OK) {
        VIO_ERR_TRACE("VIO_SetVoConfig return ret[%d]!", static_cast<int>(r));
    }
}

}  // extern "C"
