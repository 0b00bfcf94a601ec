// The PCM decoder row on the real resampler wrapper, and the protocol names.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "acm_test_support.h"

namespace {

// A decoder channel in its own memory, created from the settings.
class PcmChannel {
public:
    // The settings start from zero and only the named fields are set. The result of creation is
    // kept rather than asserted, so a test can build a channel from settings the decoder refuses
    // and read the code afterwards.
    PcmChannel(u32 rateIndex, u32 channels, float packMs, u32 plc = 0)
    {
        memset(&para_, 0, sizeof(para_));
        para_.stDecInfo.enProtocol = AUD_E_PROTOCOL_PCM;
        para_.stDecInfo.enSampleRate = rateIndex;
        para_.stDecInfo.enTrack = channels;
        para_.stDecInfo.fPackTimeLen = packMs;
        para_.stDecInfo.bEnablePlc = plc;
        EXPECT_EQ(ACM_PCM_OK, AcmPcmDecoderGetChanLen(&para_, &mem_));
        // The vector holds u64 so that the decoder object and the state behind it start on an
        // 8-byte boundary. The division rounds down, so the whole size is covered only while it is
        // a multiple of 8.
        memory_.assign(static_cast<size_t>(mem_.lObjMemSize) / sizeof(u64), 0);
        createResult_ = AcmCreatePcmDecoder(obj(), &para_, &mem_);
    }
    // Deletion runs for refused creations too. A channel local to a test body is gone before
    // TearDown counts the live blocks, so a resampler left behind by the decoder shows up there.
    ~PcmChannel() { AcmDelPcmDecoder(obj()); }
    ACM_S_DEC_OBJ *obj() { return reinterpret_cast<ACM_S_DEC_OBJ *>(memory_.data()); }
    ACM_S_PCM_DEC_STATE *state()
    {
        // The decoder's own state lies in the same block as the object, ACM_DEC_OBJ_HEAD_BYTES
        // after its start. The tests read it directly to see which resampler and input format are
        // remembered.
        return reinterpret_cast<ACM_S_PCM_DEC_STATE *>(reinterpret_cast<u8 *>(memory_.data()) + ACM_DEC_OBJ_HEAD_BYTES);
    }
    u32 createResult() const { return createResult_; }
    // Decodes one payload and trims out to the number of samples reported, which counts both
    // channels together: 480 per channel gives a size of 960.
    u32 Decode(const std::vector<u8> &payload, std::vector<i16> *out, u32 lost = 0)
    {
        out->assign(ACM_PCM_DEC_WORK_BYTES / sizeof(i16), 0x5555);
        // 0xFFFF marks a count the decoder did not touch. It is turned into an empty result below,
        // so the filler is not taken for decoded samples.
        u32 samples = 0xFFFF;
        const ACM_S_PCM_EXT_INFO ext = {lost, 0};
        u32 ret =
            AcmPcmDecoderDecode(obj(), payload.data(), static_cast<u32>(payload.size()), out->data(), &samples, &ext);
        out->resize(samples == 0xFFFF ? 0 : samples);
        return ret;
    }

private:
    ACM_S_DEC_PARA para_;
    ACM_S_DEC_MEM_INFO mem_;
    std::vector<u64> memory_;
    u32 createResult_ = 0;
};

// Interleaved little-endian payload of a tone per channel (channel c at
// freq * (c + 1)).
std::vector<u8> TonePayload(u32 rate, u32 channels, u32 perChannel, double freq = 1000.0)
{
    std::vector<u8> bytes;
    for (u32 i = 0; i < perChannel; i++) {
        for (u32 c = 0; c < channels; c++) {
            // With the default 1000 Hz, channel 0 carries 1 kHz and channel 1 carries 2 kHz, so
            // swapped or mixed channels differ in their samples.
            const i16 v = static_cast<i16>(8000.0 * sin(2.0 * M_PI * freq * (c + 1) * i / rate));
            bytes.push_back(static_cast<u8>(v & 0xFF));
            // The low byte goes first and the sign travels in the high byte: -2 is 0xFFFE and
            // becomes 0xFE, 0xFF.
            bytes.push_back(static_cast<u8>((static_cast<u16>(v) >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Reads back what TonePayload wrote. The index counts 16-bit samples across the channels, so
// sample i of a stereo payload is at 2 * i for the first channel and 2 * i + 1 for the second.
i16 Sample(const std::vector<u8> &payload, size_t index)
{
    return static_cast<i16>(static_cast<u16>(payload[2 * index] | (payload[2 * index + 1] << 8)));
}

class AcmPcmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        acmtest::CaptureEngineLog();
        AcmSrc_RegMemFunc(acmtest::AllocEx, acmtest::ReleaseEx, acmtest::TakeTrace);
    }
    // The count must be zero outright, not merely unchanged, so a block leaked by one test also
    // fails the tests that run after it.
    void TearDown() override { EXPECT_EQ(0, acmtest::Mem().live.load()); }
};

// The decoder is handed bytes and a length, not a rate or channel count. 441 stereo samples are
// 441 * 2 * 2 = 1764 bytes, and that length has to identify 10 ms at 44.1 kHz. The rate, channels
// and packet time in the settings act as upper limits on what is accepted.
TEST_F(AcmPcmTest, PayloadSizeAloneGivesTheFormatWithinTheSettings)
{
    struct {
        const char *what;
        u32 rateIndex;
        u32 channels;
        float packMs;
        // These three only shape the payload; nothing passes them to the decoder.
        u32 payloadRate;
        u32 payloadChannels;
        u32 perChannel;
        u32 result;
        // Total over two output channels at 48 kHz, whatever the settings say: 10 ms of 8 kHz mono
        // on an 8 kHz mono channel still gives 2 * 480 = 960.
        u32 samples;
    } cases[] = {
        {"10 ms stereo 44.1 kHz", ACM_RATE_IDX_48K, 2, 20, 44100, 2, 441, ACM_PCM_OK, 960},
        {"10 ms mono 48 kHz", ACM_RATE_IDX_48K, 2, 20, 48000, 1, 480, ACM_PCM_OK, 960},
        {"10 ms mono 16 kHz", ACM_RATE_IDX_48K, 1, 20, 16000, 1, 160, ACM_PCM_OK, 960},
        {"10 ms mono 8 kHz", ACM_RATE_IDX_8K, 1, 10, 8000, 1, 80, ACM_PCM_OK, 960},
        {"60 ms stereo 48 kHz", ACM_RATE_IDX_48K, 2, 60, 48000, 2, 2880, ACM_PCM_OK, 5760},
        {"60 ms beyond a 20 ms packet", ACM_RATE_IDX_48K, 2, 20, 48000, 2, 2880, ACM_PCM_ERR_FORMAT, 0},
        {"stereo beyond mono settings", ACM_RATE_IDX_48K, 1, 20, 48000, 2, 480, ACM_PCM_ERR_FORMAT, 0},
        {"16 kHz beyond 8 kHz settings", ACM_RATE_IDX_8K, 2, 20, 16000, 1, 160, ACM_PCM_ERR_FORMAT, 0},
        {"10 ms beyond 9.9 ms", ACM_RATE_IDX_48K, 2, 9.9f, 48000, 1, 480, ACM_PCM_ERR_FORMAT, 0},
    };
    for (const auto &c : cases) {
        PcmChannel ch(c.rateIndex, c.channels, c.packMs);
        ASSERT_EQ(ACM_PCM_OK, ch.createResult()) << c.what;
        std::vector<i16> out;
        EXPECT_EQ(c.result, ch.Decode(TonePayload(c.payloadRate, c.payloadChannels, c.perChannel), &out)) << c.what;
        EXPECT_EQ(c.samples, out.size()) << c.what;
    }
}

// A refusal must also reset the sample count, so a caller that looks only at the count does not
// play stale data.
TEST_F(AcmPcmTest, PayloadOfNoKnownSizeIsRefusedBeforeAnythingIsWritten)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 60);
    // The sizes sit around valid ones: 159 and 161 around 160 bytes (10 ms of 8 kHz mono), 962
    // just above 960 (10 ms of 48 kHz mono), 11521 one above 11520 (60 ms of 48 kHz stereo).
    for (size_t size : {0, 1, 159, 161, 962, 11521, 16384}) {
        // The extra byte keeps data() non-null when size is 0. A null payload is refused with a
        // different code, which would hide the size check.
        std::vector<u8> payload(size + 1, 0x11);
        std::vector<i16> out(64, 0x5555);
        u32 samples = 7;
        const ACM_S_PCM_EXT_INFO ext = {0, 0};
        EXPECT_EQ(ACM_PCM_ERR_FORMAT,
                  AcmPcmDecoderDecode(ch.obj(), payload.data(), static_cast<u32>(size), out.data(), &samples, &ext))
            << size;
        EXPECT_EQ(0u, samples) << size;
        EXPECT_EQ(0x5555, out[0]) << size;
    }
}

TEST_F(AcmPcmTest, Mono48kHzIsWrittenToBothChannelsAndStereoStaysPlanar)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20);
    const std::vector<u8> mono = TonePayload(48000, 1, 480);
    std::vector<i16> out;
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(mono, &out));
    ASSERT_EQ(960u, out.size());
    for (size_t i = 0; i < 480; i++) {
        ASSERT_EQ(Sample(mono, i), out[i]) << i;
        // The second channel is a whole block behind the first, not interleaved: out[480 + i]
        // belongs to the same instant as out[i].
        ASSERT_EQ(Sample(mono, i), out[480 + i]) << i;
    }
    const std::vector<u8> stereo = TonePayload(48000, 2, 480);
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(stereo, &out));
    ASSERT_EQ(960u, out.size());
    for (size_t i = 0; i < 480; i++) {
        // The payload alternates between the channels while the output keeps them apart, so input
        // samples 2 * i and 2 * i + 1 land 480 places from each other.
        ASSERT_EQ(Sample(stereo, 2 * i), out[i]) << i;
        ASSERT_EQ(Sample(stereo, 2 * i + 1), out[480 + i]) << i;
    }
    EXPECT_EQ(nullptr, ch.state()->pvSrcHandle) << "48 kHz needs no resampler";
}

TEST_F(AcmPcmTest, ResamplerIsKeptUntilTheSendersRateChanges)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20);
    // A new channel remembers a rate index and a channel count that none of the payloads below
    // have.
    EXPECT_EQ(static_cast<u32>(ACM_RATE_IDX_NONE), ch.state()->enLastInSampleRate);
    EXPECT_EQ(7u, ch.state()->ulLastInChannels);
    std::vector<i16> out;
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(TonePayload(16000, 1, 160), &out));
    void *first = ch.state()->pvSrcHandle;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(static_cast<u32>(ACM_RATE_IDX_16K), ch.state()->enLastInSampleRate);
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(TonePayload(16000, 1, 160), &out));
    EXPECT_EQ(first, ch.state()->pvSrcHandle);
    // A 48 kHz payload needs no conversion, yet it must not drop the resampler that the 16 kHz
    // payloads made.
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(TonePayload(48000, 1, 480), &out));
    EXPECT_EQ(first, ch.state()->pvSrcHandle);
    // A refused payload leaves the resampler for the next one.
    ASSERT_EQ(ACM_PCM_ERR_FORMAT, ch.Decode(std::vector<u8>(962), &out));
    EXPECT_EQ(first, ch.state()->pvSrcHandle);
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(TonePayload(44100, 2, 441), &out));
    // The remembered format is compared here instead of the handle, because a new resampler may be
    // allocated at the address of the one just freed.
    EXPECT_EQ(static_cast<u32>(ACM_RATE_IDX_44K1), ch.state()->enLastInSampleRate);
    EXPECT_EQ(2u, ch.state()->ulLastInChannels);
    // 16 kHz again: the resampler converts it as a fresh one would.
    ASSERT_EQ(ACM_PCM_OK, ch.Decode(TonePayload(16000, 1, 160), &out));
    EXPECT_EQ(960u, out.size());
    EXPECT_EQ(static_cast<u32>(ACM_RATE_IDX_16K), ch.state()->enLastInSampleRate);
}

TEST_F(AcmPcmTest, A16kHzToneComesOutAt48kHzOnBothChannels)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20);
    std::vector<i16> left;
    std::vector<i16> out;
    // 200 ms of a 1 kHz tone in 10 ms payloads.
    const std::vector<u8> tone = TonePayload(16000, 1, 3200);
    // 320 bytes are 160 mono samples, which is 10 ms at 16 kHz. The same channel takes all 20
    // payloads, so the filter runs on across their edges.
    for (size_t pos = 0; pos < tone.size(); pos += 320) {
        ASSERT_EQ(ACM_PCM_OK, ch.Decode(std::vector<u8>(tone.begin() + pos, tone.begin() + pos + 320), &out));
        ASSERT_EQ(960u, out.size());
        ASSERT_EQ(0, memcmp(out.data(), out.data() + 480, 480 * sizeof(i16)));
        left.insert(left.end(), out.begin(), out.begin() + 480);
    }
    // Zero crossings upward over the last 100 ms: 100 periods of 1 kHz.
    int ups = 0;
    // left holds 20 * 480 = 9600 samples. Starting at 4801 keeps left[i - 1] inside the second
    // half, away from the filter's start.
    for (size_t i = 4800 + 1; i < left.size(); i++) {
        ups += (left[i - 1] < 0 && left[i] >= 0) ? 1 : 0;
    }
    // One crossing more or less is allowed, since one may fall right at an end of the window.
    EXPECT_NEAR(100, ups, 1);
}

TEST_F(AcmPcmTest, LostPayloadWithoutConcealmentGivesNoSamples)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20);
    std::vector<i16> out;
    // The empty payload passes only because it is flagged as lost; without the flag a size of 0 is
    // a format error.
    EXPECT_EQ(ACM_PCM_OK, ch.Decode(std::vector<u8>(), &out, 1));
    EXPECT_EQ(0u, out.size());
    EXPECT_EQ(1u, ch.obj()->bFrameDone);
}

// Concealment is switched on but AcmCreatePcmPlc is not called, so the channel has no instances.
// Received payloads fail as well as lost ones, because good frames also pass through an instance.
TEST_F(AcmPcmTest, ConcealmentWithoutInstancesIsRefused)
{
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20, 1);
    std::vector<i16> out;
    EXPECT_EQ(ACM_PCM_ERR_CONCEAL, ch.Decode(TonePayload(48000, 1, 480), &out));
    EXPECT_EQ(ACM_PCM_ERR_CONCEAL, ch.Decode(std::vector<u8>(), &out, 1));
}

TEST_F(AcmPcmTest, ArgumentsAndOutputSettingsAreChecked)
{
    struct {
        u32 rateIndex;
        u32 channels;
        u32 code;
    } cases[] = {{ACM_RATE_IDX_NONE, 2, ACM_PCM_ERR_SAMPLE_RATE},
                 {ACM_RATE_IDX_48K, 0, ACM_PCM_ERR_CHANNELS},
                 {ACM_RATE_IDX_48K, 3, ACM_PCM_ERR_CHANNELS},
                 {ACM_RATE_IDX_MAX, 1, ACM_PCM_OK}};
    for (const auto &c : cases) {
        PcmChannel ch(c.rateIndex, c.channels, 20);
        EXPECT_EQ(c.code, ch.createResult()) << c.rateIndex << "/" << c.channels;
    }
    PcmChannel ch(ACM_RATE_IDX_48K, 2, 20);
    ACM_S_DEC_PARA para = {};
    ACM_S_DEC_MEM_INFO mem = {};
    ACM_S_CODEC_INFO info = {};
    i16 out[4];
    u32 samples = 0;
    // 160 bytes is a valid payload size, so in the decode calls below the null argument is the
    // only reason for a refusal. They stop before writing, which is why four output samples are
    // enough.
    const u8 in[160] = {};
    const ACM_S_PCM_EXT_INFO ext = {0, 0};
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmPcmDecoderGetChanLen(nullptr, &mem));
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmPcmDecoderGetChanLen(&para, nullptr));
    // Zeroed settings are accepted here: the size is asked for before creation checks the rate and
    // the channels.
    EXPECT_EQ(ACM_PCM_OK, AcmPcmDecoderGetChanLen(&para, &mem));
    EXPECT_EQ(static_cast<i32>(ACM_PCM_DEC_CHAN_BYTES), mem.lObjMemSize);
    EXPECT_EQ(nullptr, mem.pvCodecOp);
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmCreatePcmDecoder(nullptr, &para, &mem));
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmPcmDecoderSetParam(ch.obj(), nullptr));
    EXPECT_EQ(ACM_PCM_OK, AcmPcmDecoderSetParam(ch.obj(), &info));
    EXPECT_EQ(ACM_PCM_ERR_DECODE_NULL, AcmPcmDecoderDecode(nullptr, in, sizeof(in), out, &samples, &ext));
    EXPECT_EQ(ACM_PCM_ERR_DECODE_NULL, AcmPcmDecoderDecode(ch.obj(), in, sizeof(in), nullptr, &samples, &ext));
    EXPECT_EQ(ACM_PCM_ERR_DECODE_NULL, AcmPcmDecoderDecode(ch.obj(), in, sizeof(in), out, nullptr, &ext));
    EXPECT_EQ(ACM_PCM_ERR_DECODE_NULL, AcmPcmDecoderDecode(ch.obj(), in, sizeof(in), out, &samples, nullptr));
    EXPECT_EQ(ACM_PCM_ERR_BUFFERS, AcmPcmDecoderDecode(ch.obj(), nullptr, sizeof(in), out, &samples, &ext));
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmDelPcmDecoder(nullptr));
    EXPECT_EQ(ACM_PCM_ERR_PLC_NULL, AcmCreatePcmPlc(nullptr, &para, &mem));
    EXPECT_EQ(ACM_PCM_ERR_PLC_NULL, AcmDelPcmPlc(nullptr));
    EXPECT_EQ(ACM_PCM_ERR_NULL, AcmPcmDecCtrl(nullptr, 0, &info));
    // The control call takes the pvDecoder stored in the object, not the object itself.
    EXPECT_EQ(ACM_PCM_OK, AcmPcmDecCtrl(ch.obj()->pvDecoder, 0, &info));
    EXPECT_EQ(0u, AudsCycles());
}

TEST_F(AcmPcmTest, ProtocolNamesCopyWholeNamesOrNothing)
{
    struct {
        u32 protocol;
        u32 size;
        u32 result;
        const char *name;
    } cases[] = {
        {0, 40, 0, "PCMU"},  {1, 40, 0, "PCMA"},
        {4, 40, 0, "G722"},  {7, 40, 0, "G729X"},
        {8, 40, 0, "G729"},  {13, 40, 0, "G722_1"},
        {17, 40, 0, "opus"}, {18, 40, 0, "PCM"},
        {18, 4, 0, "PCM"},   {19, 40, AUD_PROTOCOL_NAME_UNKNOWN, "keep"},
    };
    for (const auto &c : cases) {
        // The buffer starts with a known word, so an unknown protocol can be seen to leave it
        // alone. The row with size 4 is the tight fit: "PCM" and its terminator.
        char dest[40] = "keep";
        EXPECT_EQ(c.result, AudsGetAudioProtocolName(c.protocol, dest, c.size)) << c.protocol;
        EXPECT_STREQ(c.name, dest) << c.protocol;
    }
    // "PCMU" needs five bytes with its terminator. Three must give an error and must not leave the
    // cut-off "PC" behind.
    char small[3] = "xy";
    EXPECT_NE(0u, AudsGetAudioProtocolName(0, small, sizeof(small)));
    EXPECT_STRNE("PC", small);
    EXPECT_EQ(AUD_PROTOCOL_NAME_NULL, AudsGetAudioProtocolName(0, nullptr, 40));
}

}  // namespace
