/*
 * The configuration record one jitter-buffer instance shares between its
 * parts: the play-out timestamp, the concealment not yet charged to it,
 * the history state of the store, the last packet's length, the
 * compression budget and the rate. Every accessor ignores a null record.
 */
#include <string.h>

#include "jb_internal.h"

namespace {

// The history state that JVQ_JB_Conf_Init starts from.
constexpr u16 kHistoryFilled = 1;
// Counted in timestamp units: 80 is 10 ms at 8000 Hz. It stands until JVQ_JB_Conf_WrPackeTimeLen
// replaces it.
constexpr u32 kInitPackTimeLen = 80;

}  // namespace

// Builds the record in the caller's memory. The rate stays 0 until JVQ_JB_Conf_Init, and until
// then JVQ_JB_Conf_SampleConvToTime returns 0.
i32 JVQ_JB_Conf_Create(JbConf **out, void *memory)
{
    if (memory == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return JVQ_JB_ERR_FAIL;
    }
    memset(memory, 0, sizeof(JbConf));
    if (out != nullptr) {
        *out = static_cast<JbConf *>(memory);
    }
    return JVQ_JB_OK;
}

void JVQ_JB_Conf_Init(JbConf *conf, u32 rate)
{
    if (conf == nullptr) {
        return;
    }
    conf->ulNewlyUsedTs = 0;
    conf->ulRepairData = 0;
    conf->usHistyPacketBufState = kHistoryFilled;
    conf->packTimeLen = kInitPackTimeLen;
    conf->usInitCompressRate = JB_COMPRESS_BUDGET;
    conf->ulFrequency = rate;
}

void JVQ_JB_Conf_Destruct(JbConf *)
{
}

u32 JVQ_JB_Conf_RdNewlyUsedTs(const JbConf *conf)
{
    return conf != nullptr ? conf->ulNewlyUsedTs : 0;
}

void JVQ_JB_Conf_WrNewlyUsedTs(JbConf *conf, u32 value)
{
    if (conf != nullptr) {
        conf->ulNewlyUsedTs = value;
    }
}

// The unsigned sum wraps at 32 bits, just as RTP timestamps do.
void JVQ_JB_Conf_ModifyNewlyUsedTs(JbConf *conf, u32 add)
{
    if (conf != nullptr) {
        conf->ulNewlyUsedTs += add;
    }
}

u32 JVQ_JB_Conf_RdRepairData(const JbConf *conf)
{
    return conf != nullptr ? conf->ulRepairData : 0;
}

void JVQ_JB_Conf_WrRepairData(JbConf *conf, u32 value)
{
    if (conf != nullptr) {
        conf->ulRepairData = value;
    }
}

void JVQ_JB_Conf_ModifyRepairData(JbConf *conf, u32 add)
{
    if (conf != nullptr) {
        conf->ulRepairData += add;
    }
}

u16 JVQ_JB_Conf_RdHistyPacketBufState(const JbConf *conf)
{
    return conf != nullptr ? conf->usHistyPacketBufState : 0;
}

void JVQ_JB_Conf_WrHistyPacketBufState(JbConf *conf, u16 value)
{
    if (conf != nullptr) {
        conf->usHistyPacketBufState = value;
    }
}

u32 JVQ_JB_Conf_RdPackTimeLen(const JbConf *conf)
{
    return conf != nullptr ? conf->packTimeLen : 0;
}

void JVQ_JB_Conf_WrPackeTimeLen(JbConf *conf, u32 value)
{
    if (conf != nullptr) {
        conf->packTimeLen = value;
    }
}

u16 JVQ_JB_Conf_RdInitCompressRate(const JbConf *conf)
{
    return conf != nullptr ? conf->usInitCompressRate : 0;
}

void JVQ_JB_Conf_WrInitCompressRate(JbConf *conf, u16 value)
{
    if (conf != nullptr) {
        conf->usInitCompressRate = value;
    }
}

// A null record gives -1 here, not the 0 of the plain readers, so a caller can tell it from a rate
// of 0.
i32 JVQ_JB_Conf_GetFrequency(const JbConf *conf)
{
    return conf != nullptr ? static_cast<i32>(conf->ulFrequency) : JVQ_JB_ERR_FAIL;
}

// Divides by whole samples per ms and drops the rest: at 8000 Hz, 160 samples give 20 ms and 159
// give 19. At 44100 Hz the divisor is 44.
i32 JVQ_JB_Conf_SampleConvToTime(const JbConf *conf, i32 samples)
{
    // A rate under 1000 would make the divisor zero.
    if (conf == nullptr || conf->ulFrequency < 1000) {
        return 0;
    }
    return samples / static_cast<i32>(conf->ulFrequency / 1000);
}

// Works in float so that rates that are not whole kHz keep their fraction until the end: at 11025
// Hz, 20 ms is 220.5, returned as 220. The rate is not checked; a rate of 0 gives 0.
i32 JVQ_JB_Conf_TimeConvToSample(const JbConf *conf, i32 ms)
{
    if (conf == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    return static_cast<i32>(static_cast<float>(conf->ulFrequency) / 1000.0f * static_cast<float>(ms));
}
