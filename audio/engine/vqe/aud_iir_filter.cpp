/*
 * The IIR filter bank (aud_iir_filter.h): the fixed coefficient sets, the
 * cascade and the entries that pick a set.
 */
#include "aud_iir_filter.h"

#include <string.h>

#include "aud_engine_result.h"
#include "aud_log.h"
#include "auds_queue.h"

// A macro, so that __func__ and __LINE__ name the function that found the null pointer. The
// argument is the text to print, not the pointer itself.
#define IIR_NULL_TRACE(name) \
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

namespace {

// Per set: three sections {b0, b1, b2, a0, a1, a2}, and the gains of the
// sections and of the output.
const float fIIRCoef[IIR_COEF_NUM] = {
    1.0f, -2.0f, 1.0f, 1.0f, -1.9891f, 0.9926f,
    1.0f, -2.0f, 1.0f, 1.0f, -1.9587f, 0.9648f,
    1.0f, -2.0f, 1.0f, 1.0f, -1.7787f, 0.8036f,
};
const float fGain[IIR_GAIN_NUM] = {0.9954f, 0.9809f, 0.8956f, 0.8913f};

const float fIIRCoef_SWITCH[IIR_COEF_NUM] = {
    1.0f, -1.8756f, 0.9998f, 1.0f, -1.0988f, 0.9493f,
    1.0f, -1.4318f, 1.0f,    1.0f, -0.8611f, 0.7357f,
    1.0f, -1.255f,  1.0f,    1.0f, -0.2071f, 0.1778f,
};
// The first gain carries the scaling for the whole cascade. It gives about 0.98 at the top of the
// band and about 0.018 for a constant input.
const float fGain_SWITCH[IIR_GAIN_NUM] = {0.2487f, 1.0f, 1.0f, 1.0f};

const float fIIRCoef_SWITCH_48K_0K_8K[IIR_COEF_NUM] = {
    1.0f, -0.9816f, 1.0f,    1.0f, -1.1157f, 0.4094f,
    1.0f, -0.74f,   1.0f,    1.0f, -1.0812f, 0.7794f,
    1.0f, 0.7782f,  0.9954f, 1.0f, -1.0756f, 0.9567f,
};
// The three sections together amplify a constant input about 19.7 times, and 0.0496 brings that
// back to about 0.98.
const float fGain_SWITCH_48K_0K_8K[IIR_GAIN_NUM] = {0.0496f, 1.0f, 1.0f, 1.0f};

const float fIIRCoef_SWITCH_16K_2K_5K[IIR_COEF_NUM] = {
    1.0f, 1.9818f,  1.0f,  1.0f, -1.5145f, 0.8307f,
    1.0f, -1.9962f, 1.0f,  1.0f, 0.644f,   0.7348f,
    1.0f, 0.0f,     -1.0f, 1.0f, -0.5339f, 0.4218f,
};
// The third section's numerator 1, 0, -1 cancels both a constant input and one that alternates in
// sign at half the sample rate, which closes the band at both ends.
const float fGain_SWITCH_16K_2K_5K[IIR_GAIN_NUM] = {0.2221f, 0.2221f, 1.9114f, 1.0f};

const float fIIRCoef_SWITCH_48K_1K_8K[IIR_COEF_NUM] = {
    1.0f, 0.0f, -1.0f, 1.0f, -1.8767f, 0.8942f,
    1.0f, 0.0f, -1.0f, 1.0f, -0.7856f, 0.4831f,
    1.0f, 0.0f, -1.0f, 1.0f, -1.2418f, 0.3395f,
};
const float fGain_SWITCH_48K_1K_8K[IIR_GAIN_NUM] = {0.3742f, 0.3742f, 0.3303f, 1.0f};

const float fIIRCoef_SWITCH_48K_3K_8K[IIR_COEF_NUM] = {
    1.0f, -0.8349f, 0.9996f, 1.0f, -1.7763f, 0.9391f,
    1.0f, -1.0001f, 0.0011f, 1.0f, -1.4152f, 0.814f,
    1.0f, -1.9993f, 0.9993f, 1.0f, -1.1039f, 0.932f,
};
const float fGain_SWITCH_48K_3K_8K[IIR_GAIN_NUM] = {0.07f, 1.0f, 1.0f, 1.0f};

// Offsets inside a section.
enum { B0 = 0, B1, B2, A0, A1, A2, SECTION_LEN };
static_assert(SECTION_LEN * IIR_SECTION_NUM == IIR_COEF_NUM, "three sections of six coefficients");

// Has internal linkage, unlike the other wrappers, and is reached through its row in kFilters.
void IIRFilter_Band_1K_8K_48K(IIRFilterHandle *handle, const i16 *input, i16 *output, i32 samples)
{
    IIRFilter_f_Base(handle, input, output, samples, fIIRCoef_SWITCH_48K_1K_8K, fGain_SWITCH_48K_1K_8K);
}

using FilterFn = void (*)(IIRFilterHandle *, const i16 *, i16 *, i32);

// The filters IIRFilter chooses from, by type and rate index.
const struct {
    // A row applies only when type and rate index both match, so a 48 kHz type paired with the 16
    // kHz index selects nothing.
    u32 type;
    u32 rateIndex;
    FilterFn fn;
} kFilters[] = {
    {IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K, IIRFilter_High_Pass_150HZ_16K},
    {IIR_HIGH_PASS_2500HZ_16K, IIR_RATE_INDEX_16K, IIRFilter_High_Pass_2500HZ_16K},
    {IIR_LOW_PASS_8K_48K, IIR_RATE_INDEX_48K, IIRFilter_Low_Pass_8K_48K},
    {IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_16K, IIRFilter_Band_1500_5K_16K},
    {IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_48K, IIRFilter_Band_1K_8K_48K},
};

}  // namespace

extern "C" {

// The zeroed state makes the filter start from silence. The type and rate pair is stored without a
// check, and IIRFilter looks it up on each call. Returns null when allocation fails; otherwise the
// caller releases the handle with IIRFilterDelete.
IIRFilterHandle *IIRFilterCreate(u32 type, u32 rateIndex)
{
    IIRFilterHandle *handle = static_cast<IIRFilterHandle *>(AudSysMalloc(sizeof(IIRFilterHandle)));
    if (handle == nullptr) {
        return nullptr;
    }
    memset(handle, 0, sizeof(*handle));
    handle->type = type;
    handle->rateIndex = rateIndex;
    return handle;
}

u32 IIRFilterDelete(IIRFilterHandle *pIIRFilterHandle)
{
    if (pIIRFilterHandle == nullptr) {
        IIR_NULL_TRACE("pIIRFilterHandle");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    AudSysFree(pIIRFilterHandle);
    return AUD_ENG_OK;
}

// Runs each sample through the sections in turn, the output of one feeding the next. The handle
// keeps two past values per section, so a stream may be passed in blocks of any length with the
// same result. Use one handle per channel and one coefficient set per handle, or unrelated
// histories mix. Input and output may be the same buffer, since each sample is read before its
// slot is written.
void IIRFilter_f_Base(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples,
                      const float *coefficients, const float *gains)
{
    // Returns without a trace and leaves the output untouched, whereas IIRFilter logs its null
    // pointers.
    if (pIIRFilterHandle == nullptr || pswInput == nullptr || pswOutput == nullptr || coefficients == nullptr ||
        gains == nullptr || samples < 1) {
        return;
    }
    for (i32 n = 0; n < samples; n++) {
        float x = static_cast<float>(pswInput[n]);
        for (u32 s = 0; s < IIR_SECTION_NUM; s++) {
            const float *c = coefficients + s * SECTION_LEN;
            float *w = pIIRFilterHandle->state[s];
            // Direct form II: the feedback part gives w0, and the feedforward part then uses w0
            // with the two older values. a0 is not applied, so a coefficient set must be
            // normalised to a0 = 1. With fIIRCoef, a new handle and two inputs of 1000, the first
            // section gives 995.4, then w0 = 995.4 + 1.9891 * 995.4 = 2975.35 and an output of
            // 2975.35 - 2 * 995.4 = 984.55.
            const float w0 = gains[s] * x - c[A1] * w[0] - c[A2] * w[1];
            x = c[B0] * w0 + c[B1] * w[0] + c[B2] * w[1];
            // The older value has to move before w[0] is overwritten, and both only after x has
            // used them.
            w[1] = w[0];
            w[0] = w0;
        }
        float y = x * gains[IIR_SECTION_NUM];
        // Written as a negated comparison because a NaN compares false with everything and so
        // lands here. The limits matter because converting a float outside the i16 range is
        // undefined.
        if (!(y < 32767.0f)) {
            y = 32767.0f;  // also a state that ran away to NaN
        } else if (y < -32768.0f) {
            y = -32768.0f;
        }
        // The conversion drops the fraction towards zero, so 984.55 becomes 984 and -0.9 becomes
        // 0.
        pswOutput[n] = static_cast<i16>(y);
    }
}

void IIRFilter_High_Pass_150HZ_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput,
                                   i32 samples)
{
    IIRFilter_f_Base(pIIRFilterHandle, pswInput, pswOutput, samples, fIIRCoef, fGain);
}

void IIRFilter_High_Pass_2500HZ_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput,
                                    i32 samples)
{
    IIRFilter_f_Base(pIIRFilterHandle, pswInput, pswOutput, samples, fIIRCoef_SWITCH, fGain_SWITCH);
}

void IIRFilter_Low_Pass_8K_48K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples)
{
    IIRFilter_f_Base(pIIRFilterHandle, pswInput, pswOutput, samples, fIIRCoef_SWITCH_48K_0K_8K,
                     fGain_SWITCH_48K_0K_8K);
}

void IIRFilter_Band_1500_5K_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples)
{
    IIRFilter_f_Base(pIIRFilterHandle, pswInput, pswOutput, samples, fIIRCoef_SWITCH_16K_2K_5K,
                     fGain_SWITCH_16K_2K_5K);
}

// There is no row for this one in kFilters, so it is reached by a direct call and not through
// IIRFilter.
void IIRFilter_Band_3K_8K_48K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples)
{
    IIRFilter_f_Base(pIIRFilterHandle, pswInput, pswOutput, samples, fIIRCoef_SWITCH_48K_3K_8K,
                     fGain_SWITCH_48K_3K_8K);
}

// Picks the filter from the pair stored when the handle was created, so a handle stays with one
// coefficient set as long as its blocks go through here.
void IIRFilter(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples)
{
    if (pIIRFilterHandle == nullptr) {
        IIR_NULL_TRACE("pIIRFilterHandle");
        return;
    }
    if (pswInput == nullptr) {
        IIR_NULL_TRACE("pswInput");
        return;
    }
    if (pswOutput == nullptr) {
        IIR_NULL_TRACE("pswOutput");
        return;
    }
    if (samples < 1) {
        return;
    }
    // When no row matches, the loop ends without a trace and pswOutput is left unwritten.
    for (const auto &filter : kFilters) {
        if (filter.type == pIIRFilterHandle->type && filter.rateIndex == pIIRFilterHandle->rateIndex) {
            filter.fn(pIIRFilterHandle, pswInput, pswOutput, samples);
            return;
        }
    }
}

}  // extern "C"
