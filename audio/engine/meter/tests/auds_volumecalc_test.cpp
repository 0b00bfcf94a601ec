// The level meter: the levels of full-scale, silent and quiet frames and
// the display level's bands, the average over several frames, and the
// refused states and frames.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "aud_log.h"
#include "auds_volumecalc.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;

// Stores a null text as an empty line, since a std::string must not be built from a null pointer.
void TakeLine(const char *, i32, const char *text, void *)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(text != nullptr ? text : "");
}

// Counts lines, not occurrences: a line holding the fragment twice adds one.
size_t LinesWith(const std::string &fragment)
{
    std::lock_guard<std::mutex> hold(g_lock);
    size_t n = 0;
    for (const std::string &line : g_lines) {
        n += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

class VolumeCalcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The error traces the cases read; the library loads them off.
        AudsSetTraceOn(AUD_TRACE_ERROR, 1);
        ASSERT_EQ(0, NAESetLogger(TakeLine, nullptr));
    }
    // Runs before each test but not between the rows of a case table, so lines from earlier rows
    // are still there when a later row counts its own.
    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lines.clear();
    }
};

// A square wave of the amplitude: its RMS is the amplitude.
std::vector<i16> Square(i16 amplitude, size_t samples = 384)
{
    std::vector<i16> frame(samples);
    for (size_t n = 0; n < samples; ++n) {
        // Both signs square to the same power, so the RMS holds for any non-zero sample count. The
        // amplitude may go up to 32767, whose negative still fits an i16.
        frame[n] = static_cast<i16>((n & 1) != 0 ? -amplitude : amplitude);
    }
    return frame;
}

// Starts with no frames measured and all levels zero.
AudVolInfo State(u32 frames)
{
    AudVolInfo state = {};
    state.frames = frames;
    return state;
}

TEST_F(VolumeCalcTest, OneFrameGivesTheLevelsOfItsRms)
{
    struct Case {
        const char *name;
        i16 amplitude;
        float volDb;
        i32 volDbu;
        i16 volLevel;
    };
    // The expected values follow from the amplitude: 328 gives 10 * ln(328 / 32767), about -46.04,
    // which truncates to -46 and yields -22 after the offset, inside the band of level 1.
    const Case cases[] = {
        {"full scale", 32767, 0.0f, 24, 12},
        {"silence", 0, -85.2537536621f, -61, 0},
        {"rms below 6.5 counts as silence", 6, -85.2537536621f, -61, 0},
        {"rms 327.67", 328, -46.05f, -22, 1},
        {"rms 3276.7", 3277, -23.03f, 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudVolInfo state = State(1);
        const std::vector<i16> frame = Square(c.amplitude);
        ASSERT_EQ(0u, AudVolumeCalc(&state, frame.data(), static_cast<u32>(frame.size())));
        // The amplitudes are rounded to whole samples, so 328 stands for 327.67 and the result
        // differs slightly from the listed -46.05; 0.01 covers that.
        EXPECT_NEAR(c.volDb, state.volDb, 0.01f);
        EXPECT_EQ(c.volDbu, state.volDbu);
        EXPECT_EQ(c.volLevel, state.volLevel);
        EXPECT_EQ(0u, state.calcTimes);
    }
    AudVolInfo silent = State(1);
    const std::vector<i16> zeros(384, 0);
    ASSERT_EQ(0u, AudVolumeCalc(&silent, zeros.data(), 384));
    u32 bits = 0;
    // Checks the silence level bit for bit, as the tolerance above would accept neighbouring
    // values. memcpy reads the float's bits without breaking the aliasing rules.
    memcpy(&bits, &silent.volDb, sizeof(bits));
    EXPECT_EQ(0xC2AA81ECu, bits);
}

TEST_F(VolumeCalcTest, DisplayLevelBands)
{
    // Levels half a dB inside each band edge of volDbu.
    struct Case {
        double volDb;
        i32 volDbu;
        i16 volLevel;
    };
    const Case cases[] = {
        {-3.5, 21, 12}, {-4.5, 20, 12}, {-24.5, 0, 7}, {-44.5, -20, 2}, {-45.5, -21, 1},
        {-59.5, -35, 1}, {-60.5, -36, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volDb);
        AudVolInfo state = State(1);
        // Inverts the meter's formula. For -60.5 it gives 77.26, rounded to 77, which measures
        // about -60.53 and still truncates to -60, hence -36. The half-dB distance keeps this
        // rounding from crossing into the next band.
        const i16 amplitude = static_cast<i16>(lround(32767.0 * exp(c.volDb / 10.0)));
        const std::vector<i16> frame = Square(amplitude);
        ASSERT_EQ(0u, AudVolumeCalc(&state, frame.data(), static_cast<u32>(frame.size())));
        EXPECT_EQ(c.volDbu, state.volDbu);
        EXPECT_EQ(c.volLevel, state.volLevel);
    }
}

// The second round repeats the first on the same state, which works only if a finished measurement
// starts the next one at frame 0.
TEST_F(VolumeCalcTest, FiveFramesChangeTheLevelOnEveryFifthCallWithTheirAverage)
{
    AudVolInfo state = State(5);
    const i16 amplitudes[] = {1000, 2000, 3000, 4000, 5000};
    for (int round = 0; round < 2; ++round) {
        // Samples of at most 5000 measure below zero, so 1.0 cannot come from a measurement and
        // its survival shows that volDb was not written.
        state.volDb = 1.0f;  // marks "not measured in this round"
        for (int i = 0; i < 5; ++i) {
            const std::vector<i16> frame = Square(amplitudes[i]);
            ASSERT_EQ(0u, AudVolumeCalc(&state, frame.data(), static_cast<u32>(frame.size())));
            if (i < 4) {
                EXPECT_EQ(static_cast<u32>(i + 1), state.calcTimes);
                EXPECT_EQ(1.0f, state.volDb);
            }
        }
        EXPECT_EQ(0u, state.calcTimes);
        // The five amplitudes average 3000, about -23.91.
        EXPECT_NEAR(10.0 * log(3000.0 / 32767.0), state.volDb, 0.01);
    }
}

TEST_F(VolumeCalcTest, RefusedArgumentsAndStatesAreLoggedAndChangeNothing)
{
    const std::vector<i16> frame = Square(1000);
    struct Case {
        const char *name;
        AudVolInfo state;
        bool nullState;
        bool nullSamples;
        u32 count;
        const char *line;
    };
    AudVolInfo five = State(1);
    five.calcTimes = 5;
    // Each row breaks one condition and keeps the others valid, so the logged line identifies the
    // check that refused the call.
    const Case cases[] = {
        {"null state", State(1), true, false, 384, "[AudVolumeCalc]Check pointer Failed ! volInfoPtr is NULL ~!"},
        {"null samples", State(1), false, true, 384, "[AudVolumeCalc]Check pointer Failed ! dataPtr is NULL ~!"},
        {"no samples", State(1), false, false, 0, "[AudVolumeCalc]Assert ((sampleNum != 0)) Failed !  !"},
        {"frames 0", State(0), false, false, 384, "[AudVolumeCalc]Assert ((volInfoPtr->frames != 0)) Failed !  !"},
        {"calcTimes 5", five, false, false, 384, "[AudVolumeCalc]Assert ((volInfoPtr->calcTimes < 5)) Failed !  !"},
        {"frames 6", State(6), false, false, 384, "[AudVolumeCalc]ulFrames is larger than 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudVolInfo state = c.state;
        // Taken before the call, so the comparison below also covers calcTimes and the stored RMS
        // values, not just the levels.
        const AudVolInfo before = state;
        EXPECT_EQ(AUD_VOL_ERR_PARAM,
                  AudVolumeCalc(c.nullState ? nullptr : &state, c.nullSamples ? nullptr : frame.data(), c.count));
        EXPECT_EQ(0, memcmp(&before, &state, sizeof(state)));
        // Exactly one line per refusal. The log is not cleared between rows, so a new row needs a
        // text that no other row produces.
        EXPECT_EQ(1u, LinesWith(c.line));
    }
}

}  // namespace
