// The detector network: the weights loaded from the weight file, their copy
// into each context (transposed so that each output's weights are contiguous,
// a GRU's gate blocks reordered to update, reset, candidate) and the step
// ComputeRnn. Creation allocates everything; the step allocates nothing.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "aud_log.h"
#include "secbnd.h"
#include "vad_internal.h"

namespace {

// __LINE__ expands where the macro is used, so the trace points at the step that failed, while the
// bracketed label stays "RnnoiseInit" whichever function uses it.
#define VAD_CHECK_LOG(name)                                                                                            \
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",               \
                        "RnnoiseInit", name)

// A context's model: the record, its four layers and the convolution.
struct RnnModelInstance {
    // Must stay the first member: RnnState keeps only the address of this record, and RnnoiseConv
    // and RnnoiseDestroy cast that address back to the whole instance.
    RnnModel model;
    VadConvChannel conv[VAD_CONV_CHANNELS];
};

// g_rnnoiseModelOrig and its layers point into g_modelValues while
// g_modelLoaded; all four guarded by g_modelLock.
std::mutex g_modelLock;
// Shared by all detectors but read only while a context is created. Each context gets its own
// copies, so the frame path needs neither this array nor the lock.
VadModelValues g_modelValues;
bool g_modelLoaded = false;
DenseLayer g_inputDenseOrig;
GruLayer g_vadGru1Orig;
GruLayer g_vadGru2Orig;
DenseLayer g_vadOutputOrig;
RnnModel g_rnnoiseModelOrig;

// Copies no weights: bias and weights are indexes into g_modelValues.values, and the layer ends up
// pointing at those entries.
void BindOrigDense(DenseLayer *layer, size_t bias, size_t weights, int32_t inputs, int32_t outputs, int32_t act)
{
    layer->bias = &g_modelValues.values[bias];
    layer->inputWeights = &g_modelValues.values[weights];
    layer->nbInputs = inputs;
    layer->nbNeurons = outputs;
    layer->activation = act;
}

// base is the index of the GRU's first value; the kVadGru offsets are relative to it, so one
// function serves both GRUs. The activation set here applies to the candidate only, as ComputeGru
// uses the sigmoid for both gates.
void BindOrigGru(GruLayer *layer, size_t base, int32_t inputs)
{
    layer->bias = &g_modelValues.values[base + kVadGruBias];
    layer->recurrentBias = &g_modelValues.values[base + kVadGruRecurrentBias];
    layer->inputWeights = &g_modelValues.values[base + kVadGruInputWeights];
    layer->recurrentWeights = &g_modelValues.values[base + kVadGruRecurrentWeights];
    layer->nbInputs = inputs;
    layer->nbNeurons = static_cast<int32_t>(VAD_GRU_UNITS);
    layer->activation = VAD_ACT_TANH;
}

// The layer sizes chain together: 257 magnitudes to 128 dense outputs, through two GRUs of 128
// units, then 126 convolution results to 4 outputs. ComputeRnn passes each result straight on, so
// changing one size means changing its neighbour too.
void BindOrigModel()
{
    BindOrigDense(&g_inputDenseOrig, kVadInBias, kVadInWeights, VAD_BINS, VAD_DENSE_UNITS, VAD_ACT_TANH);
    BindOrigGru(&g_vadGru1Orig, kVadGru1, VAD_DENSE_UNITS);
    BindOrigGru(&g_vadGru2Orig, kVadGru2, VAD_GRU_UNITS);
    BindOrigDense(&g_vadOutputOrig, kVadOutBias, kVadOutWeights, VAD_OUT_INPUTS, VAD_OUTPUTS, VAD_ACT_SIGMOID);
    g_rnnoiseModelOrig.inputDenseSize = static_cast<int32_t>(VAD_DENSE_IN_VALUES);
    g_rnnoiseModelOrig.inputDense = &g_inputDenseOrig;
    g_rnnoiseModelOrig.vadGru1Size = static_cast<int32_t>(VAD_GRU_VALUES);
    g_rnnoiseModelOrig.vadGru1 = &g_vadGru1Orig;
    g_rnnoiseModelOrig.vadGru2Size = static_cast<int32_t>(VAD_GRU_VALUES);
    g_rnnoiseModelOrig.vadGru2 = &g_vadGru2Orig;
    g_rnnoiseModelOrig.vadOutputSize = static_cast<int32_t>(VAD_DENSE_OUT_VALUES);
    g_rnnoiseModelOrig.vadOutput = &g_vadOutputOrig;
}

// Dense copy: bias, then per output its inputs' weights.
DenseLayer *CopyDense(const DenseLayer *orig)
{
    const size_t in = static_cast<size_t>(orig->nbInputs);
    const size_t out = static_cast<size_t>(orig->nbNeurons);
    const size_t count = out + in * out;
    // The record and its floats share one block, so a single free of the layer pointer releases
    // both. For the input layer, count is 128 + 257 * 128 = 33024 floats.
    void *block = std::malloc(sizeof(DenseLayer) + count * sizeof(float));
    if (block == nullptr) {
        return nullptr;
    }
    DenseLayer *layer = static_cast<DenseLayer *>(block);
    float *values = reinterpret_cast<float *>(layer + 1);
    if (memcpy_s(values, out * sizeof(float), orig->bias, out * sizeof(float)) != EOK) {
        std::free(block);
        return nullptr;
    }
    float *weights = values + out;
    for (size_t o = 0; o < out; o++) {
        for (size_t i = 0; i < in; i++) {
            // Turns input-major order into output-major order, so Dot can walk one output's
            // weights in sequence. In the input layer, the weight from input 2 to output 5 moves
            // from index 2 * 128 + 5 = 261 to 5 * 257 + 2 = 1287.
            weights[o * in + i] = orig->inputWeights[i * out + o];
        }
    }
    *layer = *orig;
    // The record copy above brought along pointers into g_modelValues. Redirecting both to this
    // block keeps a later load from changing the weights of a live context.
    layer->bias = values;
    layer->inputWeights = weights;
    return layer;
}

// Block b of the copy (update, reset, candidate) comes from gate block
// kGateFrom[b] of the constant data (reset, update, candidate).
constexpr size_t kGateFrom[3] = {1, 0, 2};

// Transposes and reorders the gates in one pass; dst and src must not overlap. With 128 inputs and
// units, b = 0, u = 1, i = 2 reads src[2 * 384 + 128 + 1] = src[897], an update weight, and writes
// dst[130].
void TransposeGate(float *dst, const float *src, size_t inputs, size_t units)
{
    for (size_t b = 0; b < 3; b++) {
        for (size_t u = 0; u < units; u++) {
            for (size_t i = 0; i < inputs; i++) {
                dst[(b * units + u) * inputs + i] = src[i * 3 * units + kGateFrom[b] * units + u];
            }
        }
    }
}

// Lays out bias, recurrent bias, input weights and recurrent weights behind the record in one
// block. Only the weights are reordered: both bias arrays keep the file's reset, update, candidate
// order, which ComputeGru has to allow for.
GruLayer *CopyGru(const GruLayer *orig)
{
    const size_t in = static_cast<size_t>(orig->nbInputs);
    const size_t units = static_cast<size_t>(orig->nbNeurons);
    const size_t biases = 3 * units;
    const size_t count = 2 * biases + 3 * units * in + 3 * units * units;
    void *block = std::malloc(sizeof(GruLayer) + count * sizeof(float));
    if (block == nullptr) {
        return nullptr;
    }
    GruLayer *layer = static_cast<GruLayer *>(block);
    float *bias = reinterpret_cast<float *>(layer + 1);
    float *recurrentBias = bias + biases;
    float *inputWeights = recurrentBias + biases;
    float *recurrentWeights = inputWeights + 3 * units * in;
    if (memcpy_s(bias, biases * sizeof(float), orig->bias, biases * sizeof(float)) != EOK ||
        memcpy_s(recurrentBias, biases * sizeof(float), orig->recurrentBias, biases * sizeof(float)) != EOK) {
        std::free(block);
        return nullptr;
    }
    TransposeGate(inputWeights, orig->inputWeights, in, units);
    TransposeGate(recurrentWeights, orig->recurrentWeights, units, units);
    *layer = *orig;
    layer->bias = bias;
    layer->recurrentBias = recurrentBias;
    layer->inputWeights = inputWeights;
    layer->recurrentWeights = recurrentWeights;
    return layer;
}

// Zeroed memory is the starting state: a new context behaves as if the GRU outputs before its
// first frame were all 0.
float *NewState()
{
    return static_cast<float *>(std::calloc(VAD_GRU_UNITS, sizeof(float)));
}

// Accepts a partly built instance: calloc left the unset layer pointers null, and free ignores
// null. The casts only drop the const of the record's fields; the layers are heap blocks from
// CopyDense and CopyGru.
void FreeModel(RnnModelInstance *instance)
{
    if (instance == nullptr) {
        return;
    }
    std::free(const_cast<DenseLayer *>(instance->model.inputDense));
    std::free(const_cast<GruLayer *>(instance->model.vadGru1));
    std::free(const_cast<GruLayer *>(instance->model.vadGru2));
    std::free(const_cast<DenseLayer *>(instance->model.vadOutput));
    std::free(instance);
}

// The caller must hold g_modelLock, since this reads the shared weights throughout.
RnnoiseContext *CreateLocked()
{
    if (!g_modelLoaded) {
        return nullptr;
    }
    RnnoiseContext *st = static_cast<RnnoiseContext *>(std::calloc(1, sizeof(RnnoiseContext)));
    if (st == nullptr) {
        return nullptr;
    }
    RnnModelInstance *instance = static_cast<RnnModelInstance *>(std::calloc(1, sizeof(RnnModelInstance)));
    // Linked before any layer is allocated, so that RnnoiseDestroy can reach and free whatever the
    // chain below has made when a later step fails.
    st->rnn.model = instance == nullptr ? nullptr : &instance->model;
    bool ok = false;
    // Each condition stores its allocation and then tests it, so the first failure ends the chain
    // with ok still false and later pointers still null.
    if (instance == nullptr) {
        VAD_CHECK_LOG("st->rnn.model");
    } else if ((instance->model.inputDense = CopyDense(g_rnnoiseModelOrig.inputDense)) == nullptr) {
        VAD_CHECK_LOG("st->rnn.model->inputDense");
    } else if ((instance->model.vadOutput = CopyDense(g_rnnoiseModelOrig.vadOutput)) == nullptr) {
        VAD_CHECK_LOG("st->rnn.model->vadOutput");
    } else if ((instance->model.vadGru1 = CopyGru(g_rnnoiseModelOrig.vadGru1)) == nullptr) {
        VAD_CHECK_LOG("st->rnn.model->vadGru1");
    } else if ((instance->model.vadGru2 = CopyGru(g_rnnoiseModelOrig.vadGru2)) == nullptr) {
        VAD_CHECK_LOG("st->rnn.model->vadGru2");
    } else if ((st->rnn.vadGruState1 = NewState()) == nullptr) {
        VAD_CHECK_LOG("st->rnn.vadGruState1");
    } else if ((st->rnn.vadGruState2 = NewState()) == nullptr) {
        VAD_CHECK_LOG("st->rnn.vadGruState2");
    } else if ((st->rnn.prevFeat = NewState()) == nullptr) {
        VAD_CHECK_LOG("st->rnn.prevFeat");
    } else {
        instance->model.inputDenseSize = g_rnnoiseModelOrig.inputDenseSize;
        instance->model.vadGru1Size = g_rnnoiseModelOrig.vadGru1Size;
        instance->model.vadGru2Size = g_rnnoiseModelOrig.vadGru2Size;
        instance->model.vadOutputSize = g_rnnoiseModelOrig.vadOutputSize;
        // A plain byte copy works because VadConvChannel holds its nine floats in the file's
        // order: six weights, bias, scale, offset.
        std::memcpy(instance->conv, &g_modelValues.values[kVadConv], sizeof instance->conv);
        ok = true;
    }
    if (!ok) {
        // RnnoiseDestroy takes no lock, which matters here: g_modelLock is already held and
        // std::mutex cannot be locked twice by one thread.
        RnnoiseDestroy(st);
        return nullptr;
    }
    return st;
}

// Sum of w[i] * x[i]: blocks of 16 in four lanes, then the rest one by one.
inline float Dot(const float *w, const float *x, int32_t n)
{
    // Float addition is not associative, so the lane grouping and the order of the final sums
    // affect the last bits of each result. With n = 257 the blocks cover 256 products and the tail
    // one; with n = 126 they cover 112 and 14.
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (int32_t k = 0; k < 16; k += 4) {
            for (int32_t l = 0; l < 4; l++) {
                lane[l] += w[i + k + l] * x[i + k + l];
            }
        }
    }
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; i < n; i++) {
        sum += w[i] * x[i];
    }
    return sum;
}

// Any code other than sigmoid or ReLU falls through to VadTansig, VAD_ACT_TANH included.
inline float Activate(float x, int32_t activation)
{
    switch (activation) {
        case VAD_ACT_SIGMOID:
            return VadSigmoid(x);
        case VAD_ACT_RELU:
            return x > 0.0f ? x : 0.0f;
        default:
            return VadTansig(x);
    }
}

// out must not overlap in, because each output reads the whole input again.
void ComputeDense(const DenseLayer *layer, float *out, const float *in)
{
    const int32_t n = layer->nbInputs;
    for (int32_t o = 0; o < layer->nbNeurons; o++) {
        const float sum = layer->bias[o] + Dot(&layer->inputWeights[static_cast<size_t>(o) * n], in, n);
        out[o] = Activate(sum, layer->activation);
    }
}

// Copy layout: weight blocks update, reset, candidate; biases reset, update,
// candidate.
void ComputeGru(const GruLayer *layer, float *state, const float *in)
{
    const int32_t n = layer->nbInputs;
    const int32_t units = layer->nbNeurons;
    const size_t u = static_cast<size_t>(units);
    // Fixed stack buffers keep the step free of allocation; the layer's nbNeurons must not exceed
    // VAD_GRU_UNITS.
    float z[VAD_GRU_UNITS];
    float r[VAD_GRU_UNITS];
    float h[VAD_GRU_UNITS];
    for (size_t i = 0; i < u; i++) {
        // Bias and weight blocks are ordered differently, hence the crossed offsets. For unit 5,
        // the update gate uses bias 133 with weight row 5, and the reset gate uses bias 5 with
        // weight row 133.
        z[i] = VadSigmoid(layer->bias[u + i] + Dot(&layer->inputWeights[i * n], in, n) + layer->recurrentBias[u + i] +
                          Dot(&layer->recurrentWeights[i * u], state, units));
        r[i] = VadSigmoid(layer->bias[i] + Dot(&layer->inputWeights[(u + i) * n], in, n) + layer->recurrentBias[i] +
                          Dot(&layer->recurrentWeights[(u + i) * u], state, units));
    }
    for (size_t i = 0; i < u; i++) {
        // The reset gate scales the finished recurrent sum, its bias included, rather than the
        // state before the product. Moving r[i] inside the Dot would compute a different network.
        const float recurrent =
            layer->recurrentBias[2 * u + i] + Dot(&layer->recurrentWeights[(2 * u + i) * u], state, units);
        const float cand =
            Activate(layer->bias[2 * u + i] + Dot(&layer->inputWeights[(2 * u + i) * n], in, n) + r[i] * recurrent,
                     layer->activation);
        // z is the share of the old state that is kept. With z = 0.75, state 0.4 and candidate
        // -0.2, the new value is 0.3 - 0.05 = 0.25.
        h[i] = z[i] * state[i] + (1.0f - z[i]) * cand;
    }
    // Written back only now, because every unit's gates and candidate must see the previous
    // frame's complete state.
    std::memcpy(state, h, u * sizeof(float));
}

void ComputeRnn(RnnState *rnn, const VadConvChannel *conv, float *out, float *scratch, const float *features)
{
    float dense[VAD_DENSE_UNITS];
    ComputeDense(rnn->model->inputDense, dense, features);
    ComputeGru(rnn->model->vadGru1, rnn->vadGruState1, dense);
    // GRU 2 takes GRU 1's state as its input, already updated for this frame, so the two calls
    // cannot be swapped.
    ComputeGru(rnn->model->vadGru2, rnn->vadGruState2, rnn->vadGruState1);
    std::memcpy(scratch, rnn->vadGruState2, VAD_GRU_UNITS * sizeof(float));
    float grid[2][VAD_GRU_UNITS];
    // prevFeat has to be read into row 0 before it is overwritten below; otherwise both rows would
    // hold the current frame. On the first frame row 0 is all zeros.
    std::memcpy(grid[0], rnn->prevFeat, sizeof grid[0]);
    std::memcpy(grid[1], rnn->vadGruState2, sizeof grid[1]);
    std::memcpy(rnn->prevFeat, rnn->vadGruState2, VAD_GRU_UNITS * sizeof(float));
    float v[VAD_OUT_INPUTS];
    // Three taps move two units per position: position 0 covers units 0 to 2 and position 62
    // covers 124 to 126, so unit 127 does not enter the convolution.
    for (size_t p = 0; p < VAD_CONV_POSITIONS; p++) {
        for (size_t c = 0; c < VAD_CONV_CHANNELS; c++) {
            const VadConvChannel &ch = conv[c];
            float s = ch.bias;
            for (size_t k = 0; k < 3; k++) {
                s += ch.weights[k] * grid[0][2 * p + k] + ch.weights[3 + k] * grid[1][2 * p + k];
            }
            const float y = ch.scale * s + ch.offset;
            // The channels are interleaved per position, v[0] and v[1] for position 0 up to v[124]
            // and v[125] for position 62. The output layer's weights rely on this order.
            v[2 * p + c] = y > 0.0f ? y : 0.0f;
        }
    }
    ComputeDense(rnn->model->vadOutput, out, v);
}

}  // namespace

// Replaces the shared weights for contexts created afterwards; existing contexts keep their own
// copies.
int32_t RnnoiseLoadModel(const char *path)
{
    std::lock_guard<std::mutex> lock(g_modelLock);
    // Cleared before the read, so after a refused file RnnoiseCreate returns null until a later
    // load succeeds.
    g_modelLoaded = false;
    if (VadModelRead(path, &g_modelValues) != VAD_OK) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]weight file %s refused", "RnnoiseInit",
                            path == nullptr ? "(null)" : path);
        return VAD_ERR_INIT;
    }
    BindOrigModel();
    g_modelLoaded = true;
    return VAD_OK;
}

// Valid only for a context whose model came from CreateLocked, as the cast needs the enclosing
// RnnModelInstance.
const VadConvChannel *RnnoiseConv(const RnnoiseContext *context)
{
    return reinterpret_cast<const RnnModelInstance *>(context->rnn.model)->conv;
}

extern "C" {

RnnoiseContext *RnnoiseCreate(void)
{
    std::lock_guard<std::mutex> lock(g_modelLock);
    return CreateLocked();
}

// Also cleans up contexts that CreateLocked left half built, so every member may be null. The
// context must not be in use by a frame call.
void RnnoiseDestroy(RnnoiseContext *context)
{
    if (context == nullptr) {
        return;
    }
    FreeModel(reinterpret_cast<RnnModelInstance *>(context->rnn.model));
    std::free(context->rnn.vadGruState1);
    std::free(context->rnn.vadGruState2);
    std::free(context->rnn.prevFeat);
    std::free(context);
}

// Each successful call advances both GRU states and prevFeat, so frames must come in order and
// once each. A refused call leaves them as they were.
int32_t RnnoiseProcessFrame(RnnoiseContext *context, float *out, float *scratch, int32_t count, const float *features)
{
    if (context == nullptr || context->rnn.model == nullptr || out == nullptr || scratch == nullptr ||
        features == nullptr || count != context->rnn.model->inputDense->nbInputs) {
        return VAD_FRAME_ERR;
    }
    ComputeRnn(&context->rnn, RnnoiseConv(context), out, scratch, features);
    return VAD_FRAME_OK;
}

}  // extern "C"
