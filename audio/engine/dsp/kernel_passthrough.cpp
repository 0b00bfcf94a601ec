/*
 * Pass-through EQ kernel (kernel_passthrough.h).
 */
#include "kernel_passthrough.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Keeps an equaliser's state and checks its arguments while copying samples unchanged. EQ_Init
// must fill the state before EQ_Process accepts a block, and the gains stored by EQ_GainCtrol do
// not reach the samples. This variable lends only its address, as EQ_Init's non-null token.
int g_eqInitToken;

bool EqFrameLenOk(u32 channels, u32 frameLen)
{
    // Stereo lengths count both channels, so 2 x 384 = 768 and 2 x 480 = 960.
    return channels == 1 ? (frameLen == 384 || frameLen == 480) : (frameLen == 768 || frameLen == 960);
}

i16 Limit(i16 value, i16 limit)
{
    return value > limit ? limit : (value < -limit ? static_cast<i16>(-limit) : value);
}

}  // namespace

const void *EQ_Init(u32 rateCode, u32 channels, u32 frameLen, EqState *state)
{
    if (state == nullptr || (channels != 1 && channels != 2) || rateCode != EQ_RATE_CODE_48K ||
        !EqFrameLenOk(channels, frameLen)) {
        return nullptr;
    }
    memset(state, 0, sizeof(*state));
    state->rateCode = rateCode;
    state->channels = channels;
    state->frameLen = frameLen;
    state->inited = 1;
    return &g_eqInitToken;
}

u32 EQ_Process(EqState *state, u32 frameLen, const i32 *in, i32 *out, u32 *outCount)
{
    if (state == nullptr || in == nullptr || out == nullptr || outCount == nullptr || state->inited == 0 ||
        frameLen != state->frameLen) {
        return EQ_ERR;
    }
    // memmove lets in and out overlap or be the same buffer.
    memmove(out, in, frameLen * sizeof(i32));
    *outCount = frameLen;
    return 0;
}

u32 EQ_GainCtrol(EqState *state, u32 command, i16 *data)
{
    if (state == nullptr || command > EQ_CMD_LAST) {
        return EQ_ERR;
    }
    memset(state->bandGains, 0, sizeof(state->bandGains));
    if (command == EQ_CMD_SET_BAND_GAINS || command == EQ_CMD_SET_BASS_MID_TREBLE) {
        if (data == nullptr) {
            return EQ_ERR;
        }
    }
    if (command == EQ_CMD_SET_BAND_GAINS) {
        for (int i = 0; i < EQ_BAND_NUM; i++) {
            // The caller's array receives the limited value too: 20 comes back as 15, -20 as -15.
            data[i] = Limit(data[i], EQ_BAND_GAIN_LIMIT);
            state->bandGains[i] = data[i];
        }
    }
    return 0;
}

