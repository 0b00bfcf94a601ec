/*
 * The playback device fetch: getDataFunc of the HAL-out library. Each call
 * takes one frame of one output from its device queue, converts it to the
 * device's rate (a ring of 1920 samples serves the 44.1 kHz path, whose
 * 10 ms periods take five work frames per four periods) and, on the built-in
 * loudspeaker's band outputs 27..30, adds the ultrasonic beacon.
 *
 * Threads: the HAL-out device threads, one output at a time per thread; the
 * call touches the device queues, its output's aoDevSrc entry and
 * ultraInfo. The chunk is written when output 27 is fetched and read by
 * the fetches of 28..30 that follow it in the same period.
 */
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "acm_resample.h"
#include "aud_common.h"
#include "auds_aotask_internal.h"

namespace {

// The callbacks inside and the closed switch (sequentially consistent: a
// callback counts itself in before it looks at the switch, the closer sets
// the switch before it looks at the count).
std::atomic<u32> g_cbBusy{0};
// Starts closed, so AoCallbackEnter turns callers away until AoCallbacksOpen has run.
std::atomic<u32> g_cbClosed{1};

constexpr float kBeaconScale = 0.15f;
constexpr u32 kBeaconChunk = AUD_ULTRA_FRAME_SAMPLES;
constexpr u32 kFrameMs8 = 8;
constexpr u32 kFrameMs10 = 10;

// Samples of one frame of the rate index (8 ms, or 10 ms with the flag).
u32 FrameSamples(u32 rateIndex, bool tenMs)
{
    // Multiplying before dividing keeps rates that are not whole kilohertz exact: 44100 * 10 /
    // 1000 is 441, while dividing first would give 440. 48000 over 8 ms gives 384.
    return AudioGetSampleRateByIdx(rateIndex) * (tenMs ? kFrameMs10 : kFrameMs8) / 1000u;
}

// The beacon chunk of the current frame into the request's buffer.
void AddBeacon(AudAoDataReq *request)
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    const u32 samples = request->bytes / sizeof(i16);
    // A request shorter than the chunk takes only the chunk's head; in a longer one the samples
    // past the chunk stay as they were.
    const u32 n = samples < kBeaconChunk ? samples : kBeaconChunk;
    i16 *buf = request->buffer;
    for (u32 k = 0; k < n; k++) {
        // The sum is formed in 32 bits because two i16 values can leave the i16 range, as 32000 +
        // 4000 does, before AoSat16 narrows it.
        buf[k] = AoSat16(static_cast<i32>(buf[k]) + static_cast<i32>(u.beaconChunk[k]));
    }
}

bool IsBeaconOutput(u32 output)
{
    return output >= AUD_OUTPUT_E_SPK_L_LOW && output <= AUD_OUTPUT_E_SPK_R_HIGH;
}

// Whether the beacon goes into outputs 27..30 in this fetch.
bool BeaconApplies()
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    const bool enable = AudsAoGetUltraSoundEnable() != 0;
    const bool updated = AoLoad(u.beaconUpdated) != 0;
    const bool quiet = AoLoad(g_aoInfo.aostatusCtrlInfo.bSpkQuiet) != 0;
    // A pending update counts like the enable switch, so AudAoUltraNextChunk still runs and can
    // take the new beacon over after a disable. Quiet overrides both.
    if ((enable || updated) && !quiet) {
        return true;
    }
    // The finish flag works even when quiet or disabled, so the beacon can run to the end of its
    // buffer, where AudAoUltraNextChunk clears the flag.
    return AoLoad(u.beaconFinish) != 0;
}

// Serves requests already at the work rate, one node per call. On success the request's rate and
// format are overwritten with the words AudAoFillData stamped into the node; on a size mismatch
// they stay as the caller set them. The node goes back on both paths.
u32 PlainCopy(u32 queue, AudAoDataReq *request)
{
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(queue, &err);
    if (node == nullptr) {
        return AUD_AO_HAL_NO_DATA;
    }
    u32 ret = AUD_AO_HAL_OK;
    if (request->bytes > AoNodeCapacity(node)) {
        ret = AUD_AO_HAL_COPY;
    } else {
        memcpy(request->buffer, AoNodeData(node), request->bytes);
        request->rateIndex = node->frameWord[AO_NODE_RATE_WORD];
        request->format = node->frameWord[AO_NODE_BPS_WORD];
    }
    AoReturnNode(node);
    return ret;
}

// Regroups work frames into 10 ms periods through the output's ring, then converts one period.
// With 384-sample frames and 480-sample periods the first call takes two frames and leaves 288
// samples, the next three take one each and leave 192, 96 and 0: five frames for four periods.
u32 WorkData441k(u32 output, u32 queue, AudAoDataReq *request)
{
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    const u32 ring = AUD_AO_DEV_RING_SAMPLES;
    const u32 work = AUD_AO_WORK_SAMPLES;
    // Adding the ring size first keeps the unsigned difference from going below zero once writePos
    // has wrapped behind readPos. Equal positions mean an empty ring.
    while ((dev.writePos + ring - dev.readPos) % ring < AUD_AO_441K_PERIOD) {
        u32 err = 0;
        AcmStQueHeader *node = AoGetNode(queue, &err);
        if (node == nullptr) {
            // Frames copied by earlier passes of the loop stay in the ring, so the next call
            // continues from them.
            return AUD_AO_HAL_NO_DATA;
        }
        if (AoNodeCapacity(node) < work * sizeof(i16)) {
            AoReturnNode(node);
            return AUD_AO_HAL_FAILED;
        }
        // The copy does not split at the ring's end, so the ring size must be a whole multiple of
        // the work frame, and likewise of the period for the read below.
        memcpy(&dev.ring[dev.writePos], AoNodeSamples(node), work * sizeof(i16));
        dev.writePos = (dev.writePos + work) % ring;
        AoReturnNode(node);
    }
    i16 period[AUD_AO_441K_PERIOD];
    memcpy(period, &dev.ring[dev.readPos], sizeof(period));
    memset(&dev.ring[dev.readPos], 0, sizeof(period));
    // The period counts as consumed before it is converted, so a failed conversion does not
    // present it again.
    dev.readPos = (dev.readPos + AUD_AO_441K_PERIOD) % ring;
    i16 *out = nullptr;
    u32 samples = 0;
    if (AudOutPutSrcProcess(output, period, &out, &samples, request) != 0 || out == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return AUD_AO_HAL_FAILED;
    }
    if (request->bytes > samples * sizeof(i16)) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return AUD_AO_HAL_COPY;
    }
    memcpy(request->buffer, out, request->bytes);
    return AUD_AO_HAL_OK;
}

u32 WorkDataSrc(u32 output, u32 queue, AudAoDataReq *request)
{
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(queue, &err);
    if (node == nullptr) {
        return AUD_AO_HAL_NO_DATA;
    }
    i16 *out = nullptr;
    u32 samples = 0;
    const u32 need = FrameSamples(AudAOGetWorkSampleRate(), false);
    u32 ret = AUD_AO_HAL_OK;
    if (AoNodeCapacity(node) < need * sizeof(i16)) {
        ret = AUD_AO_HAL_FAILED;
    } else {
        ret = AudOutPutSrcProcess(output, AoNodeSamples(node), &out, &samples, request);
        if (ret != 0 || out == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt SrcProcess Failed:0x%x", __func__, ret);
            ret = AUD_AO_HAL_FAILED;
        } else if (request->bytes > samples * sizeof(i16)) {
            ret = AUD_AO_HAL_FAILED;
        } else {
            memcpy(request->buffer, out, request->bytes);
            ret = AUD_AO_HAL_OK;
        }
    }
    // Returned only after the copy, because AudOutPutSrcProcess may hand its input back as the
    // output, and out would then point into this node.
    AoReturnNode(node);
    return ret;
}

u32 FillOutput(u32 output, AudAoDataReq *request, u32 minNodes)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_HAL_RANGE;
    }
    if (request->buffer == nullptr) {
        AO_CHECK_PTR("outDataPtr->data");
        return AUD_AO_HAL_NULL;
    }
    const u32 queue = AudAoGetPortDataQueId(output);
    // minNodes is the caller's minimum queue depth: with 2, a queue holding one node is left
    // untouched and the fetch fails.
    if (queue == AUD_AO_NO_QUE || AoQueNodeNum(queue, nullptr) < minNodes) {
        return AUD_AO_HAL_FAILED;
    }
    u32 ret;
    const u32 rate = request->rateIndex;
    // The work rate is tested first, so a request that matches it is copied without resampling
    // whatever that rate is.
    if (rate == AudAOGetWorkSampleRate()) {
        ret = PlainCopy(queue, request);
    } else if (rate == AUD_AO_RATE_INDEX_441K) {
        ret = WorkData441k(output, queue, request);
    } else {
        ret = WorkDataSrc(output, queue, request);
    }
    if (ret != AUD_AO_HAL_OK) {
        // Once a path has been tried, failure leaves silence rather than a partly filled buffer,
        // which also gives the beacon a clean base to be added to.
        memset(request->buffer, 0, request->bytes);
    }
    return ret;
}

}  // namespace

// A true result must be paired with exactly one AoCallbackLeave, or AoCallbacksClose waits until
// its timeout. A refused caller has already been counted out again and must not call Leave.
bool AoCallbackEnter(void)
{
    g_cbBusy.fetch_add(1);
    if (g_cbClosed.load() != 0) {
        g_cbBusy.fetch_sub(1);
        return false;
    }
    return true;
}

void AoCallbackLeave(void)
{
    g_cbBusy.fetch_sub(1);
}

void AoCallbacksOpen(void)
{
    g_cbClosed.store(0);
}

// Returns 0 once no callback is inside, or 1 on timeout. After a timeout the switch stays closed
// but a callback may still be running, so shared state must not be released on that result. A
// timeout of 0 still succeeds if the count is already zero.
u32 AoCallbacksClose(u32 timeoutMs)
{
    g_cbClosed.store(1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_cbBusy.load() != 0) {
        if (std::chrono::steady_clock::now() > end) {
            return 1;
        }
        std::this_thread::yield();
    }
    return 0;
}

extern "C" {

u32 AudAoGetQueData(u32 output, AudAoDataReq *request, u32 minNodes)
{
    if (request == nullptr) {
        AO_CHECK_PTR("outDataPtr");
        return AUD_AO_HAL_NULL;
    }
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_HAL_RANGE;
    }
    if (!AoCallbackEnter()) {
        return AUD_AO_HAL_NO_DATA;
    }
    u32 ret = FillOutput(output, request, minNodes);
    if (output < AUD_AO_OUTPUT_NUM && request->buffer != nullptr && IsBeaconOutput(output) && BeaconApplies()) {
        // Only the first band output advances the beacon; the other three add the same chunk, so
        // all four stay at one position. Advancing on every output would play the beacon four
        // times too fast.
        if (output == AUD_OUTPUT_E_SPK_L_LOW) {
            AudUltraSendBufLock();
            AudAoUltraNextChunk();
            AudUltraSendBufUnlock();
        }
        AddBeacon(request);
        // The buffer now carries the beacon, so the fetch counts as good even if the queue had no
        // programme audio.
        ret = AUD_AO_HAL_OK;
    }
    AoCallbackLeave();
    return ret;
}

// Converts one mono frame from the work rate to the request's rate and returns 0, or 1 on any
// failure. The input must hold 10 ms for 44.1 kHz and 8 ms otherwise. At equal rates out is the
// input pointer itself, so it lives no longer than the input.
u32 AudOutPutSrcProcess(u32 output, const i16 *in, i16 **out, u32 *samples, const AudAoDataReq *request)
{
    if (in == nullptr || out == nullptr || samples == nullptr || request == nullptr || output >= AUD_AO_OUTPUT_NUM) {
        return 1;
    }
    const u32 dst = request->rateIndex;
    if (dst >= AUD_AO_RATE_NUM) {
        return 1;
    }
    const bool tenMs = dst == AUD_AO_RATE_INDEX_441K;
    u32 srcRate = AudAOGetWorkSampleRate();
    if (srcRate >= AUD_AO_RATE_NUM) {
        return 1;
    }
    u32 srcSamples = FrameSamples(srcRate, tenMs);
    const i16 *src = in;
    // From 16 kHz, 44.1 kHz is reached in two steps: a shared handle raises the frame to
    // AUD_AO_WORK_RATE_INDEX, then the output's own handle does the rest. Source pointer, count
    // and rate are all replaced so that the second step sees the raised frame.
    if (dst == AUD_AO_RATE_INDEX_441K && srcRate == AUD_AO_RATE_INDEX_16K) {
        void *up = g_aoInfo.rateSrcHandle[AUD_AO_RATE_INDEX_16K][AUD_AO_WORK_RATE_INDEX];
        if (up == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Src Handle 16kto48k Is Null.", __func__);
            return 1;
        }
        i16 *upOut = nullptr;
        u32 upCount = 0;
        const u32 r = AcmSrc_Process(up, src, srcSamples, 1, srcRate, &upOut, &upCount, AUD_AO_WORK_RATE_INDEX);
        if (r != 0 || upOut == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt Src 16kto48k Faile:0x%x", __func__, r);
            return 1;
        }
        src = upOut;
        srcSamples = upCount;
        srcRate = AUD_AO_WORK_RATE_INDEX;
    } else if (dst == srcRate) {
        *out = const_cast<i16 *>(in);
        *samples = srcSamples;
        return 0;
    }
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    void *handle = AoLoad(dev.src);
    if (handle == nullptr) {
        // The output's resampler is created on its first conversion and kept in dev.src for later
        // frames.
        handle = AcmSrc_Create(1, srcRate, dst, 10, 2);
        if (handle == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Src Not Support Samplerate %d to %d .", __func__,
                      static_cast<int>(srcRate), static_cast<int>(dst));
            return 1;
        }
        AoStore(dev.src, handle);
    }
    const u32 r = AcmSrc_Process(handle, src, srcSamples, 1, srcRate, out, samples, dst);
    if (r != 0 || *out == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt Src Faile:0x%x", __func__, r);
        return 1;
    }
    return 0;
}

// Empties the output's ring by clearing it and putting both positions at 0. The resampler in
// dev.src is kept.
void AudResetAoDevSrcInfo(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        AudioLog(3, __FILE__, __LINE__, "Reset AoDevSrc failed, equip[%d]", static_cast<int>(output));
        return;
    }
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    memset(dev.ring, 0, sizeof(dev.ring));
    dev.readPos = 0;
    dev.writePos = 0;
}

u32 AudsAoGetUltraSoundEnable(void)
{
    const AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    return AoLoad(u.config) != 0 ? AoLoad(u.projectionEnable) : 0u;
}

// Builds the next beacon chunk from playBuf, which loops, while beaconBuf holds the replacement.
// The replacement is taken over only at the loop's start or end, so a pass is not cut midway.
// AudAoGetQueData calls this under the send-buffer lock.
void AudAoUltraNextChunk(void)
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    i16 *beacon = AoLoad(u.beaconBuf);
    i16 *play = AoLoad(u.playBuf);
    const i32 len = AoLoad(u.beaconLen);
    const i32 maxLen = static_cast<i32>(AUD_ULTRA_BUF_BYTES / sizeof(i16));
    if (play == nullptr || len <= 0 || len > maxLen) {
        memset(u.beaconChunk, 0, sizeof(u.beaconChunk));
        return;
    }
    const i32 chunk = static_cast<i32>(kBeaconChunk);
    // The length may have shrunk since the last chunk, so a position outside it restarts the loop.
    if (u.playPos < 0 || u.playPos >= len) {
        u.playPos = 0;
    }
    if (AoLoad(u.beaconUpdated) != 0 && u.playPos == 0) {
        AoStore(u.beaconUpdated, static_cast<u8>(0));
        if (beacon != nullptr) {
            memcpy(play, beacon, static_cast<size_t>(len) * sizeof(i16));
        }
    }
    // With a length of 1000 and a chunk of 384, positions 0 and 384 fit. At 768 only 232 samples
    // remain, so 152 come from the start and the next position is 1152 % 1000 = 152.
    if (u.playPos + chunk - 1 < len) {
        memcpy(u.beaconChunk, play + u.playPos, sizeof(u.beaconChunk));
        u.playPos = (u.playPos + chunk) % len;
    } else {
        const i32 tail = len - u.playPos;
        memcpy(u.beaconChunk, play + u.playPos, static_cast<size_t>(tail) * sizeof(i16));
        const i32 rest = chunk - tail;
        if (AoLoad(u.beaconUpdated) == 0 && AoLoad(u.beaconFinish) == 0) {
            // A beacon shorter than a chunk repeats from its start.
            for (i32 k = 0; k < rest; k++) {
                u.beaconChunk[tail + k] = play[k % len];
            }
            u.playPos = (u.playPos + chunk) % len;
        } else {
            // With an update or finish pending, the old beacon ends here: the rest of the chunk is
            // silence and the new one starts with the next chunk.
            memset(u.beaconChunk + tail, 0, static_cast<size_t>(rest) * sizeof(i16));
            if (beacon != nullptr) {
                memcpy(play, beacon, static_cast<size_t>(len) * sizeof(i16));
            }
            u.playPos = 0;
            AoStore(u.beaconUpdated, static_cast<u8>(0));
            AoStore(u.beaconFinish, static_cast<u8>(0));
        }
    }
    for (u32 k = 0; k < kBeaconChunk; k++) {
        // Scaling the chunk and not playBuf keeps the level constant, since the loop is read again
        // on each pass. Full scale 32767 becomes 4915.
        u.beaconChunk[k] = static_cast<i16>(static_cast<float>(u.beaconChunk[k]) * kBeaconScale);
    }
}

}  // extern "C"
