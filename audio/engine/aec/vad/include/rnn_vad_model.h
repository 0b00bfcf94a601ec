// The detector network's layer records, its weight file and its arithmetic,
// shared by the detector and the fitting tool (fit/vad_fit.cpp).
//
// Weight file (little-endian):
//   bytes 0-3    "NVAD"
//   bytes 4-7    u32 format version, 1
//   bytes 8-11   u32 count of f32 values that follow, VAD_MODEL_VALUES
//   bytes 12-15  u32 FNV-1a hash of the value bytes
//   then the values, each block input-major (all outputs of input 0, then
//   input 1, ...; a GRU's three gate blocks reset, update, candidate side by
//   side, 384 values per input, and in the same order in both biases):
//   input dense bias 128, weights 257 x 128; GRU 1 bias 384, recurrent bias
//   384, input weights 128 x 384, recurrent weights 128 x 384; GRU 2 the same;
//   output dense bias 4, weights 126 x 4; then the convolution's two channels,
//   each six weights (row 0 taps 0-2, row 1 taps 0-2), bias, scale, offset.
// A file of another size, header or hash, or with a value that is not finite,
// is refused.
#ifndef NUVI_AUDIO_RNN_VAD_MODEL_H
#define NUVI_AUDIO_RNN_VAD_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "rnn_vad.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VAD_ACT_TANH 0
#define VAD_ACT_SIGMOID 1
#define VAD_ACT_RELU 2

#define VAD_DENSE_UNITS 128u
#define VAD_CONV_CHANNELS 2u
#define VAD_CONV_TAPS 6u
#define VAD_CONV_POSITIONS 63u
#define VAD_OUT_INPUTS (VAD_CONV_CHANNELS * VAD_CONV_POSITIONS)  // 126

#define VAD_MODEL_FILE "audio/nuvi_vad_model.bin"
#define VAD_MODEL_MAGIC "NVAD"
#define VAD_MODEL_VERSION 1u
#define VAD_MODEL_HEADER_BYTES 16u
#define VAD_DENSE_IN_VALUES (VAD_DENSE_UNITS + VAD_BINS * VAD_DENSE_UNITS)
#define VAD_GRU_VALUES (2u * 3u * VAD_GRU_UNITS + 2u * VAD_GRU_UNITS * 3u * VAD_GRU_UNITS)
#define VAD_DENSE_OUT_VALUES (VAD_OUTPUTS + VAD_OUT_INPUTS * VAD_OUTPUTS)
#define VAD_CONV_VALUES (VAD_CONV_CHANNELS * (VAD_CONV_TAPS + 3u))
#define VAD_MODEL_VALUES (VAD_DENSE_IN_VALUES + 2u * VAD_GRU_VALUES + VAD_DENSE_OUT_VALUES + VAD_CONV_VALUES)

typedef struct DenseLayer {
    const float *bias;
    const float *inputWeights;
    int32_t nbInputs;
    int32_t nbNeurons;
    int32_t activation;
} DenseLayer;

typedef struct GruLayer {
    const float *bias;
    const float *recurrentBias;
    const float *inputWeights;
    const float *recurrentWeights;
    int32_t nbInputs;
    int32_t nbNeurons;
    int32_t activation;
} GruLayer;

// Four (size, layer) pairs: the size is the layer's count of f32 values.
struct RnnModel {
    int32_t inputDenseSize;
    const DenseLayer *inputDense;
    int32_t vadGru1Size;
    const GruLayer *vadGru1;
    int32_t vadGru2Size;
    const GruLayer *vadGru2;
    int32_t vadOutputSize;
    const DenseLayer *vadOutput;
};

typedef struct VadConvChannel {
    float weights[VAD_CONV_TAPS];
    float bias;
    float scale;
    float offset;
} VadConvChannel;

// The values of a weight file in its order, the first VAD_MODEL_VALUES floats.
typedef struct VadModelValues {
    float values[VAD_MODEL_VALUES];
} VadModelValues;

// Reads and checks a weight file into *model: 0, or VAD_ERR_INIT.
int32_t VadModelRead(const char *path, VadModelValues *model);
// Writes a weight file: 0, or VAD_ERR_INIT.
int32_t VadModelWrite(const char *path, const VadModelValues *model);
uint32_t VadModelHash(const float *values, size_t count);

// Activations as the network computes them.
float VadTansig(float x);
float VadSigmoid(float x);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
