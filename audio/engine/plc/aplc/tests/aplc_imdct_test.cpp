// APLC in the transform-codec modes, fed with what a decoder's inverse
// transform hands over: the time-aliased, unwindowed 2N values of each
// frame of a known signal (frame t spans samples [tN, tN + 2N)), made here
// by the aliasing of the transform pair. Checks the delay line of good
// frames, a single loss and its recovery, long losses and their fade, the
// refusals, the frame-length change and the building blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "aplc.h"
#include "aplc_internal.h"

namespace {

const double kPi = 3.14159265358979323846;

struct ModeCase {
    const char *name;
    u32 mode;
    u32 rate;
    u16 n;
    i32 tolerance;  // reconstruction of good frames, in samples' units
};

const ModeCase kModes[] = {
    {"AAC-LD 480", APLC_MODE_AACLD, 48000, 480, 2},
    {"AAC-LD 512", APLC_MODE_AACLD, 48000, 512, 2},
    {"G.719", APLC_MODE_G719, 48000, 960, 3},
    {"G.722.1C 16 kHz", APLC_MODE_G7221C, 16000, 320, 8},
    {"G.722.1C 32 kHz", APLC_MODE_G7221C, 32000, 320, 8},
    {"mode 5 at 48 kHz", APLC_MODE_LDT, 48000, 1024, 2},
    {"mode 5 at 16 kHz", APLC_MODE_LDT, 16000, 512, 2},
};

// The codec's window: G.719 a whole sine window of 2N values in Q15,
// G.722.1C the half window at the amplitude its aliasing divides by.
std::vector<i16> CodecTable(u32 mode, u16 n)
{
    std::vector<i16> w;
    if (mode == APLC_MODE_G719) {
        for (u32 i = 0; i < 2u * n; ++i) {
            w.push_back(static_cast<i16>(lround(32767.0 * sin(kPi * (i + 0.5) / (2.0 * n)))));
        }
    } else if (mode == APLC_MODE_G7221C) {
        for (u32 i = 0; i < n; ++i) {
            w.push_back(static_cast<i16>(lround(18096.0 * sin(kPi * (i + 0.5) / (2.0 * n)))));
        }
    }
    return w;
}

APLC_PARAMS Params(const ModeCase &c, const std::vector<i16> &table)
{
    APLC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.udwSize = sizeof(p);
    p.udwWorkingRate = c.rate;
    p.uwFrameLen = c.n;
    p.uwSubFrames = 1;
    p.emCodecPT = c.mode;
    p.emAllocMemMode = APLC_MEM_BY_APLC;
    p.apvCodecRef[3] = table.empty() ? nullptr : const_cast<i16 *>(table.data());
    return p;
}

// The decoder side: the inverse transform's output for frame t of x.
class Decoder {
public:
    Decoder(const ModeCase &c, std::vector<double> x) : c_(c), x_(std::move(x)) {}
    // 32-bit values (16-bit ones for G.722.1C), as the mode takes them.
    std::vector<i32> Frame32(u32 t) const
    {
        const std::vector<double> a = Aliased(t);
        const double scale = c_.mode == APLC_MODE_G719 ? 512.0 : 16384.0;
        std::vector<i32> out;
        for (double v : a) {
            out.push_back(static_cast<i32>(lround(v * scale)));
        }
        return out;
    }
    std::vector<i16> Frame16(u32 t) const
    {
        const std::vector<double> a = Aliased(t);
        const double scale = 65536.0 / (8.0 * 18096.0);
        std::vector<i16> out;
        for (double v : a) {
            out.push_back(static_cast<i16>(lround(v * scale)));
        }
        return out;
    }
    double Sample(i64 i) const { return i >= 0 && i < static_cast<i64>(x_.size()) ? x_[static_cast<size_t>(i)] : 0.0; }

private:
    // Modes 2, 3 and 5 alias with a minus in the first half, G.722.1C in
    // the second.
    std::vector<double> Aliased(u32 t) const
    {
        const i32 n = c_.n;
        const double sign = c_.mode == APLC_MODE_G7221C ? -1.0 : 1.0;
        std::vector<double> a(2 * n);
        const i64 base = static_cast<i64>(t) * n;
        for (i32 i = 0; i < n; ++i) {
            const double wi = sin(kPi * (i + 0.5) / (2.0 * n));
            const double wr = sin(kPi * (n - 1 - i + 0.5) / (2.0 * n));
            a[i] = Sample(base + i) * wi - sign * Sample(base + n - 1 - i) * wr;
            a[n + i] = Sample(base + n + i) * wr + sign * Sample(base + 2 * n - 1 - i) * wi;
        }
        return a;
    }
    ModeCase c_;
    std::vector<double> x_;
};

class Instance {
public:
    explicit Instance(const ModeCase &c) : c_(c), table_(CodecTable(c.mode, c.n))
    {
        const APLC_PARAMS p = Params(c, table_);
        u32 status = 1;
        h_ = APLC_Create(&p, &status);
        EXPECT_EQ(APLC_OK, status) << c.name;
    }
    ~Instance()
    {
        if (h_ != nullptr) {
            EXPECT_EQ(APLC_OK, APLC_Delete(h_));
        }
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    void *h() const { return h_; }
    AplcObj *obj() const { return static_cast<AplcObj *>(h_); }
    // One call: frame t of the decoder, or a loss.
    std::vector<i16> Call(const Decoder &dec, u32 t, bool good)
    {
        std::vector<i16> out(obj()->uwFrameLen, 0x5555);
        u16 len = 0;
        u32 ret;
        if (!good) {
            ret = APLC_Apply(h_, APLC_FRAME_LOST, nullptr, 0, out.data(), &len);
        } else if (c_.mode == APLC_MODE_G7221C) {
            const std::vector<i16> f = dec.Frame16(t);
            ret = APLC_Apply(h_, APLC_FRAME_GOOD, f.data(), static_cast<u16>(f.size()), out.data(), &len);
        } else {
            const std::vector<i32> f = dec.Frame32(t);
            ret = APLC_Apply(h_, APLC_FRAME_GOOD, f.data(), static_cast<u16>(f.size()), out.data(), &len);
        }
        EXPECT_EQ(APLC_OK, ret);
        EXPECT_EQ(out.size(), len);
        return out;
    }

private:
    ModeCase c_;
    std::vector<i16> table_;
    void *h_ = nullptr;
};

// A voiced-like periodic signal: a fundamental near 200 Hz with harmonics.
std::vector<double> Voiced(u32 rate, u32 samples, double amp = 6000.0)
{
    std::vector<double> x(samples);
    for (u32 i = 0; i < samples; ++i) {
        const double ph = 2.0 * kPi * 233.0 * i / rate;
        x[i] = amp * (0.6 * sin(ph) + 0.3 * sin(2 * ph + 0.4) + 0.15 * sin(3 * ph + 1.1));
    }
    return x;
}

// Output of call t (two frames late) against the signal it stands for.
i32 MaxError(const Decoder &dec, const std::vector<i16> &out, u32 t, u16 n)
{
    i32 worst = 0;
    for (u32 i = 0; i < n; ++i) {
        const double want = dec.Sample(static_cast<i64>(t - 2) * n + i);
        worst = std::max(worst, static_cast<i32>(std::fabs(out[i] - want)));
    }
    return worst;
}

double Energy(const std::vector<i16> &x)
{
    double e = 0;
    for (i16 v : x) {
        e += static_cast<double>(v) * v;
    }
    return e;
}

TEST(AplcTransform, GoodFramesComeOutTwoFramesLate)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Instance inst(c);
        ASSERT_NE(inst.h(), nullptr);
        const Decoder dec(c, Voiced(c.rate, 12u * c.n));
        for (u32 t = 0; t < 10; ++t) {
            const std::vector<i16> out = inst.Call(dec, t, true);
            if (t < 2) {
                EXPECT_EQ(Energy(out), 0.0) << "call " << t;
            } else if (t >= 3) {
                EXPECT_LE(MaxError(dec, out, t, c.n), c.tolerance) << "call " << t;
            }
            EXPECT_EQ(inst.obj()->udwFrameHist, 15u);
        }
    }
}

// One lost frame: the frame history runs 14, 13, 11, 7. Two calls after
// the loss (the output delay) two frames are synthesised, the next one
// blends back, and from the one after on the output is the decoded signal
// again. The concealment stays close to the periodic signal.
TEST(AplcTransform, SingleLossIsConcealedAndRecovered)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Instance inst(c);
        ASSERT_NE(inst.h(), nullptr);
        const Decoder dec(c, Voiced(c.rate, 20u * c.n));
        constexpr u32 kLost = 6;
        const u32 hist[] = {14, 13, 11, 7};
        double errConcealed = 0;
        double errSilence = 0;
        for (u32 t = 0; t < 16; ++t) {
            const std::vector<i16> out = inst.Call(dec, t, t != kLost);
            if (t >= kLost && t < kLost + 4) {
                EXPECT_EQ(inst.obj()->udwFrameHist, hist[t - kLost]) << "call " << t;
            }
            // The outputs the loss touches: the end of the last one before it
            // (its last quarter period is smoothed), the two synthesised, the blend.
            if (t > kLost && t <= kLost + 4) {
                for (u32 i = 0; i < c.n; ++i) {
                    const double want = dec.Sample(static_cast<i64>(t - 2) * c.n + i);
                    errConcealed += (out[i] - want) * (out[i] - want);
                    errSilence += want * want;
                }
            }
            if (t >= kLost + 5 || (t >= 3 && t <= kLost)) {
                EXPECT_LE(MaxError(dec, out, t, c.n), c.tolerance) << "call " << t;
            }
        }
        EXPECT_LT(errConcealed, errSilence * 0.5) << "concealed error " << errConcealed << " silence " << errSilence;
        EXPECT_EQ(inst.obj()->uwLostCount, 0u);
    }
}

// A long loss fades to silence 60 ms in; the lost count stops at 20, and a
// good frame after it counts two more in the modes other than AAC-LD.
TEST(AplcTransform, LongLossFadesAndCounts)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Instance inst(c);
        ASSERT_NE(inst.h(), nullptr);
        const Decoder dec(c, Voiced(c.rate, 40u * c.n));
        const u32 msPerFrame = 1000u * c.n / c.rate;
        // Outputs of call t stand for frame t - 2; silent once the frame is
        // 60 ms (and a frame for the last one's fade) into the loss.
        const u32 silentFrom = 4 + 2 + (60 + msPerFrame - 1) / msPerFrame + 1;
        for (u32 t = 0; t < 4; ++t) {
            (void)inst.Call(dec, t, true);
        }
        for (u32 t = 4; t < 4 + 19; ++t) {
            const std::vector<i16> out = inst.Call(dec, t, false);
            if (t >= silentFrom) {
                EXPECT_EQ(Energy(out), 0.0) << "call " << t;
            }
            EXPECT_LE(inst.obj()->uwLostCount, 20u);
        }
        EXPECT_EQ(inst.obj()->uwLostCount, 19u);
        (void)inst.Call(dec, 23, true);
        EXPECT_EQ(inst.obj()->uwLostCount, c.mode == APLC_MODE_AACLD ? 20u : 21u);
        // Recovery: decoded audio again three calls on.
        for (u32 t = 24; t < 30; ++t) {
            const std::vector<i16> out = inst.Call(dec, t, true);
            if (t >= 27) {
                EXPECT_LE(MaxError(dec, out, t, c.n), c.tolerance) << "call " << t;
            }
        }
        EXPECT_EQ(inst.obj()->uwLostCount, 0u);
    }
}

// Losses in every pattern of up to four frames keep the output bounded
// and return to the decoded signal.
TEST(AplcTransform, LossPatternsRecover)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        for (u32 pattern = 1; pattern < 16; ++pattern) {
            SCOPED_TRACE(pattern);
            Instance inst(c);
            ASSERT_NE(inst.h(), nullptr);
            const Decoder dec(c, Voiced(c.rate, 20u * c.n));
            for (u32 t = 0; t < 16; ++t) {
                const bool good = t < 5 || t > 8 || (pattern & (1u << (t - 5))) == 0;
                const std::vector<i16> out = inst.Call(dec, t, good);
                if (t >= 13) {
                    EXPECT_LE(MaxError(dec, out, t, c.n), c.tolerance) << "call " << t;
                }
            }
        }
    }
}

TEST(AplcTransform, CreationRefusals)
{
    const ModeCase g719 = {"G.719", APLC_MODE_G719, 48000, 960, 0};
    const ModeCase g7221c = {"G.722.1C", APLC_MODE_G7221C, 32000, 640, 0};
    std::vector<i16> badFirst = CodecTable(APLC_MODE_G719, 960);
    badFirst[0] = 26;
    std::vector<i16> badSecond = CodecTable(APLC_MODE_G7221C, 640);
    badSecond[1] = 134;
    std::vector<i16> second43 = badSecond;
    second43[1] = 43;
    const std::vector<i16> none;
    struct Case {
        const char *name;
        ModeCase mode;
        const std::vector<i16> *table;
        u32 status;
    } cases[] = {
        {"G.719 without table", g719, &none, APLC_ERR_NULL},
        {"G.719 table starting 26", g719, &badFirst, APLC_ERR_CODEC_TABLE},
        {"G.722.1C table second 134", g7221c, &badSecond, APLC_ERR_CODEC_TABLE},
        {"G.722.1C table second 43", g7221c, &second43, APLC_OK},
        {"G.719 at 32000 Hz", {"", APLC_MODE_G719, 32000, 960, 0}, &none, APLC_ERR_RATE},
        {"mode 5 frame 480", {"", APLC_MODE_LDT, 48000, 480, 0}, &none, APLC_ERR_LENGTH},
        {"G.722.1C at 48000 Hz", {"", APLC_MODE_G7221C, 48000, 320, 0}, &none, APLC_ERR_RATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const APLC_PARAMS p = Params(c.mode, *c.table);
        u32 status = 1;
        void *h = APLC_Create(&p, &status);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.status == APLC_OK, h != nullptr);
        if (h != nullptr) {
            EXPECT_EQ(APLC_OK, APLC_Delete(h));
        }
    }
}

// The caller's memories must have exactly the reported sizes.
TEST(AplcTransform, CallersMemoryOfTheReportedSizes)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        u16 work = 0;
        u32 transform = 0;
        ASSERT_EQ(APLC_OK, APLC_GetWorkingMemSize(c.mode, c.n, 1, c.rate, &work, &transform));
        ASSERT_GT(transform, 0u);
        const std::vector<i16> table = CodecTable(c.mode, c.n);
        struct Sizes {
            u32 work;
            i32 transform;
            u32 status;
        } sizes[] = {
            {work, static_cast<i32>(transform), APLC_OK},
            {work + 1u, static_cast<i32>(transform), APLC_ERR_MEM_SIZE},
            {work - 1u, static_cast<i32>(transform), APLC_ERR_MEM_SIZE},
            {work, static_cast<i32>(transform) - 1, APLC_ERR_MEM_SIZE},
        };
        for (const Sizes &s : sizes) {
            std::vector<u8> w(s.work + 8u, 0xAB);
            std::vector<u8> m(static_cast<size_t>(s.transform) + 8u, 0xAB);
            APLC_PARAMS p = Params(c, table);
            p.emAllocMemMode = APLC_MEM_BY_CALLER;
            p.pWorkingMemBase = w.data();
            p.uwAllocalMemSizeByManual = s.work;
            p.pIMDCTMemBase = m.data();
            p.sdwIMDCTMemBaseLen = s.transform;
            u32 status = 1;
            void *h = APLC_Create(&p, &status);
            EXPECT_EQ(s.status, status) << s.work << " " << s.transform;
            if (h == nullptr) {
                continue;
            }
            // Runs in the caller's memory: a loss and recovery.
            const Decoder dec(c, Voiced(c.rate, 12u * c.n));
            std::vector<i16> out(c.n);
            u16 len = 0;
            for (u32 t = 0; t < 8; ++t) {
                u32 ret;
                if (t == 3 || t == 4) {
                    ret = APLC_Apply(h, APLC_FRAME_LOST, nullptr, 0, out.data(), &len);
                } else if (c.mode == APLC_MODE_G7221C) {
                    const std::vector<i16> f = dec.Frame16(t);
                    ret = APLC_Apply(h, APLC_FRAME_GOOD, f.data(), static_cast<u16>(f.size()), out.data(), &len);
                } else {
                    const std::vector<i32> f = dec.Frame32(t);
                    ret = APLC_Apply(h, APLC_FRAME_GOOD, f.data(), static_cast<u16>(f.size()), out.data(), &len);
                }
                EXPECT_EQ(APLC_OK, ret);
                EXPECT_EQ(c.n, len);
            }
            EXPECT_EQ(w[s.work], 0xAB);  // nothing written past the memories
            EXPECT_EQ(m[static_cast<size_t>(s.transform)], 0xAB);
            EXPECT_EQ(APLC_OK, APLC_Delete(h));
        }
    }
}

TEST(AplcTransform, ApplyRefusals)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        Instance inst(c);
        ASSERT_NE(inst.h(), nullptr);
        std::vector<i32> in(2u * c.n + 1, 0);
        std::vector<i16> out(c.n);
        u16 len = 7;
        struct Case {
            const char *name;
            const void *input;
            u16 length;
            u32 status;
        } cases[] = {
            {"one value short", in.data(), static_cast<u16>(2 * c.n - 1), APLC_ERR_LENGTH},
            {"one value more", in.data(), static_cast<u16>(2 * c.n + 1), APLC_ERR_LENGTH},
            {"the frame length", in.data(), c.n, APLC_ERR_LENGTH},
            {"no input", nullptr, static_cast<u16>(2 * c.n), APLC_ERR_NULL},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(k.status, APLC_Apply(inst.h(), APLC_FRAME_GOOD, k.input, k.length, out.data(), &len));
            EXPECT_EQ(0u, len);
        }
        EXPECT_EQ(APLC_ERR_FLAG, APLC_Apply(inst.h(), 2, in.data(), static_cast<u16>(2 * c.n), out.data(), &len));
        EXPECT_EQ(15u, inst.obj()->udwFrameHist);  // refused calls leave the frame history
    }
}

// AAC-LD changes its frame length in place and starts again.
TEST(AplcTransform, AacLdFrameLengthChange)
{
    const ModeCase c480 = kModes[0];
    const ModeCase c512 = kModes[1];
    Instance inst(c480);
    ASSERT_NE(inst.h(), nullptr);
    const Decoder d480(c480, Voiced(48000, 12u * 480));
    for (u32 t = 0; t < 5; ++t) {
        (void)inst.Call(d480, t, t != 3);
    }
    APLC_CONTROL rec{};
    struct Case {
        u16 length;
        u32 status;
        u16 after;
    } cases[] = {{500, APLC_ERR_LENGTH, 480}, {0, APLC_ERR_LENGTH, 480}, {512, APLC_OK, 512}};
    for (const Case &k : cases) {
        rec.uwReqFrameLen = k.length;
        EXPECT_EQ(k.status, APLC_Control(inst.h(), APLC_CTRL_SET_FRAMELEN, &rec)) << k.length;
        ASSERT_EQ(APLC_OK, APLC_Control(inst.h(), APLC_CTRL_GET_PARAMS, &rec));
        EXPECT_EQ(k.after, rec.uwFrameLen);
    }
    EXPECT_EQ(15u, inst.obj()->udwFrameHist);
    const Decoder d512(c512, Voiced(48000, 12u * 512));
    for (u32 t = 0; t < 8; ++t) {
        const std::vector<i16> out = inst.Call(d512, t, true);
        if (t < 2) {
            EXPECT_EQ(Energy(out), 0.0);
        } else if (t >= 3) {
            EXPECT_LE(MaxError(d512, out, t, 512), c512.tolerance) << "call " << t;
        }
    }
}

TEST(AplcTransform, BuildingBlocks)
{
    struct Down {
        i32 in;
        i16 out;
    } downs[] = {{8191, 0}, {8192, 1}, {-8191, 0}, {-8192, -1}, {16384 * 3, 3}, {1 << 30, 32767}, {-(1 << 30), -32768}};
    for (const Down &d : downs) {
        EXPECT_EQ(d.out, APLC_DownPrecision32Bit2Bit16(d.in)) << d.in;
    }
    const i16 in[] = {0, 100, 200, 300, 400, 500, 600, 700};
    struct Resample {
        u16 n;
        i16 d;
        std::vector<i16> out;
    } rs[] = {
        {4, 2, {0, 166, 333, 500}},   // six inputs into four: the ends are samples 0 and 5
        {4, 0, {0, 100, 200, 300}},
        {5, -1, {0, 75, 150, 225, 300}},
    };
    for (const Resample &r : rs) {
        std::vector<i16> out(r.n, 0x5555);
        APLC_Resample(in, out.data(), r.n, r.d);
        ASSERT_EQ(r.out.size(), out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(r.out[i], out[i], 1) << "n " << r.n << " d " << r.d << " at " << i;
        }
        EXPECT_EQ(out.front(), in[0]);
        EXPECT_EQ(out.back(), in[r.n + r.d - 1]);
    }
    std::vector<i16> w(480);
    APlc_BuildSineWindow(w.data(), 480);
    for (u32 i = 0; i < 480; ++i) {
        EXPECT_NEAR(32767.0 * sin(kPi * (i + 0.5) / 960.0), w[i], 1.0) << i;
    }
}

}  // namespace
