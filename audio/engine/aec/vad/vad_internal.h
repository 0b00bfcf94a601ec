// What the detector's files share: where each block lies in the weight
// file's values, the loading of the weights that RnnoiseCreate copies, and
// the network step.
#ifndef NUVI_AUDIO_VAD_INTERNAL_H
#define NUVI_AUDIO_VAD_INTERNAL_H

#include <stddef.h>

#include "rnn_vad_model.h"

// Offsets into VadModelValues::values.
constexpr size_t kVadInBias = 0;
constexpr size_t kVadInWeights = kVadInBias + VAD_DENSE_UNITS;
constexpr size_t kVadGru1 = kVadInWeights + VAD_BINS * VAD_DENSE_UNITS;
constexpr size_t kVadGru2 = kVadGru1 + VAD_GRU_VALUES;
constexpr size_t kVadOutBias = kVadGru2 + VAD_GRU_VALUES;
constexpr size_t kVadOutWeights = kVadOutBias + VAD_OUTPUTS;
constexpr size_t kVadConv = kVadOutWeights + VAD_OUT_INPUTS * VAD_OUTPUTS;
static_assert(kVadConv + VAD_CONV_VALUES == VAD_MODEL_VALUES, "weight file layout");
// Inside a GRU block.
constexpr size_t kVadGruBias = 0;
constexpr size_t kVadGruRecurrentBias = 3 * VAD_GRU_UNITS;
constexpr size_t kVadGruInputWeights = 6 * VAD_GRU_UNITS;
constexpr size_t kVadGruRecurrentWeights = kVadGruInputWeights + VAD_GRU_UNITS * 3 * VAD_GRU_UNITS;

/* rnn_model.cpp */
// Reads the weight file at path as the data RnnoiseCreate copies: 0, or
// VAD_ERR_INIT (then RnnoiseCreate gives null until a file loads).
int32_t RnnoiseLoadModel(const char *path);
// The convolution constants of a context's model.
const VadConvChannel *RnnoiseConv(const RnnoiseContext *context);

#endif
