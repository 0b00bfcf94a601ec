// The decoder on real streams: ffmpeg encodes a 1 kHz tone as A-law, mu-law,
// G.722 and Opus (48 kHz, 20 ms), the payloads go through AcmDec_Process
// packet by packet, and the result is compared with ffmpeg's own decode of
// the same stream: exact for G.711, by SNR for the others.
#include <string.h>

#include <string>
#include <vector>

#include "acm_codec_signal.h"
#include "acm_decoder_test_support.h"
#include "nuvi_testing.h"

namespace {

using acmtest::Samples;

// Each round trip runs through files in the fixture's temporary folder. Encode has ffmpeg write a
// stream, Cut or OggPackets turns its bytes into payloads, and Decode feeds them in order to one
// decoder. FfmpegDecode reads the same file for the reference samples, so both decodes need Encode
// to have run first. Where the two decoders may differ by a delay or by rounding, AlignedSnr does
// the comparing, and ToneFrequency checks that the tone is still at 1000 Hz.
bool Ffmpeg(std::vector<std::string> args)
{
    // These options go ahead of the caller's. -y lets a second run overwrite ref.raw, which the
    // G.711 test needs as it decodes two streams in one folder, and -nostdin keeps ffmpeg off the
    // test's input.
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
    return nuvi::testing::RunProgram(args);
}

std::vector<u8> Bytes(const std::string &s)
{
    return std::vector<u8>(s.begin(), s.end());
}

// The packets of an Ogg stream (lacing across pages joined), the two
// header packets dropped.
std::vector<std::vector<u8>> OggPackets(const std::vector<u8> &ogg)
{
    std::vector<std::vector<u8>> packets;
    // Lives outside the page loop, so a packet begun on one page goes on growing with the next
    // page's segments.
    std::vector<u8> current;
    size_t pos = 0;
    // An Ogg page header has 27 bytes; byte 26 counts the entries of the lacing table that follows
    // it. The loop ends at the first place that holds no page.
    while (pos + 27 <= ogg.size() && memcmp(&ogg[pos], "OggS", 4) == 0) {
        const size_t segments = ogg[pos + 26];
        if (pos + 27 + segments > ogg.size()) {
            break;
        }
        size_t data = pos + 27 + segments;
        for (size_t k = 0; k < segments; k++) {
            const size_t lace = ogg[pos + 27 + k];
            // A body cut short gives an empty result, while a lacing table cut short, above, keeps
            // the packets already read.
            if (data + lace > ogg.size()) {
                return {};
            }
            current.insert(current.end(), ogg.begin() + static_cast<std::ptrdiff_t>(data),
                           ogg.begin() + static_cast<std::ptrdiff_t>(data + lace));
            data += lace;
            // A lace of 255 means the packet goes on; a smaller one ends it. A 600-byte packet is
            // laced 255, 255, 90, and a 510-byte one 255, 255, 0.
            if (lace < 255) {
                packets.push_back(current);
                current.clear();
            }
        }
        pos = data;
    }
    if (packets.size() >= 2) {
        packets.erase(packets.begin(), packets.begin() + 2);
    }
    return packets;
}

// Cuts stream into pieces of exactly bytes and drops a shorter tail. bytes must be above zero, as
// the loop advances by it.
std::vector<std::vector<u8>> Cut(const std::vector<u8> &stream, size_t bytes)
{
    std::vector<std::vector<u8>> out;
    for (size_t pos = 0; pos + bytes <= stream.size(); pos += bytes) {
        out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                         stream.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    }
    return out;
}

class AcmDecFfmpegTest : public acmtest::DecoderLibraries {
protected:
    // Every payload through one decoder of protocol; the joined output.
    Samples Decode(u32 protocol, const std::vector<std::vector<u8>> &payloads)
    {
        ACM_S_DEC_PARA para = Para(protocol);
        u32 err = 0;
        ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
        // EXPECT and not ASSERT, since a method that returns a value can't use ASSERT; the null
        // check below does the early return.
        EXPECT_NE(nullptr, dec) << protocol << " error " << err;
        Samples joined;
        if (dec == nullptr) {
            return joined;
        }
        const u32 received = 0;
        std::vector<i16> out(4096);
        for (const std::vector<u8> &p : payloads) {
            u32 samples = 0;
            EXPECT_EQ(0u, AcmDec_Process(dec, p.data(), static_cast<u32>(p.size()), out.data(), &samples, &received));
            // One payload is one 20 ms packet, so each call must give a whole frame: 160 samples
            // for G.711, 320 for G.722, 960 for Opus.
            EXPECT_EQ(para.ulFrameLen, samples) << protocol;
            joined.insert(joined.end(), out.begin(), out.begin() + samples);
        }
        EXPECT_EQ(0u, AcmDec_Delete(dec));
        return joined;
    }
    // ffmpeg's tone at rate, encoded with codecArgs into file.
    void Encode(unsigned rate, const std::vector<std::string> &codecArgs, const std::string &file)
    {
        std::vector<std::string> args = {
            "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=" + std::to_string(rate) + ":duration=1", "-ac", "1"};
        // ffmpeg applies options to the file named after them, so codecArgs must stand between the
        // input and the output file.
        args.insert(args.end(), codecArgs.begin(), codecArgs.end());
        args.push_back(file);
        // A failed ASSERT leaves only Encode, not the calling test; the tests check the stream's
        // size before they decode it.
        ASSERT_TRUE(Ffmpeg(args));
    }
    // ffmpeg's decode of file (inputArgs before it) as s16le mono at rate.
    Samples FfmpegDecode(const std::vector<std::string> &inputArgs, const std::string &file, unsigned rate)
    {
        // Options ahead of -i describe the input, which a headerless stream such as raw A-law
        // needs.
        std::vector<std::string> args = inputArgs;
        args.insert(args.end(),
                    {"-i", file, "-f", "s16le", "-ac", "1", "-ar", std::to_string(rate), tmp_.file("ref.raw")});
        EXPECT_TRUE(Ffmpeg(args));
        return acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("ref.raw")));
    }
    nuvi::testing::TempDir tmp_;
};

TEST_F(AcmDecFfmpegTest, G711BothLawsDecodeExactlyAsFfmpeg)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const struct {
        u32 protocol;
        const char *codec;
        const char *format;
    } laws[] = {{AUD_E_PROTOCOL_G711A, "pcm_alaw", "alaw"}, {AUD_E_PROTOCOL_G711U, "pcm_mulaw", "mulaw"}};
    for (const auto &law : laws) {
        SCOPED_TRACE(law.format);
        const std::string stream = tmp_.file(std::string(law.format) + ".bin");
        Encode(8000, {"-c:a", law.codec, "-f", law.format}, stream);
        const std::vector<u8> bytes = Bytes(nuvi::testing::ReadFile(stream));
        // One second at 8000 Hz and one byte a sample. Cut makes exactly 50 payloads of it with no
        // tail, so the two outputs can be equal in length.
        ASSERT_EQ(8000u, bytes.size());
        const Samples ours = Decode(law.protocol, Cut(bytes, 160));
        const Samples ref = FfmpegDecode({"-f", law.format, "-ar", "8000", "-ac", "1"}, stream, 8000);
        ASSERT_EQ(ref.size(), ours.size());
        EXPECT_EQ(ref, ours);
        EXPECT_NEAR(1000.0, acmtest::ToneFrequency(ours, 8000, 800, 6400, 990, 1010), 2.0);
    }
}

TEST_F(AcmDecFfmpegTest, G722MatchesFfmpegsDecode)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const std::string stream = tmp_.file("tone.g722");
    Encode(16000, {"-ar", "16000", "-c:a", "g722", "-f", "g722"}, stream);
    const std::vector<u8> bytes = Bytes(nuvi::testing::ReadFile(stream));
    // 7840 bytes are 49 payloads of 160; at 320 samples each they give the 15680 asked for below.
    ASSERT_GE(bytes.size(), 7840u);
    const Samples ours = Decode(AUD_E_PROTOCOL_G722_64K, Cut(bytes, 160));
    const Samples ref = FfmpegDecode({"-f", "g722"}, stream, 16000);
    ASSERT_GE(ours.size(), 15680u);
    const acmtest::Aligned a = acmtest::AlignedSnr(ref, ours, 40, 1600, 12800);
    EXPECT_GE(a.snrDb, 30.0) << "delay " << a.delay;
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(ours, 16000, 1600, 12800, 990, 1010), 2.0);
}

TEST_F(AcmDecFfmpegTest, Opus48kHz20msMatchesFfmpegsDecode)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const std::string stream = tmp_.file("tone.ogg");
    Encode(48000, {"-ar", "48000", "-c:a", "libopus", "-b:a", "64k", "-frame_duration", "20", "-f", "ogg"}, stream);
    const std::vector<std::vector<u8>> packets = OggPackets(Bytes(nuvi::testing::ReadFile(stream)));
    // One second holds 50 packets of 20 ms, and 50 x 960 is the 48000 samples expected of our
    // decode.
    ASSERT_GE(packets.size(), 50u);
    const Samples ours = Decode(AUD_E_PROTOCOL_OPUS, packets);
    const Samples ref = FfmpegDecode({"-c:a", "libopus"}, stream, 48000);
    ASSERT_GE(ours.size(), 48000u);
    ASSERT_GE(ref.size(), 38400u);
    // Ours keeps the encoder's pre-skip that ffmpeg drops.
    const acmtest::Aligned a = acmtest::AlignedSnr(ref, ours, 480, 4800, 28800);
    EXPECT_GE(a.snrDb, 40.0) << "delay " << a.delay;
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(ours, 48000, 9600, 28800, 990, 1010), 2.0);
}

}  // namespace
