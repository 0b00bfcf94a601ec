// The detector's corpus: clips mixed from the signals make_corpus.sh makes,
// each with a label per 256-sample frame, shared by the fitting tool and the
// acceptance test. The mix is fixed by its seed.
#ifndef NUVI_AUDIO_VAD_CORPUS_H
#define NUVI_AUDIO_VAD_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

// Labels of a frame, for the detector's output after that frame: the
// window it analyses (the previous frame and the first 144 samples of this
// one) holds speech within 15 dB of its phrase's level (speech), or no
// speech above -60 dB of it in this window and the five windows before
// (noise only); other frames are not counted.
constexpr int8_t kVadLabelSpeech = 1;
constexpr int8_t kVadLabelNoise = 0;
constexpr int8_t kVadLabelSkip = -1;

// The test corpus: make_corpus.sh's "test" signals mixed with this seed.
constexpr uint32_t kVadTestSeed = 1001;
constexpr int kVadTestClips = 40;

struct VadClip {
    std::vector<int16_t> pcm;    // 16 kHz, whole frames
    std::vector<int8_t> labels;  // one per frame
    std::string noise;           // "white", "pink", "brown", "babble" or "quiet"
};

// Reads OUTDIR of make_corpus.sh and mixes count clips; false and *error
// when a signal is missing or unreadable.
bool VadCorpusBuild(const std::string &dir, uint32_t seed, int count, std::vector<VadClip> *clips, std::string *error);

#endif
