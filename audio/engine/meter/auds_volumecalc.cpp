/*
 * The engine's level meter (auds_volumecalc.h): the RMS of each frame is
 * kept until `frames` of them make a measurement, whose average becomes the
 * level fields. One pass per frame, no allocation.
 */
#include "auds_volumecalc.h"

#include <math.h>

#include "aud_log.h"

namespace {

// Returns from the function that uses it, so it fits only functions whose result can carry
// AUD_VOL_ERR_PARAM. The do/while makes it a single statement, also under an if without braces.
#define VOL_CHECK_PTR(ptr, name)                                                                                  \
    do {                                                                                                          \
        if ((ptr) == nullptr) {                                                                                   \
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", \
                                __func__, name);                                                                  \
            return AUD_VOL_ERR_PARAM;                                                                             \
        }                                                                                                         \
    } while (0)

// The condition's text goes into the log in its own parentheses, giving "Assert ((sampleNum != 0))
// Failed"; the tests match that text, so rewording a condition changes what they look for.
#define VOL_ASSERT(cond)                                                                                           \
    do {                                                                                                           \
        if (!(cond)) {                                                                                             \
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Assert (%s) Failed !  !", __func__, \
                                "(" #cond ")");                                                                    \
            return AUD_VOL_ERR_PARAM;                                                                              \
        }                                                                                                          \
    } while (0)

// volDbu -> display level 0..12.
i16 VolLevelOf(i32 volDbu)
{
    if (volDbu > 20) {
        return AUD_VOL_LEVEL_MAX;
    }
    if (volDbu >= -20) {
        // Four units per level. Adding 20 first keeps the shifted value within 0..40: -20 gives 2,
        // 1 gives (21 >> 2) + 2 = 7, and 20 gives 12, which meets the maximum above without a
        // step.
        return static_cast<i16>(((volDbu + 20) >> 2) + 2);
    }
    if (volDbu >= -35) {
        return 1;
    }
    return 0;
}

}  // namespace

u32 AudVolumeCalc(AudVolInfo *volInfoPtr, const i16 *dataPtr, u32 sampleNum)
{
    VOL_CHECK_PTR(volInfoPtr, "volInfoPtr");
    VOL_CHECK_PTR(dataPtr, "dataPtr");
    VOL_ASSERT(sampleNum != 0);
    VOL_ASSERT(volInfoPtr->frames != 0);
    // Keeps the index into rms within its five entries. All checks come before the first write,
    // which is why a refused call leaves the state as it was.
    VOL_ASSERT(volInfoPtr->calcTimes < 5);
    if (volInfoPtr->frames > AUD_VOL_MAX_FRAMES) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]ulFrames is larger than %d", __func__,
                            static_cast<int>(AUD_VOL_MAX_FRAMES));
        return AUD_VOL_ERR_PARAM;
    }

    // Cannot overflow: a square is at most 2^30 and the count is below 2^32, so the sum stays
    // below 2^62.
    u64 power = 0;
    for (u32 i = 0; i < sampleNum; ++i) {
        const i32 s = dataPtr[i];
        power += static_cast<u64>(static_cast<i64>(s) * s);
    }
    const float meanPower = static_cast<float>(power) / static_cast<float>(sampleNum);
    volInfoPtr->rms[volInfoPtr->calcTimes] = sqrtf(meanPower);
    volInfoPtr->calcTimes++;
    if (volInfoPtr->calcTimes < volInfoPtr->frames) {
        return 0;
    }

    float sum = 0.0f;
    for (u32 i = 0; i < volInfoPtr->frames; ++i) {
        sum += volInfoPtr->rms[i];
    }
    // Averages the RMS values, not the powers: 1000, 2000, 3000, 4000 and 5000 give 3000, where
    // the RMS over all samples would be about 3317.
    const float average = sum / static_cast<float>(volInfoPtr->frames);
    // Level and dBu are read by other tasks without a lock.
    if (average < AUD_VOL_SILENCE_RMS) {
        // Silence has its own branch because log(0) is minus infinity, which has no i32 value.
        volInfoPtr->volDb = AUD_VOL_SILENCE_DB;
        __atomic_store_n(&volInfoPtr->volDbu, AUD_VOL_SILENCE_DBU, __ATOMIC_RELEASE);
        __atomic_store_n(&volInfoPtr->volLevel, static_cast<i16>(0), __ATOMIC_RELEASE);
    } else {
        // log is the natural logarithm. An average of 3277 gives about -23.02, truncated to -23,
        // plus 24 is a volDbu of 1 and level 7.
        volInfoPtr->volDb = static_cast<float>(10.0 * log(static_cast<double>(average) / 32767.0));
        const auto dbu = static_cast<i32>(volInfoPtr->volDb) + AUD_VOL_DBU_OFFSET;
        __atomic_store_n(&volInfoPtr->volDbu, dbu, __ATOMIC_RELEASE);
        __atomic_store_n(&volInfoPtr->volLevel, VolLevelOf(dbu), __ATOMIC_RELEASE);
    }
    // Without this, a five-frame state would be refused by the calcTimes check on its next call.
    volInfoPtr->calcTimes = 0;
    return 0;
}
