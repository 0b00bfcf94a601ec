// The neural voice-activity detector: the weight file's checks at VadInit,
// the frame path's argument rules, the windowed spectrum, the network step
// against a reference that reads the weight file's own layout, and the
// accuracy of our weights on the generated test corpus.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "rnn_vad.h"
#include "rnn_vad_model.h"
#include "vad_corpus.h"
#include "vad_internal.h"

namespace {

using nuvi::testing::TempDir;

// The tests only read this file. Edited weights go to a copy under the test's own root, so one
// test's damage cannot reach another.
const std::string kShippedModel = std::string(NUVI_VAD_DIR) + "/nuvi_vad_model.bin";

struct HandleDeleter {
    void operator()(VadHandle *h) const { VadDelete(h); }
};
using Detector = std::unique_ptr<VadHandle, HandleDeleter>;

// A configuration root of the test's own with the weight file in audio/.
class VadTest : public ::testing::Test {
protected:
    // The audio folder has to exist before WriteModel puts a file in it, and the configuration
    // path is set last. VadInit takes no path, so it finds the copy through that root.
    void SetUp() override
    {
        ASSERT_EQ(0, mkdir(root_.file("audio").c_str(), 0755));
        model_ = nuvi::testing::ReadFile(kShippedModel);
        // Four bytes follow the header for each value. The edits below index into model_ by this
        // layout, so a file of another size stops the test here and not inside an edit.
        ASSERT_EQ(VAD_MODEL_HEADER_BYTES + 4u * VAD_MODEL_VALUES, model_.size());
        WriteModel(model_);
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root_.path().c_str(), root_.path().size()));
    }
    void WriteModel(const std::string &bytes) { nuvi::testing::WriteFile(ModelPath(), bytes); }
    std::string ModelPath() const { return root_.file(VAD_MODEL_FILE); }
    // Gives an empty Detector when VadInit fails, as h starts null. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value, so callers test the
    // result before they use it.
    Detector Create()
    {
        VadHandle *h = nullptr;
        EXPECT_EQ(VAD_OK, VadInit(&h));
        return Detector(h);
    }

    TempDir root_;
    std::string model_;
};

// Both ends of the range can occur, so an amplitude of 32767 still fits int16_t, while -32768
// never appears. The same seed repeats the same samples within a build.
std::vector<int16_t> Noise(size_t n, int amplitude, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> x(n);
    for (int16_t &v : x)
        v = static_cast<int16_t>(d(rng));
    return x;
}

// Stores v low byte first, as the header fields are read: 2 at offset 4 becomes the bytes 2, 0, 0,
// 0. The string must already hold at least at + 4 bytes.
void PutLe32(std::string *bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}

// ---- the weight file at VadInit ----

struct FileCase {
    const char *name;
    // Takes the good file's bytes and returns a changed copy, so model_ stays intact for the next
    // case. A plain function pointer is enough because the lambdas in the table capture nothing.
    std::string (*edit)(const std::string &good);
    int32_t result;
};

// Replaces the first weight and then stores a hash that fits the new contents. With the hash in
// order, a refusal can only come from the check on the value itself, which is what the NaN and
// infinity cases need.
std::string SetValue0(const std::string &good, float value)
{
    std::string b = good;
    std::memcpy(&b[VAD_MODEL_HEADER_BYTES], &value, 4);
    std::vector<float> values(VAD_MODEL_VALUES);
    std::memcpy(values.data(), &b[VAD_MODEL_HEADER_BYTES], 4u * VAD_MODEL_VALUES);
    // Offset 12 is the hash field, after the magic at 0, the version at 4 and the count at 8.
    PutLe32(&b, 12, VadModelHash(values.data(), values.size()));
    return b;
}

const FileCase kFileCases[] = {
    {"shipped file", [](const std::string &g) { return g; }, VAD_OK},
    {"empty file", [](const std::string &) { return std::string(); }, VAD_ERR_INIT},
    {"header only", [](const std::string &g) { return g.substr(0, VAD_MODEL_HEADER_BYTES); }, VAD_ERR_INIT},
    {"one byte short", [](const std::string &g) { return g.substr(0, g.size() - 1); }, VAD_ERR_INIT},
    {"one byte over", [](const std::string &g) { return g + "x"; }, VAD_ERR_INIT},
    {"other magic",
     [](const std::string &g) {
         std::string b = g;
         b[0] = 'X';
         return b;
     },
     VAD_ERR_INIT},
    {"version 2",
     [](const std::string &g) {
         std::string b = g;
         PutLe32(&b, 4, 2);
         return b;
     },
     VAD_ERR_INIT},
    {"count one less",
     [](const std::string &g) {
         std::string b = g;
         PutLe32(&b, 8, VAD_MODEL_VALUES - 1);
         // Dropping the last value's four bytes makes the length agree with the lowered count. The
         // file is then consistent in itself, and it is the count that differs from
         // VAD_MODEL_VALUES.
         return b.substr(0, b.size() - 4);
     },
     VAD_ERR_INIT},
    {"a value changed",
     [](const std::string &g) {
         std::string b = g;
         // Flips one bit among the weights and leaves the header's hash alone. Each hash step is a
         // xor and a multiplication by an odd number, both reversible in 32 bits, so a single
         // changed byte always changes the result.
         b[b.size() / 2] ^= 0x40;
         return b;
     },
     VAD_ERR_INIT},
    {"NaN with its hash", [](const std::string &g) { return SetValue0(g, std::numeric_limits<float>::quiet_NaN()); },
     VAD_ERR_INIT},
    {"infinity with its hash",
     [](const std::string &g) { return SetValue0(g, std::numeric_limits<float>::infinity()); }, VAD_ERR_INIT},
    {"finite value with its hash", [](const std::string &g) { return SetValue0(g, 0.25f); }, VAD_OK},
};

TEST_F(VadTest, InitChecksTheWeightFile)
{
    for (const FileCase &c : kFileCases) {
        SCOPED_TRACE(c.name);
        WriteModel(c.edit(model_));
        // Starts as a non-null pointer that is no detector. A refused VadInit has to write null
        // itself; otherwise the check below fails and VadDelete would be handed this junk.
        VadHandle *h = reinterpret_cast<VadHandle *>(&h);
        EXPECT_EQ(c.result, VadInit(&h));
        EXPECT_EQ(c.result == VAD_OK, h != nullptr);
        VadDelete(h);
    }
    // After a refused file the next good one loads again.
    WriteModel(model_);
    EXPECT_NE(nullptr, Create());
}

TEST_F(VadTest, InitWithoutFileOrArgument)
{
    // The file goes before the first VadInit of this test, so the failure is that of a missing
    // file and not of a bad one.
    ASSERT_EQ(0, std::remove(ModelPath().c_str()));
    VadHandle *h = nullptr;
    EXPECT_EQ(VAD_ERR_INIT, VadInit(&h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(nullptr, RnnoiseCreate());  // nothing loaded
    // A null argument has its own code, distinct from the one for a weight file that cannot be
    // loaded.
    EXPECT_EQ(VAD_ERR_ARGUMENT, VadInit(nullptr));
}

// ---- the frame path's arguments ----

TEST_F(VadTest, FrameLengthRules)
{
    struct Case {
        int32_t length;
        // True where the size message is expected. Lengths above 256 print it and still run on the
        // first 256 samples; shorter ones print it and are refused.
        bool message;
        int32_t result;
    };
    const Case cases[] = {
        {256, false, VAD_FRAME_OK}, {257, true, VAD_FRAME_OK}, {1024, true, VAD_FRAME_OK}, {255, true, VAD_FRAME_ERR},
        {160, true, VAD_FRAME_ERR}, {1, true, VAD_FRAME_ERR},  {0, true, VAD_FRAME_ERR},   {-1, true, VAD_FRAME_ERR},
    };
    // One detector serves all the cases, so the accepted frames move its state on. That is why
    // each case compares with a copy taken just before its own call.
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // Exactly the samples the caller claims, so a read past them is caught.
        const size_t n = c.length > 0 ? static_cast<size_t>(c.length) : 1u;
        std::unique_ptr<int16_t[]> frame(new int16_t[n]);
        // Gives a ramp that wraps at 2000, from -1000 up to 999. Sample 255 is 9435 % 2000 - 1000
        // = 435, the value looked for at the end of the analysis buffer.
        for (size_t i = 0; i < n; i++)
            frame[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        const RnnVadState before = *d->state;
        // The outputs lie in 0..1, so -1 marks an entry that the call has not written.
        float out[VAD_OUTPUTS] = {-1, -1, -1, -1};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, VadInterface(frame.get(), c.length, d.get(), out));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.message ? "The frame size is wrong!\n" : "", printed);
        if (c.result == VAD_FRAME_ERR) {
            EXPECT_EQ(0, std::memcmp(&before, d->state, sizeof before)) << "the state changed";
            EXPECT_EQ(-1.0f, out[0]);
        } else {
            // Index 511 is the newest sample of the two-frame buffer. Finding frame[255] there
            // shows that a longer frame is cut after 256 samples and that its tail is not used.
            EXPECT_EQ(static_cast<float>(frame[255]), d->state->analysis[511]);
        }
    }
}

TEST_F(VadTest, MissingArgumentsRunNothing)
{
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    const std::vector<int16_t> frame = Noise(VAD_FRAME_LEN, 1000, 1);
    float out[VAD_OUTPUTS];
    // Both handles borrow one half of d and are never passed to VadDelete, so d stays the single
    // owner of the state and the network.
    VadHandle noState{nullptr, d->network};
    VadHandle noNetwork{d->state, nullptr};
    EXPECT_EQ(VAD_FRAME_ERR, VadInterface(nullptr, 256, d.get(), out));
    EXPECT_EQ(VAD_FRAME_ERR, VadInterface(frame.data(), 256, nullptr, out));
    EXPECT_EQ(VAD_FRAME_ERR, VadInterface(frame.data(), 256, d.get(), nullptr));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVad(nullptr, d.get(), out));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVad(frame.data(), nullptr, out));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVad(frame.data(), d.get(), nullptr));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVad(frame.data(), &noState, out));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVad(frame.data(), &noNetwork, out));
    EXPECT_EQ(VAD_FRAME_ERR, RnnVadInit16k(nullptr, VAD_FRAME_LEN));
    // Room for the second GRU's output, one value per unit, which RnnoiseProcessFrame writes
    // beside the four outputs.
    float scratch[VAD_GRU_UNITS];
    std::vector<float> features(VAD_BINS, 1.0f);
    EXPECT_EQ(VAD_FRAME_ERR, RnnoiseProcessFrame(nullptr, out, scratch, VAD_BINS, features.data()));
    EXPECT_EQ(VAD_FRAME_ERR, RnnoiseProcessFrame(d->network, out, scratch, VAD_BINS - 1, features.data()));
    EXPECT_EQ(VAD_FRAME_ERR, RnnoiseProcessFrame(d->network, out, nullptr, VAD_BINS, features.data()));
    // The refused calls above passed features of 1.0, not zeros. The state still being zero shows
    // that they returned before the network step.
    for (size_t i = 0; i < VAD_GRU_UNITS; i++) {
        ASSERT_EQ(0.0f, d->network->rnn.vadGruState1[i]) << "a refused call ran the network";
    }
    RnnoiseDestroy(nullptr);
    VadDelete(nullptr);
}

TEST_F(VadTest, SpectrumCountOtherThan257DoesNothing)
{
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    // Interleaved real and imaginary parts for 300 bins, so that a count of 258 would still read
    // inside the vector if it were wrongly accepted.
    std::vector<float> spectrum(2 * 300);
    for (size_t i = 0; i < spectrum.size(); i++)
        spectrum[i] = std::sin(0.1f * i);
    for (int32_t count : {256, 258, 0, -257}) {
        SCOPED_TRACE(count);
        float out[VAD_OUTPUTS] = {-1, -1, -1, -1};
        RnnVadFre(d.get(), spectrum.data(), count, out);
        EXPECT_EQ(-1.0f, out[1]);
        // Bin 0 of this spectrum is (sin 0, sin 0.1), a magnitude of about 0.0998. A zero here
        // therefore means that the magnitudes were not computed at all.
        EXPECT_EQ(0.0f, d->state->magnitude[0]);
        EXPECT_EQ(0.0f, d->network->rnn.prevFeat[0]);
    }
    float out[VAD_OUTPUTS] = {-1, -1, -1, -1};
    RnnVadFre(d.get(), nullptr, VAD_BINS, out);
    EXPECT_EQ(-1.0f, out[1]);
    // The right count on the same detector, to show that the refusals left it usable.
    RnnVadFre(d.get(), spectrum.data(), VAD_BINS, out);
    for (float v : out)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    for (size_t k = 0; k < VAD_BINS; k++) {
        // Bin k has its real part at 2k and its imaginary part at 2k + 1.
        EXPECT_FLOAT_EQ(std::hypot(spectrum[2 * k], spectrum[2 * k + 1]), d->state->magnitude[k]);
    }
}

// ---- the analysis ----

TEST_F(VadTest, InitialStateAndWindowedInput)
{
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    const RnnVadState &st = *d->state;
    EXPECT_EQ(VAD_SAMPLE_RATE, st.sampleRate);
    EXPECT_EQ(VAD_FRAME_LEN, st.frameLen);
    EXPECT_EQ(VAD_WINDOW_LEN, st.windowLen);
    const std::vector<int16_t> x = Noise(4 * VAD_FRAME_LEN, 32767, 2);
    float out[VAD_OUTPUTS];
    for (size_t f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        ASSERT_EQ(VAD_FRAME_OK, RnnVad(&x[f * VAD_FRAME_LEN], d.get(), out));
        for (size_t n = 0; n < 2 * VAD_FRAME_LEN; n++) {
            // The buffer holds the previous frame and then the current one. In frame 0 the first
            // 256 positions map to -256..-1, before the signal, and must be zero; in frame 1
            // position 0 maps to x[0] and position 511 to x[511].
            const long at = static_cast<long>(f * VAD_FRAME_LEN + n) - static_cast<long>(VAD_FRAME_LEN);
            ASSERT_EQ(at < 0 ? 0.0f : static_cast<float>(x[at]), st.analysis[n]) << n;
        }
        for (size_t n = 0; n < VAD_WINDOW_LEN; n++) {
            // A Hamming window whose cosine completes its period at n = 511, times a fixed gain.
            // At n = 0 the weight is 0.08 * 0.7931513, about 0.0635. The samples are scaled by
            // 1/32767 as well.
            const double w = (0.54 - 0.46 * std::cos(2.0 * M_PI * n / 511.0)) * 0.7931513;
            ASSERT_NEAR(st.analysis[n] * w / 32767.0, st.fftIn[n], 1e-6) << n;
        }
        // Whatever the FFT takes beyond the window must be zero padding; the loop is empty when
        // the two lengths are equal.
        for (size_t n = VAD_WINDOW_LEN; n < VAD_FFT_LEN; n++)
            ASSERT_EQ(0.0f, st.fftIn[n]) << n;
        // The spectrum's bin 0 is the sum of the windowed input.
        double sum = 0;
        for (size_t n = 0; n < VAD_FFT_LEN; n++)
            sum += st.fftIn[n];
        // The magnitude has no sign, so the sum is compared by its absolute value. The tolerance
        // grows with the sum because the rounding error of the FFT does too.
        EXPECT_NEAR(std::fabs(sum), st.magnitude[0], 1e-3 * (1 + std::fabs(sum)));
    }
    // After four frames of loud noise the reserved fields must still be zero, so the frame path
    // writes none of them.
    for (float v : st.reserved0)
        ASSERT_EQ(0.0f, v);
    for (float v : st.reserved1)
        ASSERT_EQ(0.0f, v);
    for (float v : st.reserved2)
        ASSERT_EQ(0.0f, v);
}

TEST_F(VadTest, StateCarriesOverFrames)
{
    Detector a = Create();
    Detector b = Create();
    ASSERT_TRUE(a && b);
    const std::vector<int16_t> frame = Noise(VAD_FRAME_LEN, 3000, 3);
    float first[VAD_OUTPUTS], second[VAD_OUTPUTS], fresh[VAD_OUTPUTS];
    ASSERT_EQ(VAD_FRAME_OK, RnnVad(frame.data(), a.get(), first));
    ASSERT_EQ(VAD_FRAME_OK, RnnVad(frame.data(), a.get(), second));
    ASSERT_EQ(VAD_FRAME_OK, RnnVad(frame.data(), b.get(), fresh));
    // The same samples give another result the second time, because the previous frame is in the
    // analysis buffer and the GRU states have moved. A fresh detector must repeat the first result
    // bit for bit.
    EXPECT_NE(0, std::memcmp(first, second, sizeof first));
    EXPECT_EQ(0, std::memcmp(first, fresh, sizeof first));
}

// Extreme inputs keep every output in 0..1 and the states finite.
TEST_F(VadTest, ExtremeInputsStayBounded)
{
    struct Case {
        const char *name;
        std::vector<int16_t> (*make)();
    };
    const Case cases[] = {
        {"digital silence", [] { return std::vector<int16_t>(200 * VAD_FRAME_LEN, 0); }},
        {"full-scale square",
         [] {
             std::vector<int16_t> x(200 * VAD_FRAME_LEN);
             // Starts at -32768, which Noise cannot produce, and flips every 20 samples. The
             // period of 40 does not divide 256, so successive frames begin at different phases.
             for (size_t i = 0; i < x.size(); i++)
                 x[i] = (i / 20) % 2 ? 32767 : -32768;
             return x;
         }},
        {"full-scale noise", [] { return Noise(200 * VAD_FRAME_LEN, 32767, 4); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new detector for each signal, so that no case starts from states which another one has
        // driven.
        Detector d = Create();
        ASSERT_NE(nullptr, d);
        const std::vector<int16_t> x = c.make();
        for (size_t f = 0; f < x.size() / VAD_FRAME_LEN; f++) {
            float out[VAD_OUTPUTS];
            ASSERT_EQ(VAD_FRAME_OK, VadInterface(&x[f * VAD_FRAME_LEN], VAD_FRAME_LEN, d.get(), out));
            // A NaN fails both comparisons, so this check refuses it as well as values out of
            // range.
            for (float v : out)
                ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        }
        // The outputs alone could hide a NaN: VadTansig turns it into 0 and VadSigmoid thus into
        // 0.5, which is in range. The states feed the next frame, so they are checked on their
        // own.
        for (size_t i = 0; i < VAD_GRU_UNITS; i++) {
            ASSERT_TRUE(std::isfinite(d->network->rnn.vadGruState1[i]));
            ASSERT_TRUE(std::isfinite(d->network->rnn.vadGruState2[i]));
        }
    }
}

// ---- the network ----

TEST(VadActivation, Tansig)
{
    struct Case {
        float x;
        float y;
    };
    // These inputs take the early returns of VadTansig or hit a table entry exactly, so equality
    // is asked for and not closeness. The limits at 8 and -8 belong to the saturated side.
    const Case exact[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},  {8.0f, 1.0f}, {-8.0f, -1.0f}, {1e30f, 1.0f},
                          {-std::numeric_limits<float>::infinity(), -1.0f}, {0.0f, 0.0f}};
    for (const Case &c : exact)
        EXPECT_EQ(c.y, VadTansig(c.x)) << c.x;
    // The step of 0.0137 is no multiple of the table's spacing of 0.04, so the points fall at many
    // different distances from the nearest entry.
    for (float x = -7.99f; x < 8.0f; x += 0.0137f) {
        ASSERT_NEAR(std::tanh(x), VadTansig(x), 2e-5) << x;
        // Equality is exact because VadTansig computes on the absolute value and applies the sign
        // at the end.
        ASSERT_EQ(-VadTansig(x), VadTansig(-x)) << x;
        ASSERT_NEAR(1.0 / (1.0 + std::exp(-x)), VadSigmoid(x), 2e-5) << x;
    }
}

// The step on the context's transposed, reordered copy equals a step read
// straight from the weight file's layout (input-major, gates reset, update,
// candidate), over several frames so the states and the previous output count.
struct Reference {
    // Borrowed from the VadModelValues, which must outlive this object.
    const float *v;
    // All three start at zero, like the states of a new context. h2 and prev are copied from h1,
    // so h1 has to stay declared first.
    std::vector<float> h1 = std::vector<float>(VAD_GRU_UNITS), h2 = h1, prev = h1;

    // One step of a GRU whose block starts at base and whose input u has in values. h is the old
    // state on entry and the new one on return.
    void Gru(size_t base, size_t in, const float *u, std::vector<float> &h) const
    {
        const size_t N = VAD_GRU_UNITS;
        // The weighted sum for unit i of gate g, 0 reset, 1 update, 2 candidate. Each input j owns
        // 3N weights in a row, N per gate, so for gate 1 and unit 2 the weight of input j is at j
        // * 3N + N + 2.
        auto gate = [&](size_t g, size_t i, const float *x, size_t n, size_t wAt) {
            double s = 0;
            for (size_t j = 0; j < n; j++)
                s += v[base + wAt + j * 3 * N + g * N + i] * x[j];
            return s;
        };
        // Kept apart from h until the loop ends, since the gates of each unit read the whole old
        // state.
        std::vector<float> next(N);
        for (size_t i = 0; i < N; i++) {
            const float r = VadSigmoid(static_cast<float>(
                v[base + kVadGruBias + i] + gate(0, i, u, in, kVadGruInputWeights) +
                v[base + kVadGruRecurrentBias + i] + gate(0, i, h.data(), N, kVadGruRecurrentWeights)));
            const float z = VadSigmoid(static_cast<float>(
                v[base + kVadGruBias + N + i] + gate(1, i, u, in, kVadGruInputWeights) +
                v[base + kVadGruRecurrentBias + N + i] + gate(1, i, h.data(), N, kVadGruRecurrentWeights)));
            // The recurrent part of the candidate, its bias included, is summed first and
            // multiplied by the reset gate afterwards. Applying r to h before the sum would give
            // other numbers.
            const double c =
                v[base + kVadGruRecurrentBias + 2 * N + i] + gate(2, i, h.data(), N, kVadGruRecurrentWeights);
            const float n = VadTansig(
                static_cast<float>(v[base + kVadGruBias + 2 * N + i] + gate(2, i, u, in, kVadGruInputWeights) + r * c));
            // z near 1 keeps the old state, near 0 takes the candidate. With z = 0.75, h = 0.4 and
            // n = -0.4 the new state is 0.3 - 0.1 = 0.2.
            next[i] = z * h[i] + (1 - z) * n;
        }
        h = next;
    }
    // Runs the dense layer, the two GRUs, the convolution over the previous and the current output
    // of the second GRU, and the output layer, in that order.
    void Step(const float *x, float *out)
    {
        std::vector<float> d(VAD_DENSE_UNITS);
        for (size_t o = 0; o < VAD_DENSE_UNITS; o++) {
            double s = v[kVadInBias + o];
            for (size_t i = 0; i < VAD_BINS; i++)
                s += v[kVadInWeights + i * VAD_DENSE_UNITS + o] * x[i];
            d[o] = VadTansig(static_cast<float>(s));
        }
        Gru(kVadGru1, VAD_DENSE_UNITS, d.data(), h1);
        // Reads h1 after the line above has updated it, so the second GRU sees this frame's output
        // of the first and not the last frame's.
        Gru(kVadGru2, VAD_GRU_UNITS, h1.data(), h2);
        std::vector<float> feat(VAD_OUT_INPUTS);
        for (size_t p = 0; p < VAD_CONV_POSITIONS; p++) {
            for (size_t c = 0; c < 2; c++) {
                // Nine values per channel: three weights for the previous output, three for the
                // current one, then a bias, a scale and an offset. The window is three units wide
                // and moves by two, so position 1 covers units 2 to 4.
                const float *ch = &v[kVadConv + 9 * c];
                double s = ch[6];
                for (size_t k = 0; k < 3; k++)
                    s += ch[k] * prev[2 * p + k] + ch[3 + k] * h2[2 * p + k];
                // The two channels alternate in feat, so position 3 of channel 1 lands at index 7.
                // Negative results are cut to zero.
                feat[2 * p + c] = static_cast<float>(std::max(0.0, ch[7] * s + ch[8]));
            }
        }
        // Only after the convolution, which still needs the output of the frame before.
        prev = h2;
        for (size_t o = 0; o < VAD_OUTPUTS; o++) {
            double s = v[kVadOutBias + o];
            for (size_t i = 0; i < VAD_OUT_INPUTS; i++)
                s += v[kVadOutWeights + i * VAD_OUTPUTS + o] * feat[i];
            out[o] = VadSigmoid(static_cast<float>(s));
        }
    }
};

TEST_F(VadTest, StepMatchesTheWeightFileLayout)
{
    std::unique_ptr<VadModelValues> values(new VadModelValues());
    ASSERT_EQ(VAD_OK, VadModelRead(ModelPath().c_str(), values.get()));
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    Reference ref{values->values};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> level(0.0f, 2.0f);
    for (int frame = 0; frame < 6; frame++) {
        SCOPED_TRACE(frame);
        std::vector<float> x(VAD_BINS);
        // Even frames get features in 0..0.1 and odd ones in 0..8, so the comparison covers both
        // small activations and strongly driven ones.
        for (float &v : x)
            v = level(rng) * (frame % 2 ? 4.0f : 0.05f);
        float out[VAD_OUTPUTS], scratch[VAD_GRU_UNITS], want[VAD_OUTPUTS];
        ASSERT_EQ(VAD_FRAME_OK, RnnoiseProcessFrame(d->network, out, scratch, VAD_BINS, x.data()));
        ref.Step(x.data(), want);
        for (size_t o = 0; o < VAD_OUTPUTS; o++)
            EXPECT_NEAR(want[o], out[o], 1e-4) << o;
        for (size_t i = 0; i < VAD_GRU_UNITS; i++) {
            ASSERT_NEAR(ref.h2[i], scratch[i], 1e-4) << i;
            // Exact, as prevFeat must be a plain copy of the output just returned in scratch; it
            // becomes the previous frame of the next convolution. The comparisons with the
            // reference allow 1e-4 because that one sums in double.
            ASSERT_EQ(scratch[i], d->network->rnn.prevFeat[i]) << i;
            ASSERT_NEAR(ref.h1[i], d->network->rnn.vadGruState1[i], 1e-4) << i;
        }
    }
}

// Detectors share no state: two on their own threads give what one gives.
TEST_F(VadTest, DetectorsOnTheirOwnThreads)
{
    const std::vector<int16_t> x = Noise(50 * VAD_FRAME_LEN, 8000, 6);
    // Returns void because gtest's ASSERT macros need it. The threads share only x, which they
    // read, and each fills its own vector.
    auto run = [&](std::vector<float> *outs) {
        VadHandle *h = nullptr;
        ASSERT_EQ(VAD_OK, VadInit(&h));
        for (size_t f = 0; f < 50; f++) {
            float out[VAD_OUTPUTS];
            ASSERT_EQ(VAD_FRAME_OK, VadInterface(&x[f * VAD_FRAME_LEN], VAD_FRAME_LEN, h, out));
            outs->insert(outs->end(), out, out + VAD_OUTPUTS);
        }
        VadDelete(h);
    };
    std::vector<float> alone, a, b;
    run(&alone);
    // Each thread also calls VadInit, so loading the weight file at the same time is part of the
    // test.
    std::thread ta(run, &a), tb(run, &b);
    ta.join();
    tb.join();
    EXPECT_EQ(alone, a);
    EXPECT_EQ(alone, b);
}

// ---- accuracy of our weights ----

// Speech frames rated speech and noise-only frames rated non-speech (second
// output above 0.5), one detector over the test corpus's clips in order.
TEST_F(VadTest, AccuracyOnTheTestCorpus)
{
    NUVI_ASSERT_PEER("espeak-ng");
    NUVI_ASSERT_PEER("sox");
    TempDir signals;
    // The script fills the folder from which VadCorpusBuild then reads, so it has to succeed
    // first.
    ASSERT_TRUE(
        nuvi::testing::RunProgram({"sh", std::string(NUVI_VAD_DIR) + "/make_corpus.sh", signals.path(), "test"}));
    std::vector<VadClip> clips;
    std::string error;
    ASSERT_TRUE(VadCorpusBuild(signals.path(), kVadTestSeed, kVadTestClips, &clips, &error)) << error;
    Detector d = Create();
    ASSERT_NE(nullptr, d);
    long speech = 0, speechHit = 0, noise = 0, noiseHit = 0;
    for (const VadClip &clip : clips) {
        for (size_t t = 0; t < clip.labels.size(); t++) {
            float out[VAD_OUTPUTS];
            ASSERT_EQ(VAD_FRAME_OK, VadInterface(&clip.pcm[t * VAD_FRAME_LEN], VAD_FRAME_LEN, d.get(), out));
            const bool isSpeech = out[VAD_SPEECH_OUTPUT] > 0.5f;
            // Frames that carry neither of the two labels still run, as the detector's state
            // depends on them, but they count for no rate.
            if (clip.labels[t] == kVadLabelSpeech) {
                speech++;
                speechHit += isSpeech;
            }
            if (clip.labels[t] == kVadLabelNoise) {
                noise++;
                noiseHit += !isSpeech;
            }
        }
    }
    // Keeps the rates from resting on a handful of frames, and the divisions below from a zero
    // count.
    ASSERT_GT(speech, 2000);
    ASSERT_GT(noise, 2000);
    const double speechRate = double(speechHit) / speech, noiseRate = double(noiseHit) / noise;
    std::printf("speech frames rated speech: %.2f %% of %ld; noise-only frames rated non-speech: %.2f %% of %ld\n",
                100 * speechRate, speech, 100 * noiseRate, noise);
    // Both floors are needed: a detector that answered speech for every frame would reach 1.0 here
    // and 0.0 on the noise.
    EXPECT_GE(speechRate, 0.90);
    EXPECT_GE(noiseRate, 0.90);
}

}  // namespace
