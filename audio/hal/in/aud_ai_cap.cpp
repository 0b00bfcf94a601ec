/*
 * Capture threads of the input HAL. Bring-up reads the configuration, pushes
 * the input map to the engine and opens the default devices through the PCM
 * device layer, which starts one AudInCap thread per open device. Each
 * thread reads 8 ms periods, guards the first periods and failed reads,
 * spreads the device's channels into the slot buffers and hands one frame
 * per input item to the engine. Device-monitor port events open, close and
 * reconfigure devices from the engine's monitor task.
 *
 * Flags shared with the command side are atomics; the per-device counters
 * belong to the device's thread, except where a port event touches them
 * while no thread runs.
 */
#include "aud_ai_cap.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "aud_common.h"
#include "aud_hal_dbg.h"
#include "os_msg.h"

#define AI_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AI_LOG_INFO 1u
#define AI_LOG_ERR 3u
#define AI_LOG_NULL(name) AI_LOG(AI_LOG_ERR, "Check pointer Failed ! %s is NULL ~!", (name))

namespace {

const char *const kPcmInNames[AUD_AI_PCM_NUM + 1] = {
    "I2S1",    "I2S2",    "I2S3",    "UAC",     "HDMI1",   "HDMI2",   "HDMI3",    "HDMI",
    "UsbMic1", "UsbMic2", "UsbMic3", "UsbMic4", "UsbMic5", "UsbMic6", "BrekCast", "OpsIn",
    "TypeC1",  "TypeC2",  "TypeC3",  "ShareIn", "DoviIn",  "SoftMic", "UltraMic", "Unknown",
};

const char kHalAiTaskName[] = "AUDHALAI";

std::atomic<AudAiClockFunc> g_clock{nullptr};
// Set while the engine needs no capture (AudAiSetCapRest).
std::atomic<u32> g_capRest{0};
// A resting thread looks at its device at least this often.
constexpr u32 kRestCheckMs = 5000;

void Now(struct timeval *now)
{
    AudAiClockFunc clock = g_clock.load(std::memory_order_acquire);
    if (clock != nullptr) {
        clock(now);
    } else {
        gettimeofday(now, nullptr);
    }
}

u32 ElapsedUs(const struct timeval &start, const struct timeval &end)
{
    i64 us = ((i64)end.tv_sec - (i64)start.tv_sec) * 1000000 + ((i64)end.tv_usec - (i64)start.tv_usec);
    if (us < 0) {
        return 0;
    }
    return us > (i64)UINT32_MAX ? UINT32_MAX : (u32)us;
}

void SleepUs(u32 us)
{
    struct timespec ts;
    ts.tv_sec = us / 1000000u;
    ts.tv_nsec = (long)(us % 1000000u) * 1000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

AudHalAIInfo *Info()
{
    return AudGetHalAIInfoPtr();
}

void *AudInCapThread(void *pcmId)
{
    (void)AudInCap((u32)(uintptr_t)pcmId);
    return nullptr;
}

void CallPortChange(u32 inPort, u32 kind, u32 value)
{
    void (*change)(u32, u32, u32) = Info()->callBack.inputPortChangeFunc;
    if (change == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.inputPortChangeFunc");
        return;
    }
    change(inPort, kind, value);
}

void CallSetAIMap(u32 inPort, u32 kind, i32 value)
{
    u32 (*setMap)(u32, u32, i32) = Info()->callBack.setAIMapFunc;
    if (setMap == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.setAIMapFunc");
        return;
    }
    (void)setMap(inPort, kind, value);
}

/* Bytes of one period of the device, whole frames only, within the raw buffer. */
u32 PeriodBytes(const AudPcmDevInfo *dev)
{
    u32 frameBytes = AudGetFormatSize(dev->format) * dev->channels;
    if (frameBytes == 0 || frameBytes > AUD_AI_RAW_BUFFER_BYTES) {
        return 0;
    }
    u32 samples = std::min(AudGetMonoSampleNum(dev->rate), AUD_AI_RAW_BUFFER_BYTES / frameBytes);
    return samples * frameBytes;
}

/* Stream activity after every read: reported to the engine on each change. */
void StreamActivityStep(AudPcmDevInfo *dev)
{
    u32 state;
    if (dev->contNoDataCnt > AUD_AI_NO_DATA_INACTIVE) {
        state = 0;
        dev->contDataCnt = 0;
    } else {
        state = dev->contDataCnt > AUD_AI_DATA_ACTIVE ? 1u : 0u;
    }
    if (state != dev->streamStatus.load() && dev->monitorType != AUD_AI_PORT_TYPE_NONE) {
        AI_LOG(AI_LOG_INFO, "pcmDevInfo streamStatus change:%u", state);
        CallPortChange(dev->monitorPort, AUD_AI_PORT_CHANGE_STREAM, state);
    }
    u32 stored = dev->opened.load() != 0 ? state : 0u;
    dev->streamStatus.store(stored);
    if (stored == 0) {
        SleepUs(AUD_AI_PERIOD_US);
    }
}

/* What a read with data leaves: silence, reopen budget and error padding. */
void ReadResultStep(AudPcmDevInfo *dev, u32 id, i32 result, u8 *raw, u32 bytes)
{
    if (id == AUD_AI_PCM_UAC_IN && dev->blockTime > AUD_AI_UAC_SILENCE_BLOCK_US) {
        memset(raw, 0, bytes);
    }
    if (dev->startMuteCnt < AUD_AI_START_MUTE_PERIODS && id != AUD_AI_PCM_ULTRA_MIC) {
        memset(raw, 0, bytes);
        dev->startMuteCnt++;
    }
    if (result == AUD_AI_READ_FAILED) {
        dev->processFailedCnt++;
        if (dev->processFailedCnt >= AUD_AI_FAILED_READS_PER_REOPEN) {
            dev->processFailedCnt = 0;
            u32 reopens = dev->reOpenCnt.load();
            if (reopens <= AUD_AI_REOPEN_MAX) {
                dev->reOpenCnt.store(reopens + 1);
                (void)AudReOpenPcmDevice(dev);
                AI_LOG(AI_LOG_ERR, "Pcm Device reOpenCnt %d [%d]", (int)(reopens + 1), (int)id);
            } else {
                (void)AudHalClosePcmDev(dev);
                AI_LOG(AI_LOG_ERR, "Pcm Device reOpenCnt over5 [%d]", (int)id);
            }
        }
    } else {
        dev->processFailedCnt = 0;
    }
    if (result != 0) {
        dev->retNoneZreoTime++;
        AudHalDbgPublish(dev->pcmReturnErrTimes, dev->pcmReturnErrTimes + 1);
        if (dev->blockTime < AUD_AI_PERIOD_US / 2) {
            SleepUs((AUD_AI_PERIOD_US - dev->blockTime) / 1000u * 1000u);
        }
    } else {
        AudHalDbgPublish(dev->pcmReturnErrTimes, 0);
    }
}

/* One period of a device: 0 to go on, else the status check's code. */
u32 CapOnePeriod(AudHalAIInfo *info, AudPcmDevInfo *dev, u32 id)
{
    u32 ret = AudCheckPcmDevStatus(dev);
    if (ret != 0) {
        return ret;
    }
    u8 *raw = info->rawBuffers[id];
    u32 bytes = PeriodBytes(dev);
    struct timeval start;
    struct timeval end;
    Now(&start);
    u32 result = bytes != 0 ? AudioRead(dev->audio.load(), raw, bytes) : AUD_PCM_IAUDIO_FAILED;
    Now(&end);
    AudHalDbgPublish(dev->blockTime, ElapsedUs(start, end));

    if (result == AUD_PCM_PA_READ_NO_DATA) {
        dev->contNoDataCnt++;
        if (dev->contNoDataCnt > dev->streamProcMaxErrCnt) {
            dev->streamProcMaxErrCnt = dev->contNoDataCnt;
        }
        StreamActivityStep(dev);
        SleepUs(dev->blockTime < AUD_AI_PERIOD_US ? AUD_AI_PERIOD_US - dev->blockTime : AUD_AI_PERIOD_US);
        return 0;
    }
    dev->contNoDataCnt = 0;
    dev->contDataCnt++;
    StreamActivityStep(dev);
    ReadResultStep(dev, id, (i32)result > 0 ? 0 : (i32)result, raw, bytes);

    if (dev->endianSwap == 1) {
        SwapsBigSmallEndian(raw, bytes);
    }
    (void)AudRecordPcmBlockTime(dev, (u64)start.tv_sec, (u64)start.tv_usec, (u64)end.tv_sec, (u64)end.tv_usec);

    AudHaiDevCapability *capability = AudHaiGetDevCapability();
    if (info->is3ACpu.load() != 0 && info->isCodecCpu.load() != 0 && capability != nullptr &&
        capability->arrayMic != 0 && id == AUD_AI_PCM_IIS_IN_1) {
        (void)AudHalAdaptProMicArrayInfo(AudGetHalMICInfoPtr(), raw, bytes);
    }
    if (dev->blockTime < AUD_AI_DROP_BLOCK_US && info->audSleepState.load() == 0) {
        (void)AudSendDevDataToAI(dev);
    }
    return 0;
}

/* ---- rest ---- */

bool StillResting()
{
    return g_capRest.load() != 0 && Info()->aiThreadRunFlag.load() != 0;
}

/* Drive step of a driver device with driver type 0. */
void DriveStep(AudHalAIInfo *info)
{
    info->iis1InProCnt.fetch_add(1);
    if (info->audSleepState.load() != 0 && info->srEnable.load() == 0) {
        return;
    }
    u32 (*drive)(void) = info->callBack.driveAiFunc;
    if (drive == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.driveAiFunc");
        return;
    }
    (void)drive();
    info->driveAICnt.fetch_add(1);
}

/* Run by the I2S threads before each read; the first that sees the request
 * resets all three inputs. */
void IisResetStep(AudHalAIInfo *info, u32 id)
{
    if (id > AUD_AI_PCM_IIS_IN_3 || info->iisNeedReset.exchange(0) == 0) {
        return;
    }
    for (u32 i = 0; i < AUD_AI_IIS_NUM; i++) {
        AudPcmDevInfo *iis = &info->pcmDevs[i];
        iis->reopenPending.store(1);
        iis->opened.store(0);
    }
    info->ulSlotDataCnt = 0;
    info->lSlotHeadIndex = 0;
    info->lLostMach = 0;
    memset(info->headerBuffer, 0, sizeof(info->headerBuffer));
    for (AudIisCheckInfo &check : info->iisCheck) {
        check = AudIisCheckInfo{};
    }
    info->iisResetCnt.fetch_add(1);
    info->iisReopenTest.store(0);
}

/* Waits, at most a second per listed device, until the devices that must be
 * closed before target opens are closed. */
void WaitMutexPcms(const AudInPcmCap *cap, const AudPcmDevInfo *target)
{
    const char *targetName = AudAiPcmDevName(target->pcmId);
    u32 count = std::min(cap->mutexCount, AUD_AI_MUTEX_PCM_MAX);
    for (u32 k = 0; k < count; k++) {
        AudPcmDevInfo *mutexDev = AudGetInPcmDevInfoById(cap->mutexPcms[k]);
        if (mutexDev == nullptr) {
            continue;
        }
        const char *mutexName = AudAiPcmDevName(cap->mutexPcms[k]);
        AI_LOG(AI_LOG_INFO, "mutex pcm[%s] status[%u], try open target pcm[%s] start.", mutexName,
               mutexDev->state.load(), targetName);
        u32 polls = 0;
        while (mutexDev->state.load() != AUD_PCM_STATE_CLOSED && polls < AUD_AI_MUTEX_POLLS) {
            SleepUs(AUD_AI_MUTEX_POLL_MS * 1000u);
            polls++;
        }
        if (mutexDev->state.load() != AUD_PCM_STATE_CLOSED) {
            AI_LOG(AI_LOG_ERR, "pcm dev[%s] is waiting for openning, dev[%s] now is [%u]. stop wait time:%ums.",
                   targetName, mutexName, mutexDev->state.load(), AUD_AI_MUTEX_POLLS * AUD_AI_MUTEX_POLL_MS);
            return;
        }
        AI_LOG(AI_LOG_INFO, "mutex pcm[%s] status[%u], try open target pcm[%s] end. cnt:%d", mutexName,
               mutexDev->state.load(), targetName, (int)polls);
    }
}

void NotifyPortEvent(u32 inPort, const AudioMonitorDeviceEvent *event)
{
    u32 plugged = event->insert != 0 ? 1u : 0u;
    if (event->hasRate != 0 && event->pcm.rate < AUD_AI_MIN_RATE) {
        plugged = 0;
    }
    if (inPort < AUD_AI_INPORT_NUM) {
        Info()->inPortPlug[inPort].store(plugged);
    }
    if (inPort != AUD_AI_INPORT_OPS) {
        CallSetAIMap(inPort, AUD_AI_MAP_ENABLE, (i32)plugged);
    }
    CallPortChange(inPort, event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE ? 1u : 0u, plugged);
}

// A device plugged in again may come with its items right: each is said
// again once.
void ForgetBadItems(u32 pcmId)
{
    if (pcmId < AUD_AI_PCM_NUM) {
        for (std::atomic<u32> &word : Info()->badItemSaid[pcmId]) {
            word.store(0);
        }
    }
}

void GenericPortEvent(const AudioMonitorDeviceEvent *event)
{
    AudInPcmCap *cap = AudGetInPcmCapByPortType(event->portType);
    if (cap == nullptr || cap->used == 0) {
        AI_LOG_NULL("config");
        return;
    }
    AudPcmDevInfo *dev = AudGetInPcmDevInfoById(cap->pcmId);
    if (cap->monitor.openpcm != 0 && dev != nullptr) {
        if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE) {
            (void)AudHalSetPcmDevParam(dev, event, event->direct);
            dev->reOpenCnt.store(0);
            /* The failure count is the device thread's own; it is cleared here
             * only while no thread runs, and the thread clears it on success. */
            if (dev->state.load() == AUD_PCM_STATE_CLOSED) {
                dev->processFailedCnt = 0;
            }
            u32 ret = 0;
            if (event->insert != 0) {
                if (dev->rate >= AUD_AI_MIN_RATE && dev->reopenPending.load() == 0) {
                    WaitMutexPcms(cap, dev);
                    ForgetBadItems(cap->pcmId);
                    ret = AudHalOpenPcmDev(dev);
                }
            } else {
                ret = AudHalClosePcmDev(dev);
            }
            if (ret != 0) {
                AI_LOG(AI_LOG_ERR, "ProOutPortDevEvent insert[%u] Failed to operate the PCM.", (u32)event->insert);
                return;
            }
        } else {
            WaitMutexPcms(cap, dev);
            (void)AudHalPorcPcmSmapleChange(dev, event);
        }
    }
    NotifyPortEvent(cap->monitor.inPort, event);
}

void UsbMicInsert(const AudioMonitorDeviceEvent *event)
{
    for (u32 id = AUD_AI_PCM_USB_MIC_FIRST; id <= AUD_AI_PCM_USB_MIC_LAST; id++) {
        AudPcmDevInfo *dev = &Info()->pcmDevs[id];
        u32 freeSlot = 0;
        if (!dev->usbSlotUsed.compare_exchange_strong(freeSlot, 1)) {
            continue;
        }
        (void)AudHalSetPcmDevParam(dev, event, event->direct);
        ForgetBadItems(id);
        if (AudHalOpenPcmDev(dev) != 0) {
            dev->usbSlotUsed.store(0);
            return;
        }
        AudUsbMicPortEventStatus(id, 1, event->pcm.cardId);
        return;
    }
}

void UsbMicRemove(const AudioMonitorDeviceEvent *event)
{
    for (u32 id = AUD_AI_PCM_USB_MIC_FIRST; id <= AUD_AI_PCM_USB_MIC_LAST; id++) {
        AudPcmDevInfo *dev = &Info()->pcmDevs[id];
        if (dev->usbSlotUsed.load() == 0 || dev->cardId != event->pcm.cardId) {
            continue;
        }
        (void)AudHalClosePcmDev(dev);
        dev->usbSlotUsed.store(0);
        AudUsbMicPortEventStatus(id, 0, 0);
        return;
    }
}

/* Spreads the first item's channels of one raw period into the slot buffers. */
void SpreadChannels(AudHalAIInfo *info, const AudPcmDevInfo *dev, const AudInPcmCap *cap, u32 id)
{
    if (cap->devCount == 0) {
        return;
    }
    const AudInPcmSubDev &item = cap->devices[0];
    if (item.equip >= AUD_AI_EQUIP_NUM || item.channel > AUD_AI_EQUIP_NUM - item.equip || dev->channels == 0) {
        return;
    }
    const u8 *raw = info->rawBuffers[id];
    u32 samples = std::min(AudGetMonoSampleNum(dev->rate), AUD_AI_SLOT_SAMPLES);
    bool isFloat = dev->format == AUD_PCM_FORMAT_FLOAT_LE;
    u32 wordBytes = isFloat ? sizeof(float) : sizeof(i16);
    u32 rawWords = AUD_AI_RAW_BUFFER_BYTES / wordBytes;
    for (u32 j = 0; j < item.channel; j++) {
        u32 channel = dev->channels == 1 ? 0 : j;
        if (channel >= dev->channels) {
            break;
        }
        i16 *slot = info->slotData16[item.equip + j];
        for (u32 i = 0; i < samples; i++) {
            u32 word = i * dev->channels + channel;
            if (word >= rawWords) {
                break;
            }
            if (isFloat) {
                float value;
                memcpy(&value, raw + (size_t)word * sizeof(float), sizeof(value));
                double scaled = std::trunc((double)value * 32767.0);
                i64 whole = std::isnan(scaled) ? 0 : (i64)std::max(-2147483648.0, std::min(2147483647.0, scaled));
                slot[i] = (i16)(u16)((u64)whole & 0xFFFFu);
            } else {
                i16 value;
                memcpy(&value, raw + (size_t)word * sizeof(i16), sizeof(value));
                slot[i] = value;
            }
        }
    }
}

}  // namespace

const char *AudAiPcmDevName(u32 pcmId)
{
    return kPcmInNames[pcmId < AUD_AI_PCM_NUM ? pcmId : AUD_AI_PCM_NUM];
}

void AudAiSetCapRest(u32 rest)
{
    g_capRest.store(rest != 0 ? 1u : 0u);
    if (rest == 0) {
        AudPcmWakeRested();
    }
}

void AudAiSetClockFunc(AudAiClockFunc clock)
{
    g_clock.store(clock, std::memory_order_release);
}

u32 AudsAIAdaptInit(const char *configRoot)
{
    AudHalAIInfo *info = Info();
    info->audMicRcvEnable.store(1);
    if (AudioInitAiDevicesConfig(configRoot) != 0) {
        AI_LOG(AI_LOG_ERR, "Aud Init AI config Failed!");
        return 1;
    }
    info->terminalType = AudHaiGetTerminalType();
    u32 ret = AudInitAIInputDev();
    if (ret != 0) {
        AI_LOG(AI_LOG_ERR, "AudInitAIInputDev Failed! ret<%#x>", ret);
        return 1;
    }
    if (AudInitPcmInDevCfg() != 0) {
        return 1;
    }
    ret = AudInitPcmThread(info->pcmDevs, AUD_AI_PCM_NUM);
    if (ret != 0) {
        AI_LOG(AI_LOG_ERR, "AudInitPcmInThread failed,ret=%#x", ret);
        return 1;
    }
    return 0;
}

u32 AudInitAIInputDev(void)
{
    if (Info()->callBack.setAIMapFunc == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.setAIMapFunc");
        return AUD_HAL_ERR_NULL;
    }
    for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
        const AudInPcmCap *cap = AudGetInPcmCapById(id);
        if (cap == nullptr || cap->used == 0) {
            continue;
        }
        u32 count = std::min(cap->devCount, AUD_AI_SUB_DEV_MAX);
        for (u32 k = 0; k < count; k++) {
            const AudInPcmSubDev &item = cap->devices[k];
            CallSetAIMap(item.inPort, AUD_AI_MAP_ENABLE, item.enable);
            CallSetAIMap(item.inPort, AUD_AI_MAP_TO_AM, item.toAm);
            CallSetAIMap(item.inPort, AUD_AI_MAP_TO_AO, item.toAo);
        }
    }
    return 0;
}

u32 AudInitPcmInDevCfg(void)
{
    AudHalAIInfo *info = Info();
    for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
        const AudInPcmCap *cap = AudGetInPcmCapById(id);
        if (cap == nullptr || cap->used == 0) {
            continue;
        }
        AudPcmDevInfo *dev = &info->pcmDevs[id];
        AI_LOG(AI_LOG_INFO,
               "pcmConfig: {pcmName:%s, pcmDevID:%d, cardId:%d, devicesId:%d, subDvcId:%d, deviceIsUsed:%d, "
               "audioType:%d, defaultOpen:%d, isDriver:%d, taskAffinity:%d, endianSwap:%d, pcmCfg:{channels:%d, "
               "rate:%d, period_size:%d, period_count%d}}",
               AudAiPcmDevName(id), (int)id, (int)cap->cardId, (int)cap->deviceId, (int)cap->subDevId, (int)cap->used,
               (int)cap->audioType, (int)cap->defaultOpen, (int)cap->driverEnable, (int)dev->taskAffinity,
               (int)cap->endianSwap, (int)cap->config.channels, (int)cap->config.rate, (int)cap->config.periodSize,
               (int)cap->config.periodCount);
        AudPcmDevRecord record = AudInPcmCapRecord(cap);
        u32 ret = AudInitPcmDevCfg(dev, &record, AudInCapThread, AUD_PCM_DIR_IN);
        if (ret != 0) {
            AI_LOG(AI_LOG_ERR, "init aipcm[%d] config err, ret=%#x", (int)id, ret);
            return ret;
        }
        dev->endianSwap = cap->endianSwap;
    }
    return 0;
}

u32 AudInCap(u32 deviceId)
{
    AI_LOG(AI_LOG_INFO, "AudInCap start device id: %d", (int)deviceId);
    AudPcmDevInfo *dev = AudHalAiGetPcmDev(deviceId);
    if (dev == nullptr) {
        return 0;
    }
    AudHalAIInfo *info = Info();
    const AudInPcmCap *cap = AudGetInPcmCapById(dev->pcmId);
    u32 ret = 0;
    if (cap != nullptr) {
        dev->monitorType = cap->monitor.type;
        dev->monitorPort = cap->monitor.inPort;
        dev->isDriver.store(cap->driverEnable != 0 ? 1u : 0u);
        dev->streamStatus.store(0);
        bool isDriver = dev->isDriver.load() != 0;
        /* A reopen's successor thread writes the device's copy while this one leaves. */
        const u32 monitorPort = cap->monitor.inPort;
        if (isDriver) {
            u32 reg = OsMsgRegTask(kHalAiTaskName, 0, nullptr);
            if (reg != 0) {
                AI_LOG(AI_LOG_ERR, "AudInCap, OsMsgRegTask Failed, ret[%d]", (int)reg);
            }
        }
        char threadName[AUD_AI_THREAD_NAME_LEN] = {};
        AudioSetThreadName(threadName, sizeof(threadName), "AudCap_%s", AudAiPcmDevName(deviceId));
        AudioSetTaskAffinityCpuCore(0, dev->taskAffinity);

        while (info->aiThreadRunFlag.load() != 0) {
            if (info->bAIOActiveAiThread.load() == 0) {
                SleepUs(AUD_AI_PERIOD_US);
                continue;
            }
            if (g_capRest.load() != 0 && dev->opened.load() != 0) {
                // What the stream held is dropped: reads go on from the sound after the rest.
                AudPcmRestStream(dev, StillResting, kRestCheckMs);
                continue;
            }
            IisResetStep(info, deviceId);
            ret = CapOnePeriod(info, dev, deviceId);
            if (ret != 0) {
                AI_LOG(AI_LOG_INFO, "%s thread return, Ret[0x%x]", AudAiPcmDevName(deviceId), ret);
                break;
            }
            if (cap->driverEnable != 0 && cap->driverType == 0) {
                DriveStep(info);
            }
        }
        if (isDriver) {
            u32 unreg = OsMsgUnregTask(nullptr, 0, kHalAiTaskName);
            if (unreg != 0) {
                AI_LOG(AI_LOG_ERR, "AudInCap, OsMsgUnregTask Failed, ret[%d]", (int)unreg);
            }
        }
        CallPortChange(monitorPort, AUD_AI_PORT_CHANGE_STREAM, 0);
    }
    /* A thread that leaves while its device still counts as open (run flag
     * cleared, stream missing, no capability) closes it, so that no stream
     * stays open without a reader and the next open does not wait for a
     * thread that is gone. A closed device was already closed by the check. */
    if (ret != AUD_PCM_ERR_CLOSED) {
        dev->reopenPending.store(0);
        dev->opened.store(0);
        (void)AudCheckPcmDevStatus(dev);
    }
    AI_LOG(AI_LOG_INFO, "AudInCap [%s] stop device id: %d", AudAiPcmDevName(deviceId), (int)deviceId);
    return 0;
}

void AudHaiProMonitorEvent(const AudioMonitorDeviceEvent *event)
{
    if (event == nullptr) {
        AI_LOG_NULL("event");
        return;
    }
    AI_LOG(AI_LOG_INFO, "AudHai ProMonitorEvent.portType: %s \n", AudsGetPortTypeEnumName(event->portType));
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == AUD_AI_PORT_USB_MIC) {
        if (event->insert != 0) {
            UsbMicInsert(event);
        } else {
            UsbMicRemove(event);
        }
        return;
    }
    GenericPortEvent(event);
}

void AudUsbMicPortEventStatus(u32 pcmDevId, u32 inserted, u32 cardId)
{
    if (pcmDevId < AUD_AI_PCM_USB_MIC_FIRST || pcmDevId > AUD_AI_PCM_USB_MIC_LAST) {
        return;
    }
    u32 inPort = pcmDevId - AUD_AI_PCM_USB_MIC_FIRST + AUD_AI_INPORT_USB1;
    CallPortChange(inPort, AUD_AI_PORT_CHANGE_PLUG, inserted);
    CallSetAIMap(inPort, AUD_AI_MAP_ENABLE, (i32)inserted);
    void (*setCard)(u32, u32) = Info()->callBack.setUsbMicCardIdFunc;
    if (setCard == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.setUsbMicCardIdFunc");
        return;
    }
    setCard(inPort, cardId);
}

u32 AudSendDevDataToAI(AudPcmDevInfo *record)
{
    if (record == nullptr) {
        AI_LOG_NULL("pcmDevInfo");
        return AUD_HAL_ERR_NULL;
    }
    u32 id = record->pcmId;
    const AudInPcmCap *cap = AudGetInPcmCapById(id);
    if (id >= AUD_AI_PCM_NUM || cap == nullptr) {
        AI_LOG_NULL("config");
        return AUD_HAL_ERR_NULL;
    }
    if (record->isReady.load() == 0) {
        record->isReady.store(1);
    }
    if (id <= AUD_AI_PCM_IIS_IN_3) {
        (void)AudsAiProcTerminalI2SData(record);
    } else {
        SpreadChannels(Info(), record, cap, id);
    }
    return AudPutFrameIntoAI(record, cap);
}

u32 AudPutFrameIntoAI(AudPcmDevInfo *record, const AudInPcmCap *capability)
{
    AudHalAIInfo *info = Info();
    u32 (*putFrame)(const AudAiPutFrameInfo *) = info->callBack.putFrameFunc;
    if (putFrame == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.putFrameFunc");
        return AUD_HAL_ERR_NULL;
    }
    if (record == nullptr || capability == nullptr) {
        AI_LOG_NULL("pcmDevInfo");
        return AUD_HAL_ERR_NULL;
    }
    u32 id = record->pcmId;
    if (id >= AUD_AI_PCM_NUM) {
        AI_LOG(AI_LOG_ERR, "Invalid pcmDevID, pcmDevID = %d.", (int)id);
        return AUD_HAL_ERR_BAD_CMD;
    }
    u32 drive = 0;
    if (capability->driverEnable != 0 && capability->driverType == 1) {
        u32 current = info->drivingPcm.load();
        while (current >= AUD_AI_PCM_NUM || (current != id && info->pcmDevs[current].opened.load() == 0)) {
            if (info->drivingPcm.compare_exchange_weak(current, id)) {
                break;
            }
        }
        drive = info->drivingPcm.load() == id ? 1u : 0u;
    }
    u32 rateIndex = AudGetSampleRateIdx(record->rate);
    u32 count = std::min(capability->devCount, AUD_AI_SUB_DEV_MAX);
    for (u32 k = 0; k < count; k++) {
        const AudInPcmSubDev &item = capability->devices[k];
        /* The engine reads `channel` buffers from the first equipment on. */
        if (item.equip >= AUD_AI_EQUIP_NUM || item.channel > AUD_AI_EQUIP_NUM - item.equip) {
            const u32 bit = 1u << (k % 32);
            if ((info->badItemSaid[id][k / 32].fetch_or(bit) & bit) == 0) {
                AI_LOG(AI_LOG_ERR, "Invalid dataAdrrIndex[%d]", (int)item.equip);
            }
            continue;
        }
        AudAiPutFrameInfo frame;
        frame.inputType = item.inPort;
        frame.frameLen = record->rate == 44100u ? 1u : 0u;
        frame.sampleRate = item.inPort == AUD_AI_INPORT_SCO ? (info->scoSample.load() != 0 ? 1u : 0u) : rateIndex;
        frame.channel = item.channel;
        frame.bitPerSample = item.bit == 24u ? 4u : 2u;
        frame.data =
            frame.bitPerSample == 4u ? (void *)info->slotData32[item.equip] : (void *)info->slotData16[item.equip];
        frame.drive = drive;
        (void)putFrame(&frame);
    }
    return AUD_HAL_OK;
}
