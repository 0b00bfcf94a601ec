/*
 * APLC's G.722 mode: the two 8-kHz sub-bands concealed apart, one frame
 * late, then combined by the decoder's own band synthesis. The upper band
 * follows the lower band's pitch, class and recovery branch.
 */
#include <string.h>

#include "aplc_internal.h"

// First-order high-pass with factors of about 0.99 and 0.98; its state carries over between calls.
// A step from 0 to 1000 gives 990, then 970, and decays. Division truncates towards zero, so a
// small negative output dies out too, where a right shift would hold it at -1.
void APlc_RemoveDC_G722_HB(AplcObj *obj, i16 *x, u32 n)
{
    i32 prevIn = obj->swDcPrevIn;
    i32 prevOut = obj->swDcPrevOut;
    for (u32 i = 0; i < n; ++i) {
        const i32 in = x[i];
        i64 y = (32444LL * (in - prevIn) + 32120LL * prevOut) / 32768;
        y = y > 32767 ? 32767 : (y < -32768 ? -32768 : y);
        prevIn = in;
        prevOut = static_cast<i32>(y);
        x[i] = static_cast<i16>(y);
    }
    obj->swDcPrevIn = static_cast<i16>(prevIn);
    obj->swDcPrevOut = static_cast<i16>(prevOut);
}

namespace {

// Must run after APlc_CoreBandStep, whose pitch, class and current pitch it uses. pFrame can be
// reused because the lower band has already been copied to its history.
void HighBandStep(AplcObj *obj, u32 flag, const i16 *highBand)
{
    const u32 f = obj->uwFrameLen;
    APLC_BAND band = {obj->pHbHist, obj->udwHbHistLen, obj->pHbPitchBuf, obj->pHbSynth, &obj->swHbPhase,
                      &obj->stHbMute};
    const i16 *append = obj->pFrame;
    if (flag == APLC_FRAME_GOOD) {
        memcpy(obj->pFrame, highBand, f * sizeof(i16));
        if (obj->udwPrevGood == 0) {
            i16 currPitch = obj->swCurrPitch;
            APlc_BandRecover(&band, obj->pFrame, f, obj->swPitch, obj->udwClass, &currPitch, false,
                             static_cast<u32>(obj->uwHbLostCount) * f, obj->pEpp);
        }
        obj->uwHbLostCount = 0;
    } else {
        if (obj->udwPrevGood != 0) {
            memset(obj->pHbPitchBuf, 0, obj->pEpp->uwMaxPitch * sizeof(i16));
            APlc_BandStartLoss(&band, obj->swPitch);
            obj->uwHbLostCount = 0;
        }
        APlc_BandConceal(&band, obj->swPitch, f, static_cast<u32>(obj->uwHbLostCount) * f);
        ++obj->uwHbLostCount;
        append = obj->pHbSynth;
    }
    // Filters the previous frame, not the one about to be appended, because recovery may just have
    // rewritten it. After the append it lies 2f before the end, where the band synthesis reads.
    APlc_RemoveDC_G722_HB(obj, obj->pHbHist + obj->udwHbHistLen - f, f);
    APlc_BandAppend(&band, f, append);
}

}  // namespace

u32 APlc_QZ_apply_g722(AplcObj *obj, u32 flag, const i16 *lowBand, const i16 *highBand, u16 frame, i16 *output,
                       u16 *outputLen)
{
    if (obj == nullptr || output == nullptr || outputLen == nullptr) {
        return APLC_ERR_NULL;
    }
    if (frame != obj->uwFrameLen) {
        return APLC_ERR_LENGTH;
    }
    if (flag == APLC_FRAME_GOOD && (lowBand == nullptr || highBand == nullptr)) {
        return APLC_ERR_NULL;
    }
    const u32 f = frame;
    APlc_CoreBandStep(obj, flag, lowBand);
    HighBandStep(obj, flag, highBand);
    void *state = obj->apvG722[0];
    // uwHbLostCount already includes this frame, so the length passed covers the whole loss so
    // far.
    if (flag == APLC_FRAME_LOST && obj->fxns->g722Lost != nullptr) {
        (void)obj->fxns->g722Lost(obj->pHist + obj->udwHistLen - 1, obj->pHbSynth + f + obj->pEpp->uwSamplesPerMs,
                                  f * obj->uwHbLostCount, state);
    }
    // Both bands are taken one frame back, after any recovery has reworked them.
    if (obj->fxns->g722Synth != nullptr) {
        (void)obj->fxns->g722Synth(obj->pHist + obj->udwHistLen - 2 * f, obj->pHbHist + obj->udwHbHistLen - 2 * f,
                                   frame, output, outputLen, state);
    }
    // Set after both bands have run, because each compares flag with the previous frame's state.
    obj->udwPrevGood = flag;
    return APLC_OK;
}
