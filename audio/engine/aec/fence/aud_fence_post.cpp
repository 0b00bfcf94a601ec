/*
 * The fence's post-processing (aud_fence_internal.h): the levels of a
 * processed block, its class with the debounce, the residual step, the two
 * statuses of the vote, and the comfort noise taken from earlier background
 * noise. Runs on the 3A library's thread only; nothing is allocated per
 * block.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "aud_absent_algo.h"
#include "aud_fence_internal.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_state.h"


FencePostInfo g_stFencePostInfo;

namespace {

// Added per sample, it keeps the sum above zero: an all-zero block gives r = 0.0001, which falls
// under the 0.001 test before any logarithm is taken.
constexpr float kEps = 1e-8f;
constexpr float kFullScale = 32768.0f;
constexpr u32 kWinLens[FENCE_WIN_NUM] = {FENCE_WIN_SHORT, FENCE_WIN_SHORT, FENCE_WIN_SHORT,
                                         FENCE_WIN_LONG,  FENCE_WIN_LONG,  FENCE_WIN_W6};
constexpr u32 kW1 = 0;
constexpr u32 kW2 = 1;
constexpr u32 kW3 = 2;
constexpr u32 kW6 = 5;
// Counted in blocks of 32 ms: 50 blocks are 1.6 s and 312 are about 10 s.
constexpr u32 kHoldQuick = 50;
constexpr u32 kHoldLong = 312;
// The wrap keeps the i16 counter from overflowing. The restart value is a multiple of the history
// length, so slot indices stay within 0..99, and the running sum stays right because each write
// subtracts whatever its slot held.
constexpr i16 kCounterWrap = 30000;
constexpr i16 kCounterRestart = 200;

// The limits are tested before the cast because converting an out-of-range float to an integer is
// undefined. The fraction is cut towards zero: -12.9 becomes -12.
i16 Sat16(float v)
{
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<i16>(v);
}

void ScaleBands(float *const out[AUD_FENCE_BANDS], float factor)
{
    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
        for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
            out[b][i] *= factor;
        }
    }
}

// Scales only the stored copy of P0, not the output bands. FencePostProcess measures that copy
// afterwards as prevN, so the next block is compared with the reduced level. Callers pass divisors
// of at least 1, so the result still fits an i16.
void DivideP0(FencePostInfo *post, float divisor)
{
    for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
        post->sigP0[i] = static_cast<i16>(post->sigP0[i] / divisor);
    }
}

// Divides the bands and P0 by at least 2, and by more when the level jumps against the previous
// block. With prevN = 10 and N = 100, r is 100 / 7.9 = 12.7 and f is about 25; with prevN = 100
// and N = 10, f is 2. The 0.9 keeps the denominator above zero after silence.
void Attenuate(FencePostInfo *post, const FenceLevels *lv, float *const out[AUD_FENCE_BANDS])
{
    const float r = lv->N / (0.7f * post->prevN + 0.9f);
    const float f = r < 1.0f ? 2.0f : 2.0f * r;
    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
        for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
            out[b][i] /= f;
        }
    }
    DivideP0(post, f);
    post->noiseGain = 0.0f;
}

void ClearWindows(FencePostInfo *post)
{
    for (u32 w : {kW1, kW2, kW3, kW6}) {
        FenceWindowClear(post->win[w]);
    }
}

// The further the mean of LG - LA lies below zero, the larger the gain: -3 gives 0.05, -7 gives
// 0.1 and -12 gives 0.15.
float NoiseGainFor(float m3)
{
    if (m3 > 0.0f) {
        return 0.0f;
    }
    if (m3 > -5.0f && m3 < 0.0f) {
        return 0.05f;
    }
    if (m3 > -10.0f && m3 < -5.0f) {
        return 0.1f;
    }
    return 0.15f;
}

// Status A = 1 (near end): the state machine of step 5 for it.
void ActNear(FencePostInfo *post, const FenceLevels *lv, float *const out[AUD_FENCE_BANDS])
{
    // Status 1 is already established, so the bands are replaced by comfort noise. The P0 divisor
    // grows with the level: N = 30 gives 20, and anything up to N = 3 gives 2.
    if (post->prevStatus == 1) {
        FenceComfortNoiseOut(post, out);
        DivideP0(post, fmaxf(2.0f, 2.0f * lv->N / 3.0f));
        post->runCount++;
        post->noiseGain = 0.0f;
        return;
    }
    // A forced status 1 is turned back into 3 for up to 40 blocks while the state is not yet 1.
    // The count starts again only when FenceResNoFarEndPro sets farForce.
    if (post->nearForce != 0 && post->farForceCount < 40) {
        post->farForceCount++;
        post->statusA = 3;
        return;
    }
    post->runCount++;
    const bool wasSecond = post->secondStatus == 1;
    if (!wasSecond) {
        post->secondStatus = 1;
        post->pendingCount = 0;
    } else {
        post->pendingCount++;
    }
    // The first block to get here sets secondStatus and the next four raise pendingCount to 4, so
    // the fifth one switches the state. Blocks of another status do not reset these two fields, so
    // the five need not be adjacent. While waiting, the output is attenuated only once runCount
    // exceeds 50.
    if (!(wasSecond && post->pendingCount > 3)) {
        if (post->runCount > 50) {
            Attenuate(post, lv, out);
        }
        return;
    }
    post->runCount = post->pendingCount;
    post->prevStatus = 1;
    post->secondStatus = 2;
    post->pendingCount = 0;
}

// Moves prevStatus, the remembered state, towards this block's status A. It may also rewrite
// statusA itself, which is why status B is derived only after this step.
void ActOnStatus(FencePostInfo *post, const FenceLevels *lv, float *const out[AUD_FENCE_BANDS], float m3)
{
    switch (post->statusA) {
        case 3:
            if (post->prevStatus == 3) {
                post->runCount++;
                post->noiseGain = NoiseGainFor(m3);
            } else if (post->prevStatus == 1) {
                // Holds state 1 for a while after status A has left it, as long as LG stays more
                // than 17 dB below LS. runCount already grew during state 1, so after a long run
                // of it there is no hold left.
                if (post->runCount < 19 && lv->LS - lv->LG > 17.0f) {
                    post->runCount++;
                } else {
                    post->prevStatus = 3;
                    post->runCount = 0;
                }
                // The counterpart of the nearForce case in ActNear: a forced 3 is reported as 1
                // for at most five blocks, until nearForce is set again and clears the count.
                if (post->farForce != 0 && post->nearForceCount < 5) {
                    post->nearForceCount++;
                    post->statusA = 1;
                }
            } else {
                post->prevStatus = 3;
                post->runCount = 0;
            }
            break;
        case 1:
            ActNear(post, lv, out);
            break;
        case 0:
            if (post->prevStatus == 0) {
                post->noiseGain = 0.0f;
            } else if (post->prevStatus == 1) {
                // From state 1 the way to 0 leads through 3: once the hold has run out this block
                // sets 3, and the next block with status 0 sets 0.
                if (post->runCount <= 18) {
                    post->runCount++;
                } else {
                    post->prevStatus = 3;
                    post->runCount = 0;
                }
            } else {
                post->prevStatus = 0;
                post->runCount = 0;
            }
            break;
        default:
            break;
    }
}

// Must run once per processed block, because each band split carries its own filter state forward.
// The same full-band signal is split twice: G is only measured, while P feeds the output bands and
// the P0 copy that later steps scale down.
void FenceLevelsOf(FencePostInfo *post, FenceLevels *lv)
{
    lv->LS = FenceLevel(post->inS, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
    lv->LR = FenceLevel(post->refR, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
    lv->LR4 = FenceLevel(post->refR, AUD_FENCE_BLOCK_SAMPLES, 4.0f);
    lv->LA = FenceLevel(post->outA, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
    for (u32 i = 0; i < AUD_FENCE_FULL_BAND_SAMPLES; i++) {
        post->fullF[i] = post->outF[i];
    }
    AbThreeBandAnalysisCC(post->fullF, post->bandsG, post->stateG, AUD_FENCE_FULL_BAND_SAMPLES);
    AbThreeBandAnalysisCC(post->fullF, post->bandsP, post->stateP, AUD_FENCE_FULL_BAND_SAMPLES);
    for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
        // The first 512 values of each split are band 0, so LG and N describe the lowest band
        // only.
        post->sigG[i] = Sat16(post->bandsG[i]);
        post->sigP0[i] = Sat16(post->bandsP[i]);
    }
    lv->LG = FenceLevel(post->sigG, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
    lv->N = FenceLinearLevel(post->sigP0, AUD_FENCE_BLOCK_SAMPLES);
    lv->LB = FenceLevel(post->outB, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
    lv->LC = FenceLevel(post->outC, AUD_FENCE_BLOCK_SAMPLES, 1.0f);
}

}  // namespace

extern "C" {

// RMS level relative to 32768, with k applied to the power: k = 4 raises the result by about 6 dB.
// A constant 3277 gives about -20 dB. Silence gives the floor, which equals a linear level of
// 0.01, the same substitute FenceLinearLevel uses. n must not be zero.
float FenceLevel(const i16 *x, u32 n, float k)
{
    double sum = 0.0;
    for (u32 i = 0; i < n; i++) {
        sum += k * static_cast<double>(x[i]) * x[i] + kEps;
    }
    const double r = sqrt(sum / n);
    if (r < 0.001) {
        return FENCE_LEVEL_FLOOR_DB;
    }
    return static_cast<float>(20.0 * log10(r / kFullScale));
}

float FenceLinearLevel(const i16 *x, u32 n)
{
    double sum = 0.0;
    for (u32 i = 0; i < n; i++) {
        sum += static_cast<double>(x[i]) * x[i] + kEps;
    }
    const double r = sqrt(sum / n);
    return r < 0.001 ? 0.01f : static_cast<float>(r);
}

// One zeroed allocation holds the header and the values, released with a single free(). len must
// not be zero, since pushing takes the position modulo len. Returns null when memory runs out.
FenceWindow *FenceWindowCreate(u32 len)
{
    auto *w = static_cast<FenceWindow *>(calloc(1, sizeof(FenceWindow) + len * sizeof(float)));
    if (w != nullptr) {
        w->len = len;
    }
    return w;
}

void FenceWindowPush(FenceWindow *w, float v)
{
    if (w == nullptr) {
        return;
    }
    w->values[w->pos] = v;
    w->pos = (w->pos + 1) % w->len;
}

// Divides by the full length even before the window has filled, so early means are pulled towards
// zero. In an 18-value window a steady 20 dB passes a threshold of 17 only at the 16th push (320 /
// 18 = 17.8). A null window counts as 0.
float FenceWindowMean(const FenceWindow *w)
{
    if (w == nullptr) {
        return 0.0f;
    }
    double sum = 0.0;
    for (u32 i = 0; i < w->len; i++) {
        sum += w->values[i];
    }
    return static_cast<float>(sum / w->len);
}

void FenceWindowClear(FenceWindow *w)
{
    if (w == nullptr) {
        return;
    }
    memset(w->values, 0, w->len * sizeof(float));
    w->pos = 0;
}

// Can be called again: the old windows are freed before new ones are made. The windows exist all
// together or not at all, and the window functions accept null, so processing goes on without them
// with means of 0.
u32 AudsFencePostInfoInit(void)
{
    FencePostInfo &post = g_stFencePostInfo;
    for (u32 i = 0; i < FENCE_WIN_NUM; i++) {
        free(post.win[i]);
        post.win[i] = nullptr;
    }
    for (u32 i = 0; i < FENCE_WIN_NUM; i++) {
        post.win[i] = FenceWindowCreate(kWinLens[i]);
        if (post.win[i] == nullptr) {
            for (u32 j = 0; j < i; j++) {
                free(post.win[j]);
                post.win[j] = nullptr;
            }
            break;
        }
    }
    FenceWindow *win[FENCE_WIN_NUM];
    // The window pointers live inside the record, so they are set aside while it is zeroed;
    // otherwise the new windows would be lost.
    memcpy(win, post.win, sizeof(win));
    memset(&post, 0, sizeof(post));
    memcpy(post.win, win, sizeof(win));
    // 2 matches none of the states ActOnStatus tests for, so the first status 3 or 0 is taken over
    // at once. Likewise confirmedClass 0 equals no raw class, so the first raw class is confirmed
    // immediately.
    post.statusA = 2;
    post.prevStatus = 2;
    post.secondStatus = 2;
    return 0;
}

u32 FenceClassify(FencePostInfo *post, const FenceLevels *lv)
{
    const float d = lv->LB - lv->LG;
    u32 raw;
    // LR4 carries the 6 dB of its factor 4, so this is a plain reference level of about -66 dB or
    // less.
    if (lv->LR4 <= -60.0f) {
        raw = 1;
    } else if (d > 12.0f) {
        // Hysteresis for class 2: entering needs d above 12, staying needs only 9 once the class
        // has been held for more than 5 blocks, and a low N keeps it regardless of d. At d = 10 a
        // long-held class 2 stays, while class 3 remains 3.
        raw = 2;
    } else if (post->confirmedClass == 2 && ((post->holdCount > 5 && d > 9.0f) || lv->N <= 200.0f)) {
        raw = 2;
    } else {
        raw = 3;
    }
    post->curClass = raw;
    FenceDebounce(post, raw);
    return post->confirmedClass;
}

// Changes into or out of class 2 need a run of equal raw classes once the confirmed class has been
// held for more than 50 blocks. Leaving 2 then takes 3 blocks and entering it 8, or one more each
// beyond 312. A differing raw class restarts the run, and one equal to the confirmed class drops
// it.
void FenceDebounce(FencePostInfo *post, u32 raw)
{
    if (post->holdCount < 0xFFFF) {
        post->holdCount++;
    }
    if (raw == post->confirmedClass) {
        post->candidateRun = 0;
        post->candidateClass = 0;
        return;
    }
    const bool sides = raw != 2 && post->confirmedClass != 2;
    // A change between 1 and 3 is taken at once, and so is any change within the quick period
    // after the last one.
    if (sides || post->holdCount <= kHoldQuick) {
        post->confirmedClass = raw;
        post->holdCount = 0;
        post->candidateRun = 0;
        post->candidateClass = 0;
        return;
    }
    if (raw == post->candidateClass) {
        post->candidateRun++;
    } else {
        post->candidateClass = raw;
        post->candidateRun = 1;
    }
    const bool longHold = post->holdCount > kHoldLong;
    const u32 need = post->confirmedClass == 2 ? (longHold ? 4u : 3u) : (longHold ? 9u : 8u);
    if (post->candidateRun >= need) {
        post->confirmedClass = raw;
        // The hold is credited with the run that led here, 7 after a run of 8, so the new class is
        // still inside the quick period.
        post->holdCount = static_cast<u16>(post->candidateRun - 1);
        post->candidateRun = 0;
        post->candidateClass = 0;
    }
}

// Needs the final status A of the block. With status 1, a quiet reference is enough; otherwise LB
// must be at least 10 dB under LS while LA is above -30 dB.
i32 FenceStatusB(i32 statusA, const FenceLevels *lv)
{
    if (statusA != 1) {
        return 0;
    }
    if (lv->LR < -40.0f) {
        return 1;
    }
    return (lv->LS - lv->LB >= 10.0f && lv->LA > -30.0f) ? 1 : 0;
}

// Sets status A in stages: a quiet test against the average noise, the level windows, the forced
// overrides, then the state machine. A quiet block returns early and leaves windows, forces and
// state as they were.
void FenceResNoFarEndPro(FencePostInfo *post, const FenceLevels *lv, float *const out[AUD_FENCE_BANDS], float g)
{
    const float avg = static_cast<float>(post->avgNoiseLevel);
    // The average stays 0 until 100 noise levels are recorded, and 16-bit levels lie practically
    // below 0 dB, so until then blocks normally end in this branch.
    if (lv->LG < avg && lv->LA < avg) {
        if (lv->LS - lv->LG > 20.0f) {
            post->statusA = 2;
            FenceComfortNoiseOut(post, out);
            DivideP0(post, g);
        } else {
            post->statusA = 0;
        }
        return;
    }
    if (lv->LG - lv->LA > 10.0f) {
        post->bigGapRun++;
        // On the fifth such block in a row the windows are emptied before this block's values are
        // pushed, so it becomes their first entry.
        if (post->bigGapRun > 4) {
            ClearWindows(post);
            post->bigGapRun = 0;
        }
    } else {
        post->bigGapRun = 0;
    }
    FenceWindowPush(post->win[kW1], lv->LS - lv->LG);
    FenceWindowPush(post->win[kW2], lv->LS - lv->LG);
    FenceWindowPush(post->win[kW3], lv->LG - lv->LA);
    FenceWindowPush(post->win[kW6], lv->LB - lv->LA);
    const float m1 = FenceWindowMean(post->win[kW1]);
    const float m2 = FenceWindowMean(post->win[kW2]);
    const float m3 = FenceWindowMean(post->win[kW3]);
    const float m6 = FenceWindowMean(post->win[kW6]);

    // Beyond 17 dB the sign decides: LG 20 dB above LA gives 0, while LA 20 dB above LG gives 1 if
    // the mean LS - LG reaches 17, else 3. With a smaller gap, 1 still needs LA more than 14 dB
    // above LG.
    if (fabsf(lv->LG - lv->LA) > 17.0f) {
        post->statusA = lv->LA >= lv->LG ? (m1 >= 17.0f ? 1 : 3) : 0;
    } else {
        post->statusA = (lv->LA - lv->LG > 14.0f && m2 >= 17.0f) ? 1 : 3;
    }
    post->nearForce = 0;
    post->farForce = 0;
    // When LB has averaged more than 12 dB below LA, the status is overridden by LB against LC.
    // Each force clears the counter that limits the opposite one, so the two allowances renew each
    // other.
    if (post->statusA != 1 && m6 < -12.0f) {
        if (lv->LB - lv->LC > 10.0f) {
            post->nearForce = 1;
            post->nearForceCount = 0;
            post->statusA = 1;
        } else {
            post->farForce = 1;
            post->farForceCount = 0;
            post->statusA = 3;
        }
    }
    ActOnStatus(post, lv, out, m3);
}

// Overwrites the output bands. The ring holds exactly 100 blocks, so a read never runs across its
// end. Until the ring has been filled once, zeros go through the split instead, which keeps its
// filter state continuous.
void FenceComfortNoiseOut(FencePostInfo *post, float *const out[AUD_FENCE_BANDS])
{
    const i16 *src = post->ring + post->ringRead;
    for (u32 i = 0; i < AUD_FENCE_FULL_BAND_SAMPLES; i++) {
        post->cnFull[i] = post->ringReady != 0 ? static_cast<float>(src[i]) : 0.0f;
    }
    post->ringRead += AUD_FENCE_FULL_BAND_SAMPLES;
    if (post->ringRead >= FENCE_RING_SAMPLES) {
        post->ringRead = 0;
    }
    AbThreeBandAnalysisCC(post->cnFull, post->cnBands, post->cnState, AUD_FENCE_FULL_BAND_SAMPLES);
    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
        memcpy(out[b], post->cnBands + b * AUD_FENCE_BLOCK_SAMPLES, AUD_FENCE_BLOCK_SAMPLES * sizeof(float));
    }
}

// Eight halves fill the stage and 25 stages fill the ring exactly, so neither copy passes its
// buffer's end.
void FenceStageNoise(FencePostInfo *post, const i16 *half)
{
    memcpy(post->stage + post->stageFill, half, AUD_FENCE_NOISE_HALF * sizeof(i16));
    post->stageFill += AUD_FENCE_NOISE_HALF;
    if (post->stageFill < FENCE_STAGE_SAMPLES) {
        return;
    }
    post->stageFill = 0;
    i16 *ring = post->ring;
    const u32 p = post->ringWrite;
    memcpy(ring + p, post->stage, sizeof(post->stage));
    // At p = 0 the left neighbours are the last two ring samples, 153599 and 153598, because
    // playback wraps there.
    const u32 left1 = p > 0 ? p - 1 : FENCE_RING_SAMPLES - 1;
    const u32 left2 = p > 1 ? p - 2 : FENCE_RING_SAMPLES - 2 + p;
    // Smooths the joint between old and new noise to avoid a click. The order matters: ring[p] is
    // averaged first and both neighbours then use the new value. With 100 on its left and 300 on
    // its right it becomes 200. The sums are computed as int, so they cannot overflow an i16.
    ring[p] = static_cast<i16>((ring[p + 1] + ring[left1]) / 2);
    ring[p + 1] = static_cast<i16>((ring[p + 2] + ring[p]) / 2);
    ring[left1] = static_cast<i16>((ring[left2] + ring[p]) / 2);
    post->ringWrite = p + FENCE_STAGE_SAMPLES;
    if (post->ringWrite >= FENCE_RING_SAMPLES) {
        post->ringWrite = 0;
        post->ringReady = 1;
    }
}

// One unmuted group is enough to return 0. Without a usable beamforming configuration only group 0
// is checked, and the loop bound keeps the index within the input ports.
u32 FenceAllMicsMuted(void)
{
    AudBeamFormCfg cfg = {};
    u32 groups = 1;
    if (AudmGetBeamFormCfg(&cfg) == 0 && cfg.micnum > 0) {
        groups = cfg.micnum;
    }
    const AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    for (u32 g = 0; g < groups && g <= AUDIO_INPORT_MIC24; g++) {
        if (__atomic_load_n(&ai->devMute[g], __ATOMIC_RELAXED) == 0) {
            return 0;
        }
    }
    return 1;
}

// The order is fixed: levels come from the untouched signal, the class or residual step may
// replace the bands, then status B and prevN read what that step left behind. Muting comes last,
// so the states keep advancing while the output is silent.
void FencePostProcess(float *chn0)
{
    FencePostInfo *post = &g_stFencePostInfo;
    FenceLevels lv = {};
    FenceLevelsOf(post, &lv);
    float *const out[AUD_FENCE_BANDS] = {chn0, chn0 + AUD_FENCE_BAND_VALUES, chn0 + 2 * AUD_FENCE_BAND_VALUES};
    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
        // The bands default to the P split; the steps below change them only where they insert
        // noise or attenuate.
        memcpy(out[b], post->bandsP + b * AUD_FENCE_BLOCK_SAMPLES, AUD_FENCE_BLOCK_SAMPLES * sizeof(float));
    }
    const u32 cls = FenceClassify(post, &lv);
    // Brings the P0 copy down to a level of about 3: N = 30 gives a divisor of 10, and below 3 it
    // is left alone.
    const float g = fmaxf(1.0f, lv.N / 3.0f);
    if (cls == 2) {
        FenceComfortNoiseOut(post, out);
        DivideP0(post, g);
    } else {
        FenceResNoFarEndPro(post, &lv, out, g);
    }
    post->statusB = FenceStatusB(post->statusA, &lv);
    post->prevN = FenceLinearLevel(post->sigP0, AUD_FENCE_BLOCK_SAMPLES);
    ScaleBands(out, FENCE_OUT_GAIN);
    if (FenceAllMicsMuted() != 0) {
        for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
            memset(out[b], 0, AUD_FENCE_BLOCK_SAMPLES * sizeof(float));
        }
    }
}

// Works one half behind: the level and samples judged here were captured by the previous call, so
// the flag passed in decides about the half before the current one. Half h is captured at the end
// for the next call.
void FenceNoiseHalf(FencePostInfo *post, u32 h, u32 flag)
{
    post->addFlag = flag;
    if (flag == 1) {
        const u32 at = static_cast<u32>(post->frameCounter) % FENCE_NOISE_HISTORY;
        // Keeps the sum of the last 100 levels current by swapping one value; the history starts
        // as zeros, so this holds from the first entry.
        post->levelSum += post->capLowLevel - post->levelHistory[at];
        post->levelHistory[at] = post->capLowLevel;
        post->frameCounter++;
        if (post->frameCounter >= static_cast<i16>(FENCE_NOISE_HISTORY)) {
            post->historyFull = 1;
        }
        if (post->frameCounter > kCounterWrap) {
            post->frameCounter = kCounterRestart;
        }
        if (post->historyFull != 0) {
            post->avgNoiseLevel = post->levelSum / FENCE_NOISE_HISTORY;
        }
        // The level has already entered the history, so a half that is too loud is kept out of the
        // ring but still moves the average.
        if (post->capLowLevel > post->avgNoiseLevel + 3.0) {
            post->addFlag = 0;
        }
    }
    i16 scaled[AUD_FENCE_NOISE_HALF];
    for (u32 i = 0; i < AUD_FENCE_NOISE_HALF; i++) {
        // A sixth is about 15.6 dB lower. The output gain of 2.3 comes on top when the noise is
        // played, leaving roughly 0.38 of the captured amplitude.
        scaled[i] = static_cast<i16>(post->capHigh[i] / 6);
    }
    if (post->addFlag != 0) {
        FenceStageNoise(post, scaled);
    }
    memcpy(post->capLow, post->noiseSrc + h * AUD_FENCE_CALL_SAMPLES, sizeof(post->capLow));
    post->capLowLevel = FenceLevel(post->capLow, AUD_FENCE_CALL_SAMPLES, 1.0f);
    memcpy(post->capHigh, post->noiseSynth + h * AUD_FENCE_NOISE_HALF, sizeof(post->capHigh));
}

// The suppressor sees the signal synthesised by the previous run, and the current block is
// prepared only after both halves are done. An early return therefore leaves the old source in
// place for the next run.
void FenceNoiseCapture(void)
{
    FencePostInfo *post = &g_stFencePostInfo;
    AudFenceInfo *info = &g_stFenceInfo;
    for (u32 h = 0; h < 2; h++) {
        memcpy(info->ansIn, post->noiseSynth + h * AUD_FENCE_NOISE_HALF, sizeof(info->ansIn));
        if (FenceAnsProcess(info, info->ansIn, info->ansOut) != 0) {
            FENCE_LOG(AUD_LOG_ERROR, "FENCE_NOISE PROCESS FAILED!");
            return;
        }
        u32 flag = 0;
        if (FenceAnsNoiseFlag(info, &flag) != 0) {
            FENCE_LOG(AUD_LOG_ERROR, "ANS_CMD_FENCE_NOISE Failed!");
            return;
        }
        FenceNoiseHalf(post, h, flag);
    }
    memcpy(post->noiseSrc, post->inS, sizeof(post->noiseSrc));
    // Only band 0 gets samples and the upper two bands stay zero, so the synthesised 48 kHz noise
    // source contains just the lowest band.
    memset(post->synthBands, 0, sizeof(post->synthBands));
    for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
        post->synthBands[i] = post->noiseSrc[i];
    }
    AB_ThreeBandSynthesis(post->synthBands, post->synthOut, AUD_FENCE_FULL_BAND_SAMPLES);
    for (u32 i = 0; i < AUD_FENCE_FULL_BAND_SAMPLES; i++) {
        post->noiseSynth[i] = Sat16(post->synthOut[i]);
    }
}

}  // extern "C"
