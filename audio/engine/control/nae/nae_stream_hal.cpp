/*
 * The android stream (the primary HAL's playback into the capture task and
 * its 8-channel record read) and the submix stream (the two submix outputs
 * of the playback task).
 */
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "aud_common.h"
#include "aud_dev_table.h"
#include "auds_aotask_state.h"
#include "auds_queue.h"
#include "nae_internal.h"
#include "nae_stream.h"
#include "nae_stream_internal.h"

namespace {

const char kFile[] = "nae_stream_hal.cpp";

constexpr u32 kReadChannels = 8;
constexpr u32 kMicPollTries = 500;
constexpr auto kMicPollGap = std::chrono::milliseconds(2);
constexpr u32 kMicPollTimeoutMs = 1000;
constexpr i32 kRecordPlayGain = 2906;
constexpr i32 kSubmixMonoGain = 4105;
constexpr u32 kSubmixLeft = 75;
constexpr u32 kSubmixRight = 76;
constexpr u32 kSubmixPort = 23;
constexpr u32 kSubmixMonoMax = 3840;
constexpr u32 kMaxIntervalUs = 1999999;

// Written by the android stream's writer only.
NAEPrimHalInfo g_primHalInfo;

// The playback task's fetch (NAESetSubmixFetch).
std::atomic<const NAESubmixFetch *> g_submixFetch{nullptr};

u32 FetchSubmix(const NAESubmixFetch *fetch, u32 output, AudAoDataReq *request)
{
    return fetch != nullptr && fetch->getQueData != nullptr ? fetch->getQueData(output, request, 0) : AUD_AO_HAL_NO_DATA;
}

i16 *PlaneOf(AcmStQueHeader *node, u32 plane)
{
    return reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE) + plane * NAE_PRIM_HAL_FRAMES;
}

// count planes of a node into consecutive channels of the interleaved buffer.
void PlanesToChannels(AcmStQueHeader *node, i16 *buffer, u32 count, u32 firstChannel)
{
    for (u32 p = 0; p < count && firstChannel + p < kReadChannels; p++) {
        const i16 *plane = PlaneOf(node, p);
        for (u32 f = 0; f < NAE_PRIM_HAL_FRAMES; f++) {
            buffer[f * kReadChannels + firstChannel + p] = plane[f];
        }
    }
}

// One plane into every channel from firstChannel on, count of them.
void PlaneToChannels(const i16 *plane, i16 *buffer, u32 count, u32 firstChannel)
{
    for (u32 c = firstChannel; c < firstChannel + count && c < kReadChannels; c++) {
        for (u32 f = 0; f < NAE_PRIM_HAL_FRAMES; f++) {
            buffer[f * kReadChannels + c] = plane[f];
        }
    }
}

u64 NowUs(struct timeval *tv)
{
    (void)gettimeofday(tv, nullptr);
    return static_cast<u64>(tv->tv_sec) * 1000000u + static_cast<u64>(tv->tv_usec);
}

void RecordWrite(const struct timeval &start, u64 startUs, u64 endUs)
{
    NAEPrimHalInfo &info = g_primHalInfo;
    const u64 previousUs = static_cast<u64>(info.lastStartSec) * 1000000u + info.lastStartUsec;
    u64 interval = info.writeCount == 0 || startUs < previousUs ? 0 : startUs - previousUs;
    if (interval > kMaxIntervalUs) {
        interval = 0;
    }
    const u32 duration = static_cast<u32>(endUs >= startUs ? endUs - startUs : 0);
    if (info.ringIndex >= NAE_PRIM_HAL_RING) {
        info.ringIndex = 0;
    }
    info.duration[info.ringIndex] = duration;
    info.interval[info.ringIndex] = static_cast<u32>(interval);
    info.ringIndex++;
    info.lastDuration = duration;
    info.lastInterval = static_cast<u32>(interval);
    info.durationOverruns += duration > NAE_PRIM_HAL_OVERRUN_US ? 1u : 0u;
    info.intervalOverruns += interval > NAE_PRIM_HAL_OVERRUN_US ? 1u : 0u;
    info.lastStartSec = static_cast<u32>(start.tv_sec);
    info.lastStartUsec = static_cast<u32>(start.tv_usec);
    info.writeCount++;
}

// Channel 7: the microphone plane mixed with one reference node, while the
// record-play flag is set.
void RecordPlayDataToAndroid(AcmQueHander *handle, i16 *buffer, const i16 *microphone)
{
    if (NAEGetRecordPlayFlag() == 0) {
        return;
    }
    u32 err = 0;
    AcmStQueHeader *ref = AcmQueGetEx(handle, Q_ANDROID_RECORD_REFDATA_F, &err, kFile, __LINE__);
    i16 mixed[NAE_PRIM_HAL_FRAMES] = {};
    if (ref != nullptr) {
        AudMixAndGain(mixed, microphone, PlaneOf(ref, 0), NAE_PRIM_HAL_FRAMES, kRecordPlayGain);
        (void)AcmQueReturnEx(handle, ref, kFile, __LINE__);
    }
    PlaneToChannels(mixed, buffer, 1, kReadChannels - 1);
}

i32 ReadMicToPrimHal(AcmQueHander *handle, i16 *buffer, u32 samples, u32 firstChannel)
{
    u32 err = 0;
    for (u32 tries = 0;; tries++) {
        const u32 waiting = AcmQueGetQNodeNum(handle, Q_ANDROID_RECORD_MIC_F, &err);
        if (err != ACM_QUE_OK) {
            NAE_TRACE_ERR("[%s]AudGetQueNodeNum failed, queErr: %d", "NAEStreamReadMicToPrimHal", static_cast<int>(err));
            return NAE_STREAM_FAILED;
        }
        if (waiting > 0) {
            break;
        }
        if (tries + 1 >= kMicPollTries) {
            NAE_TRACE_ERR("[%s]NAEStreamRead ToPrimHal timeout, sleepTime: %d", "NAEStreamReadMicToPrimHal",
                          static_cast<int>(kMicPollTimeoutMs));
            return NAE_STREAM_FAILED;
        }
        std::this_thread::sleep_for(kMicPollGap);
    }
    AcmStQueHeader *node = AcmQueGetEx(handle, Q_ANDROID_RECORD_MIC_F, &err, kFile, __LINE__);
    if (node == nullptr) {
        NAE_TRACE_ERR("[%s]AudGetQueNodeNum failed, queErr: %d", "NAEStreamReadMicToPrimHal", static_cast<int>(err));
        return NAE_STREAM_FAILED;
    }
    const i16 *plane = PlaneOf(node, 0);
    PlaneToChannels(plane, buffer, samples / NAE_PRIM_HAL_FRAMES, firstChannel);
    RecordPlayDataToAndroid(handle, buffer, plane);
    (void)AcmQueReturnEx(handle, node, kFile, __LINE__);
    return static_cast<i32>(samples);
}

void ReadChnnToPrimHal(AcmQueHander *handle, u32 queue, i16 *buffer, u32 samples, u32 firstChannel)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(handle, queue, &err, kFile, __LINE__);
    if (node == nullptr) {
        return;  // those channels stay zero
    }
    PlanesToChannels(node, buffer, samples / NAE_PRIM_HAL_FRAMES, firstChannel);
    (void)AcmQueReturnEx(handle, node, kFile, __LINE__);
}

}  // namespace

extern "C" {

const NAEPrimHalInfo *NAEGetPrimHalInfo(void)
{
    return &g_primHalInfo;
}

i32 NAEPrimHalDataToAIQue(const void *data, u32 length)
{
    struct timeval start {};
    const u64 startUs = NowUs(&start);
    AcmQueHander *handle = AudsQueHandlePtr();
    u32 err = ACM_QUE_ERR_NULL_HANDLE;
    AcmStQueHeader *node = handle != nullptr ? AcmQueGetEx(handle, Q_RAW_DATA_8MS_E, &err, kFile, __LINE__) : nullptr;
    if (node == nullptr) {
        NAE_TRACE_ERR("[%s]alloc que node failed, errCode[0x%x]", __func__, err);
        return NAE_STREAM_FAILED;
    }
    node->channelNum = 2;
    node->samplesPerChannel = NAE_PRIM_HAL_FRAMES;
    if (data == nullptr || length != NAE_PRIM_HAL_WRITE_BYTES) {
        (void)AcmQueReturnEx(handle, node, kFile, __LINE__);
        NAE_LOG_ERR("NAEPrimHalDataToAIQue failed, len:%d", static_cast<int>(length));
        return NAE_STREAM_FAILED;
    }
    const auto *in = static_cast<const i16 *>(data);
    i16 *left = PlaneOf(node, 0);
    i16 *right = PlaneOf(node, 1);
    for (u32 f = 0; f < NAE_PRIM_HAL_FRAMES; f++) {
        left[f] = in[2 * f];
        right[f] = in[2 * f + 1];
    }
    const u32 posted = AcmQuePostEx(handle, node, Q_AI_ANDROID_PLAY_F);
    if (posted != ACM_QUE_OK) {
        (void)AcmQueReturnEx(handle, node, kFile, __LINE__);
        NAE_TRACE_ERR("[%s]AudPostQueNode failed, ret:%d", __func__, static_cast<int>(posted));
        return NAE_STREAM_FAILED;
    }
    struct timeval end {};
    RecordWrite(start, startUs, NowUs(&end));
    return static_cast<i32>(NAE_PRIM_HAL_WRITE_BYTES);
}

i32 NAEStreamReadToPrimHal(void *buffer, u32 size)
{
    AcmQueHander *handle = AudsQueHandlePtr();
    if (buffer == nullptr || size != NAE_PRIM_HAL_READ_BYTES || handle == nullptr) {
        NAE_TRACE_ERR("[%s]NAEStreamReadToPrimHal input paramrter illegal: bufSize:[%d]", __func__,
                      static_cast<int>(size));
        return NAE_STREAM_FAILED;
    }
    NAECountPrimHalRead();
    std::memset(buffer, 0, size);
    auto *out = static_cast<i16 *>(buffer);
    if (NAEGetAecEnableFlag() != 0) {
        if (ReadMicToPrimHal(handle, out, NAE_PRIM_HAL_FRAMES, kReadChannels - 1) >= 0) {
            ReadChnnToPrimHal(handle, Q_ANDROID_RECORD_MIC_RAW_F, out, 6 * NAE_PRIM_HAL_FRAMES, 0);
        }
        ReadChnnToPrimHal(handle, Q_ANDROID_RECORD_REFDATA_F, out, NAE_PRIM_HAL_FRAMES, 6);
        return static_cast<i32>(NAE_PRIM_HAL_READ_BYTES);
    }
    if (ReadMicToPrimHal(handle, out, kReadChannels * NAE_PRIM_HAL_FRAMES, 0) < 0) {
        return NAE_STREAM_FAILED;
    }
    ReadChnnToPrimHal(handle, Q_ANDROID_RECORD_AUX_F, out, NAE_PRIM_HAL_FRAMES, 6);
    return static_cast<i32>(NAE_PRIM_HAL_READ_BYTES);
}

i32 NAEStreamReadToSubmixHal(void *buffer, u32 size)
{
    if (buffer == nullptr || size < 1) {
        NAE_TRACE_ERR("[%s]Read Submix out failed, bufSize: %d", __func__, static_cast<int>(size));
        return 0;
    }
    const i32 channels = NAEGetStreamChannelNums(NAE_STREAM_SEND, NAE_STREAM_SUBMIX, 0);
    const i32 rate = NAEGetStreamSample(NAE_STREAM_SEND, NAE_STREAM_SUBMIX, 0);
    const u32 rateIndex = AudioGetIdxBySampleRate(static_cast<u32>(rate));
    const u32 frameMs = rateIndex == 4 ? 10u : 8u;
    if (channels != 1 && channels != 2) {
        NAE_TRACE_ERR("[%s]error channels:%d", "NAESIniteSubmixMatrixOutput", static_cast<int>(channels));
        return 0;
    }
    const u64 total64 = static_cast<u64>(static_cast<u32>(rate)) * frameMs * static_cast<u32>(channels) * 2u / 1000u;
    // The caller's buffer must take the whole period.
    if (total64 > size) {
        NAE_TRACE_ERR("[%s]readDataLen[%d] out of range[%u]", __func__, static_cast<int>(total64), size);
        return 0;
    }
    const auto total = static_cast<u32>(total64);
    const u32 perChannel = channels == 1 ? total : total / 2;
    const NAESubmixFetch *fetch = g_submixFetch.load(std::memory_order_acquire);
    AudAoDataReq left{static_cast<i16 *>(buffer), perChannel, rateIndex, 2};
    u32 ret = FetchSubmix(fetch, kSubmixLeft, &left);
    if (ret != AUD_AO_HAL_OK) {
        NAE_TRACE_ERR("[%s]AudAoGetQueData SUBMIX_L failed, return: 0x%x", __func__, ret);
        return 0;
    }
    if (channels == 2) {
        AudAoDataReq right{reinterpret_cast<i16 *>(static_cast<u8 *>(buffer) + total / 2), perChannel, rateIndex, 2};
        ret = FetchSubmix(fetch, kSubmixRight, &right);
    } else {
        if (total > kSubmixMonoMax) {
            NAE_TRACE_ERR("[%s]readDataLen[%d] out of range[%u]", __func__, static_cast<int>(total), kSubmixMonoMax);
            return 0;
        }
        i16 mono[kSubmixMonoMax / 2] = {};
        AudAoDataReq right{mono, perChannel, rateIndex, 2};
        ret = FetchSubmix(fetch, kSubmixRight, &right);
        if (ret == AUD_AO_HAL_OK) {
            auto *out = static_cast<i16 *>(buffer);
            AudMixAndGain(out, out, mono, total / 2, kSubmixMonoGain);
        }
    }
    if (ret != AUD_AO_HAL_OK) {
        NAE_TRACE_ERR("[%s]AudAoGetQueData SUBMIX_R  failed, return: 0x%x", __func__, ret);
        return 0;
    }
    return static_cast<i32>(total);
}

void NAESetSubmixFetch(const NAESubmixFetch *fetch)
{
    g_submixFetch.store(fetch, std::memory_order_release);
}

void NAESubmixOutputs(u32 on)
{
    if (on != 0) {
        const NAESubmixFetch *fetch = g_submixFetch.load(std::memory_order_acquire);
        if (fetch != nullptr && fetch->resetDevSrc != nullptr) {
            fetch->resetDevSrc(kSubmixLeft);
            fetch->resetDevSrc(kSubmixRight);
        }
        AcmQueHander *handle = AudsQueHandlePtr();
        if (handle != nullptr) {
            (void)AcmClearQueNodeEx(handle, Q_ANDROID_SUBMIX_L_F, kFile, __LINE__);
            (void)AcmClearQueNodeEx(handle, Q_ANDROID_SUBMIX_R_F, kFile, __LINE__);
        }
    }
    const u32 value = on != 0 ? 1u : 0u;
    for (u32 output : {kSubmixLeft, kSubmixRight}) {
        (void)AudSetOutputUsed(output, value);
        (void)AudSetOutputEnable(output, value);
    }
    AudioUpdateOutPortPlug(kSubmixPort, value);
}

}  // extern "C"
