/*
 * Playback threads of the output HAL. Bring-up reads the configuration,
 * hands the output matrix and the default output map to the engine,
 * prepares the engine's filters and opens the default devices through the
 * PCM device layer, which starts one AudOutPlay thread per open device.
 * Each thread fetches one period of its equipments from the engine, writes
 * it (silence in the windows after an open and after a sleep change),
 * drives the engine's playback task when it is the driver, and reopens all
 * outputs after repeated write errors. Device-monitor events open, close
 * and reconfigure devices from the engine's monitor path.
 */
#include <errno.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "aud_ao_play.h"
#include "aud_common.h"
#include "aud_hal_dbg.h"
#include "os_msg.h"

namespace {

const char kHalAoTaskName[] = "AUDHALAO";
constexpr u32 kThreadNameLen = 32;
constexpr u32 kPortTypeLineOut = 9;  /* AUDIO_PORT_AO_LINEOUT */
constexpr u32 kPortTypeUsbSpk = 17;  /* AUDIO_PORT_USB_SPK */
constexpr u32 kPortTypeSoftSpk = 23; /* AUDIO_PORT_SOFT_SPK */
// Equipment numbers of the left and right USB speaker. AudUsbSpkPortEventStatus switches both
// together whenever a USB speaker comes or goes.
constexpr u32 kEquipUsbSpkL = 25;
constexpr u32 kEquipUsbSpkR = 26;
// Least time, in seconds, between two reopenings of all outputs by AudAOCheckReturnStatus. Without
// it a device that keeps failing would tear down the working ones again and again.
constexpr u32 kReopenAllGapSec = 100;
// A reported rate below this is taken to mean that no usable stream is present: OutPortDevEvent
// does not open the device, and MapUpdate treats the port as unplugged.
constexpr u32 kMinRate = 8000;

// Replaceable clock. While it is null, NowSeconds falls back to the system time.
std::atomic<AudAoSecondsFunc> g_seconds{nullptr};
// Set while the engine has nothing to play (AudAoSetPlayRest).
std::atomic<u32> g_playRest{0};
// A resting thread looks at its device at least this often.
constexpr u32 kRestCheckMs = 5000;
// Periods of silence a stream starts with again after a rest.
constexpr u32 kRestLeadPeriods = 3;

AudHalAOInfo *Info()
{
    return AudGetHalAOInfoPtr();
}

// nanosleep writes the unslept remainder back into ts, so after a signal the loop goes on with
// what is left instead of starting the full time again. Errors other than EINTR end the wait
// early.
void SleepMs(u32 ms)
{
    struct timespec ts;
    ts.tv_sec = ms / 1000u;
    ts.tv_nsec = (long)(ms % 1000u) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

u64 NowSeconds()
{
    AudAoSecondsFunc clock = g_seconds.load(std::memory_order_acquire);
    if (clock != nullptr) {
        return clock();
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (u64)tv.tv_sec;
}

// Thread entry given to AudInitPcmDevCfg. The device id travels by value inside the pointer
// argument, so there is no memory behind it to keep alive or free.
void *AudOutPlayThread(void *pcmId)
{
    (void)AudOutPlay((u32)(uintptr_t)pcmId);
    return nullptr;
}

// Reports a port change to the engine. In this code kind 0 goes with a connect or disconnect and
// kind 1 with a change of the stream on the port. Without a registered callback the event is
// logged and lost.
void CallPortEvent(u32 port, u32 kind, u32 value)
{
    void (*event)(u32, u32, u32) = AudAoCallback()->outputPortEventFunc;
    if (event == nullptr) {
        AO_LOG_NULL("AudAoCallback()->outputPortEventFunc");
        return;
    }
    event(port, kind, value);
}

// Ports outside the table are ignored, so callers may pass a port taken straight from the
// configuration.
void SetPlug(u32 port, u32 value)
{
    if (port < AUD_AO_OUT_PORT_NUM) {
        Info()->outPortPlug[port].store(value);
    }
}

// Counts up but stays at UINT32_MAX. The mute and data counters are compared with small limits, so
// a wrap to 0 after a long run would silence a playing stream again.
u32 Saturated(u32 value)
{
    return value == UINT32_MAX ? value : value + 1;
}

/* Bytes of one period of the device; 0 when it does not fit the output buffer. */
u32 PeriodBytes(const AudPcmDevInfo *dev)
{
    // The first factor is widened so that the product is formed in 64 bits. In 32 bits an
    // oversized period could wrap to a small value and pass the size check.
    u64 bytes = (u64)dev->periodSize * AudGetFormatSize(dev->format) * dev->channels;
    return bytes <= AUD_AO_DEV_BUFFER_BYTES ? (u32)bytes : 0u;
}

/* ---- drive ---- */

u32 DriveStep(AudHalAOInfo *info, AudPcmDevInfo *dev, const AudOutPcmCap *cap)
{
    void (*drive)(void) = AudAoCallback()->driveAoFunc;
    if (drive == nullptr || !IsAoEnable()) {
        return 0;
    }
    u32 drives = 0;
    if (cap->driverType == 0) {
        info->iisOut1RunTime.fetch_add(1);
        // The run time is counted before this check because AudResetIISOut1 sets it back to 0. The
        // period that performs the reset is therefore number 0 of the new run.
        if (info->iisNeedReset.load() != 0 || info->iisReopenTest.load() != 0) {
            AudResetIISOut1();
        }
        info->iis1OutProCnt.fetch_add(1);
        drive();
        info->driveAOCnt.fetch_add(1);
        drives = 1;
    } else if (cap->driverType == 1) {
        AudAoDevExtra *extra = AudGetOutPcmDevExtraById(dev->pcmId);
        u32 frameMs = info->outFrameLenMs.load();
        if (frameMs == 0) {
            /* Nothing to drive: banking the time would flood the engine
             * with drives once a frame length arrives. */
            extra->driveAccMs = 0;
            return 0;
        }
        // Each pass banks 10 ms at 44100 Hz and 8 ms at other rates. With a frame of 20 ms and a
        // 48000 Hz device the account goes 8, 16, 24: the third pass drives once and carries 4 ms
        // over, so the average pace stays right although periods and frames differ in length.
        extra->driveAccMs += dev->rate == 44100u ? 10u : 8u;
        if (extra->driveAccMs >= frameMs) {
            do {
                drive();
                info->driveAOCnt.fetch_add(1);
                extra->driveAccMs -= frameMs;
                drives++;
            } while (extra->driveAccMs / frameMs > drives);
        }
    }
    return drives;
}

/* ---- rest ---- */

bool StillResting()
{
    return g_playRest.load() != 0 && Info()->aoThreadRunFlag.load() != 0;
}

// Pauses the device's stream and waits until the rest ends or the device
// leaves `opened`; the drive restarts from nothing.
void RestStep(AudPcmDevInfo *dev)
{
    AudPcmRestStream(dev, StillResting, kRestCheckMs);
    // The emptied stream takes a few periods of silence first: filled by
    // drives alone, its first periods would ask the engine for frames
    // faster than its sources make them.
    const u32 bytes = PeriodBytes(dev);
    for (u32 i = 0; i < kRestLeadPeriods && bytes != 0 && dev->opened.load() != 0; i++) {
        (void)AudioWrite(dev->audio.load(), Info()->silence, bytes);
    }
    // Time banked before the rest belongs to a stream that has been emptied. Keeping it would
    // trigger a drive too early after the restart.
    AudGetOutPcmDevExtraById(dev->pcmId)->driveAccMs = 0;
}

/* ---- write one period ---- */

void WriteResultStep(AudHalAOInfo *info, AudPcmDevInfo *dev, AudAoDevExtra *extra, i32 result)
{
    if (result == 0) {
        AudHalDbgPublish(dev->pcmReturnErrTimes, 0);
        dev->contNoDataCnt = 0;
        dev->contDataCnt = Saturated(dev->contDataCnt);
        return;
    }
    if ((u32)result == AUD_PCM_PA_WRITE_BAD_STATE) {
        dev->contNoDataCnt = Saturated(dev->contNoDataCnt);
        if (dev->contNoDataCnt > extra->streamMaxErrCnt.load()) {
            extra->streamMaxErrCnt.store(dev->contNoDataCnt);
        }
        dev->contDataCnt = 0;
        return;
    }
    dev->retNoneZreoTime++;
    // The count must go up before AudAOCheckReturnStatus reads it: with the threshold of 3, the
    // third error without a successful write between is the one that can trigger the reopening.
    AudHalDbgPublish(dev->pcmReturnErrTimes, dev->pcmReturnErrTimes + 1);
    AO_LOG(AO_LOG_ERR, "Pcm Device [%u] pcm_write return error = %d Continuous ReturnErrorTimes[%d] ", dev->pcmId,
           (int)result, (int)dev->pcmReturnErrTimes);
    if (info->PcmReopenScheme.load() != 0) {
        AudAOCheckReturnStatus(dev, (u32)result);
    }
    // A failing write may return at once, so this pause keeps the thread from spinning on a broken
    // device.
    SleepMs(10);
}

void StreamActivityStep(AudPcmDevInfo *dev)
{
    // A stream becomes active with its 51st successful write in a row. A single bad state sets
    // contDataCnt to 0 and so makes it inactive at once, after which another 51 good writes are
    // needed. Other write errors change neither counter and leave the state as it was.
    u32 state = dev->contNoDataCnt <= 49 && dev->contDataCnt > 50 ? 1u : 0u;
    u32 old = dev->streamStatus.load();
    if (state != old) {
        AO_LOG(AO_LOG_INFO, "audio write stream status change(%u -> %u) ", old, state);
        if (dev->pcmId == AUD_AO_PCM_DOVI) {
            CallPortEvent(dev->monitorPort, 1, state);
        }
    }
    // A device that was closed meanwhile is stored as inactive whatever its counters say.
    dev->streamStatus.store(dev->opened.load() != 0 ? state : 0u);
}

// Fetches one period from the engine, chooses between it and silence, writes it and evaluates the
// result. A nonzero return makes AudOutPlay leave its loop; write errors are handled here and
// still return 0, so they do not end the thread.
u32 WriteOnePeriod(AudHalAOInfo *info, AudPcmDevInfo *dev, u32 drives)
{
    u32 ret = AudCheckPcmDevStatus(dev);
    if (ret != 0) {
        return ret;
    }
    AudAoDevExtra *extra = AudGetOutPcmDevExtraById(dev->pcmId);
    u8 *buffer = info->outBuffer[dev->pcmId];
    u32 bytes = PeriodBytes(dev);
    /* A period that does not fit the buffers cannot be played at all. */
    if (buffer == nullptr || bytes == 0 || dev->periodSize > AUD_AO_PORT_BUFFER_SAMPLES) {
        return 1;
    }
    // The period is fetched even when silence will be written below, so the engine's data keeps
    // moving through the mute windows and playback does not resume with old sound.
    u32 fill = AudGetSlotData(dev);
    // A virtual device without data skips the period entirely. The short sleep stands in for the
    // write that would otherwise pace the loop, and the mute counters do not advance.
    if (dev->backendType == AUD_PCM_BACKEND_VIRTUAL && fill == AUD_HAL_ERR_NO_DATA) {
        SleepMs(4);
        return 0;
    }
    /* Counted up in one step, so that a sleep-state command's restart
     * between reading and counting is not overwritten. */
    u32 sleepMute = extra->sleepMuteCnt.load();
    while (!extra->sleepMuteCnt.compare_exchange_weak(sleepMute, Saturated(sleepMute))) {
    }
    // sleepMute holds the value from before the increment, so counts 0 up to and including
    // AUD_AO_SLEEP_MUTE_PERIODS are silent, one period more than the constant. The start window
    // compares with less-than and covers exactly AUD_AO_START_MUTE_PERIODS periods. Either window
    // alone is enough to mute.
    const u8 *data = sleepMute <= AUD_AO_SLEEP_MUTE_PERIODS || dev->startMuteCnt < AUD_AO_START_MUTE_PERIODS
                         ? info->silence
                         : buffer;
    dev->startMuteCnt = Saturated(dev->startMuteCnt);

    // Reference data is processed once per engine drive, and only by the I2S device that does the
    // driving. Letting other devices do it too would process it more often than the engine
    // produces frames.
    if (dev->isDriver.load() != 0 && AudIsAoI2sPcm(dev->pcmId) && info->audSleepState.load() == 0) {
        for (u32 i = 0; i < drives; i++) {
            AudHalProRefData();
        }
    }
    struct timeval start;
    struct timeval end;
    // The times directly around the write show how long it blocked; AudRecordPcmBlockTime receives
    // both below.
    gettimeofday(&start, nullptr);
    u32 result = AudioWrite(dev->audio.load(), data, bytes);
    gettimeofday(&end, nullptr);
    if (dev->backendType == AUD_PCM_BACKEND_VIRTUAL) {
        // The callback gets the same data that was written, so during a mute window it sees
        // silence as well.
        void (*virtualIo)(u32, const void *, u32, u32) = AudAoCallback()->virtualIOStreamFunc;
        if (virtualIo != nullptr) {
            virtualIo(dev->monitorPort, data, dev->channels, dev->periodSize);
        }
    }
    // A positive return counts as success, so 384 becomes 0 here, while a value that is negative
    // as a signed number is passed on as an error.
    WriteResultStep(info, dev, extra, (i32)result > 0 ? 0 : (i32)result);
    StreamActivityStep(dev);
    (void)AudRecordPcmBlockTime(dev, (u64)start.tv_sec, (u64)start.tv_usec, (u64)end.tv_sec, (u64)end.tv_usec);
    // The device counts as ready once a first period has gone through the write, whatever the
    // result of that write was.
    if (dev->isReady.load() == 0) {
        dev->isReady.store(1);
    }
    return 0;
}

/* ---- USB speakers ---- */

void DropUsbReports(u32 card)
{
    AudHalAOInfo *info = Info();
    for (u32 i = 0; i < AUD_AO_USB_SPK_SLOTS; i++) {
        AudioMonitorDeviceEvent *saved = info->usbSpkReports[i];
        if (saved != nullptr && saved->pcm.cardId == card) {
            AO_LOG(AO_LOG_INFO, "delete USB SPK device info index = %d", (int)i);
            delete saved;
            info->usbSpkReports[i] = nullptr;
        }
    }
}

// Keeps a copy of the insert report in the first free slot, so that the speaker can be opened
// later when another one is removed. The slot owns the copy until DropUsbReports or OpenNextUsbSpk
// deletes it. With all slots taken the report is not kept, but the caller still opens the device.
void SaveUsbReport(const AudioMonitorDeviceEvent *event)
{
    AudHalAOInfo *info = Info();
    for (u32 i = 0; i < AUD_AO_USB_SPK_SLOTS; i++) {
        if (info->usbSpkReports[i] == nullptr) {
            info->usbSpkReports[i] = new (std::nothrow) AudioMonitorDeviceEvent(*event);
            if (info->usbSpkReports[i] != nullptr) {
                AO_LOG(AO_LOG_INFO, "save USB SPK device info index = %d", (int)i);
            }
            return;
        }
    }
}

// The parameters must be set from the report before the open, since one device entry serves
// whichever USB speaker is current.
u32 OpenWithReport(AudPcmDevInfo *dev, const AudioMonitorDeviceEvent *event)
{
    (void)AudHalSetPcmDevParam(dev, event, AUD_PCM_DIR_OUT);
    dev->used = 1;
    return AudHalOpenPcmDev(dev);
}

// Falls back to another connected USB speaker. Reports are tried in slot order; one that fails to
// open is deleted, so it is not tried again, and the search goes on. If none opens, the port is
// reported as unplugged.
void OpenNextUsbSpk(AudPcmDevInfo *dev)
{
    AudHalAOInfo *info = Info();
    for (u32 i = 0; i < AUD_AO_USB_SPK_SLOTS; i++) {
        AudioMonitorDeviceEvent *saved = info->usbSpkReports[i];
        if (saved == nullptr) {
            continue;
        }
        u32 ret = OpenWithReport(dev, saved);
        if (ret == 0) {
            AudHalSetUsbSpkCardId(saved->pcm.cardId);
            AudUsbSpkPortEventStatus(AUD_AO_PCM_USB_SPK, 1);
            AO_LOG(AO_LOG_INFO, "open next USB SPK success");
            return;
        }
        AO_LOG(AO_LOG_ERR, "open next USB SPK filad, ret[%d] ", (int)ret);
        delete saved;
        info->usbSpkReports[i] = nullptr;
        AudHalSetUsbSpkCardId(0);
    }
    AudUsbSpkPortEventStatus(AUD_AO_PCM_USB_SPK, 0);
}

// The speaker plugged in last wins: an insert closes the current one and opens the new one, while
// the older report stays saved for a fallback. A removal touches the device only if the removed
// card is the one it is set to; otherwise just the saved reports go.
void UsbSpkEvent(const AudioMonitorDeviceEvent *event)
{
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(AUD_AO_PCM_USB_SPK);
    if (event->insert != 0) {
        SaveUsbReport(event);
        (void)AudHalClosePcmDev(dev);
        AudHalSetUsbSpkCardId(0);
        SleepMs(10);
        u32 ret = OpenWithReport(dev, event);
        if (ret == 0) {
            AudUsbSpkPortEventStatus(AUD_AO_PCM_USB_SPK, 1);
            AudHalSetUsbSpkCardId(event->pcm.cardId);
            AO_LOG(AO_LOG_INFO, "USB SPK open success");
            return;
        }
        // The failed card's report has to go before the fallback search, which would otherwise try
        // the same card again.
        DropUsbReports(event->pcm.cardId);
        OpenNextUsbSpk(dev);
        AO_LOG(AO_LOG_ERR, "USB SPK open filad, ret[%d]", (int)ret);
        return;
    }
    DropUsbReports(event->pcm.cardId);
    if (dev->cardId == event->pcm.cardId) {
        (void)AudHalClosePcmDev(dev);
        SleepMs(10);
        OpenNextUsbSpk(dev);
    }
}

/* ---- other port events ---- */

void MapUpdate(const AudOutPcmSubDev *subDev, const AudioMonitorDeviceEvent *event)
{
    const AudAoCallbackFuncs *cb = AudAoCallback();
    u32 plugged = event->insert != 0 ? 1u : 0u;
    // An inserted port that reports too low a rate, such as 0, is handled as unplugged, because
    // there is no stream it could play.
    if (event->hasRate != 0 && event->pcm.rate < kMinRate) {
        plugged = 0;
    }
    for (u32 i = 0; i < subDev->channel && subDev->equip + i < AUD_AO_OUTPUT_EQUIP_NUM; i++) {
        u32 equip = subDev->equip + i;
        if (subDev->mapUsed != 0) {
            if (cb->setOutputMapUsedFunc != nullptr) {
                (void)cb->setOutputMapUsedFunc(equip, plugged);
            }
            AO_LOG(AO_LOG_INFO, "set Output[%u] MapUsed[%u]", equip, plugged);
        }
        if (subDev->mapEnable != 0) {
            if (cb->setOutputMapEnableFunc != nullptr) {
                (void)cb->setOutputMapEnableFunc(equip, plugged);
            }
            AO_LOG(AO_LOG_INFO, "set Output[%u] enable[%u]", equip, plugged);
        }
    }
    SetPlug(subDev->outPort, plugged);
    if (event->portType != kPortTypeSoftSpk) {
        CallPortEvent(subDev->outPort, event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE ? 1u : 0u, plugged);
    }
    if (subDev->outPort == AUD_AO_OUTPORT_HDMI1) {
        AudAoSwitchHdmi1OutEnable(Info()->mainOutPutType.load());
    }
}

// Handles ports other than the specially treated line-out and USB speaker connects. Ports without
// openpcm only get their mapping updated. For the others the PCM device is opened, closed or
// reconfigured first, and the mapping follows only if that succeeded, so the engine is not routed
// to a device that did not open.
void OutPortDevEvent(const AudioMonitorDeviceEvent *event)
{
    const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(event->portType);
    if (cap == nullptr) {
        AO_LOG_NULL("config");
        return;
    }
    const AudOutPcmSubDev *subDev = AudGetAoPcmSubDevByPortType(event->portType);
    if (subDev == nullptr) {
        AO_LOG_NULL("subDev");
        return;
    }
    if (cap->monitor.openpcm == 0) {
        MapUpdate(subDev, event);
        return;
    }
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(cap->pcmId);
    if (dev == nullptr) {
        AO_LOG_NULL("pcmDevInfo");
        return;
    }
    u32 ret = 0;
    if (event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE) {
        ret = AudHalPorcPcmSmapleChange(dev, event);
    } else {
        (void)AudHalSetPcmDevParam(dev, event, event->direct);
        if (event->insert != 0) {
            dev->used = 1;
            dev->isReady.store(1);
            // With too low a rate, or while a reopen is pending, the open is left out. ret stays 0
            // then, so the mapping is still updated.
            if (dev->rate >= kMinRate && dev->reopenPending.load() == 0) {
                ret = AudHalOpenPcmDev(dev);
            }
        } else {
            ret = AudHalClosePcmDev(dev);
        }
    }
    if (ret != 0) {
        AO_LOG(AO_LOG_ERR, "ProOutPortDevEvent insert[%u] Failed to operate the PCM.", (u32)event->insert);
        return;
    }
    MapUpdate(subDev, event);
}

}  // namespace

// Installs the clock used for the reopen gap; null goes back to the system time. The release store
// pairs with the acquire load in NowSeconds.
void AudAoSetSecondsFunc(AudAoSecondsFunc clock)
{
    g_seconds.store(clock, std::memory_order_release);
}

bool AudIsAoI2sPcm(u32 pcmId)
{
    return pcmId == AUD_AO_PCM_IIS_OUT_1 || pcmId == AUD_AO_PCM_IIS_OUT_2 || pcmId == AUD_AO_PCM_SOFT_SPK;
}

// Tells whether the engine may be driven. During sleep that needs ultrasound or srEnable to be on;
// a missing ultrasound callback counts as off. The system mute disables output in either case.
bool IsAoEnable(void)
{
    AudHalAOInfo *info = Info();
    if (info->audSleepState.load() != 0) {
        u32 (*ultra)(void) = AudAoCallback()->getUltraSoundEnableFunc;
        bool ultraOn = ultra != nullptr && ultra() != 0;
        if (!ultraOn && info->srEnable.load() == 0) {
            return false;
        }
    }
    return info->sysSpeakMute.load() == 0;
}

// Before the first reset data may flow at once. After a reset the run time restarts at 0 and must
// reach 10, so the output gets ten more driven periods to settle before reference data is
// processed again.
bool AudCanSndDataToMaec(void)
{
    AudHalAOInfo *info = Info();
    return info->iisResetCnt.load() == 0 || info->iisOut1RunTime.load() > 9;
}

void AudHalProRefData(void)
{
    u32 (*ref)(void) = AudAoCallback()->procRefDataFunc;
    if (ref == nullptr) {
        AO_LOG_NULL("AudAoCallback()->procRefDataFunc");
        return;
    }
    if (IsAoEnable() && AudCanSndDataToMaec()) {
        (void)ref();
    }
}

u32 AudReOpenPcmOutDev(u32 pcmId)
{
    AudPcmDevInfo *dev = AudHalAoGetPcmDev(pcmId);
    if (dev == nullptr) {
        return AUD_HAL_ERR_NULL;
    }
    return AudReOpenPcmDevice(dev);
}

void AudReOpenAllPcmOutDev(void)
{
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(id);
        if (dev->opened.load() == 0) {
            continue;
        }
        (void)AudReOpenPcmDevice(dev);
        // Starting from 0 again, each reopened device needs three new errors before it can ask for
        // another reopening.
        AudHalDbgPublish(dev->pcmReturnErrTimes, 0);
        AO_LOG(AO_LOG_INFO, "Pcm Device ReOpen! ID[%d] ", (int)id);
    }
}

void AudResetIISOut1(void)
{
    AudHalAOInfo *info = Info();
    (void)AudReOpenPcmOutDev(AUD_AO_PCM_IIS_OUT_1);
    info->iisOut1RunTime.store(0);
    info->iisResetCnt.fetch_add(1);
    info->iisNeedReset.store(0);
    info->iisReopenTest.store(0);
}

// Decides whether a failing device causes all open outputs to be reopened. It needs at least three
// counted errors, and after the first reopening also a gap of more than kReopenAllGapSec since the
// last one. If that one was at second 1000, a call at 1100 is refused and one at 1101 goes
// through.
void AudAOCheckReturnStatus(AudPcmDevInfo *dev, u32 result)
{
    if (dev == nullptr || dev->pcmReturnErrTimes < 3) {
        return;
    }
    AudHalAOInfo *info = Info();
    u64 callSec = dev->lastCallSec != 0 ? dev->lastCallSec : NowSeconds();
    // An installed clock takes precedence over the time recorded in the device, so that both sides
    // of the gap comparison come from the same clock.
    if (g_seconds.load() != nullptr) {
        callSec = NowSeconds();
    }
    u32 lastAll = info->pcmReOpenSecTime.load();
    if (info->pcmDeviceReopenTimes.load() != 0 && callSec <= (u64)lastAll + kReopenAllGapSec) {
        return;
    }
    AudReOpenAllPcmOutDev();
    u32 times = info->pcmDeviceReopenTimes.fetch_add(1) + 1;
    AO_LOG(AO_LOG_ERR,
           "All Pcm Device ReOpen! PcmReopenTimes[%d] pcm_write return [%d] pcmReOpenSecTime [%d]  callTime.tv_sec [%d]",
           (int)times, (int)result, (int)lastAll, (int)callSec);
    info->pcmReOpenSecTime.store((u32)callSec);
}

// Starts the silent window after a sleep change for all devices. The playback threads count these
// values up with compare-and-exchange, so the 0 stored here cannot be lost to a concurrent
// increment.
void AudAoRestartSleepMute(void)
{
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudGetOutPcmDevExtraById(id)->sleepMuteCnt.store(0);
    }
}

// Callers pass 0 when no USB speaker is in use. A failure is only logged and does not stop the
// opening or closing around it.
void AudHalSetUsbSpkCardId(u32 card)
{
    u32 (*setCard)(u32) = AudAoCallback()->setUsbSpkCardIdFunc;
    if (setCard == nullptr) {
        AO_LOG_NULL("AudAoCallback()->setUsbSpkCardIdFunc");
        return;
    }
    u32 ret = setCard(card);
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "set Play Dev[%u] MapUsed  failed, ret[%d]", card, (int)ret);
    }
}

// Publishes the USB speaker state in all places that depend on it: plug table, port event, both
// equipments and the automatic output mode, which comes last so that it finds the others updated.
void AudUsbSpkPortEventStatus(u32 pcmId, u32 inserted)
{
    if (pcmId != AUD_AO_PCM_USB_SPK) {
        return;
    }
    AO_LOG(AO_LOG_INFO, "Usb SpkPort EventStatus port[%u],Insert[%u]", pcmId, inserted);
    SetPlug(AUD_AO_OUTPORT_USB_SPK, inserted);
    CallPortEvent(AUD_AO_OUTPORT_USB_SPK, 0, inserted);
    const AudAoCallbackFuncs *cb = AudAoCallback();
    const u32 equips[2] = {kEquipUsbSpkL, kEquipUsbSpkR};
    const char *const failures[2] = {"set usb spk L failed, ret[%d]", "set usb spk R failed, ret[%d]"};
    for (u32 i = 0; i < 2; i++) {
        // A missing callback counts as a failure. Left and right are handled independently, so an
        // error on one side does not keep the other from being switched.
        u32 used = cb->setOutputMapUsedFunc != nullptr ? cb->setOutputMapUsedFunc(equips[i], inserted) : AUD_HAL_ERR_NULL;
        u32 enabled =
            cb->setOutputMapEnableFunc != nullptr ? cb->setOutputMapEnableFunc(equips[i], inserted) : AUD_HAL_ERR_NULL;
        if (used != AUD_HAL_OK || enabled != AUD_HAL_OK) {
            AO_LOG(AO_LOG_ERR, failures[i], (int)(used != AUD_HAL_OK ? used : enabled));
        }
    }
    AudAoProcAutoOutputModeDevChange(AUD_AO_AUTO_DEV_USB_SPK, inserted);
}

// Entry point for device-monitor events. Connect changes of line-out and USB speakers have their
// own paths; other events, including stream changes on those two port types, go to
// OutPortDevEvent.
void AudHaoProMonitorEvent(const AudioMonitorDeviceEvent *event)
{
    if (event == nullptr) {
        AO_LOG_NULL("event");
        return;
    }
    AO_LOG(AO_LOG_INFO, "Aud Hao Pro Monitor Event.portType: %s", AudsGetPortTypeEnumName(event->portType));
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == kPortTypeLineOut) {
        // Line-out opens no PCM device here. The insert state goes to the adapt layer, the plug
        // table and the engine's port event.
        u32 inserted = event->insert != 0 ? 1u : 0u;
        (void)AoAdaptCmdControl(AOADAPT_E_CMD_SET_LINEOUT_INSERT, &inserted);
        const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(kPortTypeLineOut);
        if (cap != nullptr) {
            SetPlug(cap->monitor.outPort, inserted);
            CallPortEvent(cap->monitor.outPort, 0, inserted);
        }
        return;
    }
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == kPortTypeUsbSpk) {
        UsbSpkEvent(event);
        return;
    }
    OutPortDevEvent(event);
}

/* ---- bring-up ---- */

u32 AudAOInitAOMap(void)
{
    u32 (*setMatrix)(const AudAoMatrixCfg *) = AudAoCallback()->setMatrixMapFunc;
    if (setMatrix == nullptr) {
        AO_LOG_NULL("AudAoCallback()->setMatrixMapFunc");
        return AUD_HAL_ERR_NULL;
    }
    // The matrix has to be filled in before its pointer is handed to the engine in the next call.
    AudioInitMaxtrixInfo();
    u32 ret = setMatrix(AudGetMaxtrixInfoPtr());
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "Config Board AO Matrix Failed!");
        return ret;
    }
    AO_LOG(AO_LOG_INFO, "AO map init success!!!");
    return AUD_HAL_OK;
}

namespace {

// Both callbacks are checked before either is called, so a missing one cannot leave an equipment
// used but not enabled.
u32 AudsHalAoSetOutEquipMap(u32 equip, u32 value)
{
    const AudAoCallbackFuncs *cb = AudAoCallback();
    if (cb->setOutputMapUsedFunc == nullptr) {
        AO_LOG_NULL("AudAoCallback()->setOutputMapUsedFunc");
        return AUD_HAL_ERR_NULL;
    }
    if (cb->setOutputMapEnableFunc == nullptr) {
        AO_LOG_NULL("AudAoCallback()->setOutputMapEnableFunc");
        return AUD_HAL_ERR_NULL;
    }
    u32 ret = cb->setOutputMapUsedFunc(equip, value);
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "set Output Map failed, ret[%d]", (int)ret);
        return ret;
    }
    ret = cb->setOutputMapEnableFunc(equip, value);
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "set Output Map Enable failed, ret[%d]", (int)ret);
        return ret;
    }
    return AUD_HAL_OK;
}

// Stops at the first equipment that fails; the ones before it stay switched on.
u32 AudSetAOOutputMap(void)
{
    u32 count = 0;
    const u32 *map = AudsGetDefaultOutMap(&count);
    for (u32 i = 0; i < count; i++) {
        u32 ret = AudsHalAoSetOutEquipMap(map[i], 1);
        if (ret != AUD_HAL_OK) {
            return ret;
        }
    }
    return AUD_HAL_OK;
}

u32 AudSetAOInfoEnable(u32 type, u32 value)
{
    if (type > 3) {
        AO_LOG(AO_LOG_ERR, "Invalid Ao info type[%d]", (int)type);
        return AUD_HAL_ERR_BAD_CMD;
    }
    u32 (*setInfo)(u32, const u32 *) = AudAoCallback()->setAOInfoFunc;
    if (setInfo == nullptr) {
        AO_LOG(AO_LOG_ERR, "Invalid funcptr");
        return AUD_HAL_ERR_NULL;
    }
    // The engine gets the address of a parameter, which is valid only for the duration of this
    // call.
    u32 ret = setInfo(type, &value);
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "setAOInfoFunc type[%d] failed, ret[%d]", (int)type, (int)ret);
    }
    return ret;
}

// Takes the pointer by reference so that it can be cleared after the deletion, which makes a
// second call harmless. Without a delete callback the pointer is kept.
void DeleteSplitter(void *&splitter, const char *failure)
{
    if (splitter == nullptr) {
        return;
    }
    void (*del)(void *) = AudAoCallback()->deleteFreqSplitFunc;
    if (del == nullptr) {
        AO_LOG(AO_LOG_ERR, "%s", failure);
        return;
    }
    del(splitter);
    splitter = nullptr;
}

void CheckAOInfoSp(void)
{
    AudHalAOInfo *info = Info();
    DeleteSplitter(info->spkL, "delete spkL freq split error");
    DeleteSplitter(info->spkR, "delete spkR freq split error");
    DeleteSplitter(info->spkBaseL, "delete spkBaseL freq split error");
    DeleteSplitter(info->spkBaseR, "delete spkBaseR freq split error");
    DeleteSplitter(info->lineOutBassL, "delete lineOutBassL freq split error");
    DeleteSplitter(info->lineOutBassR, "delete lineOutBassR freq split error");
}

// Creates the left and right splitters for line-out bass, speaker and speaker base, each pair from
// its own two filter tables. It is all or nothing: if one of the six cannot be made, the others
// are deleted again and the function fails.
u32 AudInitAOSplit(void)
{
    AudHalAOInfo *info = Info();
    void *(*create)(const AudAoSplitInit *, u32) = AudAoCallback()->initSplitFunc;
    if (create == nullptr) {
        AO_LOG_NULL("AudAoCallback()->initSplitFunc");
        return AUD_HAL_ERR_NULL;
    }
    /* Splitters of an earlier bring-up go first. */
    CheckAOInfoSp();
    const AudAoSplitInit bass = {AudGetFreqSplit48KOrder128To200HzHamming(),
                                 AudGetFreqSplit48KRevOrder128To200HzHamming(), AUD_AO_PERIOD_SAMPLES};
    const AudAoSplitInit spk = {AudGetFreqSplit48KOrder128To5KHzHamming(), AudGetFreqSplit48KRevOrder128To5KHzHamming(),
                                AUD_AO_PERIOD_SAMPLES};
    const AudAoSplitInit base = {AudGetFreqSplit48K3KHzHamming(), AudGetFreqSplit48KRev3KHzHamming(),
                                 AUD_AO_PERIOD_SAMPLES};
    info->lineOutBassL = create(&bass, 128);
    info->lineOutBassR = create(&bass, 128);
    info->spkL = create(&spk, 128);
    info->spkR = create(&spk, 128);
    info->spkBaseL = create(&base, 128);
    info->spkBaseR = create(&base, 128);
    if (info->lineOutBassL == nullptr || info->lineOutBassR == nullptr || info->spkL == nullptr ||
        info->spkR == nullptr || info->spkBaseL == nullptr || info->spkBaseR == nullptr) {
        CheckAOInfoSp();
        AO_LOG(AO_LOG_ERR, "Create Freq Split Failed!");
        return AUD_HAL_ERR_FAILED;
    }
    // These flags are set only after all six splitters exist.
    info->spkFreqSplitEnable.store(1);
    info->freqSplitReady.store(1);
    info->lowFreqSpkSplitEnable.store(AudsGetAoAlgCapacity()->spkFreqSplit);
    return AUD_HAL_OK;
}

}  // namespace

// Switches on the default outputs, passes the algorithm settings to the engine and sets the
// starting switches. It must run before AudInitPcmOutDevCfg: here every activeAoThread entry
// becomes 1, and the capability values written there would otherwise be overwritten.
u32 AudInitAOInfo(void)
{
    AudHalAOInfo *info = Info();
    if (AudSetAOOutputMap() != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "Aud Set AO Output Map failed");
        return AUD_HAL_ERR_FAILED;
    }
    const AudAoAlgCapacity *alg = AudsGetAoAlgCapacity();
    if (AudSetAOInfoEnable(0, alg->ve) != AUD_HAL_OK || AudSetAOInfoEnable(2, alg->spkAns) != AUD_HAL_OK ||
        AudSetAOInfoEnable(3, alg->spkFreqSplit) != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "Aud Set AO Info Enable failed");
        return AUD_HAL_ERR_FAILED;
    }
    for (u32 e = 0; e < AUD_AO_OUTPUT_EQUIP_NUM; e++) {
        info->outputSwitch[e].store(1);
    }
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        info->activeAoThread[id].store(1);
    }
    info->outPortPlug[AUD_AO_OUTPORT_HDMI2].store(1);
    info->outPortPlug[AUD_AO_OUTPORT_HDMI3].store(1);
    return AUD_HAL_OK;
}

// Prepares only the filters that the configuration asks for. A missing callback is therefore an
// error only when its filter is wanted, and farrowFilterReady is set only after a successful init.
u32 AudAOInitAlgorithm(void)
{
    AudHalAOInfo *info = Info();
    const AudAoAlgCapacity *alg = AudsGetAoAlgCapacity();
    if (alg->farrowFilter != 0) {
        u32 (*initFarrow)(void) = AudAoCallback()->initFarrowFilterFunc;
        if (initFarrow == nullptr) {
            AO_LOG(AO_LOG_ERR, "invalid ptr initFarrowFilterFunc");
            return AUD_HAL_ERR_NULL;
        }
        u32 ret = initFarrow();
        if (ret != AUD_HAL_OK) {
            AO_LOG(AO_LOG_ERR, "initFarrowFilterFunc failed, ret[0x%x]", ret);
            return ret;
        }
        info->farrowFilterReady.store(1);
    }
    if (alg->split != 0) {
        u32 ret = AudInitAOSplit();
        if (ret != AUD_HAL_OK) {
            return ret;
        }
    }
    AO_LOG(AO_LOG_INFO, "Ao algorithm init success!!!");
    return AUD_HAL_OK;
}

// Copies the configured capabilities into the device entries and registers the playback thread
// function for them. Entries without a capability or marked unused are passed over.
u32 AudInitPcmOutDevCfg(void)
{
    AudHalAOInfo *info = Info();
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
        if (cap == nullptr || cap->used == 0) {
            continue;
        }
        AudPcmDevInfo *dev = &info->pcmDevs[id];
        if (dev->state.load() != AUD_PCM_STATE_CLOSED) {
            /* A device that plays keeps its context; the new configuration
             * takes effect when it is opened again. */
            AO_LOG(AO_LOG_WARN, "aopcm[%d] is running, config kept", (int)id);
            continue;
        }
        AO_LOG(AO_LOG_INFO,
               "pcmConfig:{pcmName:%s, pcmDevID:%d,  cardId:%d, devicesId:%d, subDvcId:%d, deviceIsUsed:%d, "
               "audioType:%d, defaultOpen:%d, isDriver:%d, taskAffinity:%d, endianSwap:%d, pcmCfg:{channels:%d, "
               "rate:%d, period_size:%d, period_count:%d}}",
               AudGetAoPcmName(id), (int)id, (int)cap->cardId, (int)cap->deviceId, (int)cap->subDevId,
               (int)cap->used, (int)cap->audioType, (int)cap->defaultOpen, (int)cap->driverEnable,
               (int)dev->taskAffinity, (int)dev->endianSwap, (int)cap->config.channels, (int)cap->config.rate,
               (int)cap->config.periodSize, (int)cap->config.periodCount);
        AudPcmDevRecord record = AudOutPcmCapRecord(cap);
        if (AudInitPcmDevCfg(dev, &record, AudOutPlayThread, AUD_PCM_DIR_OUT) != 0) {
            AO_LOG(AO_LOG_ERR, "set aopcm[%d] name err", (int)id);
            return 1;
        }
        info->activeAoThread[id].store(cap->activeAoThread != 0 ? 1u : 0u);
    }
    // Read after the loop, so that it picks up the value the configuration has just set for HDMI1.
    info->hdmi1ActiveCfg = info->activeAoThread[AUD_AO_PCM_HDMI1].load();
    return 0;
}

// Brings the output side up and may be called again while devices play. The order matters: the
// configuration comes first because the later steps read it, and the devices open last because
// their threads start using the matrix, filters and buffers right away. It returns 1 at the first
// failure, without undoing earlier steps.
u32 AudsAOAdaptInit(const char *configRoot)
{
    AudHalAOInfo *info = Info();
    bool playing = false;
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        if (info->outBuffer[id] == nullptr) {
            // WriteOnePeriod ends its thread when this pointer is null, so the buffers are
            // attached before any device opens.
            info->outBuffer[id] = info->outArea[id];
        }
        playing = playing || info->pcmDevs[id].state.load() != AUD_PCM_STATE_CLOSED;
    }
    info->autoModeDev[AUD_AO_AUTO_DEV_INNER_SPK].inserted.store(1);
    info->autoModeDev[AUD_AO_AUTO_DEV_INNER_SPK].selected.store(1);
    if (playing) {
        /* The playback threads read the configuration: a bring-up while
         * they run (a terminal-type change) keeps the one they play by. */
        AO_LOG(AO_LOG_WARN, "AO config kept, output devices are playing");
    } else if (AudioInitAoDevicesConfig(configRoot) != 0) {
        AO_LOG(AO_LOG_ERR, "Aud Init AO config Failed!");
        return 1;
    } else {
        info->terminalType = AudHaoGetTerminalType();
    }
    u32 ret = AudAOInitAOMap();
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "AudInitAOMap Failed! ret<%#x>", ret);
        return 1;
    }
    ret = AudInitAOInfo();
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "AudAOInitAOInfo Failed! ret<%#x>", ret);
        return 1;
    }
    ret = AudAOInitAlgorithm();
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "AudAOInitAlgorithm Failed! ret<%#x>", ret);
        return 1;
    }
    if (AudInitPcmOutDevCfg() != 0) {
        return 1;
    }
    /* Devices already playing are left as they are. */
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudPcmDevInfo *dev = &info->pcmDevs[id];
        if (dev->state.load() != AUD_PCM_STATE_CLOSED || dev->opened.load() != 0) {
            continue;
        }
        ret = AudInitPcmThread(dev, 1);
        if (ret != 0) {
            AO_LOG(AO_LOG_ERR, "AudInitPcmOutThread failed,ret=%#x", ret);
            return 1;
        }
    }
    void (*portList)(void) = AudAoCallback()->setPortSupportListFunc;
    if (portList != nullptr) {
        portList();
    }
    return 0;
}

/* ---- the playback thread ---- */

void AudAoSetPlayRest(u32 rest)
{
    // The flag is cleared before the wake-up, so a woken thread that checks StillResting already
    // sees the end of the rest. Starting a rest needs no signal, since each thread reads the flag
    // on its next pass.
    g_playRest.store(rest != 0 ? 1u : 0u);
    if (rest == 0) {
        AudPcmWakeRested();
    }
}

// Body of a playback thread. It sets up the device's role, then plays one period per pass until
// the run flag is cleared, the device is closed or a period cannot be played. A device without a
// capability skips the loop and goes straight to the closing step.
u32 AudOutPlay(u32 pcmId)
{
    AO_LOG(AO_LOG_INFO, "AudOutPlay start device id: %d", (int)pcmId);
    AudPcmDevInfo *dev = AudHalAoGetPcmDev(pcmId);
    if (dev == nullptr) {
        return 0;
    }
    AudHalAOInfo *info = Info();
    const AudOutPcmCap *cap = AudGetOutPcmCapById(pcmId);
    u32 ret = 0;
    if (cap != nullptr) {
        // Remembers whether registration succeeded, so that only a registered task is unregistered
        // at the end. A failed registration is logged and playback goes on.
        bool registered = false;
        if (cap->driverEnable != 0) {
            u32 reg = OsMsgRegTask(kHalAoTaskName, 0, nullptr);
            if (reg != 0) {
                AO_LOG(AO_LOG_ERR, "%s Reg Task Failed, ret[%d]", AudGetAoPcmName(pcmId), (int)reg);
            } else {
                registered = true;
            }
        }
        dev->monitorType = cap->monitor.type;
        dev->monitorPort = cap->monitor.outPort;
        dev->isDriver.store(cap->driverEnable != 0 ? 1u : 0u);
        dev->streamStatus.store(0);
        AudGetOutPcmDevExtraById(pcmId)->driveAccMs = 0;
        const u32 monitorPort = cap->monitor.outPort;
        char threadName[kThreadNameLen] = {};
        AudioSetThreadName(threadName, sizeof(threadName), "AudPlay_%s", AudGetAoPcmName(pcmId));
        AudioSetTaskAffinityCpuCore(0, dev->taskAffinity);

        while (info->aoThreadRunFlag.load() != 0) {
            ret = AudCheckPcmDevStatus(dev);
            if (ret != 0) {
                AO_LOG(AO_LOG_INFO, "%s devices is close", AudGetAoPcmName(pcmId));
                break;
            }
            // An inactive output keeps its device open but neither drives nor writes. It looks
            // again every 8 ms, so switching it on takes effect without a reopen.
            if (info->activeAoThread[pcmId].load() == 0) {
                SleepMs(8);
                continue;
            }
            if (g_playRest.load() != 0) {
                RestStep(dev);
                continue;
            }
            // Driving comes before the write, so the engine has run for this pass when
            // WriteOnePeriod fetches its data.
            u32 drives = cap->driverEnable != 0 ? DriveStep(info, dev, cap) : 0u;
            ret = WriteOnePeriod(info, dev, drives);
            if (ret != 0) {
                AO_LOG(AO_LOG_ERR, "%s thread return, ret = 0x%x", AudGetAoPcmName(pcmId), ret);
                break;
            }
        }
        if (registered) {
            u32 unreg = OsMsgUnregTask(nullptr, 0, kHalAoTaskName);
            if (unreg != 0) {
                AO_LOG(AO_LOG_ERR, "%s Unreg Task Failed, ret[%d]", AudGetAoPcmName(pcmId), (int)unreg);
            }
        }
        // StreamActivityStep reports changes only while periods are written, so the end of this
        // stream has to be reported here.
        if (pcmId == AUD_AO_PCM_DOVI) {
            CallPortEvent(monitorPort, 1, 0);
        }
    }
    /* A thread that leaves while its device still counts as open (run flag
     * cleared, no buffer, no capability) closes it, so that no stream stays
     * open without a writer and the next open does not wait for a thread
     * that is gone. */
    if (ret != AUD_PCM_ERR_CLOSED) {
        dev->reopenPending.store(0);
        dev->opened.store(0);
        (void)AudCheckPcmDevStatus(dev);
    }
    AO_LOG(AO_LOG_INFO, "AudOutPlay[%s] stop device id: %d", AudGetAoPcmName(pcmId), (int)pcmId);
    return 0;
}
