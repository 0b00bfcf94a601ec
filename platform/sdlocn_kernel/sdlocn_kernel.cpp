/*
 * Stand-in of the localisation kernel (sdlocn_kernel_types.h): the direction
 * of one talker in front of a linear array from the delays between each
 * microphone and the first, found by normalised cross-correlation with a
 * parabolic peak; the level of the first microphone; speech when the level
 * is above the table's speech level. Only beam 0 carries a result.
 */
#include <math.h>
#include <string.h>

#include "aud_absent_algo.h"
#include "sdlocn_kernel_types.h"

namespace {

// ZORIZA_Sd_Locn_Init_API builds a KernelChannel in the caller's memory and makes it the current
// one in g_chan. The control, table and parameter entries change that channel and fail before
// initialisation. Each ZORIZA_Sd_locn_Process_API_16MS call then reads the input planes in place
// and rewrites the result block, through the registered callback or through Process. The current
// channel and the callback are globals used without a lock, so callers must serialise their calls.
constexpr u32 kMaxLag = 24;

// io is a copy of the caller's record but keeps its pointers, so the channel memory, input planes
// and result block must stay valid for as long as blocks are processed.
struct KernelChannel {
    u32 magic;
    SdLocnKernelIo io;
    SdLocnParams params;
    SdLocnDelayTable table;
    u32 controlled;
};
constexpr u32 kMagic = 0x4C4F434Eu;

// The latest successful initialisation wins; entries that compare a handle or channel with this
// pointer then refuse an earlier one.
KernelChannel *g_chan;
SdlocnXpuCallBack g_xpu;

bool ValidIo(const SdLocnKernelIo *io)
{
    return io != nullptr && io->channel != nullptr && io->channelSize >= sizeof(KernelChannel) && io->micNum >= 2 &&
           io->micNum <= SDLOCN_MAX_MICS && io->input != nullptr && io->result != nullptr;
}

void ClearResult(SdLocnBeam *result)
{
    for (u32 b = 0; b < SDLOCN_BEAMS; b++) {
        // Walks the beam as a plain run of floats from its first field, which relies on SdLocnBeam
        // holding exactly SDLOCN_BEAM_VALUES floats without padding.
        float *v = &result[b].angle;
        for (u32 k = 0; k < SDLOCN_BEAM_VALUES; k++) {
            v[k] = SDLOCN_NONE;
        }
    }
}

// Delay of b against a in samples (positive: b later), and the peak's
// normalised height.
float PairDelay(const float *a, const float *b, u32 maxLag, float *peakOut)
{
    double ea = 0.0, eb = 0.0;
    for (u32 n = 0; n < SDLOCN_BLOCK_SAMPLES; n++) {
        ea += static_cast<double>(a[n]) * a[n];
        eb += static_cast<double>(b[n]) * b[n];
    }
    // Whole-block energies bound each value to -1..1, so the start value of -2 loses to the first
    // lag. If either plane is silent, every value is 0, the lowest lag stays best and the reported
    // peak is 0.
    const double norm = sqrt(ea * eb);
    float corr[2 * kMaxLag + 1];
    i32 best = 0;
    float bestValue = -2.0f;
    for (i32 lag = -static_cast<i32>(maxLag); lag <= static_cast<i32>(maxLag); lag++) {
        double s = 0.0;
        // Keeps n + lag inside b's block: lag -3 starts at n = 3, and lag 3 stops after n = 252,
        // which reads b[255].
        const u32 from = lag < 0 ? static_cast<u32>(-lag) : 0u;
        const u32 to = lag > 0 ? SDLOCN_BLOCK_SAMPLES - static_cast<u32>(lag) : SDLOCN_BLOCK_SAMPLES;
        for (u32 n = from; n < to; n++) {
            s += static_cast<double>(a[n]) * b[static_cast<i32>(n) + lag];
        }
        const float v = norm > 0.0 ? static_cast<float>(s / norm) : 0.0f;
        corr[lag + static_cast<i32>(maxLag)] = v;
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    float frac = 0.0f;
    const i32 at = best + static_cast<i32>(maxLag);
    // The refinement needs a neighbour on both sides, so a peak at either end of the range stays a
    // whole lag.
    if (at > 0 && at < static_cast<i32>(2 * maxLag)) {
        const float l = corr[at - 1], c = corr[at], r = corr[at + 1];
        const float d = l - 2.0f * c + r;
        if (d < 0.0f) {
            // Vertex of the parabola through the three points, leaning to the higher neighbour: l
            // 0.5, c 0.9, r 0.7 give d = -0.6 and frac = 0.17.
            frac = 0.5f * (l - r) / d;
        }
    }
    *peakOut = bestValue;
    return static_cast<float>(best) + frac;
}

void Process(KernelChannel &k)
{
    const SdLocnKernelIo &io = k.io;
    SdLocnBeam *result = io.result;
    // Clearing first means that each early return below leaves -1 in whatever was not yet worked
    // out.
    ClearResult(result);
    const float *first = io.input;
    double e = 0.0;
    for (u32 n = 0; n < SDLOCN_BLOCK_SAMPLES; n++) {
        e += static_cast<double>(first[n]) * first[n];
    }
    const double rms = sqrt(e / SDLOCN_BLOCK_SAMPLES);
    // Relative to the 16-bit full scale: an rms of 3276.8 gives -20. Silence gets a fixed floor,
    // as log10(0) is minus infinity.
    const float level = rms > 0.0 ? static_cast<float>(20.0 * log10(rms / 32768.0)) : -120.0f;
    result[0].level = level;
    result[0].speech = level > k.params.speechLevel ? 1.0f : 0.0f;
    const float speed = k.table.soundSpeed > 0.0f ? k.table.soundSpeed : 343.0f;
    const float spacing = k.table.spacing;
    const float rate = static_cast<float>(k.table.sampleRate != 0 ? k.table.sampleRate : 16000u);
    if (spacing <= 0.0f || result[0].speech == 0.0f) {
        return;
    }
    // Delay per metre: least squares over the microphones against the first.
    double num = 0.0, den = 0.0, peakSum = 0.0;
    for (u32 m = 1; m < io.micNum; m++) {
        const float dist = spacing * static_cast<float>(m);
        // The longest delay the geometry allows, plus one lag so that its peak still has a
        // neighbour. For 0.04 m at 343 m/s and 16000 Hz, 1.87 rounds up to 2 and gives 3. The cap
        // below keeps PairDelay within its corr array.
        u32 maxLag = static_cast<u32>(ceilf(dist / speed * rate)) + 1u;
        if (maxLag > kMaxLag) {
            maxLag = kMaxLag;
        }
        float peak = 0.0f;
        const float d = PairDelay(first, io.input + static_cast<size_t>(m) * SDLOCN_BLOCK_SAMPLES, maxLag, &peak);
        // Fits a line through the origin, so distant microphones weigh more. Delays 1 and 2 at
        // 0.04 m and 0.08 m give 0.2 / 0.008 = 25 samples per metre, which ends as 58 degrees.
        num += static_cast<double>(d) * dist;
        den += static_cast<double>(dist) * dist;
        peakSum += peak;
    }
    const float coherence = static_cast<float>(peakSum / (io.micNum - 1));
    result[0].coherence = coherence;
    if (coherence < k.params.minCoherence || den <= 0.0) {
        return;
    }
    const double perMetre = num / den;
    double c = perMetre * speed / rate;
    // Measured delays can slightly exceed what the geometry permits, and acos outside -1..1 gives
    // NaN. A delay of zero comes out as 90 degrees.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    const float angle = roundf(static_cast<float>(acos(c) * 180.0 / M_PI));
    result[0].delay = static_cast<float>(perMetre * spacing * (io.micNum - 1));
    // Both limits are inclusive. Outside them only the angle stays none; delay, coherence, level
    // and speech remain set.
    if (angle < static_cast<float>(k.params.angleMin) || angle > static_cast<float>(k.params.angleMax)) {
        return;
    }
    result[0].angle = angle;
}

}  // namespace

extern "C" {

u32 ZORIZA_Sd_Locn_Size(void)
{
    return static_cast<u32>(sizeof(KernelChannel));
}

u32 ZORIZA_Sd_Locn_Check(void *params)
{
    return ValidIo(static_cast<const SdLocnKernelIo *>(params)) ? 0u : AUD_ABSENT_FAIL;
}

u32 ZORIZA_Sd_Locn_Version(const char **version)
{
    if (version != nullptr) {
        *version = "standin-1";
    }
    return 0;
}

u32 ZORIZA_Sd_Locn_Init_API(void *params)
{
    const auto *io = static_cast<const SdLocnKernelIo *>(params);
    if (!ValidIo(io)) {
        return AUD_ABSENT_FAIL;
    }
    auto *k = static_cast<KernelChannel *>(io->channel);
    memset(k, 0, sizeof(*k));
    k->magic = kMagic;
    k->io = *io;
    k->params.angleMax = 180;
    k->params.speechLevel = -60.0f;
    k->params.minCoherence = 0.3f;
    // Assumed geometry until a delay table replaces it. Process takes its microphone count from
    // io, not from this table.
    k->table = {io->micNum, 0.04f, 343.0f, 16000u};
    ClearResult(io->result);
    g_chan = k;
    return 0;
}

u32 ZORIZA_Sd_locn_Process_API(void)
{
    return AUD_ABSENT_FAIL;
}

u32 ZORIZA_Sd_Locn_Control(void *params)
{
    const auto *io = static_cast<const SdLocnKernelIo *>(params);
    if (g_chan == nullptr || io == nullptr || io->channel != g_chan) {
        return AUD_ABSENT_SDLOCN_CTRL_FAIL;
    }
    // Only useDsp is taken over; changed input or result pointers in the record are ignored until
    // the next initialisation.
    g_chan->io.useDsp = io->useDsp;
    g_chan->controlled = 1;
    return 0;
}

u32 ZORIZA_Sd_Locn_SetNewDelayTable(void *table)
{
    const auto *t = static_cast<const SdLocnDelayTable *>(table);
    if (g_chan == nullptr || t == nullptr || t->soundSpeed <= 0.0f || t->spacing <= 0.0f) {
        return AUD_ABSENT_FAIL;
    }
    g_chan->table = *t;
    return 0;
}

u32 ZORIZA_Sd_Locn_SetNewDelayTableEx(void *table)
{
    return ZORIZA_Sd_Locn_SetNewDelayTable(table);
}

u32 ZORIZA_Sd_Locn_SetParams(void *handle, void *params)
{
    if (g_chan == nullptr || handle != g_chan || params == nullptr) {
        return AUD_ABSENT_FAIL;
    }
    // Replaces the whole table, so read it with ZORIZA_Sd_Locn_GetParams, change it and write it
    // back. A zeroed table sets speechLevel to 0, which samples in 16-bit range can't exceed, so
    // no block would count as speech.
    memcpy(&g_chan->params, params, sizeof(SdLocnParams));
    return 0;
}

u32 ZORIZA_Sd_Locn_GetParams(void *handle, void *params)
{
    if (g_chan == nullptr || handle != g_chan || params == nullptr) {
        return AUD_ABSENT_FAIL;
    }
    memcpy(params, &g_chan->params, sizeof(SdLocnParams));
    return 0;
}

u32 ZORIZA_Sd_Locn_ControlDspStatus(void *)
{
    return 0;
}

u32 SdlocnRegXpuCallBack(SdlocnXpuCallBack callback)
{
    g_xpu = callback;
    return 0;
}

u32 ZORIZA_Sd_locn_Process_API_16MS(void)
{
    if (g_chan == nullptr || g_chan->magic != kMagic) {
        return AUD_ABSENT_FAIL;
    }
    // With useDsp set but no callback registered, the block falls through to Process.
    if (g_chan->io.useDsp != 0 && g_xpu != nullptr) {
        // The DSP runs the block; its failure leaves no result.
        ClearResult(g_chan->io.result);
        const u32 bytes = g_chan->io.micNum * SDLOCN_BLOCK_SAMPLES * static_cast<u32>(sizeof(float));
        return g_xpu(SDLOCN_XPU_PROCESS, const_cast<float *>(g_chan->io.input), g_chan->io.result, bytes, 0) == 0
                   ? 0u
                   : AUD_ABSENT_FAIL;
    }
    Process(*g_chan);
    return 0;
}

}  // extern "C"
