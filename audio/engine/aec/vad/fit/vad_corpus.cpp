// Mixing of the detector's corpus: phrases at random levels and gaps over one
// of the noises at a random level and signal-to-noise ratio, and the labels
// from the clean phrases' frame energies.
#include "vad_corpus.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Frame length in samples, 16 ms at 16 kHz. A label's window of kWindow = 400 samples is the whole
// previous frame plus 144 samples of the current one.
constexpr size_t kFrame = 256;
constexpr size_t kWindow = 400;
constexpr int kHangFrames = 5;
constexpr double kSpeechBelowDb = 15.0;
constexpr double kSilentBelowDb = 60.0;
constexpr int kBabbleTalkers = 8;

// A 32-bit xorshift generator, so a seed gives the same number sequence whatever the standard
// library. The state 0 would only ever produce 0; the added 1 starts seed 0 at state 1.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // The quotient lies in [0, 1), so lo can come out and the range ends just short of hi.
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (Next() / 4294967296.0); }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }

private:
    uint32_t m_state;
};

// Reads headerless 16-bit samples in the host's byte order and keeps their integer scale as
// floats. An empty file counts as a failure, which Babble and Mix rely on: a phrase of length 0
// would not move their position forward.
bool ReadRaw(const std::string &path, std::vector<float> *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<int16_t> pcm;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof(int16_t), 4096, f)) > 0) {
        pcm.insert(pcm.end(), buf, buf + n);
    }
    std::fclose(f);
    out->assign(pcm.begin(), pcm.end());
    return !out->empty();
}

std::vector<std::string> Names(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(name);
        }
    }
    closedir(d);
    // readdir gives no fixed order. Sorting makes the index drawn from the generator mean the same
    // phrase on each run, which the fixed mix depends on.
    std::sort(names.begin(), names.end());
    return names;
}

// Mean square over the frames holding speech (within 40 dB of the loudest).
double ActiveMeanSquare(const std::vector<float> &x)
{
    std::vector<double> e;
    for (size_t i = 0; i + kFrame <= x.size(); i += kFrame) {
        double s = 0;
        for (size_t k = 0; k < kFrame; k++) {
            s += static_cast<double>(x[i + k]) * x[i + k];
        }
        e.push_back(s / kFrame);
    }
    // The factor 1e-4 below is the 40 dB in power. A tail shorter than a frame is ignored, and
    // input that is all zeros or under 256 samples gives 0, so callers put a floor under the
    // result before dividing by it.
    const double peak = e.empty() ? 0.0 : *std::max_element(e.begin(), e.end());
    double sum = 0;
    int n = 0;
    for (double v : e) {
        if (v > peak * 1e-4) {
            sum += v;
            n++;
        }
    }
    return n == 0 ? 0.0 : sum / n;
}

double MeanSquare(const std::vector<float> &x)
{
    double s = 0;
    for (float v : x) {
        s += static_cast<double>(v) * v;
    }
    return x.empty() ? 0.0 : s / x.size();
}

struct Sources {
    std::vector<std::vector<float>> speech;
    std::vector<std::vector<float>> babble;
    std::vector<std::vector<float>> noise;  // white, pink, brown
};

const char *const kNoiseNames[] = {"white", "pink", "brown"};

// A stretch of babble: kBabbleTalkers streams of phrases, each at the same level.
std::vector<float> Babble(const Sources &src, size_t length, Rng &rng)
{
    std::vector<float> out(length, 0.0f);
    for (int t = 0; t < kBabbleTalkers; t++) {
        size_t pos = 0;
        bool first = true;
        while (pos < length) {
            const std::vector<float> &p = src.babble[rng.Below(src.babble.size())];
            // Brings each phrase to an active level of 1, so no talker dominates. The absolute
            // level does not matter here because Mix rescales the finished babble.
            const double gain = 1.0 / std::sqrt(std::max(ActiveMeanSquare(p), 1.0));
            // Only a talker's first phrase starts at a random point; otherwise all eight would
            // begin a phrase together at sample 0.
            size_t start = first ? rng.Below(p.size()) : 0;
            first = false;
            for (size_t i = start; i < p.size() && pos < length; i++, pos++) {
                out[pos] += static_cast<float>(p[i] * gain);
            }
        }
    }
    return out;
}

VadClip Mix(const Sources &src, Rng &rng)
{
    VadClip clip;
    // Rounded down to whole frames: 100000 samples become 390 frames, or 99840. The length stays
    // below 160000, and VadCorpusBuild demands noises of at least 320000 samples, so the
    // subtraction n.size() - length cannot wrap.
    const size_t length = static_cast<size_t>(rng.Uniform(6.0, 10.0) * 16000.0) / kFrame * kFrame;
    const int kind = static_cast<int>(rng.Below(9));  // 0-1 white, 2-3 pink, 4-5 brown, 6-7 babble, 8 quiet
    std::vector<float> noise(length, 0.0f);
    double noiseDb;
    if (kind < 6) {
        const std::vector<float> &n = src.noise[kind / 2];
        const size_t start = rng.Below(n.size() - length);
        std::copy(n.begin() + start, n.begin() + start + length, noise.begin());
        clip.noise = kNoiseNames[kind / 2];
        noiseDb = rng.Uniform(-62.0, -30.0);
    } else if (kind < 8) {
        noise = Babble(src, length, rng);
        clip.noise = "babble";
        noiseDb = rng.Uniform(-55.0, -30.0);
    } else {
        // A quiet clip is white noise too, only at a far lower level.
        const std::vector<float> &n = src.noise[0];
        const size_t start = rng.Below(n.size() - length);
        std::copy(n.begin() + start, n.begin() + start + length, noise.begin());
        clip.noise = "quiet";
        noiseDb = rng.Uniform(-80.0, -65.0);
    }
    // Levels are RMS relative to 32768: -40 dB gives an RMS of 327.68.
    const double noiseGain = 32768.0 * std::pow(10.0, noiseDb / 20.0) / std::sqrt(std::max(MeanSquare(noise), 1e-9));
    // A quarter of the clips hold no speech.
    std::vector<float> speech(length, 0.0f);
    double speechMs = 0;
    if (rng.Below(4) != 0) {
        // The drawn ratio of 5 to 30 dB holds only until the clamp. Noise at -80 dB plus 10 dB
        // would give -70 dB, which is raised to -40 dB, a ratio of 40 dB.
        const double speechDb = std::min(-14.0, std::max(-40.0, noiseDb + rng.Uniform(5.0, 30.0)));
        size_t pos = static_cast<size_t>(rng.Uniform(0.5, 2.0) * 16000.0);
        while (pos < length) {
            const std::vector<float> &p = src.speech[rng.Below(src.speech.size())];
            const double gain =
                32768.0 * std::pow(10.0, speechDb / 20.0) / std::sqrt(std::max(ActiveMeanSquare(p), 1.0));
            for (size_t i = 0; i < p.size() && pos < length; i++, pos++) {
                speech[pos] = static_cast<float>(p[i] * gain);
            }
            pos += static_cast<size_t>(rng.Uniform(0.3, 1.5) * 16000.0);
        }
        // The mean square each phrase was scaled to, and the reference for the labels. It stays 0
        // in a clip without speech.
        speechMs = std::pow(32768.0 * std::pow(10.0, speechDb / 20.0), 2.0);
    }
    clip.pcm.resize(length);
    for (size_t i = 0; i < length; i++) {
        const double v = std::round(noise[i] * noiseGain + speech[i]);
        clip.pcm[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
    const size_t frames = length / kFrame;
    // Frame 0 keeps the skip label, since its window would need a frame before the clip.
    clip.labels.assign(frames, kVadLabelSkip);
    int silentRun = 0;
    for (size_t t = 1; t < frames; t++) {
        double e = 0;
        const size_t from = (t - 1) * kFrame;
        for (size_t k = 0; k < kWindow; k++) {
            // Energy is taken from the clean speech and not from the mix, so the noise level
            // cannot change a label.
            e += static_cast<double>(speech[from + k]) * speech[from + k];
        }
        e /= kWindow;
        // The 1e-30 keeps the logarithm finite: a window of pure zeros gives -300 dB, the same
        // value as a clip without speech.
        const double rel = speechMs > 0 ? 10.0 * std::log10(e / speechMs + 1e-30) : -300.0;
        silentRun = rel < -kSilentBelowDb ? silentRun + 1 : 0;
        if (rel > -kSpeechBelowDb) {
            clip.labels[t] = kVadLabelSpeech;
        } else if (silentRun > kHangFrames) {
            clip.labels[t] = kVadLabelNoise;
        }
    }
    return clip;
}

}  // namespace

// Loads all signals first and clears clips only once they are complete, so a failure leaves the
// caller's clips as they were. One generator runs through all clips, so a smaller count with the
// same seed yields the first clips of the longer corpus.
bool VadCorpusBuild(const std::string &dir, uint32_t seed, int count, std::vector<VadClip> *clips, std::string *error)
{
    Sources src;
    for (const char *prefix : {"speech_", "babble_"}) {
        for (const std::string &name : Names(dir, prefix)) {
            std::vector<float> x;
            if (!ReadRaw(dir + "/" + name, &x)) {
                *error = "unreadable " + name;
                return false;
            }
            (prefix[0] == 's' ? src.speech : src.babble).push_back(std::move(x));
        }
    }
    for (const char *name : kNoiseNames) {
        std::vector<float> x;
        if (!ReadRaw(dir + "/noise_" + name + ".raw", &x) || x.size() < 20u * 16000u) {
            *error = std::string("missing or short noise_") + name + ".raw";
            return false;
        }
        // Mix indexes this list with kind / 2 and takes the name from kNoiseNames at the same
        // index, so the push order must follow that array.
        src.noise.push_back(std::move(x));
    }
    if (src.speech.empty() || src.babble.empty()) {
        *error = "no phrases in " + dir;
        return false;
    }
    Rng rng(seed);
    clips->clear();
    for (int i = 0; i < count; i++) {
        clips->push_back(Mix(src, rng));
    }
    return true;
}
