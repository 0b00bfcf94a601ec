// nuvi_acm_tool as a user runs it: tones through the encoder and the real
// codec libraries into raw streams that ffmpeg's own decoders read back,
// Opus payloads led by their lengths, the decoder on the tool's own streams
// and the PCM decoder to 48 kHz stereo.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_codec_signal.h"
#include "nuvi_testing.h"

// Runs the tool as a child process, with this process's environment, and judges it by exit status,
// standard error and output files. A tone typically goes through Encode, and the returned stream
// then goes to ffmpeg through FfmpegDecode or back into the tool's dec mode. Decoded samples are
// held against the source by frequency, level or aligned signal-to-noise ratio, since the lossy
// codecs don't give back equal samples. Runs within a test share file names in one temporary
// folder, so a result has to be read before the next run overwrites it.
extern char **environ;

namespace {

using acmtest::Samples;

// posix_spawn does no PATH search, so this has to be a path to the program, not a bare name.
const std::string kTool = ACM_TOOL_PATH;

// Runs the tool with fixed arguments; its exit status (-1 when it did not
// run or ended by a signal), its standard error in *err.
int RunTool(const std::vector<std::string> &args, const std::string &errFile, std::string *err)
{
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> raw;
    for (std::string &a : argv) {
        // These pointers reach into the strings of argv, so argv must be complete before this loop
        // and stay unchanged until the spawn has returned.
        raw.push_back(&a[0]);
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC keeps an earlier run's messages in the same file from passing as this run's.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. On this path and the next failing one *err
    // keeps what the caller had in it, and -1 can't be mistaken for an exit status, which is 0 to
    // 255.
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    *err = nuvi::testing::ReadFile(errFile);
    return WEXITSTATUS(status);
}

bool Ffmpeg(std::vector<std::string> args)
{
    // -y lets a second decode in the same test overwrite ffmpeg.raw, and -nostdin keeps ffmpeg off
    // the test's own input.
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
    return nuvi::testing::RunProgram(args);
}

class AcmToolTest : public ::testing::Test {
protected:
    // Encodes source at rate with protocol through the tool; the stream.
    std::string Encode(unsigned protocol, unsigned rate, const Samples &source)
    {
        nuvi::testing::WriteFile(tmp_.file("in.raw"), acmtest::ToBytes(source));
        std::string err;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a failure the caller still gets whatever is read from out.bin, so
        // callers check its size or content themselves.
        EXPECT_EQ(0, RunTool({"enc", std::to_string(protocol), std::to_string(rate), tmp_.file("in.raw"),
                              tmp_.file("out.bin")},
                             tmp_.file("err.txt"), &err))
            << err;
        return nuvi::testing::ReadFile(tmp_.file("out.bin"));
    }
    // ffmpeg's decode of stream in format (mono at rate).
    Samples FfmpegDecode(const std::string &stream, const char *format, unsigned rate)
    {
        nuvi::testing::WriteFile(tmp_.file("stream.bin"), stream);
        std::vector<std::string> args;
        // Raw G.711 bytes carry neither rate nor channel count, so ffmpeg has to be told both.
        // They must stand before -i to apply to the input; the same options after it describe the
        // output.
        if (std::string(format) == "mulaw" || std::string(format) == "alaw") {
            args = {"-ar", std::to_string(rate), "-ac", "1"};
        }
        args.insert(args.end(), {"-f", format, "-i", tmp_.file("stream.bin"), "-f", "s16le", "-ac", "1", "-ar",
                                 std::to_string(rate), tmp_.file("ffmpeg.raw")});
        EXPECT_TRUE(Ffmpeg(args)) << format;
        return acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("ffmpeg.raw")));
    }
    nuvi::testing::TempDir tmp_;
};

TEST_F(AcmToolTest, G722At64kbitDecodedByFfmpegIsTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 16000, -6, 2 * 16000);
    const std::string stream = Encode(4, 16000, source);
    ASSERT_EQ(source.size() / 2, stream.size()) << "64 kbit/s: one byte per two samples";
    const Samples decoded = FfmpegDecode(stream, "g722", 16000);
    // ffmpeg may come out up to 320 samples short, which is one 20 ms block at 16 kHz.
    ASSERT_GE(decoded.size(), source.size() - 320);
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 16000, 4000, 16000, 990, 1010), 2.0);
    const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, 200, 4000, 16000);
    EXPECT_GE(a.snrDb, 25.0) << "delay " << a.delay;
}

TEST_F(AcmToolTest, G711BothLawsDecodedByFfmpegAreTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const struct {
        unsigned protocol;
        const char *format;
    } laws[] = {{0, "mulaw"}, {1, "alaw"}};
    // 8000 samples are exactly 50 blocks of 160, so the encoder pads nothing and the byte count
    // can equal the sample count.
    const Samples source = acmtest::Tone(1000, 8000, -6, 8000);
    for (const auto &law : laws) {
        const std::string stream = Encode(law.protocol, 8000, source);
        ASSERT_EQ(source.size(), stream.size()) << law.format;
        const Samples decoded = FfmpegDecode(stream, law.format, 8000);
        ASSERT_EQ(source.size(), decoded.size()) << law.format;
        const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, 16, 800, 6400);
        // G.711 codes each sample by itself, so any shift would mean lost or added samples.
        EXPECT_EQ(0u, a.delay) << law.format;
        EXPECT_GE(a.snrDb, 33.0) << law.format;
    }
}

TEST_F(AcmToolTest, G729ADecodedByFfmpegKeepsTheToneAndItsLevel)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 8000, -12, 2 * 8000);
    const std::string stream = Encode(8, 8000, source);
    // 16000 samples make 200 frames and so 2000 bytes; one 20 ms block of the tool carries two
    // frames.
    ASSERT_EQ(source.size() / 8, stream.size()) << "8 kbit/s: ten bytes per 80 samples";
    const Samples decoded = FfmpegDecode(stream, "g729", 8000);
    ASSERT_GE(decoded.size(), source.size() - 160);
    // G.729A models speech rather than keeping the waveform, so only pitch and level are compared,
    // not a signal-to-noise ratio.
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 8000, 4000, 8000, 980, 1020), 5.0);
    EXPECT_NEAR(acmtest::LevelDb(source, 4000, 8000), acmtest::LevelDb(decoded, 4000, 8000), 3.0);
}

TEST_F(AcmToolTest, OpusPayloadsAreLedByTheirBigEndianLengths)
{
    // 1 s and a bit at 48 kHz: 51 blocks of 20 ms, the last one padded.
    const Samples source = acmtest::Tone(1000, 48000, -6, 48000 + 100);
    // 48100 samples are 50 blocks of 960 and 100 samples over, which fill the 51st block together
    // with 860 zeros.
    const std::string stream = Encode(17, 48000, source);
    size_t pos = 0;
    int payloads = 0;
    while (pos + 2 <= stream.size()) {
        // The casts stop a char of 0x80 or more from being sign-extended; bytes 0x01 0x2C give
        // 300.
        const size_t length =
            (static_cast<unsigned char>(stream[pos]) << 8) | static_cast<unsigned char>(stream[pos + 1]);
        ASSERT_GT(length, 0u);
        ASSERT_LE(length, 1275u);
        pos += 2 + length;
        payloads++;
    }
    // Catches a stray last byte, which leaves pos one short, and a last length running past the
    // end, which carries pos beyond it.
    EXPECT_EQ(stream.size(), pos);
    EXPECT_EQ(51, payloads);
}

TEST_F(AcmToolTest, PcmDecodeGivesTheToneAt48kHzOnBothChannels)
{
    const Samples source = acmtest::Tone(1000, 16000, -6, 16000);
    nuvi::testing::WriteFile(tmp_.file("in.raw"), acmtest::ToBytes(source));
    std::string err;
    ASSERT_EQ(0, RunTool({"dec", "18", "16000", tmp_.file("in.raw"), tmp_.file("out.raw")}, tmp_.file("err.txt"), &err))
        << err;
    const Samples stereo = acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("out.raw")));
    // 16000 input samples are 100 payloads of 10 ms; each gives 480 samples per channel, so 96000
    // in all.
    ASSERT_EQ(2u * 48000u, stereo.size());
    Samples left;
    Samples right;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
        right.push_back(stereo[i + 1]);
    }
    EXPECT_EQ(left, right);
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(left, 48000, 4800, 38400, 990, 1010), 2.0);
    // The offsets differ by the rate ratio of three, so both levels are taken over the same
    // stretch of time.
    EXPECT_NEAR(acmtest::LevelDb(source, 1600, 12800), acmtest::LevelDb(left, 4800, 38400), 1.0);
}

TEST_F(AcmToolTest, DecodesWhatItEncodes)
{
    const struct {
        unsigned protocol;
        unsigned rate;
        double minSnr;
    } cases[] = {{1, 8000, 30.0}, {0, 8000, 30.0}, {4, 16000, 25.0}, {17, 48000, 15.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol);
        const Samples source = acmtest::Tone(1000, c.rate, -6, c.rate);
        nuvi::testing::WriteFile(tmp_.file("stream.bin"), Encode(c.protocol, c.rate, source));
        std::string err;
        ASSERT_EQ(0, RunTool({"dec", std::to_string(c.protocol), std::to_string(c.rate), tmp_.file("stream.bin"),
                              tmp_.file("dec.raw")},
                             tmp_.file("err.txt"), &err))
            << err;
        const Samples decoded = acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("dec.raw")));
        // One second is 50 whole blocks at each of these rates, so no padding lengthens the
        // decoded output.
        ASSERT_EQ(source.size(), decoded.size());
        const size_t tenth = c.rate / 10;
        EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, c.rate, tenth, 8 * tenth, 990, 1010), 2.0);
        const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, c.rate / 50, tenth, 8 * tenth);
        EXPECT_GE(a.snrDb, c.minSnr) << "delay " << a.delay;
    }
}

TEST_F(AcmToolTest, WhatItCannotDoIsSaidAndRefused)
{
    // Read as Opus, 640 zero bytes are 320 payloads of length 0. They pass the cutting step, so
    // the refusal comes from the decoder as "decode failed" and not as a length running past the
    // end.
    nuvi::testing::WriteFile(tmp_.file("in.raw"), std::string(640, '\0'));
    const std::string in = tmp_.file("in.raw");
    const std::string out = tmp_.file("out.bin");
    const struct {
        std::vector<std::string> args;
        int status;
        const char *says;
    } cases[] = {
        {{"dec", "16", "48000", in, out}, 3, "error 24"},
        {{"dec", "17", "48000", in, out}, 3, "decode failed"},
        {{"enc", "7", "8000", in, out}, 3, "error 16"},
        {{"enc", "16", "48000", in, out}, 3, "error 24"},
        {{"enc", "19", "8000", in, out}, 1, "usage"},
        {{"enc", "0", "11025", in, out}, 1, "rate"},
        {{"enc", "0", "8000", tmp_.file("missing.raw"), out}, 3, "cannot read"},
        {{"play", "0", "8000", in, out}, 1, "usage"},
        {{"enc", "0", "8000", in}, 1, "usage"},
    };
    for (const auto &c : cases) {
        std::string err;
        // Status 1 is settled from the arguments before a file is opened, status 3 afterwards. The
        // check isn't fatal, so the remaining cases still run.
        EXPECT_EQ(c.status, RunTool(c.args, tmp_.file("err.txt"), &err)) << c.args[0] << " " << c.args[1];
        EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    }
}

}  // namespace
