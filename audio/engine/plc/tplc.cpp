/*
 * The time-domain concealment TPLC: a FIFO of recent audio in one state
 * record. Good frames are queued (smoothed in after a loss, stretched with
 * WSOLA while the queue is below its depth); erased frames are made by
 * repeating the last pitch period with a falling gain, 5 ms at a time.
 * The sample area always starts with 32.5 ms of history before the read
 * position; handing audio out moves the area's contents forward.
 */
#include <string.h>

#include <stdlib.h>

#include "aud_log.h"
#include "jvq_tplc.h"
#include "tplc_basic_op.h"
#include "tplc_internal.h"

namespace {

// Turns good and erased frames into continuous audio. TPLC_process queues a good frame through
// AddGood or tops the queue up through Synthesise, and both paths end in HandOut, which slides the
// area so that psRead stays fixed. Between calls psWrite equals psRead plus CurrentBufLen, so the
// two must change together. The pitch, gain and step count carry a loss from one erased call to
// the next until a good frame ends it. TPLC_Initial must run first.
constexpr i16 kStretchShift = 60;
constexpr i16 kGainStep = 30;
constexpr u32 kInsertFromStep = 7;
constexpr i32 kMaxWsolaOut = 40 * kTplcMaxRate / 1000;

// The rate is cut to whole kHz before the product: at 22050 Hz, 20 ms give 440 samples here but
// 441 from Ms.
i32 Int(const TplcState *st, i32 ms)
{
    return st->lRate / 1000 * ms;
}

i32 Ms(const TplcState *st, double ms)
{
    return TplcMs(st->lRate, ms);
}

// Even with an empty queue, Synthesise can look 27.5 ms behind the write position without leaving
// the area.
i32 History(i32 rate)
{
    return TplcMs(rate, 32.5);
}

i32 Room(const TplcState *st)
{
    return static_cast<i32>(st->asSamples + TPLC_SAMPLE_AREA - st->psWrite);
}

// Advances the write position over n samples already in place, as far as the area allows.
void Grow(TplcState *st, i32 n)
{
    const i32 room = Room(st);
    n = n < room ? n : room;
    st->psWrite += n;
    st->CurrentBufLen = static_cast<i16>(st->CurrentBufLen + n);
}

void Append(TplcState *st, const i16 *samples, i32 n)
{
    const i32 room = Room(st);
    n = n < room ? n : room;
    if (n > 0) {
        memmove(st->psWrite, samples, static_cast<size_t>(n) * sizeof(i16));
        Grow(st, n);
    }
}

void AddGood(TplcState *st, const i16 *frame, i32 n, bool smooth)
{
    if (smooth && st->CurrentBufLen > 0) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__,
                            ". PcmAddInBuf, Voice Smooth, (SmoothFlag = %1d, BufLen = %4d)", 1,
                            static_cast<int>(st->CurrentBufLen));
        const i32 m = Ms(st, 2.5) < st->CurrentBufLen ? Ms(st, 2.5) : st->CurrentBufLen;
        i32 corr = 0;
        // Frame samples before the best match are dropped. At 8 kHz, a 160-sample frame with m =
        // 20 and lag = 12 has frame[12..31] blended into the tail and the last 128 appended.
        const i32 lag = TPLC_FindBestMatch(st->psWrite - m, frame, static_cast<i16>(m), static_cast<i16>(Int(st, 5)),
                                           &corr);
        TPLC_CrossFade(frame + lag, st->psWrite - m, st->psWrite - m, static_cast<i16>(m));
        Append(st, frame + lag + m, n - lag - m);
        return;
    }
    if (st->BufDep > st->CurrentBufLen && n == Int(st, 20) && Room(st) >= n) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__,
                            ". PcmAddInBuf, Voice Stretch, (SmoothFlag = %1d, BufLen = %4d, BufDep = %4d, "
                            "InputLen = %4d)",
                            smooth ? 1 : 0, static_cast<int>(st->CurrentBufLen), static_cast<int>(st->BufDep),
                            static_cast<int>(n));
        // The frame is laid down without moving psWrite, so WSOLA reads it joined to the 20 ms
        // before it, partly history if the queue is short. Append then writes the longer result
        // over it.
        memcpy(st->psWrite, frame, static_cast<size_t>(n) * sizeof(i16));
        i16 out[kMaxWsolaOut];
        u16 outLen = 0;
        // Stretch shifts must lie between 2.5 and 7.5 ms: 60 samples are 7.5 ms at 8 kHz, but 48
        // kHz needs at least 120.
        if (JVQ_JbWsola_Process(st->psWrite - n, out, static_cast<i16>(2 * n), &outLen, kStretchShift, st->lRate,
                                &st->usVadState) == TPLC_OK) {
            Append(st, out, outLen);
        } else {
            // The shift fits only 8 and 16 kHz: elsewhere the frame goes in as it came.
            Grow(st, n);
        }
        return;
    }
    Append(st, frame, n);
}

// n must not exceed CurrentBufLen. The samples handed out become the newest history, which later
// pitch searches and WSOLA read.
void HandOut(TplcState *st, i16 *output, i32 n)
{
    memcpy(output, st->psRead, static_cast<size_t>(n) * sizeof(i16));
    const i32 kept = static_cast<i32>(st->psWrite - st->asSamples) - n;
    memmove(st->asSamples, st->asSamples + n, static_cast<size_t>(kept) * sizeof(i16));
    st->psWrite -= n;
    st->CurrentBufLen = static_cast<i16>(st->CurrentBufLen - n);
}

// One period more at the write position, faded by the running gain.
void Synthesise(TplcState *st)
{
    i16 *w = st->psWrite;
    // The last 7.5 ms are matched against starts 27.5 to 10 ms back, giving periods of 20 down to
    // 2.5 ms. At 8 kHz a lag of 60 gives 160 - 60 = 100 samples.
    if (st->ulSynSteps == 0) {
        i32 corr = 0;
        const i32 lag = TPLC_FindBestMatch(w - Ms(st, 7.5), w - Ms(st, 27.5), static_cast<i16>(Ms(st, 7.5)),
                                           static_cast<i16>(Ms(st, 17.5)), &corr);
        st->usPitch = static_cast<u16>(Ms(st, 20) - lag);
        st->sGain = TPLC_MAX_16;
    }
    i32 p = st->usPitch;
    // The spare sample is for the insertion below. Returning with the length unchanged ends the
    // loop in TPLC_process.
    if (Room(st) < p + 1) {
        return;
    }
    memcpy(w, w - p, static_cast<size_t>(p) * sizeof(i16));
    ++st->ulSynSteps;
    if (st->ulSynSteps == 1) {
        i32 l = Int(st, 5) > p / 4 ? Int(st, 5) : p / 4;
        l = l < TPLC_FADE_AREA ? l : TPLC_FADE_AREA;
        // The blend starts as the audio before w and ends as the audio one period earlier, so it
        // leads smoothly into a repeat, both at w and after this period. It is built in asFade
        // because its inputs overlap the places written.
        TPLC_CrossFade(w - p - l, w - l, st->asFade, static_cast<i16>(l));
        memcpy(w + p - l, st->asFade, static_cast<size_t>(l) * sizeof(i16));
        memcpy(w - l, st->asFade, static_cast<size_t>(l) * sizeof(i16));
    } else if (st->ulSynSteps >= kInsertFromStep && st->sGain > 0 && p < Ms(st, 17.5)) {
        // From the seventh step the period grows by one sample at a random place, so long repeats
        // differ. The mask keeps a negative random value from giving a negative index.
        const i32 r = (JVQ_OS_GetRandom() & 32767) % p;
        memmove(w + r + 1, w + r, static_cast<size_t>(p - r) * sizeof(i16));
        w[r] = static_cast<i16>((static_cast<i32>(w[r - 1]) + w[r + 1]) / 2);
        ++p;
        st->usPitch = static_cast<u16>(p);
    }
    // The gain runs on across periods and reaches zero after about 1093 samples, near 137 ms at 8
    // kHz but 23 ms at 48 kHz. Later periods copy audio already faded, so the attenuation
    // compounds.
    i16 g = st->sGain;
    for (i32 i = 0; i < p; ++i) {
        w[i] = TPLC_mult_r(w[i], g);
        g = g < 1 ? 0 : TPLC_sub(g, kGainStep);
    }
    st->sGain = g;
    Grow(st, p);
}

}  // namespace

// The sum is unsigned so that it may wrap. Synthesise keeps the low 15 bits, where the shifted
// term is zero, leaving r2 - r1 modulo 32768.
i32 JVQ_OS_GetRandom(void)
{
    const i32 r1 = rand();
    const i32 r2 = rand();
    return static_cast<i32>((static_cast<u32>(r1) << 16) - static_cast<u32>(static_cast<i16>(r1)) +
                            static_cast<u32>(static_cast<i16>(r2)));
}

i32 TPLC_Initial(TplcState *state, i32 rate)
{
    if (state == nullptr) {
        return TPLC_ERR_NULL;
    }
    if (rate < kTplcMinRate || rate > kTplcMaxRate) {
        return TPLC_ERR_RATE;
    }
    memset(state, 0, sizeof(*state));
    state->lRate = rate;
    // Starts with 35 ms of silence queued, 280 samples at 8 kHz. Being equal to the depth, it
    // keeps the first frame from being stretched.
    state->CurrentBufLen = static_cast<i16>(Int(state, 35));
    state->BufDep = state->CurrentBufLen;
    state->psRead = state->asSamples + History(rate);
    state->psWrite = state->psRead + state->CurrentBufLen;
    return TPLC_OK;
}

i32 TPLC_process(TplcState *state, const i16 *input, i16 *output, i16 frameLen, i16 *outputLen, i32 mode,
                 u16 smooth)
{
    // The psRead test rejects a zeroed record, and one copied to another address, whose pointers
    // still lead into the old one.
    if (state == nullptr || input == nullptr || output == nullptr || outputLen == nullptr ||
        state->psRead != state->asSamples + History(state->lRate)) {
        return TPLC_ERR_NULL;
    }
    if (mode != TPLC_MODE_GOOD && mode != TPLC_MODE_ERASED) {
        return TPLC_ERR_MODE;
    }
    if (mode == TPLC_MODE_GOOD && frameLen != Int(state, 10) && frameLen != Int(state, 20)) {
        return TPLC_ERR_FRAME;
    }
    if (smooth > 1) {
        return TPLC_ERR_SMOOTH;
    }
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, ". TPLC_process, In (CurrentBufLen = %d)",
                        static_cast<int>(state->CurrentBufLen));
    if (mode == TPLC_MODE_ERASED) {
        ++state->ucEraseCnt;
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, ". TPLC_process, Erase Process (EraseCnt = %d)",
                            static_cast<int>(state->ucEraseCnt));
        // Queued audio goes first: 280 samples at 8 kHz serve five erased calls of 40 before 80 <
        // 100 starts synthesis. The 7.5 ms left after the hand-out give the next good frame a tail
        // to blend with.
        while (state->CurrentBufLen < Ms(state, 12.5)) {
            const i16 before = state->CurrentBufLen;
            Synthesise(state);
            if (state->CurrentBufLen == before) {
                break;
            }
        }
        const i32 n = Int(state, 5) < state->CurrentBufLen ? Int(state, 5) : state->CurrentBufLen;
        HandOut(state, output, n);
        *outputLen = static_cast<i16>(n);
    } else {
        // Erased calls served from the queue alone count too, since the new frame still does not
        // follow on from the tail.
        const bool afterLoss = state->ucEraseCnt != 0 || state->ulSynSteps != 0;
        state->ucEraseCnt = 0;
        AddGood(state, input, frameLen, smooth == 1 || afterLoss);
        state->ulSynSteps = 0;
        if (state->CurrentBufLen <= 0) {
            memset(output, 0, static_cast<size_t>(frameLen) * sizeof(i16));
            *outputLen = frameLen;
        } else {
            const i32 n = frameLen < state->CurrentBufLen ? frameLen : state->CurrentBufLen;
            HandOut(state, output, n);
            *outputLen = static_cast<i16>(n);
        }
    }
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, ". TPLC_process, Out (CurrentBufLen = %d)",
                        static_cast<int>(state->CurrentBufLen));
    return TPLC_OK;
}

// A depth of 0 or less turns stretching off, as the queue is never shorter than that. Audio
// already queued is not trimmed.
i32 TPLC_DepthSet(TplcState *state, i16 depth)
{
    if (state == nullptr) {
        return TPLC_ERR_NULL;
    }
    if (depth > Int(state, 35)) {
        return TPLC_ERR_DEPTH;
    }
    state->BufDep = depth;
    return TPLC_OK;
}

i32 TPLC_DepthRead(const TplcState *state, u16 *depth)
{
    if (state == nullptr || depth == nullptr) {
        return TPLC_ERR_NULL;
    }
    *depth = static_cast<u16>(state->BufDep);
    return TPLC_OK;
}

i32 TPLC_BufLenRead(const TplcState *state, u16 *length)
{
    if (state == nullptr || length == nullptr) {
        return TPLC_ERR_NULL;
    }
    *length = static_cast<u16>(state->CurrentBufLen);
    return TPLC_OK;
}

i32 JVQ_TPLC_GetVersion(char *buffer)
{
    if (buffer == nullptr) {
        return TPLC_ERR_NULL;
    }
    memcpy(buffer, JVQ_TPLC_VERSION_TEXT, sizeof(JVQ_TPLC_VERSION_TEXT));
    return TPLC_OK;
}
