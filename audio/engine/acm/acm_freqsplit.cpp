/*
 * The frequency splitter (acm_freqsplit.h) and its module hooks: the memory
 * and trace functions the playback task registers once, the trace switches
 * and the trace printer. Splitting allocates nothing: the float frames live
 * on the stack.
 */
#include "acm_freqsplit.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <atomic>

#include "acm_trace.h"

// The macros add the file and line of the call. The level switch is tested inside
// AcmSplitTracePrintf, so the arguments are evaluated even when the level is silent: keep side
// effects out of them.
#define SPLIT_ERR(...) AcmSplitTracePrintf(ACM_TRACE_ERR, __FILE__, __LINE__, __VA_ARGS__)
#define SPLIT_WARN(...) AcmSplitTracePrintf(ACM_TRACE_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define SPLIT_INFO(...) AcmSplitTracePrintf(ACM_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)

namespace {

/* Module hooks: set once by FreqSplitRegMemFunc, read on the tasks that
 * create and run splitters; the switches are set from the debug commands. */
std::atomic<AcmMallocFn> g_splitMallocCallback{nullptr};
// Stored before the malloc hook, so a task that has seen the malloc hook finds this one set as
// well.
std::atomic<AcmFreeFn> g_splitFreeCallback{nullptr};
std::atomic<AcmTraceFn> g_pfSplitTrace{nullptr};
// One switch per trace level, zero meaning silent. They start at zero, so nothing is printed until
// FreqSplitSetDebugCmd turns a level on.
std::atomic<u32> g_splitTraceOnArr[ACM_TRACE_LEVELS] = {{0}, {0}, {0}};

/* Bytes of count floats, or 0 when they do not fit an allocation. */
u32 FloatBytes(u64 count)
{
    // The product is taken in 64 bits, so it cannot wrap before the test. 0x3FFFFFFF floats make
    // 0xFFFFFFFC bytes and fit; one float more makes 0x100000000 and gives 0, which the callers
    // treat as a failed allocation.
    u64 bytes = count * sizeof(float);
    return bytes > 0xFFFFFFFFull ? 0u : static_cast<u32>(bytes);
}

/* Clamped to 16 bits, truncated toward zero. */
i16 Sat16(float v)
{
    // The limits come before the cast because converting a float outside the integer's range is
    // undefined. Infinities end here too.
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    // A NaN fails both comparisons above and would otherwise reach the cast, where its conversion
    // is undefined.
    if (isnan(v)) {
        return 0;
    }
    return static_cast<i16>(static_cast<i32>(v));
}

// The pointers are tested first because the length tests read the state. A length above either
// maximum is a parameter error; one that fits but is neither the 10 ms nor the 8 ms frame gets the
// frame length code.
u32 FreqSplitApplyCheck(const FREQ_SPLIT_STATE_S *state, const i16 *in, const i16 *low, const i16 *high, u32 length)
{
    if (state == nullptr || state->pstFirFilter == nullptr || state->pswDelayBufe == nullptr || in == nullptr ||
        low == nullptr || high == nullptr) {
        SPLIT_ERR("Invalid Param!");
        return FREQ_SPLIT_ERR_PARAM;
    }
    /* The frames live in stack buffers of the longest length, and the delay
     * buffer holds the splitter's own maximum. */
    if (length > FREQ_SPLIT_MAX_FRAME_LEN || length > state->ulMaxFrameLen) {
        SPLIT_ERR("Unsurport FrameLen:%d, MaxFrameLen:%d", static_cast<int>(length),
                  static_cast<int>(state->ulMaxFrameLen));
        return FREQ_SPLIT_ERR_PARAM;
    }
    if (length != FREQ_SPLIT_FRAME_LEN_10MS && length != FREQ_SPLIT_FRAME_LEN_8MS) {
        SPLIT_ERR("Bad Frame Len, udwFrameLen[%d], ALG[%d]", static_cast<int>(length),
                  static_cast<int>(state->ulMaxFrameLen));
        return FREQ_SPLIT_ERR_FRAME_LEN;
    }
    return FREQ_SPLIT_OK;
}

}  // namespace

void AcmSplitTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The level is checked before it indexes the switches. A silent level returns before any
    // formatting is done.
    if (level >= ACM_TRACE_LEVELS || g_splitTraceOnArr[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(g_pfSplitTrace.load(std::memory_order_acquire), level, "ACM_SPLIT", file, line, format, args);
    va_end(args);
}

u32 FreqSplitRegMemFunc(AcmMallocFn mallocCallback, AcmFreeFn freeCallback, AcmTraceFn debugCallback)
{
    if (mallocCallback == nullptr) {
        SPLIT_ERR("Check pointer Failed ! %s is NULL ~!", "mallocCallback");
        return FREQ_SPLIT_ERR_REG;
    }
    if (freeCallback == nullptr) {
        SPLIT_ERR("Check pointer Failed ! %s is NULL ~!", "freeCallback");
        return FREQ_SPLIT_ERR_REG;
    }
    if (debugCallback == nullptr) {
        SPLIT_ERR("Check pointer Failed ! %s is NULL ~!", "debugCallback");
        return FREQ_SPLIT_ERR_REG;
    }
    // The malloc hook doubles as the mark that registration took place: a second call is refused
    // and the first set of hooks stays.
    if (g_splitMallocCallback.load(std::memory_order_acquire) != nullptr) {
        SPLIT_ERR("Split Mem Pro Func Has Reg!!!!!!");
        return FREQ_SPLIT_ERR_REG;
    }
    // The malloc hook goes last. Its release store pairs with the acquire load in Split_Malloc, so
    // whoever can allocate can also free and trace.
    g_splitFreeCallback.store(freeCallback, std::memory_order_release);
    g_pfSplitTrace.store(debugCallback, std::memory_order_release);
    g_splitMallocCallback.store(mallocCallback, std::memory_order_release);
    SPLIT_INFO("Split RegMem Success! ");
    return FREQ_SPLIT_OK;
}

u32 FreqSplitSetDebugCmd(u32 type, u32 on)
{
    if (type >= ACM_TRACE_LEVELS) {
        SPLIT_ERR("Invalid Trace CMD, debugType[0x%x]", type);
        return FREQ_SPLIT_ERR_REG;
    }
    g_splitTraceOnArr[type].store(on, std::memory_order_relaxed);
    return FREQ_SPLIT_OK;
}

// Returns null when no hook is registered, when length is 0 or when the hook itself fails. The
// memory is not cleared here; the creators do that.
void *Split_Malloc(u32 length)
{
    AcmMallocFn fn = g_splitMallocCallback.load(std::memory_order_acquire);
    if (fn == nullptr) {
        SPLIT_ERR("Split Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    if (length == 0) {
        SPLIT_ERR("Split Malloc Failed! memLen[%d]", static_cast<int>(length));
        return nullptr;
    }
    return fn(length);
}

void Split_Free(void *pointer)
{
    if (pointer == nullptr) {
        SPLIT_WARN("pvMem Is Null, can't Free!!!");
        return;
    }
    AcmFreeFn fn = g_splitFreeCallback.load(std::memory_order_acquire);
    if (fn == nullptr) {
        SPLIT_ERR("Split Free Func Is Null, Free Failed!");
        return;
    }
    fn(pointer);
}

// The coefficient tables are kept by pointer, not copied: both must outlive the filter and hold at
// least N / 2 values, the number FIRFilter reads from each.
FIR_FILTER_S *CreateFIRFilter(const float *coefA, const float *coefB, u32 N)
{
    /* N = 0 would leave the delay index nowhere to run. */
    if (coefA == nullptr || coefB == nullptr || N == 0) {
        SPLIT_ERR("Invalid Param.");
        return nullptr;
    }
    // FIRFilter writes each sample at k and at N + k, with k running from N down to 1, so the
    // highest position is 2N. For N = 4 that is position 8, hence 9 floats.
    const u32 lineBytes = FloatBytes(2ull * N + 1u);
    FIR_FILTER_S *filter = static_cast<FIR_FILTER_S *>(Split_Malloc(sizeof(FIR_FILTER_S)));
    float *line = lineBytes != 0 ? static_cast<float *>(Split_Malloc(lineBytes)) : nullptr;
    // Both allocations are tried before this test, so either may have succeeded alone. Each is
    // freed behind its own null test, since Split_Free warns about a null pointer.
    if (filter == nullptr || line == nullptr) {
        SPLIT_ERR("Malloc Mem Failed!");
        if (filter != nullptr) {
            Split_Free(filter);
        }
        if (line != nullptr) {
            Split_Free(line);
        }
        return nullptr;
    }
    memset(filter, 0, sizeof(*filter));
    memset(line, 0, lineBytes);
    filter->pfDelayLine = line;
    filter->ulDelayIndex = N;
    filter->pfCoefA = coefA;
    filter->pfCoefB = coefB;
    filter->ulTaps = N;
    filter->ulHalfTapsLess1 = N / 2u - 1u;
    filter->ulQuarterTaps = N / 4u;
    SPLIT_INFO("Create FIR Filter Success!");
    return filter;
}

u32 DeleteFIRFilter(FIR_FILTER_S *filter)
{
    if (filter == nullptr) {
        return FREQ_SPLIT_ERR_PARAM;
    }
    // The delay line goes first because its pointer is stored in the filter. The coefficient
    // tables stay with their owner.
    Split_Free(filter->pfDelayLine);
    Split_Free(filter);
    return FREQ_SPLIT_OK;
}

// Convolves the input with two half tables over a doubled delay line. The window line[k] to line[k
// + taps - 1] is contiguous, newest sample first: coefA weights the newest half and coefB the
// oldest. With 4 taps and k = 4 it spans positions 4 to 7; the next sample goes to 3 and the
// window to 3 to 6, where position 4 holds the sample before.
u32 FIRFilter(FIR_FILTER_S *filter, const float *in, float *out, u32 length)
{
    if (filter == nullptr || filter->pfDelayLine == nullptr || filter->pfCoefA == nullptr ||
        filter->pfCoefB == nullptr || in == nullptr || out == nullptr) {
        return FREQ_SPLIT_ERR_PARAM;
    }
    filter->pfIn = in;
    filter->pfOut = out;
    filter->ulFrameLen = length;
    const u32 taps = filter->ulTaps;
    const u32 half = taps / 2u;
    const u32 second = taps - half;
    float *line = filter->pfDelayLine;
    const float *a = filter->pfCoefA;
    const float *b = filter->pfCoefB;
    u32 k = filter->ulDelayIndex;
    for (u32 i = 0; i < length; i++) {
        const float x = in[i];
        line[k] = x;
        const float *w = line + k;
        const float *w2 = line + k + second;
        float y = 0.0f;
        for (u32 j = 0; j < half; j++) {
            // The two halves are accumulated alternately. Float sums depend on their order, so
            // splitting this into two loops can change the low bits of the result.
            y = fmaf(a[j], w[j], y);
            y = fmaf(b[j], w2[j], y);
        }
        out[i] = y;
        // The second copy lies one past the current window, so it can be written after the sum. It
        // is what the window reads once k has wrapped back to the top.
        line[taps + k] = x;
        k = (k == 1u) ? taps : k - 1u;
    }
    // Keeping the index carries the history into the next call, so consecutive frames are filtered
    // as one stream.
    filter->ulDelayIndex = k;
    return FREQ_SPLIT_OK;
}

// Builds the filter, the state and the delay buffer in that order; a failure frees what was built
// before it and returns null. The caller owns the result and gives it back through
// DeleteFreqSplit.
FREQ_SPLIT_STATE_S *FreqSplitCreate(const FREQ_SPLIT_PARAM_S *parameters, u32 N)
{
    if (parameters == nullptr) {
        SPLIT_ERR("Invalid Param.");
        return nullptr;
    }
    FIR_FILTER_S *filter = CreateFIRFilter(parameters->pfCoefA, parameters->pfCoefB, N);
    if (filter == nullptr) {
        SPLIT_ERR("Create FIR Filter Failed!");
        return nullptr;
    }
    FREQ_SPLIT_STATE_S *state = static_cast<FREQ_SPLIT_STATE_S *>(Split_Malloc(sizeof(FREQ_SPLIT_STATE_S)));
    if (state == nullptr) {
        SPLIT_ERR("malloc freqSplitStatePtr failed!");
        (void)DeleteFIRFilter(filter);
        return nullptr;
    }
    memset(state, 0, sizeof(*state));
    // FreqSplitApply writes a frame after N / 2 kept samples, so N plus the longest frame is
    // enough room.
    const u32 bufBytes = FloatBytes(static_cast<u64>(N) + parameters->ulMaxFrameLen);
    float *buf = bufBytes != 0 ? static_cast<float *>(Split_Malloc(bufBytes)) : nullptr;
    if (buf == nullptr) {
        SPLIT_ERR("malloc freqSplitStatePtr->pswDelayBufe  failed!");
        (void)DeleteFIRFilter(filter);
        Split_Free(state);
        return nullptr;
    }
    memset(buf, 0, bufBytes);
    state->pstFirFilter = filter;
    state->pswDelayBufe = buf;
    // The unfiltered path lags by N / 2 samples: with N = 64 a sample comes out 32 positions late.
    // The zeroed buffer makes the first N / 2 delayed samples silent.
    state->ulWriteOffset = N / 2u;
    state->ulMaxFrameLen = parameters->ulMaxFrameLen;
    return state;
}

// Frees the parts before the state that holds their pointers. No task may still be applying the
// splitter.
u32 DeleteFreqSplit(FREQ_SPLIT_STATE_S *state)
{
    if (state == nullptr) {
        return FREQ_SPLIT_ERR_PARAM;
    }
    (void)DeleteFIRFilter(state->pstFirFilter);
    Split_Free(state->pswDelayBufe);
    Split_Free(state);
    SPLIT_INFO("Del Freq Split Success!");
    return FREQ_SPLIT_OK;
}

// The low band is the filter's output and the high band is the delayed input minus that output.
// The input is read in full before anything is written to low or high, so either may share its
// buffer.
u32 FreqSplitApply(FREQ_SPLIT_STATE_S *state, const i16 *in, i16 *low, i16 *high, u32 length)
{
    u32 ret = FreqSplitApplyCheck(state, in, low, high, length);
    if (ret != FREQ_SPLIT_OK) {
        return ret;
    }
    const u32 w = state->ulWriteOffset;
    // The offset is half the tap count given at creation, so a splitter with too many taps is
    // refused here, before its buffers are touched.
    if (w > FREQ_SPLIT_MAX_WRITE_OFFSET) {
        SPLIT_ERR("Invalid Write Offset, udwWriteOffset[%d]", static_cast<int>(w));
        return FREQ_SPLIT_ERR_FRAME_LEN;
    }
    float x[FREQ_SPLIT_MAX_FRAME_LEN];
    float y[FREQ_SPLIT_MAX_FRAME_LEN];
    float *delayed = state->pswDelayBufe;
    for (u32 i = 0; i < length; i++) {
        x[i] = static_cast<float>(in[i]);
        delayed[w + i] = x[i];
    }
    ret = FIRFilter(state->pstFirFilter, x, y, length);
    if (ret != FREQ_SPLIT_OK) {
        SPLIT_ERR("FIRFilter Failed [%d]", static_cast<int>(ret));
        // A failed filter has written nothing to y. Zeroing it makes the low band silent and lets
        // the high band carry the whole delayed input.
        memset(y, 0, length * sizeof(float));
    }
    for (u32 i = 0; i < length; i++) {
        low[i] = Sat16(y[i]);
        // The difference is taken in float, before the low band is rounded. With 1000 delayed and
        // 300.6 filtered, low is 300 and high 699, so the two bands can add up to one less than
        // the input.
        high[i] = Sat16(delayed[i] - y[i]);
    }
    // Keeps the newest w samples at the front as the next frame's history. The ranges overlap when
    // w exceeds length, hence memmove.
    memmove(delayed, delayed + length, w * sizeof(float));
    return FREQ_SPLIT_OK;
}
