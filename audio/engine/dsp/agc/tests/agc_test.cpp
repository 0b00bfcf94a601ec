// The AGC module end to end: sizes, creation in both memory modes, control,
// the look-ahead, and the gain curve on speech-like signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "agc_internal.h"

namespace {

// Drives the public entry points as a client would, and reads the state memory behind an instance
// where the status record doesn't show enough. Tests build parameters with paramsFor, create an
// instance with create, and feed it consecutive frames, since the gain and the look-ahead carry
// over between calls. The owning pointer deletes the instance at the end of its scope and checks
// that this succeeds. The signal tests generate input with speechLike and measure levels with
// envelopePeaks, which follows the envelope outside the module.
struct Deleter {
  void operator()(AgcInstance *p) const { EXPECT_EQ(AGC_Delete(p), AGC_OK); }
};
using AgcPtr = std::unique_ptr<AgcInstance, Deleter>;

// Value initialization leaves buf null and bufSize 0, which suits module-owned memory; tests of
// the caller mode fill them in.
AgcParams paramsFor(uint32_t rateIndex, uint32_t frameLength, uint32_t channels) {
  AgcParams p{};
  p.frameLength = frameLength;
  p.channels = channels;
  p.rateIndex = rateIndex;
  p.memMode = AGC_MEM_MODULE;
  return p;
}

// On failure the returned pointer is null and the deleter doesn't run, so the one failure reported
// is the creation itself, with its code in hex.
AgcPtr create(const AgcParams &p) {
  uint32_t status = 0;
  AgcInstance *inst = AGC_Create(&p, &status);
  EXPECT_NE(inst, nullptr) << std::hex << status;
  return AgcPtr(inst);
}

// The instance keeps ownership of the state, so use the pointer only while the instance lives. It
// lets a test watch fields such as gainState and voiceLevel change between calls.
AgcStateMemory *stateOf(AgcInstance *inst) {
  AgcStatus st{};
  EXPECT_EQ(AGC_Control(inst, AGC_CMD_GET_MEMORY, &st), AGC_OK);
  return static_cast<AgcStateMemory *>(st.state);
}

TEST(Agc, VersionText) { EXPECT_STREQ(AGC_GetVersion(), "iAudio V200R001C01B012SP03\r\n"); }

// The sizes are 128 head bytes plus two look-ahead blocks of 16-bit samples per channel. One
// channel at 8 kHz needs 128 + 2 * 80 * 2 = 448, and three at 48 kHz need 128 + 3 * 2 * 480 * 2 =
// 5888.
TEST(Agc, StateMemorySize) {
  const struct {
    uint32_t rate, channels, want, size;
  } cases[] = {
      {AGC_RATE_8K, 1, AGC_OK, 448},        {AGC_RATE_16K, 2, AGC_OK, 1408},   {AGC_RATE_32K, 1, AGC_OK, 1408},
      {AGC_RATE_48K, 3, AGC_OK, 5888},      {AGC_RATE_48K, 0, AGC_ERR_CHANNELS, 0},
      {AGC_RATE_48K, 4, AGC_ERR_CHANNELS, 0}, {2, 1, AGC_ERR_RATE, 0},           {4, 1, AGC_ERR_RATE, 0},
      {6, 1, AGC_ERR_RATE, 0},
  };
  for (const auto &c : cases) {
    // Reset for each row, so that a refused query has to end with 0 and can't pass on the size
    // from the row before.
    uint32_t size = 0;
    EXPECT_EQ(AGC_GetUserChannelLength(c.rate, c.channels, &size), c.want) << c.rate << "/" << c.channels;
    EXPECT_EQ(size, c.size) << c.rate << "/" << c.channels;
  }
  EXPECT_EQ(AGC_GetUserChannelLength(AGC_RATE_8K, 1, nullptr), AGC_ERR_NULL);
}

TEST(Agc, CreateRefusesBadParameters) {
  // The eight spare bytes keep buf + 2 with its 1408 bytes inside the array, and alignas makes
  // sure that this address really is misaligned.
  alignas(8) static unsigned char buf[1408 + 8];
  const struct {
    const char *what;
    uint32_t rate, frame, channels, mode, bufSize;
    void *buf;
    uint32_t want;
  } cases[] = {
      {"no channels", AGC_RATE_16K, 160, 0, 0, 0, nullptr, AGC_ERR_CHANNELS},
      {"four channels", AGC_RATE_16K, 160, 4, 0, 0, nullptr, AGC_ERR_CHANNELS},
      {"22.05 kHz", 2, 160, 1, 0, 0, nullptr, AGC_ERR_RATE},
      {"frame of another rate", AGC_RATE_16K, 480, 1, 0, 0, nullptr, AGC_ERR_FRAME_LENGTH},
      {"memory mode 2", AGC_RATE_16K, 160, 2, 2, 0, nullptr, AGC_ERR_MEM_MODE},
      {"caller buffer missing", AGC_RATE_16K, 160, 2, 1, 1408, nullptr, AGC_ERR_NULL},
      {"caller buffer short", AGC_RATE_16K, 160, 2, 1, 1400, buf, AGC_ERR_BUF_SIZE},
      {"caller buffer misaligned", AGC_RATE_16K, 160, 2, 1, 1408, buf + 2, AGC_ERR_ALIGN},
  };
  // 1408 bytes is what two channels at 16 kHz need, so the caller-buffer rows each get one thing
  // wrong: the pointer, the size or the alignment.
  for (const auto &c : cases) {
    AgcParams p = paramsFor(c.rate, c.frame, c.channels);
    p.memMode = c.mode;
    p.bufSize = c.bufSize;
    p.buf = c.buf;
    uint32_t status = 0;
    EXPECT_EQ(AGC_Create(&p, &status), nullptr) << c.what;
    EXPECT_EQ(status, c.want) << c.what;
  }
  uint32_t status = 0;
  EXPECT_EQ(AGC_Create(nullptr, &status), nullptr);
  EXPECT_EQ(status, AGC_ERR_NULL);
  // Valid parameters, so the null status pointer alone must make the creation fail.
  AgcParams good = paramsFor(AGC_RATE_16K, 160, 1);
  EXPECT_EQ(AGC_Create(&good, nullptr), nullptr);
}

TEST(Agc, CallerBufferBecomesTheState) {
  // Static storage outlives the instance, whose deletion still runs at the end of the test.
  alignas(8) static unsigned char buf[1408];
  AgcParams p = paramsFor(AGC_RATE_16K, 128, 2);
  p.memMode = AGC_MEM_CALLER;
  p.bufSize = sizeof(buf);
  p.buf = buf;
  AgcPtr inst = create(p);
  AgcStatus st{};
  ASSERT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_MEMORY, &st), AGC_OK);
  EXPECT_EQ(st.memSize, 1408u);
  EXPECT_EQ(st.state, static_cast<void *>(buf));
  AgcStateMemory *s = stateOf(inst.get());
  // The frame is 128 samples, but the spacing follows the 160 samples of look-ahead at 16 kHz.
  // That also gives the size: 128 + 2 * 2 * 160 * 2 = 1408.
  EXPECT_EQ(s->buf[1], s->buf[0] + 2 * 160);
  EXPECT_EQ(s->buf[2], nullptr);
  // A new instance starts at a gain of 1.0, and 39762002 / 2^24 limits it to about 2.37, or 7.5
  // dB.
  EXPECT_EQ(s->gain, 0x1000000);
  EXPECT_EQ(s->maxGain, 39762002);
}

TEST(Agc, ControlCommands) {
  AgcPtr inst = create(paramsFor(AGC_RATE_48K, 480, 1));
  AgcStatus st{};
  ASSERT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_STATUS, &st), AGC_OK);
  EXPECT_EQ(st.highThreshold, 8000);
  EXPECT_EQ(st.lowThreshold, 6000);
  EXPECT_EQ(st.targetLevel, 7000);
  EXPECT_EQ(st.upRate, 5369);
  EXPECT_EQ(st.releaseRate, 2796);
  EXPECT_EQ(st.levelIndex, 1u);
  EXPECT_EQ(st.maxGainIndex, 2u);
  // One below 32768, which would be exactly 1.0 in Q15.
  EXPECT_EQ(st.averageGain, 32767u);
  EXPECT_EQ(st.rateIndex, AGC_RATE_48K);

  const struct {
    int16_t hi, lo, target;
    uint32_t want;
  } levels[] = {{9000, 7000, 8000, AGC_OK}, {9000, 8500, 8000, AGC_ERR_LEVELS},
                {9000, 7000, 9500, AGC_ERR_LEVELS}, {9000, -1, 8000, AGC_ERR_LEVELS}, {0, 0, 0, AGC_OK}};
  // Holds the last accepted levels, starting from the defaults. After a refused row all three must
  // read back unchanged, so a partial update would show.
  int16_t kept[3] = {8000, 6000, 7000};
  // The accepted order is 0 <= low <= target <= high. The second row puts the target below the low
  // threshold, the third above the high one, and the all-zero row shows that equal values pass.
  for (const auto &c : levels) {
    AgcStatus set{};
    set.highThreshold = c.hi;
    set.lowThreshold = c.lo;
    set.targetLevel = c.target;
    EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_SET_LEVELS, &set), c.want) << c.hi << "/" << c.lo << "/" << c.target;
    if (c.want == AGC_OK) {
      kept[0] = c.hi;
      kept[1] = c.lo;
      kept[2] = c.target;
    }
    AgcStatus get{};
    ASSERT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_STATUS, &get), AGC_OK);
    EXPECT_EQ(get.highThreshold, kept[0]);
    EXPECT_EQ(get.lowThreshold, kept[1]);
    EXPECT_EQ(get.targetLevel, kept[2]);
  }

  const struct {
    uint32_t index;
    uint32_t want;
    int32_t maxGain;
  } gains[] = {{0, AGC_OK, 0x1000000}, {4, AGC_OK, 47284619}, {6, AGC_OK, 0x4000000}, {7, AGC_ERR_MAX_GAIN_INDEX, 0x4000000}};
  // The rows build on each other: index 7 is refused, so the 4.0 set by index 6 has to remain.
  // Index 4 is about 2.82, or 9 dB.
  for (const auto &c : gains) {
    AgcStatus set{};
    set.maxGainIndex = c.index;
    EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_SET_MAX_GAIN_INDEX, &set), c.want) << c.index;
    EXPECT_EQ(stateOf(inst.get())->maxGain, c.maxGain) << c.index;
  }

  AgcStatus set{};
  set.levelIndex = 4;
  EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_SET_LEVEL_INDEX, &set), AGC_OK);
  // Refused, so the status read below must still show 4.
  set.levelIndex = 5;
  EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_SET_LEVEL_INDEX, &set), AGC_ERR_LEVEL_INDEX);
  set.upRate = 1;
  set.downRate = 2;
  set.attackRate = 3;
  set.releaseRate = 4;
  EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_SET_RATES, &set), AGC_OK);
  AgcStatus get{};
  ASSERT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_STATUS, &get), AGC_OK);
  EXPECT_EQ(get.levelIndex, 4u);
  // Left by the loop over the maximum gains, whose last accepted index was 6.
  EXPECT_EQ(get.maxGainIndex, 6u);
  EXPECT_EQ(get.attackRate, 3);
  EXPECT_EQ(get.releaseRate, 4);
  EXPECT_EQ(AGC_Control(inst.get(), 7, &get), AGC_ERR_COMMAND);
  EXPECT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_STATUS, nullptr), AGC_ERR_NULL);
  EXPECT_EQ(AGC_Control(nullptr, AGC_CMD_GET_STATUS, &get), AGC_ERR_NULL);
}

TEST(Agc, EntryPointsRefuseBadHandlesAndLengths) {
  AgcPtr inst = create(paramsFor(AGC_RATE_16K, 160, 2));
  std::vector<int16_t> in(320, 100), out(320, 7);
  // 160 samples are a single channel's share; the length has to count both channels, which makes
  // 320.
  EXPECT_EQ(AGC_Process(inst.get(), in.data(), 160, out.data()), AGC_ERR_LENGTH);
  EXPECT_EQ(AGC_Process(inst.get(), in.data(), 321, out.data()), AGC_ERR_LENGTH);
  // Prefilled with 7, so any write by a refused call would show.
  EXPECT_EQ(out, std::vector<int16_t>(320, 7));
  EXPECT_EQ(AGC_Process(inst.get(), nullptr, 320, out.data()), AGC_ERR_NULL);
  EXPECT_EQ(AGC_Process(inst.get(), in.data(), 320, nullptr), AGC_ERR_NULL);
  EXPECT_EQ(AGC_Process(nullptr, in.data(), 320, out.data()), AGC_ERR_NULL);

  // The copy shares the real state pointer. Deletion has to refuse it before releasing anything,
  // or the deletion of inst at the end of the scope would work on released memory.
  AgcInstance forged = *inst;
  forged.check ^= 1u;
  AgcStatus st{};
  EXPECT_EQ(AGC_Control(&forged, AGC_CMD_GET_STATUS, &st), AGC_ERR_CHECK);
  EXPECT_EQ(AGC_Process(&forged, in.data(), 320, out.data()), AGC_ERR_CHECK);
  EXPECT_EQ(AGC_Delete(&forged), AGC_ERR_CHECK);
  EXPECT_EQ(AGC_Delete(nullptr), AGC_ERR_NULL);
}

// Call k puts out the input of call k - 1; the first output is silence.
TEST(Agc, OutputLagsOneFrame) {
  // The frames of 64 and 384 samples are shorter than the 80 and 480 samples of look-ahead that
  // the state has room for. The delay must follow the frame length and not that room.
  const struct {
    uint32_t rate, frame, hz;
  } cases[] = {{AGC_RATE_8K, 64, 8000}, {AGC_RATE_16K, 160, 16000}, {AGC_RATE_48K, 384, 48000}};
  for (const auto &c : cases) {
    AgcPtr inst = create(paramsFor(c.rate, c.frame, 1));
    std::vector<int16_t> in1(c.frame), zero(c.frame, 0), out(c.frame, 1);
    for (uint32_t i = 0; i < c.frame; ++i) in1[i] = static_cast<int16_t>(200 * std::sin(2 * M_PI * 500.0 * i / c.hz));
    ASSERT_EQ(AGC_Process(inst.get(), in1.data(), c.frame, out.data()), AGC_OK);
    EXPECT_EQ(out, zero) << c.hz;
    ASSERT_EQ(AGC_Process(inst.get(), zero.data(), c.frame, out.data()), AGC_OK);
    // A tenth of the amplitude is allowed for small level changes, yet the delay stays pinned: at
    // 8 kHz an offset of one sample changes the 500 Hz sine by as much as 76.
    for (uint32_t i = 0; i < c.frame; ++i) EXPECT_NEAR(out[i], in1[i], 20) << c.hz << " sample " << i;
  }
}

// Speech-like test signal: band noise (sines spread over 300..3400 Hz)
// under a 4 Hz envelope.
std::vector<int16_t> speechLike(uint32_t hz, double seconds, double scale) {
  const size_t n = static_cast<size_t>(hz * seconds);
  std::vector<double> x(n, 0.0);
  // A fixed seed makes every run identical. The frequencies and phases depend neither on the
  // duration nor on the scale, so a short probe has the same waveform as the start of a longer
  // signal.
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    // The unsigned arithmetic wraps modulo 2^32 on purpose. Dropping the low 8 bits leaves 24, and
    // dividing by 2^24 gives a value from 0 up to but not including 1.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int k = 0; k < 24; ++k) {
    const double f = 300.0 + 3100.0 * rnd();
    const double ph = 2 * M_PI * rnd();
    for (size_t i = 0; i < n; ++i) x[i] += std::sin(2 * M_PI * f * i / hz + ph);
  }
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    // Swings between 0.6 and 1.0, one cycle every hz / 4 samples.
    const double env = 0.8 + 0.2 * std::sin(2 * M_PI * 4.0 * i / hz);
    // Clamped before the conversion, because a double outside the 16-bit range has no defined
    // result as int16_t.
    out[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, scale * env * x[i] / 5.0))));
  }
  return out;
}

// The envelope the gain curve follows: per frame the peak of the one-pole
// follower, averaged over three frames; per 4 Hz cycle the largest of these.
std::vector<double> envelopePeaks(const std::vector<int16_t> &x, uint32_t frame, int32_t coef, uint32_t cycle) {
  std::vector<double> perFrame;
  int32_t env = 0;
  for (size_t f = 0; f + frame <= x.size(); f += frame) {
    int32_t peak = 0;
    for (uint32_t i = 0; i < frame; ++i) {
      // Widened first, since the magnitude of -32768 doesn't fit in 16 bits.
      const int32_t mag = std::abs(static_cast<int32_t>(x[f + i]));
      // The coefficient is Q15: 16384 weighs the new sample by one half, so 1000 followed by a
      // magnitude of 3000 gives 2000. env isn't reset between frames, only the peak is.
      env = (env * (32768 - coef) + mag * coef) >> 15;
      peak = std::max(peak, env);
    }
    perFrame.push_back(peak);
  }
  std::vector<double> cycles;
  // Both rates give 25 frames per cycle: 4000 / 160 and 12000 / 480.
  const size_t framesPerCycle = cycle / frame;
  // Starts at frame 2 because the average reaches back two frames. One second has 100 frames and
  // gives cycles from 2, 27 and 52; the incomplete rest is dropped.
  for (size_t f = 2; f + framesPerCycle <= perFrame.size(); f += framesPerCycle) {
    double best = 0;
    for (size_t k = f; k < f + framesPerCycle; ++k)
      best = std::max(best, (perFrame[k] + perFrame[k - 1] + perFrame[k - 2]) / 3);
    cycles.push_back(best);
  }
  return cycles;
}

TEST(Agc, SpeechReachesTheTargetWithinOneSecond) {
  const struct {
    uint32_t rate, frame, hz;
    int32_t coef;
  } rates[] = {{AGC_RATE_16K, 160, 16000, 16384}, {AGC_RATE_48K, 480, 48000, 6554}};
  const double target = 7000;
  // Above the target the curve attacks only once the three-frame average
  // passes the high threshold (+1.2 dB) and lags a rising envelope, so loud
  // input settles up to about 2.3 dB over the target level.
  const struct {
    double db, tolerance;
  } levels[] = {{-6.0, 2.0}, {6.0, 2.5}};
  for (const auto &r : rates) {
    for (const auto &level : levels) {
      const double db = level.db;
      // Scale the input so its envelope peaks sit db away from the target.
      const std::vector<int16_t> probe = speechLike(r.hz, 1.0, 1000);
      const std::vector<double> probePeaks = envelopePeaks(probe, r.frame, r.coef, r.hz / 4);
      // The envelope grows in proportion to the scale, so one measurement at 1000 is enough. Cycle
      // 1 is the middle one of the probe's three, clear of the start-up of the follower. At +6 dB
      // the wanted peak is about 13967.
      const double scale = 1000 * target * std::pow(10.0, db / 20) / probePeaks[1];
      const std::vector<int16_t> in = speechLike(r.hz, 3.0, scale);

      AgcPtr inst = create(paramsFor(r.rate, r.frame, 1));
      std::vector<int16_t> out(in.size(), 0);
      for (size_t f = 0; f + r.frame <= in.size(); f += r.frame)
        ASSERT_EQ(AGC_Process(inst.get(), &in[f], r.frame, &out[f]), AGC_OK);
      // Measured with the same follower and coefficient as the input, so both levels are
      // comparable.
      const std::vector<double> peaks = envelopePeaks(out, r.frame, r.coef, r.hz / 4);
      // 4 cycles per second; from the fifth on (after 1 s plus the look-ahead frame).
      for (size_t k = 4; k < peaks.size() - 1; ++k) {
        const double err = 20 * std::log10(peaks[k] / target);
        EXPECT_LE(std::fabs(err), level.tolerance) << r.hz << " Hz, input " << db << " dB, cycle " << k;
      }
    }
  }
}

TEST(Agc, SilenceKeepsTheGain) {
  AgcPtr inst = create(paramsFor(AGC_RATE_16K, 160, 1));
  // One second of voice moves the gain away from its starting value; the check against 0x1000000
  // below keeps the test from passing with a gain that never moved.
  const std::vector<int16_t> in = speechLike(16000, 1.0, 1500);
  std::vector<int16_t> out(160);
  for (size_t f = 0; f + 160 <= in.size(); f += 160) ASSERT_EQ(AGC_Process(inst.get(), &in[f], 160, out.data()), AGC_OK);
  AgcStateMemory *s = stateOf(inst.get());
  const std::vector<int16_t> zero(160, 0);
  // The voice level decays over a few frames of silence first.
  for (int f = 0; f < 20 && s->voiceLevel[0] > 300; ++f)
    ASSERT_EQ(AGC_Process(inst.get(), zero.data(), 160, out.data()), AGC_OK);
  ASSERT_LE(s->voiceLevel[0], 300);
  // Taken only after the voice level has dropped to 300 or less, because the gain may still move
  // in the frames before that.
  const int32_t gain = s->gain;
  ASSERT_NE(gain, 0x1000000);
  for (int f = 0; f < 100; ++f) {
    ASSERT_EQ(AGC_Process(inst.get(), zero.data(), 160, out.data()), AGC_OK);
    AgcStatus st{};
    ASSERT_EQ(AGC_Control(inst.get(), AGC_CMD_GET_AVERAGE_GAIN, &st), AGC_OK);
    EXPECT_EQ(s->gain, gain) << "frame " << f;
    // Q24 to Q15 is a shift by 9. With the gain constant, the average must equal it in every
    // frame.
    EXPECT_EQ(st.averageGain, static_cast<uint32_t>(gain >> 9)) << "frame " << f;
  }
}

TEST(Agc, LoudToneAttacks) {
  AgcPtr inst = create(paramsFor(AGC_RATE_16K, 160, 1));
  std::vector<int16_t> in(160), out(160);
  // 1000 Hz at 16 kHz repeats every 16 samples, so the frame holds ten whole periods and can be
  // sent again and again without a jump.
  for (int i = 0; i < 160; ++i) in[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 1000.0 * i / 16000));
  AgcStateMemory *s = stateOf(inst.get());
  // Stops at the first attack, since the state could move on to hold or release in later frames.
  for (int f = 0; f < 10 && s->gainState != 1; ++f) ASSERT_EQ(AGC_Process(inst.get(), in.data(), 160, out.data()), AGC_OK);
  EXPECT_EQ(s->gainState, 1);
  EXPECT_LT(s->gain, 0x1000000);
}

// Stereo: the louder channel decides, a voice on either counts, and both
// channels get the same gains.
TEST(Agc, ChannelsShareOneCurve) {
  const std::vector<int16_t> loud = speechLike(16000, 2.0, 1500);
  // The other channel carries a quarter of the signal, or silence.
  for (int divisor : {4, 0}) {
    std::vector<int16_t> quiet(loud.size(), 0);
    // A divisor of 0 stands for silence and must not reach the division.
    if (divisor != 0)
      for (size_t i = 0; i < loud.size(); ++i) quiet[i] = static_cast<int16_t>(loud[i] / divisor);
    for (int loudChannel : {0, 1}) {
      AgcPtr mono = create(paramsFor(AGC_RATE_16K, 160, 1));
      AgcPtr stereo = create(paramsFor(AGC_RATE_16K, 160, 2));
      std::vector<int16_t> in(320), out(320), monoOut(160);
      for (size_t f = 0; f + 160 <= loud.size(); f += 160) {
        // Channels follow one another in the buffer and aren't interleaved, so channel 1 starts at
        // sample 160.
        std::memcpy(&in[loudChannel * 160], &loud[f], 160 * sizeof(int16_t));
        std::memcpy(&in[(1 - loudChannel) * 160], &quiet[f], 160 * sizeof(int16_t));
        ASSERT_EQ(AGC_Process(stereo.get(), in.data(), 320, out.data()), AGC_OK);
        ASSERT_EQ(AGC_Process(mono.get(), &loud[f], 160, monoOut.data()), AGC_OK);
        for (int i = 0; i < 160; ++i) {
          // Exact equality: a quieter channel must not influence the curve at all, whichever
          // position the louder one has.
          ASSERT_EQ(out[loudChannel * 160 + i], monoOut[i]) << "divisor " << divisor << " frame " << f / 160;
          if (divisor != 0) {
            // The slack covers the fraction lost in the integer division by 4, which the gain then
            // magnifies, and the fixed-point rounding.
            ASSERT_NEAR(out[(1 - loudChannel) * 160 + i], monoOut[i] / 4.0, 5.0) << "frame " << f / 160;
          }
        }
      }
      EXPECT_EQ(stateOf(stereo.get())->gain, stateOf(mono.get())->gain);
      // Without this, two gains that never left 1.0 would pass the comparison.
      EXPECT_NE(stateOf(stereo.get())->gain, 0x1000000);
    }
  }
}

}  // namespace
