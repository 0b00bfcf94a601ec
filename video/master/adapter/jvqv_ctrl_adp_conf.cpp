/*
 * The adapter interface on the whole engine: entering and leaving the
 * conference, the engine-wide modes main control keeps in its globals, the
 * remote loop of a receive stream and the two wallpaper controls of VIO.
 * Before the engine is initialised a setter writes main control's global;
 * afterwards the value travels to VCTL as an inner message, whose handler
 * applies it between its other messages.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "jvqv_ctrl_adp.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"

namespace {

/* The initialisation wait of JVQ_V_SetMTU: once a second, at most the engine core's 10 s. */
std::atomic<u32> g_initWaitStepMs{ 1000 };
// Both values are atomics, so JvqvAdpSetInitWait can change them while another thread waits in
// JVQ_V_SetMTU. WaitForInit reads each once on entry, so a change takes effect with the next wait.
std::atomic<u32> g_initWaitBoundMs{ 10000 };

// Mode setters pass their value in the 16-bit sub word, while the conference type and the packet
// size travel in p1 at full width. The second payload word stays 0. A result other than 0 means
// the message was not posted.
u32 SendToVctl(u16 id, u16 sub, u64 p1 = 0)
{
    return AdpSendLocal(TASKIDX_VCTL, TASKIDX_VCTL, id, sub, p1, 0);
}

// The wallpaper controls go from VIO to VRMS rather than to VCTL, and both payload words are used
// while the sub word stays 0.
u32 SendToVrms(u16 id, u64 p1, u64 p2)
{
    return AdpSendLocal(TASKIDX_VIO, TASKIDX_VRMS, id, 0, p1, p2);
}

/* 1 once the engine is initialised, polling within the bound; 0 when it ran out. */
bool WaitForInit()
{
    const u32 step = g_initWaitStepMs.load();
    const u32 bound = g_initWaitBoundMs.load();
    // The flag is tested before the bound, so one last test follows the last sleep. With a step of
    // 1000 and a bound of 10000 that gives tests at 0, 1000 and so on up to 10000: eleven tests
    // and ten sleeps. The count adds up the requested sleeps, not the time that really passed.
    for (u32 waited = 0;; waited += step) {
        if (JVQV_GetInitFlag() == 1) {
            return true;
        }
        if (waited >= bound) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
}

}  // namespace

extern "C" {

// A 0 leaves the stored value as it is. That also keeps the step above 0, without which the waited
// time in WaitForInit would not grow towards the bound.
void JvqvAdpSetInitWait(u32 stepMs, u32 boundMs)
{
    if (stepMs != 0) {
        g_initWaitStepMs.store(stepMs);
    }
    if (boundMs != 0) {
        g_initWaitBoundMs.store(boundMs);
    }
}

u32 JVQ_V_Conf_Start(u32 eConfType)
{
    if (static_cast<i32>(eConfType) > static_cast<i32>(JVQ_V_CONF_TYPE_MAX)) {
        ADP_ERR("input conf type is invalid!eConfType = %u", eConfType);
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Conf_Start Begin, eConfType[%u]", eConfType);
    {
        AdpConfLock lock;
        // Tested in the same lock scope as the writes below and ahead of them, so a refusal leaves
        // the conference state as it was.
        if (JVQV_IsInLocalLoop() == 1) {
            ADP_ERR("Err, system is in loc-loop, can not enter conf.");
            return JVQV_ERR;
        }
        ADP_INFO("----- Enter Conf. ConfType: %u.", eConfType);
        JVQV_SetConfType(eConfType);
        JVQV_SetInConfIcon(1);
        JVQV_McInitConf();
        JVQV_SetSvcConfIcon(0);
        (void)JvqvInitStmInConf();
    }
    // Posted only after the lock scope has closed, with the conference state already set. JVQV_OK
    // therefore means that VCTL has been told, not that it has handled the start.
    if (SendToVctl(VIDEO_CONF_START, 0, eConfType) != 0) {
        ADP_ERR("Send VIDEO_CONF_START Fail!");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Conf_Start eConfType[%u] succeed", eConfType);
    return JVQV_OK;
}

// The same order as the start: main control's state is ended under the lock first, then VCTL is
// told. The codecs go when VCTL handles the message, which may be after this returns.
u32 JVQ_V_Conf_End(void)
{
    {
        AdpConfLock lock;
        JVQV_EndConf();
    }
    ADP_INFO("ConfEnd: delete all codec.");
    if (SendToVctl(VIDEO_CONF_END, 0) != 0) {
        ADP_ERR("Send VIDEO_CONF_END Fail!");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Conf_End");
    return JVQV_OK;
}

// JVQ_V_Encoder_SetParamsEx calls this setter, the flow control setter and the auxiliary delay
// setter while it holds the conference lock, and none of the three takes that lock itself.
u32 JVQ_V_SetFrAdaptMode(u32 adaptMode)
{
    if (static_cast<i32>(adaptMode) > static_cast<i32>(JVQ_V_FRADAPT_BUTT) - 1) {
        ADP_LIMIT_SET("adaptMode", adaptMode, "JVQ_V_FRADAPT_BUTT");  // still applied
    }
    if (JVQV_GetInitFlag() == 0) {
        JVQV_SetFrAdaptMode(adaptMode);
        return JVQV_OK;
    }
    const u32 ret = SendToVctl(VIDEO_SET_FR_ADAPT_MODE, static_cast<u16>(adaptMode));
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "SEND JVQV_SET_FR_ADAPT_MODE MSG FAILED![x0%08x][%s]", ret, JVQV_ErrPrint(ret));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_SetRtpFlowCtrlMode(u32 enRtpFlowCtrlMode)
{
    // Unlike the frame rate adaptation mode, a value above the maximum is refused here before
    // either path, so neither the global nor VCTL gets to see it.
    if (enRtpFlowCtrlMode > JVQ_V_RTP_FLOWCTRL_MAX) {
        ADP_ERR("enRtpFlowCtrlMode out of range, error");
        return JVQV_ERR;
    }
    if (JVQV_GetInitFlag() == 0) {
        JVQV_SetRtpMode(enRtpFlowCtrlMode);
        return JVQV_OK;
    }
    const u32 ret = SendToVctl(VIDEO_SET_RTP_FLOWCTRL_MODE, static_cast<u16>(enRtpFlowCtrlMode));
    if (ret != 0) {
        ADP_ERR("SEND VIDEO_SET_RTP_FLOWCTRL_MODE MSG FAILED!lRet[x0%08x]", ret);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_Encoder_SetIsAuxDelay(u32 isAuxDelay)
{
    ADP_INFO("Set isAuxDelay to %u.", isAuxDelay);
    if (JVQV_GetInitFlag() == 0) {
        JVQV_SetIsAuxDelay(isAuxDelay);
        return JVQV_OK;
    }
    const u32 ret = SendToVctl(VIDEO_SET_IS_AUX_DELAY, static_cast<u16>(isAuxDelay));
    if (ret != 0) {
        ADP_ERR("SEND VIDEO_SET_IS_AUX_DELAY MSG FAILED!ret[0x%08x]", ret);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_MC_EnableSecHP10Per(u32 bSecHP10PerEnable)
{
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_MC_EnableSecHP10Per Begin, bSecHP10PerEnable[%u]", bSecHP10PerEnable);
    if (static_cast<i32>(bSecHP10PerEnable) > 1) {
        ADP_ERR("%s (%u) is not a boolean!", "bSecHP10PerEnable", bSecHP10PerEnable);
        return JVQV_ERR;
    }
    if (JVQV_GetInitFlag() == 0) {
        JVQV_SetSecSmallLostEnable(bSecHP10PerEnable);
        JVQV_LOG(JVQV_LOG_INFO, "Set bSecSmallLostEnable[%u]", bSecHP10PerEnable);
        return JVQV_OK;
    }
    // The sub word carries the new value and p1 the address of main control's global. The pointer
    // crosses as a plain integer, so it has a meaning only inside this process.
    const u32 ret = SendToVctl(VIDEO_ENABLE_SEC_HP_10PER, static_cast<u16>(bSecHP10PerEnable),
                               reinterpret_cast<u64>(JVQV_GetSecSmallLostEnableAddr()));
    if (ret != 0) {
        ADP_ERR("SEND VIDEO_ENABLE_SEC_HP_10PER MSG FAILED!lRet[x0%08x]", ret);
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Send VIDEO_ENABLE_SEC_HP_10PER bSecHP10PerEnable[%u]", bSecHP10PerEnable);
    return JVQV_OK;
}

// Can block the caller for the whole initialisation wait, 10 s with the default values, so it does
// not belong on a thread that must keep responding.
u32 JVQ_V_SetMTU(u32 size)
{
    ADP_INFO("JVQ_V_SetMTU begin, size[%u]", size);
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_SetMTU begin, size[%u]", size);
    // Clamped instead of refused: a size of 0 becomes the minimum and one above the maximum
    // becomes the maximum. The clamped size is what gets stored, sent and traced from here on.
    u32 mtu = size > JVQ_V_MTU_MAX ? JVQ_V_MTU_MAX : size;
    mtu = mtu < JVQ_V_MTU_MIN ? JVQ_V_MTU_MIN : mtu;
    // Stored before the wait, so main control has the size even when the wait runs out and the
    // caller gets an error.
    JVQV_SetMTU(static_cast<u16>(mtu));
    if (!WaitForInit()) {
        ADP_ERR("JVQ_V_SetMTU: engine not initialised, size[%u]", mtu);
        return JVQV_ERR;
    }
    const u32 ret = SendToVctl(VID_SUB_SET_MAX_NALU_LEN, 0, mtu);
    if (ret != 0) {
        ADP_ERR("SEND VID_SUB_SET_MAX_NALU_LEN MSG FAILED!ret[x0%08x]", ret);
        return JVQV_ERR;
    }
    ADP_INFO("JVQ_V_SetMTU success, size[%u]", mtu);
    return JVQV_OK;
}

u32 JVQ_V_SetRemoteLoop(u32 decStmNo, u32 bEnable)
{
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_SetRemoteLoop Begin, decStrmNo[%ul], bEnable[%u]", decStmNo, bEnable);
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("Input decStrmNo is illegal!");
        return JVQV_ERR;
    }
    // No message is involved here: main control's function runs on the caller's thread with the
    // lock held until return, so the result is that of the change itself.
    AdpConfLock lock;
    const u32 ret = JVQV_McSetRemLoopInConf(decStmNo, bEnable);
    if (ret != 0) {
        ADP_ERR("Set Remote Loop Fail!ulDecStmNo[%u] bEnabe[%u] ulRet[0x%08x]", decStmNo, bEnable, ret);
        return JVQV_ERR;
    }
    ADP_INFO("Set Remote Loop Success!ulDecStmNo[%u] bEnabe[%u]", decStmNo, bEnable);
    return JVQV_OK;
}

// The rate is passed on without a range check or a look at the initialisation flag. JVQV_OK says
// only that the message was posted.
u32 JVQ_V_SetWallpaperOutputFrameRate(u32 frameRate)
{
    ADP_INFO("framerate[%d]", static_cast<int>(frameRate));
    if (SendToVrms(VIDEO_SET_WALLPAPER_FRAMERATE, frameRate, 0) != 0) {
        ADP_ERR("Send VIDEO_SET_WALLPAPER_FRAMERATE msg failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_SetWallpaperDecState(u32 loc, u32 stopped)
{
    if (SendToVrms(VIDEO_SET_WALLPAPER_DEC_STATE, loc, stopped) != 0) {
        ADP_ERR("Send VIDEO_SET_WALLPAPER_DEC_STATE msg failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

void JVQ_V_SetDecIFrameInterval(u32 interval) { JVQV_SetDecIFrameInterval(interval); }

// Written straight to main control on the caller's thread whether or not the engine is
// initialised, so there is no message that could fail and the answer is JVQV_OK in every case.
u32 JVQ_V_Encoder_SetH264TarCIFEnc(u32 enable)
{
    ADP_INFO("JVQ_V_Encoder_SetH264TarCIFEnc Begin, enable[%u]", enable);
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Encoder_SetH264TarCIFEnc Begin, enable[%u]", enable);
    JVQV_SetH264TarCIFEnc(enable);
    return JVQV_OK;
}

// The return value is the setting itself and not a status code, so it must not be compared with
// JVQV_OK or JVQV_ERR.
u32 JVQ_V_Encoder_GetH264TarCIFEnc(void) { return JVQV_GetH264TarCIFEnc(); }

}  // extern "C"
