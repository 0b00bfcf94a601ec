// Fits the detector's weight file: the network of the detector (same layers,
// activations and features) trained by back-propagation through time with
// Adam on the mixed corpus (vad_corpus.h), then checked through the real
// detector (VadInit on the written file) on the held-out clips and, when
// given, on a test corpus.
//
// vad_fit TRAIN_DIR OUT_FILE [--test TEST_DIR] [--epochs N] [--clips N]
//         [--threads N] [--seed N]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "aud_fft.h"
#include "om_cust_util.h"
#include "rnn_vad_model.h"
#include "vad_corpus.h"
#include "vad_internal.h"

namespace {

constexpr int kIn = VAD_BINS;
constexpr int kD = VAD_DENSE_UNITS;
constexpr int kH = VAD_GRU_UNITS;
constexpr int kV = VAD_OUT_INPUTS;
constexpr int kOut = VAD_OUTPUTS;
// Frames per training step. Gradients run back through at most this many frames, while the hidden
// states carry on beyond them.
constexpr int kChunk = 48;

// Parameters, output-major; GRU gates in the order reset, update, candidate.
struct Layout {
    // Offsets into one flat vector. Parameters, gradients and both Adam moments share them, so the
    // optimiser can treat the network as a plain array. cw holds two channels of six taps, the
    // first three for the previous frame and the last three for the current one.
    size_t wd, bd, g1, g2, wo, bo, cw, cb, total;
};
// Inside a GRU: W[3][kH][in], U[3][kH][kH], b[3][kH], rb[3][kH].
size_t GruSize(int in)
{
    return 3u * kH * in + 3u * kH * kH + 6u * kH;
}

Layout MakeLayout()
{
    Layout l{};
    size_t o = 0;
    l.wd = o;
    o += size_t(kD) * kIn;
    l.bd = o;
    o += kD;
    l.g1 = o;
    o += GruSize(kD);
    l.g2 = o;
    o += GruSize(kH);
    l.wo = o;
    o += size_t(kOut) * kV;
    l.bo = o;
    o += kOut;
    l.cw = o;
    o += 2 * 6;
    l.cb = o;
    o += 2;
    l.total = o;
    return l;
}
const Layout L = MakeLayout();

// Pointers into a flat vector owned elsewhere, valid only while that vector is not resized. The
// same view serves parameters and gradients.
struct GruView {
    float *w, *u, *b, *rb;
    int in;
};
GruView Gru(float *base, size_t at, int in)
{
    float *p = base + at;
    return GruView{p, p + 3u * kH * in, p + 3u * kH * in + 3u * kH * kH, p + 3u * kH * in + 3u * kH * kH + 3u * kH, in};
}

inline float Dot(const float *a, const float *b, int n)
{
    float s = 0;
    for (int i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}
inline void Axpy(float *y, float a, const float *x, int n)
{
    for (int i = 0; i < n; i++)
        y[i] += a * x[i];
}

// All that GruBackward needs from one forward step. hPrev is a copy because the caller overwrites
// its state right after the step.
struct GruCache {
    float hPrev[kH], z[kH], r[kH], n[kH], c[kH], h[kH];
};
struct StepCache {
    const float *x;
    float target[2];
    float weight;
    float d[kD];
    GruCache g1, g2;
    float s[kV], v[kV], y[kOut];
};

// The reset gate scales the finished recurrent product c, not the state going into it. That is why
// the candidate needs two biases: rb lies inside the product scaled by r, and b outside it.
void GruForward(const GruView &g, const float *u, const float *hPrev, GruCache *c)
{
    std::memcpy(c->hPrev, hPrev, sizeof c->hPrev);
    for (int i = 0; i < kH; i++) {
        c->r[i] =
            VadSigmoid(g.b[i] + Dot(&g.w[size_t(i) * g.in], u, g.in) + g.rb[i] + Dot(&g.u[size_t(i) * kH], hPrev, kH));
        c->z[i] = VadSigmoid(g.b[kH + i] + Dot(&g.w[size_t(kH + i) * g.in], u, g.in) + g.rb[kH + i] +
                             Dot(&g.u[size_t(kH + i) * kH], hPrev, kH));
        c->c[i] = g.rb[2 * kH + i] + Dot(&g.u[size_t(2 * kH + i) * kH], hPrev, kH);
        c->n[i] = VadTansig(g.b[2 * kH + i] + Dot(&g.w[size_t(2 * kH + i) * g.in], u, g.in) + c->r[i] * c->c[i]);
        // z is the share of the old state that is kept: with z = 0.9 the new state is 0.9 of hPrev
        // and 0.1 of the candidate.
        c->h[i] = c->z[i] * hPrev[i] + (1 - c->z[i]) * c->n[i];
    }
}

// dh: in, the gradient of h; out: adds to du and sets dhPrev.
void GruBackward(const GruView &g, GruView &dg, const float *u, const GruCache &c, const float *dh, float *du,
                 float *dhPrev)
{
    float daR[kH], daZ[kH], daN[kH], dC[kH];
    for (int i = 0; i < kH; i++) {
        // From h = z * hPrev + (1 - z) * n, the derivative by z is hPrev - n. The gradients daR,
        // daZ and daN are then taken before the activation, where s * (1 - s) belongs to the
        // sigmoid and 1 - n * n to the hyperbolic tangent.
        const float dz = dh[i] * (c.hPrev[i] - c.n[i]);
        daZ[i] = dz * c.z[i] * (1 - c.z[i]);
        const float dn = dh[i] * (1 - c.z[i]);
        daN[i] = dn * (1 - c.n[i] * c.n[i]);
        const float dr = daN[i] * c.c[i];
        daR[i] = dr * c.r[i] * (1 - c.r[i]);
        dC[i] = daN[i] * c.r[i];
        // The direct path of the old state through z. It is an assignment, so it must come before
        // the loop below, which adds the paths through the recurrent weights.
        dhPrev[i] = dh[i] * c.z[i];
    }
    const float *da[3] = {daR, daZ, daN};
    for (int gate = 0; gate < 3; gate++) {
        for (int i = 0; i < kH; i++) {
            const size_t row = size_t(gate * kH + i);
            const float a = da[gate][i];
            // The candidate's recurrent weights and rb sit behind the reset gate, so their
            // gradient carries the extra factor r; its input weights and b do not.
            const float ac = gate == 2 ? dC[i] : a;
            dg.b[row] += a;
            dg.rb[row] += ac;
            Axpy(&dg.w[row * g.in], a, u, g.in);
            Axpy(du, a, &g.w[row * g.in], g.in);
            Axpy(&dg.u[row * kH], ac, c.hPrev, kH);
            Axpy(dhPrev, ac, &g.u[row * kH], kH);
        }
    }
}

// One stream: the hidden state runs on across chunks and clips.
struct Stream {
    std::vector<const float *> x;
    std::vector<int8_t> labels;
    size_t pos = 0;
    float h1[kH] = {}, h2[kH] = {}, prev2[kH] = {};
};

// Scratch space of one thread. Each thread fills its own gradient, so no locking is needed, and
// main sums them after the join.
struct Worker {
    std::vector<float> grad;
    std::vector<StepCache> cache{kChunk};
    double loss = 0, weight = 0;
};

float g_weightSpeech = 1, g_weightNoise = 1;

// Runs up to kChunk frames forward with all intermediate values cached, then walks them backwards
// to fill w.grad. The gradient is a weighted sum, not a mean; main divides by the weight of all
// workers. The stream's state and position are moved on for the next call.
void RunChunk(const std::vector<float> &P, Stream &s, Worker &w)
{
    std::fill(w.grad.begin(), w.grad.end(), 0.0f);
    w.loss = w.weight = 0;
    // The cast only satisfies GruView. Several threads share P during a step, so nothing here may
    // write through p.
    float *p = const_cast<float *>(P.data());
    const GruView g1 = Gru(p, L.g1, kD), g2 = Gru(p, L.g2, kH);
    const float *wd = p + L.wd, *bd = p + L.bd, *wo = p + L.wo, *bo = p + L.bo, *cw = p + L.cw, *cb = p + L.cb;
    const int T = static_cast<int>(std::min<size_t>(kChunk, s.x.size() - s.pos));
    float prevAtStart[kH];
    std::memcpy(prevAtStart, s.prev2, sizeof prevAtStart);
    for (int t = 0; t < T; t++) {
        StepCache &c = w.cache[t];
        c.x = s.x[s.pos + t];
        const int8_t label = s.labels[s.pos + t];
        // A skipped frame has weight 0 and adds no loss or output gradient, but it still runs so
        // that the hidden states follow the signal.
        c.weight = label == kVadLabelSpeech ? g_weightSpeech : label == kVadLabelNoise ? g_weightNoise : 0.0f;
        c.target[1] = label == kVadLabelSpeech ? 1.0f : 0.0f;
        // Output 1 is trained as speech and output 0 as its complement.
        c.target[0] = 1.0f - c.target[1];
        for (int i = 0; i < kD; i++)
            c.d[i] = VadTansig(bd[i] + Dot(&wd[size_t(i) * kIn], c.x, kIn));
        GruForward(g1, c.d, s.h1, &c.g1);
        std::memcpy(s.h1, c.g1.h, sizeof s.h1);
        GruForward(g2, s.h1, s.h2, &c.g2);
        std::memcpy(s.h2, c.g2.h, sizeof s.h2);
        // prevAtStart is kept apart because s.prev2 is overwritten before the backward pass, which
        // needs the old row again.
        const float *row0 = t == 0 ? prevAtStart : w.cache[t - 1].g2.h;
        const float *row1 = c.g2.h;
        // A 2 by 3 convolution over the last two outputs of the second layer, moving two units at
        // a time. The last position, q = 62, reads units 124 to 126, so kH must be at least 127.
        // The two channels are interleaved in s and v.
        for (int q = 0; q < 63; q++) {
            for (int ch = 0; ch < 2; ch++) {
                float v = cb[ch];
                for (int k = 0; k < 3; k++)
                    v += cw[ch * 6 + k] * row0[2 * q + k] + cw[ch * 6 + 3 + k] * row1[2 * q + k];
                c.s[2 * q + ch] = v;
                c.v[2 * q + ch] = v > 0 ? v : 0;
            }
        }
        for (int o = 0; o < kOut; o++)
            c.y[o] = VadSigmoid(bo[o] + Dot(&wo[size_t(o) * kV], c.v, kV));
        for (int o = 0; o < 2; o++) {
            // Keeps both logarithms finite when an output saturates. The clamp affects only the
            // reported loss; the gradient uses the unclamped value.
            const float y = std::min(std::max(c.y[o], 1e-6f), 1.0f - 1e-6f);
            w.loss -= c.weight * (c.target[o] * std::log(y) + (1 - c.target[o]) * std::log(1 - y));
        }
        w.weight += c.weight;
    }
    std::memcpy(s.prev2, s.h2, sizeof s.prev2);
    s.pos += T;

    float *gp = w.grad.data();
    GruView dg1 = Gru(gp, L.g1, kD), dg2 = Gru(gp, L.g2, kH);
    float *dwd = gp + L.wd, *dbd = gp + L.bd, *dwo = gp + L.wo, *dbo = gp + L.bo, *dcw = gp + L.cw, *dcb = gp + L.cb;
    // These carry gradients from frame t + 1 to frame t and start at zero, since nothing after the
    // chunk counts. What is left in them after t = 0 is dropped, which cuts the back-propagation
    // at the chunk's start.
    float dh1[kH] = {}, dh2[kH] = {}, dRow0Next[kH] = {};
    for (int t = T - 1; t >= 0; t--) {
        StepCache &c = w.cache[t];
        float dv[kV] = {};
        for (int o = 0; o < 2; o++) {
            // With a sigmoid output and cross-entropy loss, the gradient before the sigmoid
            // reduces to this difference: weight 1, y = 0.8 and target 1 give -0.2.
            const float da = c.weight * (c.y[o] - c.target[o]);
            dbo[o] += da;
            Axpy(&dwo[size_t(o) * kV], da, c.v, kV);
            Axpy(dv, da, &wo[size_t(o) * kV], kV);
        }
        const float *row0 = t == 0 ? prevAtStart : w.cache[t - 1].g2.h;
        const float *row1 = c.g2.h;
        float dRow0[kH] = {};
        // The output of frame t is also the older row of the convolution at t + 1, so that share
        // is added to the recurrent gradient already in dh2. It must be complete before
        // GruBackward runs.
        for (int i = 0; i < kH; i++)
            dh2[i] += dRow0Next[i];
        for (int q = 0; q < 63; q++) {
            for (int ch = 0; ch < 2; ch++) {
                // Where the rectifier gave zero, no gradient passes.
                if (c.s[2 * q + ch] <= 0)
                    continue;
                const float ds = dv[2 * q + ch];
                dcb[ch] += ds;
                for (int k = 0; k < 3; k++) {
                    dcw[ch * 6 + k] += ds * row0[2 * q + k];
                    dcw[ch * 6 + 3 + k] += ds * row1[2 * q + k];
                    dRow0[2 * q + k] += ds * cw[ch * 6 + k];
                    dh2[2 * q + k] += ds * cw[ch * 6 + 3 + k];
                }
            }
        }
        std::memcpy(dRow0Next, dRow0, sizeof dRow0);
        float du2[kH] = {}, dh2Prev[kH];
        GruBackward(g2, dg2, c.g1.h, c.g2, dh2, du2, dh2Prev);
        std::memcpy(dh2, dh2Prev, sizeof dh2);
        // The first layer's output feeds both its own next step, already in dh1, and the second
        // layer of the same frame, added here.
        for (int i = 0; i < kH; i++)
            dh1[i] += du2[i];
        float dd[kD] = {}, dh1Prev[kH];
        GruBackward(g1, dg1, c.d, c.g1, dh1, dd, dh1Prev);
        std::memcpy(dh1, dh1Prev, sizeof dh1);
        for (int i = 0; i < kD; i++) {
            const float da = dd[i] * (1 - c.d[i] * c.d[i]);
            dbd[i] += da;
            Axpy(&dwd[size_t(i) * kIn], da, c.x, kIn);
        }
    }
}

// The detector's features of a clip: magnitudes of the windowed spectrum.
std::vector<float> Features(const std::vector<int16_t> &pcm)
{
    const size_t frames = pcm.size() / VAD_FRAME_LEN;
    std::vector<float> f(frames * kIn);
    // buf holds the previous and the current frame and starts as zeros, so a clip's first window
    // sees silence before it. The training features thus restart with each clip, although the
    // hidden state of a stream does not.
    float buf[VAD_FFT_LEN] = {}, in[VAD_FFT_LEN + 2] = {}, out[VAD_FFT_LEN + 2];
    for (size_t t = 0; t < frames; t++) {
        std::memmove(buf, buf + VAD_FRAME_LEN, VAD_FRAME_LEN * sizeof(float));
        for (size_t n = 0; n < VAD_FRAME_LEN; n++)
            buf[VAD_FRAME_LEN + n] = pcm[t * VAD_FRAME_LEN + n];
        for (size_t n = 0; n < VAD_WINDOW_LEN; n++) {
            // A Hamming window over the first VAD_WINDOW_LEN samples. It must match the detector's
            // own analysis, or the network is trained on other inputs than it gets in use.
            const double w = (0.54 - 0.46 * std::cos(2.0 * M_PI * n / 511.0)) * 0.7931513;
            in[n] = buf[n] * static_cast<float>(w) / 32767.0f;
        }
        AudFFtLen(in, out, VAD_FFT_LEN);
        for (int k = 0; k < kIn; k++)
            f[t * kIn + k] = std::sqrt(out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1]);
    }
    return f;
}

void Init(std::vector<float> &P, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::fill(P.begin(), P.end(), 0.0f);
    // Units of the input layer at scales spread over 2.5 decades: the
    // features are linear magnitudes over a wide range of levels.
    for (int i = 0; i < kD; i++) {
        // Before the division by the root of kIn, the factor is 1 for unit 0, about 17.8 halfway
        // and just under 316 for the last. Small weights then respond to loud input without
        // saturating, and large ones to quiet input.
        const float scale = std::pow(10.0f, 2.5f * i / kD) / std::sqrt(float(kIn));
        for (int j = 0; j < kIn; j++)
            P[L.wd + size_t(i) * kIn + j] = gauss(rng) * scale;
    }
    for (size_t at : {L.g1, L.g2}) {
        const int in = at == L.g1 ? kD : kH;
        GruView g = Gru(P.data(), at, in);
        const float a = std::sqrt(1.0f / in), b = std::sqrt(1.0f / kH);
        for (size_t i = 0; i < 3u * kH * in; i++)
            g.w[i] = gauss(rng) * a;
        for (size_t i = 0; i < 3u * kH * kH; i++)
            g.u[i] = gauss(rng) * b;
        for (int i = 0; i < kH; i++)
            g.b[kH + i] = 1.0f;  // update gates start keeping the state
    }
    for (size_t i = 0; i < size_t(kOut) * kV; i++)
        P[L.wo + i] = gauss(rng) * 0.05f;
    // Behind the rectifier, the two channels pass the positive and the negative part of unit 2q +
    // 1. Units with an even index reach the output only once training moves the other taps away
    // from zero.
    P[L.cw + 4] = 1.0f;       // channel 0: the current output, middle tap
    P[L.cw + 6 + 4] = -1.0f;  // channel 1: its negative
    // With the zero weights set below, outputs 2 and 3 are constant at sigmoid(-6), about 0.0025.
    // The optimiser in main skips them.
    P[L.bo + 2] = P[L.bo + 3] = -6.0f;
    for (int i = 0; i < kV; i++)
        P[L.wo + 2 * kV + i] = P[L.wo + 3 * kV + i] = 0.0f;
}

// Into the weight file's layout (rnn_vad_model.h).
void Export(const std::vector<float> &P, VadModelValues *m)
{
    float *v = m->values;
    for (int o = 0; o < kD; o++) {
        v[kVadInBias + o] = P[L.bd + o];
        for (int i = 0; i < kIn; i++)
            v[kVadInWeights + size_t(i) * kD + o] = P[L.wd + size_t(o) * kIn + i];
    }
    for (int layer = 0; layer < 2; layer++) {
        const int in = layer == 0 ? kD : kH;
        const GruView g = Gru(const_cast<float *>(P.data()), layer == 0 ? L.g1 : L.g2, in);
        float *base = v + (layer == 0 ? kVadGru1 : kVadGru2);
        for (int k = 0; k < 3 * kH; k++) {
            base[kVadGruBias + k] = g.b[k];
            base[kVadGruRecurrentBias + k] = g.rb[k];
            for (int j = 0; j < in; j++)
                base[kVadGruInputWeights + size_t(j) * 3 * kH + k] = g.w[size_t(k) * in + j];
            for (int j = 0; j < kH; j++)
                base[kVadGruRecurrentWeights + size_t(j) * 3 * kH + k] = g.u[size_t(k) * kH + j];
        }
    }
    for (int o = 0; o < kOut; o++) {
        v[kVadOutBias + o] = P[L.bo + o];
        for (int i = 0; i < kV; i++)
            v[kVadOutWeights + size_t(i) * kOut + o] = P[L.wo + size_t(o) * kV + i];
    }
    for (int ch = 0; ch < 2; ch++) {
        float *c = v + kVadConv + ch * 9;
        for (int k = 0; k < 6; k++)
            c[k] = P[L.cw + ch * 6 + k];
        c[6] = P[L.cb + ch];
        // Training has no counterpart for these two; 1 and 0 are their neutral values.
        c[7] = 1.0f;  // scale
        c[8] = 0.0f;  // offset
    }
}

// Counts of labelled frames and of those judged rightly. For noise a hit is a speech output at or
// below the threshold.
struct Score {
    long speech = 0, speechHit = 0, noise = 0, noiseHit = 0;
};

// Through the real detector: one detector over all clips in order.
bool Measure(const std::string &root, const std::vector<VadClip> &clips, float threshold, Score *score,
             std::vector<Score> *byNoise, const std::vector<std::string> &noiseNames)
{
    if (NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<uint32_t>(root.size())) != NUVI_OM_CUST_OK)
        return false;
    VadHandle *h = nullptr;
    if (VadInit(&h) != VAD_OK)
        return false;
    for (const VadClip &clip : clips) {
        const size_t k = std::find(noiseNames.begin(), noiseNames.end(), clip.noise) - noiseNames.begin();
        for (size_t t = 0; t < clip.labels.size(); t++) {
            float out[VAD_OUTPUTS];
            // Called for skipped frames as well, since the detector keeps state from frame to
            // frame and across clips.
            VadInterface(&clip.pcm[t * VAD_FRAME_LEN], VAD_FRAME_LEN, h, out);
            const bool speech = out[VAD_SPEECH_OUTPUT] > threshold;
            // Each labelled frame counts twice, in the total and under its noise.
            for (Score *s : {score, &(*byNoise)[k]}) {
                if (clip.labels[t] == kVadLabelSpeech) {
                    s->speech++;
                    s->speechHit += speech;
                }
                if (clip.labels[t] == kVadLabelNoise) {
                    s->noise++;
                    s->noiseHit += !speech;
                }
            }
        }
    }
    VadDelete(h);
    return true;
}

void Report(const char *what, const std::string &root, const std::vector<VadClip> &clips)
{
    const std::vector<std::string> names = {"white", "pink", "brown", "babble", "quiet"};
    // Each threshold gets a full new run with a new detector. The divisors below are at least 1,
    // so a kind without labelled frames prints 0.00 % of 0.
    for (float threshold : {0.5f, 0.7f}) {
        Score all;
        std::vector<Score> by(names.size() + 1);
        if (!Measure(root, clips, threshold, &all, &by, names)) {
            std::printf("%s: detector refused the file\n", what);
            return;
        }
        std::printf("%s (> %.1f): speech %.2f %% of %ld, noise-only %.2f %% of %ld\n", what, threshold,
                    100.0 * all.speechHit / std::max(1L, all.speech), all.speech,
                    100.0 * all.noiseHit / std::max(1L, all.noise), all.noise);
        for (size_t i = 0; i < names.size(); i++) {
            std::printf("   %-7s speech %6.2f %% of %5ld, noise-only %6.2f %% of %5ld\n", names[i].c_str(),
                        100.0 * by[i].speechHit / std::max(1L, by[i].speech), by[i].speech,
                        100.0 * by[i].noiseHit / std::max(1L, by[i].noise), by[i].noise);
        }
    }
}

}  // namespace

// Mixes the corpus, trains on nine tenths of it, writes the weight file and then scores a copy of
// that file through the detector. It returns 2 for missing arguments and 1 when the corpus or the
// file cannot be made.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s TRAIN_DIR OUT_FILE [--test DIR] [--epochs N] [--clips N] [--threads N] [--seed N]\n",
                     argv[0]);
        return 2;
    }
    std::string trainDir = argv[1], outFile = argv[2], testDir;
    int epochs = 12, clipCount = 360, threads = 4;
    uint32_t seed = 1;
    // Options come in pairs; an unknown name, or a last option without a value, is passed over
    // silently.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--test")
            testDir = argv[i + 1];
        else if (opt == "--epochs")
            epochs = std::atoi(argv[i + 1]);
        else if (opt == "--clips")
            clipCount = std::atoi(argv[i + 1]);
        else if (opt == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--seed")
            seed = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    }
    std::vector<VadClip> clips;
    std::string error;
    if (!VadCorpusBuild(trainDir, seed, clipCount, &clips, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The last tenth, rounded down: 36 of the default 360 clips, and none below 10. These clips
    // draw on the same phrases and noises as the training clips, so they test new mixes, not new
    // voices; --test is for that.
    const size_t held = clips.size() / 10;
    std::vector<VadClip> heldOut(clips.end() - held, clips.end());
    clips.resize(clips.size() - held);
    std::vector<std::vector<float>> feats;
    long nSpeech = 0, nNoise = 0;
    for (const VadClip &c : clips) {
        // feats runs parallel to clips. The streams point into these vectors, so they must be
        // complete before the first epoch.
        feats.push_back(Features(c.pcm));
        for (int8_t l : c.labels) {
            nSpeech += l == kVadLabelSpeech;
            nNoise += l == kVadLabelNoise;
        }
    }
    // Gives both classes the same total weight. With 30000 speech and 10000 noise frames the
    // weights are 0.67 and 2, and each class sums to 20000.
    g_weightSpeech = float(nSpeech + nNoise) / (2.0f * std::max(1L, nSpeech));
    g_weightNoise = float(nSpeech + nNoise) / (2.0f * std::max(1L, nNoise));
    std::printf("%zu clips, %ld speech and %ld noise-only frames\n", clips.size(), nSpeech, nNoise);

    std::vector<float> P(L.total), m(L.total, 0.0f), v(L.total, 0.0f), g(L.total);
    Init(P, seed);
    std::vector<Worker> workers(threads);
    for (Worker &w : workers)
        w.grad.assign(L.total, 0.0f);
    std::mt19937 rng(seed + 7);
    long step = 0;
    const double lr0 = 2e-3, lr1 = 1.5e-4;
    for (int epoch = 0; epoch < epochs; epoch++) {
        std::vector<size_t> order(clips.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<Stream> streams(threads);
        for (size_t i = 0; i < order.size(); i++) {
            // Clips are dealt out in turn, so each thread trains on its own sequence in a fresh
            // order each epoch. The number of threads is therefore also the batch size, and
            // changing it changes the result.
            Stream &s = streams[i % threads];
            const VadClip &c = clips[order[i]];
            for (size_t t = 0; t < c.labels.size(); t++) {
                s.x.push_back(&feats[order[i]][t * kIn]);
                s.labels.push_back(c.labels[t]);
            }
        }
        // All streams must supply a full chunk at each step, so the shortest one sets the count
        // and the ends of the longer ones go unused in this epoch. Training needs at least as many
        // clips as threads; an empty stream makes the count 0.
        size_t shortest = SIZE_MAX;
        for (const Stream &s : streams)
            shortest = std::min(shortest, s.x.size());
        const long steps = static_cast<long>(shortest / kChunk);
        double lossSum = 0, weightSum = 0;
        for (long k = 0; k < steps; k++, step++) {
            // Threads only read P and write to their own stream and worker. P is updated after the
            // join, so all chunks of a step see the same parameters.
            std::vector<std::thread> pool;
            for (int i = 0; i < threads; i++)
                pool.emplace_back([&, i] { RunChunk(P, streams[i], workers[i]); });
            for (std::thread &t : pool)
                t.join();
            double wsum = 0;
            std::fill(g.begin(), g.end(), 0.0f);
            // Summing in worker order, not in order of completion, keeps the floating-point result
            // repeatable.
            for (Worker &w : workers) {
                lossSum += w.loss;
                wsum += w.weight;
                for (size_t i = 0; i < L.total; i++)
                    g[i] += w.grad[i];
            }
            weightSum += wsum;
            // A step whose frames are all skipped has no gradient to average, so P and the moments
            // stay as they are.
            if (wsum <= 0)
                continue;
            double norm = 0;
            for (size_t i = 0; i < L.total; i++) {
                g[i] /= float(wsum);
                norm += double(g[i]) * g[i];
            }
            norm = std::sqrt(norm);
            // Limits the length of the whole gradient to 1 and keeps its direction: a norm of 4
            // gives a factor of 0.25.
            const float clip = norm > 1.0 ? float(1.0 / norm) : 1.0f;
            const double progress = double(epoch * steps + k) / double(epochs * steps);
            // Falls geometrically from lr0 towards lr1; halfway through it is about 5.5e-4.
            const double lr = lr0 * std::pow(lr1 / lr0, progress);
            const double b1 = 0.9, b2 = 0.999;
            // Adam's correction for moments that start at zero. At step 0 the divisors are 0.1 and
            // 0.001, which makes the first change of a parameter about lr in size, whatever its
            // gradient's scale.
            const double c1 = 1 - std::pow(b1, step + 1), c2 = 1 - std::pow(b2, step + 1);
            for (size_t i = 0; i < L.total; i++) {
                if (i >= L.wo + 2 * kV && i < L.wo + 4 * kV)
                    continue;  // outputs 2 and 3 stay fixed
                if (i == L.bo + 2 || i == L.bo + 3)
                    continue;
                const float gi = g[i] * clip;
                m[i] = float(b1 * m[i] + (1 - b1) * gi);
                v[i] = float(b2 * v[i] + (1 - b2) * gi * gi);
                P[i] -= float(lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + 1e-8));
            }
        }
        std::printf("epoch %d: loss %.4f over %ld steps\n", epoch + 1, lossSum / std::max(1.0, weightSum), steps);
        std::fflush(stdout);
    }
    std::unique_ptr<VadModelValues> model(new VadModelValues());
    Export(P, model.get());
    if (VadModelWrite(outFile.c_str(), model.get()) != VAD_OK) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return 1;
    }
    // The detector finds its file by a fixed name under the configured root, so a second copy goes
    // into a temporary tree and OUT_FILE may have any name.
    char rootTemplate[] = "/tmp/vad_fit_XXXXXX";
    const char *root = mkdtemp(rootTemplate);
    if (root == nullptr)
        return 1;
    const std::string audioDir = std::string(root) + "/audio";
    mkdir(audioDir.c_str(), 0755);
    const std::string copy = std::string(root) + "/" + VAD_MODEL_FILE;
    if (VadModelWrite(copy.c_str(), model.get()) != VAD_OK)
        return 1;
    Report("held-out", root, heldOut);
    if (!testDir.empty()) {
        std::vector<VadClip> test;
        // The fixed seed and count keep this score comparable between fits, whatever --seed and
        // --clips were. A failure here is only printed, as the weight file is already written.
        if (!VadCorpusBuild(testDir, kVadTestSeed, kVadTestClips, &test, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        } else {
            Report("test", root, test);
        }
    }
    // rmdir removes only empty directories, so the file goes first and the root last.
    unlink(copy.c_str());
    rmdir(audioDir.c_str());
    rmdir(root);
    return 0;
}
