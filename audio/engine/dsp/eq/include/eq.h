// Frequency-domain equaliser for 48 kHz playback: 50 %-overlapped Hann
// windows of 768 or 960 samples, zero-padded to 1024, shaped by 512 real
// per-bin gains between the real FFT and its inverse, overlap-added. The
// gain curve comes from eight band gains (dB, Q11) or from a fixed preset.
//
// The caller supplies the state block (EQ_STATE_BYTES at least, zeroed) and
// one task runs and controls it; nothing locks. Frames are 32-bit samples
// carrying 16-bit audio, two channels interleaved.
#ifndef NUVI_AUDIO_EQ_H
#define NUVI_AUDIO_EQ_H

#include <stdint.h>

#define EQ_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define EQ_OK 0u
#define EQ_ERR 0xFFFFFFFFu  // every failure of the entry points

#define EQ_RATE_CODE_48K 5u
#define EQ_FFT_LEN 1024
#define EQ_GAIN_BINS 512
#define EQ_BAND_NUM 8
#define EQ_HOP_MAX 480
#define EQ_HISTORY_LEN 2048
#define EQ_SPECTRUM_LEN 1026  // 513 complex bins, re and im interleaved
#define EQ_STATE_BYTES 83568u  // what a caller provides

// Band gains are dB in Q11.
#define EQ_Q11_DB 2048

// Commands of EQ_GainCtrol.
#define EQ_CMD_PRESET_0 0u
#define EQ_CMD_PRESET_6 6u
#define EQ_CMD_SET_BAND_GAINS 7u  // data: eight dB values, limited to +-15
#define EQ_CMD_SET_BASS_MID_TREBLE 8u  // data: bass, mid, treble dB, limited to +-6
#define EQ_CMD_PRESET_9 9u
#define EQ_CMD_PRESET_10 10u
#define EQ_CMD_PRESET_11 11u
#define EQ_BAND_GAIN_LIMIT 15
#define EQ_BMT_GAIN_LIMIT 6

// One band of the curve: its flat bins and the slopes either side.
typedef struct EqBand {
  int16_t firstBin;
  int16_t lastBin;
  int16_t lowerWidth;  // bins
  int16_t upperWidth;  // bins
  int16_t lowerFraction;  // Q15
  int16_t upperFraction;  // Q15
} EqBand;

typedef struct EqChannel {
  uint16_t winLen;
  uint16_t fftLen;
  uint16_t hop;
  uint32_t hopLen;
  int32_t history[EQ_HISTORY_LEN];  // the last winLen input samples, zeros above
  float time[EQ_HISTORY_LEN];  // windowed frame in, inverse transform out
  float overlap[EQ_HOP_MAX];
  float spectrum[EQ_SPECTRUM_LEN];
  float window[EQ_FFT_LEN];
} EqChannel;

typedef struct EqState {
  uint32_t winLen;  // 768 or 960
  uint32_t hop;  // 384 or 480
  float gains[EQ_GAIN_BINS];  // bins of 46.875 Hz
  EqChannel chn[2];  // the second unused with one channel
  uint32_t rateCode;
  uint32_t channels;  // 1 or 2
  int16_t frameLen;  // all channels together
  int16_t bandNum;
  int16_t bandGains[EQ_BAND_NUM];  // dB, Q11
  const EqBand *bands;
} EqState;

// Error, warning and information messages of EQ_Init; 1 prints.
extern uint32_t m_abEQTraceSwitch[3];

// A non-null token on success; null for a null state, channels other than
// 1 or 2, a rate other than 48 kHz, or a frame length other than 384 or 480
// per channel.
EQ_EXPORT const void *EQ_Init(uint32_t rateCode, uint32_t channels, int32_t frameLen, EqState *state);
// One frame of frameLen samples (the initialised length); EQ_OK with
// *outCount = frameLen, or EQ_ERR with out and the state untouched. in and
// out may be the same buffer.
EQ_EXPORT uint32_t EQ_Process(EqState *state, int32_t frameLen, const int32_t *in, int32_t *out,
                              uint32_t *outCount);
// Sets the gain curve; takes effect on the next frame. Every command first
// clears the band gains. EQ_ERR for a null state, an unknown command or a
// null data of commands 7 and 8.
EQ_EXPORT uint32_t EQ_GainCtrol(EqState *state, uint32_t command, int16_t *data);
// Frees a state allocated with malloc and clears *handle; EQ_ERR when
// handle or *handle is null.
EQ_EXPORT uint32_t EQ_Delete(EqState **handle);

// The steps, exported for the engine's other code.
// gains[b(f1) .. b(f2)] from dB1 to dB2, linear in gain; -1 when refused.
EQ_EXPORT int32_t EQ_SetEqParam(float *gains, float f1, float f2, float dB1, float dB2);
// Loads preset 9, 10 or (any other value) 11 into the gains; -1 when a pair
// of points is refused.
EQ_EXPORT int32_t EQ_InitParam(EqState *state, int32_t preset);
// Rebuilds the gains from the band gains.
EQ_EXPORT void EQ_PreAdgust(EqState *state);
EQ_EXPORT void EQ_InputData(EqChannel *chn, const int32_t *in);
EQ_EXPORT void EQ_OutputData(EqChannel *chn, int32_t *out);
EQ_EXPORT void EQ_AddWin(const int32_t *x, const float *w, int32_t n, float *out);
EQ_EXPORT void MAEC_ComplexAmp(const float *g, float *spectrum, int32_t n);
EQ_EXPORT void MAEC_Complex(EqState *state, uint32_t channel);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(EqBand) == 12, "band record is six i16");
static_assert(sizeof(EqState) <= EQ_STATE_BYTES, "the state fits the caller's block");
#endif

#endif
