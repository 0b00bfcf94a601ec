// Neural voice-activity detector: a small recurrent network (an input dense
// layer, two GRU layers, a two-channel convolution over the last two outputs
// of the second GRU and an output dense layer) that rates one 16 ms frame of
// 16 kHz audio at a time. Each user creates its own detector with VadInit and
// calls it from its own task; nothing locks on the frame path and nothing
// allocates there.
//
// The network's numbers come from the weight file "audio/nuvi_vad_model.bin"
// under the configuration root (NuviOmCustUtilGetCfgPath), read at VadInit;
// its format is in rnn_vad_model.h.
#ifndef NUVI_AUDIO_RNN_VAD_H
#define NUVI_AUDIO_RNN_VAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of VadInit.
#define VAD_OK 0
#define VAD_ERR_INIT 1       // the network or the state could not be initialised
#define VAD_ERR_ARGUMENT 2   // a missing argument
#define VAD_ERR_NO_MEMORY 3  // the handle or the state could not be allocated
#define VAD_ERR_COPY 4       // a copy failed

// Results of RnnVad, VadInterface, RnnVadInit16k and RnnoiseProcessFrame.
#define VAD_FRAME_OK 0
#define VAD_FRAME_ERR (-1)

#define VAD_SAMPLE_RATE 16000u
#define VAD_FRAME_LEN 256u
#define VAD_WINDOW_LEN 400u
#define VAD_FFT_LEN 512u
#define VAD_BINS 257u  // complex bins of the 512-point transform
#define VAD_ANALYSIS_LEN 1024u
#define VAD_OUTPUTS 4u
#define VAD_GRU_UNITS 128u
#define VAD_SPEECH_OUTPUT 1u  // callers read this output as the speech probability

// The detector state: one allocation of fixed layout.
typedef struct RnnVadState {
    uint32_t sampleRate;
    uint32_t frameLen;
    float analysis[VAD_ANALYSIS_LEN];  // the first 512: the previous and the current frame
    float magnitude[VAD_BINS];         // of the last spectrum
    uint32_t windowLen;
    float fftIn[VAD_FFT_LEN];  // windowed input; entries 400 to 511 stay 0
    float reserved0[VAD_FFT_LEN];
    float fftOut[2u * VAD_BINS];  // (re, im) pairs
    float reserved1[VAD_BINS];
    float reserved2[VAD_FFT_LEN];
} RnnVadState;

typedef struct RnnModel RnnModel;

// The network's per-detector data: the model copy and the recurrent states.
typedef struct RnnState {
    RnnModel *model;
    float *vadGruState1;  // VAD_GRU_UNITS
    float *vadGruState2;  // VAD_GRU_UNITS
    float *prevFeat;      // the previous output of GRU 2, VAD_GRU_UNITS
} RnnState;

typedef struct RnnoiseContext {
    RnnState rnn;
} RnnoiseContext;

typedef struct VadHandle {
    RnnVadState *state;
    RnnoiseContext *network;
} VadHandle;

// 0 and *handle; VAD_ERR_NO_MEMORY when the handle or the state cannot be
// allocated; VAD_ERR_INIT when the weight file cannot be read or the network
// or the state cannot be initialised (*handle is then null and nothing stays
// allocated); VAD_ERR_ARGUMENT for a null handle pointer.
int32_t VadInit(VadHandle **handle);
// Frees everything VadInit made; null does nothing.
void VadDelete(VadHandle *handle);

// Rates one frame: always consumes VAD_FRAME_LEN samples of frame. A length
// other than 256 prints "The frame size is wrong!"; a shorter one then
// returns VAD_FRAME_ERR without reading. Otherwise the result of RnnVad.
int32_t VadInterface(const int16_t *frame, int32_t length, VadHandle *handle, float *out);
// VAD_FRAME_OK with out[VAD_OUTPUTS] in 0..1, or VAD_FRAME_ERR when an
// argument, the state or the network is missing.
int32_t RnnVad(const int16_t *frame, VadHandle *handle, float *out);
// Runs the network on a given spectrum of count (re, im) pairs; does nothing
// unless count is VAD_BINS and every argument is there.
void RnnVadFre(VadHandle *handle, const float *spectrum, int32_t count, float *out);
// Clears the state and sets its rate, frame length and window length.
int32_t RnnVadInit16k(RnnVadState *state, uint32_t frameLen);

// The network context from the loaded weights, or null (also when no weights
// are loaded). RnnoiseDestroy frees all of it; null does nothing.
RnnoiseContext *RnnoiseCreate(void);
void RnnoiseDestroy(RnnoiseContext *context);
// One step on count features (count must be the input layer's 257): out gets
// VAD_OUTPUTS values, scratch (VAD_GRU_UNITS floats) GRU 2's new output.
int32_t RnnoiseProcessFrame(RnnoiseContext *context, float *out, float *scratch, int32_t count, const float *features);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
