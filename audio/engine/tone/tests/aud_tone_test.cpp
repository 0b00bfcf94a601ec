// Prompt tones: WAV files made by sox at test time (a missing sox fails),
// hand-made headers for the refusals, and the play logic driven frame by
// frame with the end events and the resume message of a looping tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "acm_encoder.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_dyn_library.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_tone.h"
#include "nae_interface.h"

namespace {

// The playback task gives the resampler the engine's memory functions before
// the tones start; here the test does, once for the process (and its forks).
void *SrcMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}
void SrcFree(void *p, const char *, u32)
{
    std::free(p);
}
void SrcTrace(const char *, ...) {}
class SrcRegistration : public ::testing::Environment {
    void SetUp() override { ASSERT_EQ(ACM_SRC_OK, AcmSrc_RegMemFunc(SrcMalloc, SrcFree, SrcTrace)); }
};
::testing::Environment *const g_srcRegistration = ::testing::AddGlobalTestEnvironment(new SrcRegistration);

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::WithData;

constexpr u32 kLoadFailed = AUD_ENG_ERR_STEP_3;
constexpr u32 kHeaderRefused = AUD_ENG_ERR_STEP_2;

std::string SoxPath()
{
    return NUVI_SOX_PATH;
}

// A WAV file made by sox with these output options ("" on failure).
std::string SoxWav(const std::string &name, const std::string &options)
{
    const std::string sox = SoxPath();
    if (sox.empty() || access(sox.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "sox is needed for this test (tools/install-deps installs it)";
        return "";
    }
    char dir[] = "/tmp/aud_tone_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        ADD_FAILURE() << "no scratch folder";
        return "";
    }
    const std::string path = std::string(dir) + "/" + name;
    const std::string cmd = sox + " -n " + options + " " + path + " synth 1 sine 1000 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "sox failed: " << cmd;
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (void)std::remove(path.c_str());
    (void)rmdir(dir);
    return bytes;
}

void Put16(std::string &s, size_t at, u16 v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string &s, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string Le16s(u16 v)
{
    std::string s(2, '\0');
    Put16(s, 0, v);
    return s;
}

// A WAV file of format, channels, rate and bits with the given sample bytes
// (fmt size 16, the data chunk right after it).
std::string MakeWav(u16 format, u16 channels, u32 rate, u16 bits, const std::string &samples,
                    const std::string &beforeData = "")
{
    std::string s(44, '\0');
    std::memcpy(&s[0], "RIFF", 4);
    std::memcpy(&s[8], "WAVE", 4);
    std::memcpy(&s[12], "fmt ", 4);
    Put32(s, 16, 16);
    Put16(s, 20, format);
    Put16(s, 22, channels);
    Put32(s, 24, rate);
    Put32(s, 28, rate * channels * bits / 8);
    Put16(s, 32, static_cast<u16>(channels * bits / 8));
    Put16(s, 34, bits);
    s.resize(36);
    s += beforeData;
    std::string head(8, '\0');
    std::memcpy(&head[0], "data", 4);
    Put32(head, 4, static_cast<u32>(samples.size()));
    s += head + samples;
    Put32(s, 4, static_cast<u32>(s.size() - 8));
    return s;
}

// n 16-bit samples of one value.
std::string Constant16(u32 n, i16 value)
{
    std::string s;
    for (u32 i = 0; i < n; ++i) {
        s += Le16s(static_cast<u16>(value));
    }
    return s;
}

std::string Record(u32 id, const std::string &file, u32 type = 0)
{
    AudFlashDataHead head{};
    head.flashType = type;
    head.toneId = id;
    head.fileSize = static_cast<u32>(file.size());
    std::string r(reinterpret_cast<const char *>(&head), sizeof(head));
    return r + file;
}

u32 Load(u32 id, const std::string &file)
{
    const std::string r = Record(id, file);
    return AudAddFlashNode(r.data(), static_cast<u32>(r.size()));
}

std::vector<i16> Pcm(const AudFlashNode *node)
{
    return std::vector<i16>(node->start, node->start + node->length / 2);
}

u32 ZeroCrossings(const std::vector<i16> &pcm)
{
    u32 n = 0;
    for (size_t i = 1; i < pcm.size(); ++i) {
        n += (pcm[i - 1] < 0) != (pcm[i] < 0) ? 1u : 0u;
    }
    return n;
}

// Power of one frequency at 48 kHz (Goertzel).
double Power(const std::vector<i16> &pcm, double hz)
{
    const double w = 2.0 * M_PI * hz / 48000.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (i16 x : pcm) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The engine events raised while it lives.
class EventRecorder {
public:
    EventRecorder() { EXPECT_EQ(0, NAESubscribe(&EventRecorder::On, this)); }
    ~EventRecorder() { (void)NAESubscribe(nullptr, nullptr); }
    // The ids of the compound-end events.
    std::vector<u32> Ends()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ends_;
    }
    size_t Others()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return others_;
    }

private:
    static void On(const NAEEvent *event, void *context)
    {
        EventRecorder *self = static_cast<EventRecorder *>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (event->type == NAE_EVENT_CLIENT && event->subType == AUD_EVENT_COMPOUND_PLAY_END &&
            event->dataLen == 4 && event->data != nullptr) {
            u32 id = 0;
            std::memcpy(&id, event->data, 4);
            self->ends_.push_back(id);
        } else {
            self->others_++;
        }
    }
    std::mutex mutex_;
    std::vector<u32> ends_;
    size_t others_ = 0;
};

class ToneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, AudCompoundInit()); }
    void TearDown() override { AudCompoundDel(); }
};

// ---- loading ----

struct SoxCase {
    const char *name;
    const char *options;
    u32 rate;
};

TEST_F(ToneTest, SoxTonesLoadAt48kAndKeepTheirPitch)
{
    const SoxCase cases[] = {
        {"pcm16_16k.wav", "-r 16000 -c 1 -b 16", 16000},
        {"alaw_8k.wav", "-r 8000 -c 1 -e a-law -b 8", 8000},
        {"ulaw_8k.wav", "-r 8000 -c 1 -e u-law -b 8", 8000},
        {"u8_16k.wav", "-r 16000 -c 1 -e unsigned-integer -b 8", 16000},
        {"pcm16_44k.wav", "-r 44100 -c 1 -b 16", 44100},
        {"pcm16_32k_stereo.wav", "-r 32000 -c 2 -b 16", 32000},
        {"pcm16_48k.wav", "-r 48000 -c 1 -b 16", 48000},
    };
    u32 id = 1;
    for (const SoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = SoxWav(c.name, c.options);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(0u, Load(id, file));
        const AudFlashNode *node = AudGetFlashNodeByID(id);
        ASSERT_NE(nullptr, node);
        // One second at the file's rate: ceil(rate * 48000 / rate) samples.
        EXPECT_EQ(48000u * 2u, node->length);
        EXPECT_EQ(node->length, node->remaining);
        EXPECT_EQ(AUD_COMPOUND_PLAY_STOPPED, node->playType);
        EXPECT_EQ(0u, node->active);
        EXPECT_EQ(AUD_FLASH_RATE_INDEX_48K, node->rateIndex);
        const std::vector<i16> pcm = Pcm(node);
        // Past the converter's first 10 ms: 990 periods of 1 kHz.
        const u32 crossings = ZeroCrossings(std::vector<i16>(pcm.begin() + 480, pcm.end()));
        EXPECT_GE(crossings, 1976u);
        EXPECT_LE(crossings, 1984u);
        EXPECT_GT(Power(pcm, 1000), 100.0 * Power(pcm, 2500));
        EXPECT_GT(Power(pcm, 1000), 100.0 * Power(pcm, 500));
        ++id;
    }
    EXPECT_EQ(7u, g_stFlashInfo.used);
}

TEST_F(ToneTest, AToneCutShortOfItsDataChunkIsRefused)
{
    const std::string file = SoxWav("tone.wav", "-r 16000 -c 1 -b 16");
    ASSERT_FALSE(file.empty());
    ASSERT_GT(file.size(), 1000u);
    LogRecorder log;
    // The cut file in a buffer of its own length, so a read past it shows.
    const std::string cut = file.substr(0, file.size() - 1000);
    EXPECT_EQ(kLoadFailed, Load(3, cut));
    EXPECT_FALSE(log.Matching("Add Flash Node Failed, get WAV dataPtr error.").empty());
    EXPECT_EQ(0u, g_stFlashInfo.used);
    EXPECT_EQ(nullptr, AudGetFlashNodeByID(3));

    // A record whose file size claims more than it carries.
    std::string record = Record(4, file);
    record.resize(record.size() - 1000);
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAddFlashNode(record.data(), static_cast<u32>(record.size())));
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAddFlashNode(record.data(), 35));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAddFlashNode(nullptr, 100));
    EXPECT_EQ(0u, g_stFlashInfo.used);
    // The whole file still loads.
    EXPECT_EQ(0u, Load(3, file));
}

struct BadWav {
    const char *name;
    std::string file;
    u32 code;
    const char *log;
};

TEST_F(ToneTest, MalformedHeadersAreRefused)
{
    const std::string pcm = Constant16(100, 1000);
    const std::string good = MakeWav(1, 1, 16000, 16, pcm);
    auto with32 = [&](size_t at, u32 v) {
        std::string s = good;
        Put32(s, at, v);
        return s;
    };
    auto with16 = [&](size_t at, u16 v) {
        std::string s = good;
        Put16(s, at, v);
        return s;
    };
    auto withBytes = [&](size_t at, const char *b) {
        std::string s = good;
        std::memcpy(&s[at], b, 4);
        return s;
    };
    // fmt size 18 whose extra size claims more than the file holds.
    std::string fmtLying = good;
    Put32(fmtLying, 16, 18);
    fmtLying.insert(36, Le16s(60000));
    std::string emptyData = MakeWav(1, 1, 16000, 16, "");
    Put32(emptyData, 4, 37);
    const BadWav cases[] = {
        {"no RIFF", withBytes(0, "RIFX"), kHeaderRefused, "header riff is null"},
        {"no WAVE", withBytes(8, "WAVX"), kHeaderRefused, "header wave is null"},
        {"no fmt", withBytes(12, "fmx "), kHeaderRefused, "header fmt is null"},
        {"short fmt", with32(16, 14), kHeaderRefused, "fmt size is null"},
        {"fmt size lying", fmtLying, kLoadFailed, "Copy WAV extra header failed."},
        {"riff size too small", with32(4, 36), kHeaderRefused, "file size is not right"},
        {"data size lying", with32(40, 0xFFFFFFF0u), kLoadFailed, "beyond the file"},
        {"data size one too many", with32(40, static_cast<u32>(pcm.size() + 1)), kLoadFailed, "beyond the file"},
        {"zero channels", with16(22, 0), kHeaderRefused, "channels number is null"},
        {"three channels", with16(22, 3), kHeaderRefused, "channels number is null"},
        {"rate 22050", with32(24, 22050), kHeaderRefused, "sample rate is not supported."},
        {"24 bits", with16(34, 24), kHeaderRefused, "bits per sample is not supported."},
        {"unknown format", with16(20, 3), kHeaderRefused, "audio format is not supported."},
        {"A-law of 16 bits", with16(20, 6), kHeaderRefused, "not supported for PCMA or PCMU"},
        {"A-law stereo", MakeWav(6, 2, 8000, 8, std::string(100, '\x55')), kHeaderRefused,
         "channels number is not supported for G729"},
        {"G.729 at 44.1 kHz", MakeWav(307, 1, 44100, 8, std::string(100, 'x')), kHeaderRefused,
         "sample rate is not supported for G729"},
        {"G.729 shorter than a frame", MakeWav(307, 1, 8000, 8, std::string(9, 'x')), kLoadFailed, "wav data is null"},
        {"35 bytes", good.substr(0, 35), kHeaderRefused, "not big enough for WAV file header"},
        {"no data chunk", withBytes(36, "date"), kLoadFailed, "Buffer out-of-bounds"},
        {"riff size of an empty file", MakeWav(1, 1, 16000, 16, ""), kHeaderRefused, "file size is not right"},
        {"empty data", emptyData, kLoadFailed, "wav data is null"},
        {"one byte of 16-bit data", MakeWav(1, 1, 16000, 16, "x"), kLoadFailed, "wav data is null"},
        {"header only", good.substr(0, 36), kLoadFailed, "Data block not found"},
    };
    u32 id = 10;
    for (const BadWav &c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        EXPECT_EQ(c.code, Load(id, c.file));
        EXPECT_FALSE(log.Matching(c.log).empty());
        EXPECT_EQ(nullptr, AudGetFlashNodeByID(id));
        ++id;
    }
    EXPECT_EQ(0u, g_stFlashInfo.used);
    EXPECT_EQ(0u, Load(id, good));
}

// A second of a 1 kHz sine at 8 kHz (amplitude 8000) through the engine's
// G.729 encoder over the shipped codec library, in 20 ms blocks.
std::string G729Tone()
{
    ACM_S_ENC_PARA para;
    std::memset(&para, 0, sizeof(para));
    para.ulFrameLen = 160;
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = SrcMalloc;
    para.pfFree = SrcFree;
    para.stEncInfo.enProtocol = AUD_E_PROTOCOL_G729A;
    para.stEncInfo.enSampleRate = 0;  // 8 kHz
    para.stEncInfo.enTrack = 1;
    para.stEncInfo.enBitrate = 8;
    para.stEncInfo.ulSubFrameNum = 1;
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&para, &err);
    if (enc == nullptr) {
        ADD_FAILURE() << "no G.729 encoder, error " << err;
        return "";
    }
    std::string frames;
    std::vector<i16> block(160);
    u8 payload[64];
    for (u32 b = 0; b < 50; ++b) {
        for (u32 i = 0; i < 160; ++i) {
            block[i] = static_cast<i16>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * (b * 160 + i) / 8000.0)));
        }
        u32 bytes = 0;
        if (AcmEnc_Process(enc, block.data(), 160, payload, &bytes, nullptr) != 0 || bytes != 20) {
            ADD_FAILURE() << "G.729 encoding failed at block " << b << " (" << bytes << " bytes)";
            break;
        }
        frames.append(reinterpret_cast<const char *>(payload), bytes);
    }
    (void)AcmEnc_Delete(enc);
    return frames;
}

double Rms(const std::vector<i16> &pcm)
{
    double sum = 0;
    for (i16 x : pcm) {
        sum += static_cast<double>(x) * x;
    }
    return pcm.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

TEST_F(ToneTest, G729TonesDecodeThroughTheRegisteredCodecLibrary)
{
    // Without the codec library the manager has no G.729 decoder.
    const std::string raw(1000, '\x55');
    {
        LogRecorder log;
        EXPECT_EQ(kLoadFailed, Load(20, MakeWav(307, 1, 8000, 8, raw)));
        EXPECT_FALSE(log.Matching("Trans wav file to pcm, Decoder Create Failed!").empty());
        EXPECT_FALSE(log.Matching("Add Flash Node Failed, trans WAV data error.").empty());
        EXPECT_EQ(nullptr, AudGetFlashNodeByID(20));
    }
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(TONE_CODEC_LIB_DIR, "libnuvi_codec_g729.so"));
    const std::string frames = G729Tone();
    ASSERT_EQ(1000u, frames.size());
    // 100 frames and a trailing partial frame, which is dropped.
    ASSERT_EQ(0u, Load(21, MakeWav(307, 1, 8000, 8, frames + std::string(7, '\x55'))));
    const AudFlashNode *node = AudGetFlashNodeByID(21);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(8000u * 6u * 2u, node->length);
    EXPECT_EQ(AUD_FLASH_RATE_INDEX_48K, node->rateIndex);
    const std::vector<i16> pcm = Pcm(node);
    // Past the codec's and the converter's first 50 ms: 950 periods of 1 kHz.
    const std::vector<i16> settled(pcm.begin() + 2400, pcm.end());
    const u32 crossings = ZeroCrossings(settled);
    EXPECT_GE(crossings, 1890u);
    EXPECT_LE(crossings, 1910u);
    EXPECT_GT(Power(settled, 1000), 100.0 * Power(settled, 2500));
    EXPECT_GT(Power(settled, 1000), 100.0 * Power(settled, 500));
    // The sine's level (8000 / sqrt 2) within 3 dB.
    const double rms = Rms(settled);
    EXPECT_GT(rms, 5657.0 / 1.4125);
    EXPECT_LT(rms, 5657.0 * 1.4125);
    DynLibraryMgrDelete();
}

TEST_F(ToneTest, DecodingKeepsTheLeftChannelAndFindsDataAfterOtherChunks)
{
    // 8-bit stereo at 48 kHz: left 128, 255, 0; right 200 each.
    const std::string left8 = std::string("\x80\xC8\xFF\xC8\x00\xC8", 6);
    ASSERT_EQ(0u, Load(1, MakeWav(1, 2, 48000, 8, left8)));
    EXPECT_EQ((std::vector<i16>{0, 32512, -32768}), Pcm(AudGetFlashNodeByID(1)));

    // 16-bit stereo at 48 kHz after a LIST chunk whose text holds "dat".
    std::string list = "LIST";
    list += std::string("\x06\0\0\0", 4) + "xxdatx";
    std::string st = Le16s(100) + Le16s(static_cast<u16>(-7)) + Le16s(static_cast<u16>(-300)) + Le16s(9);
    ASSERT_EQ(0u, Load(2, MakeWav(1, 2, 48000, 16, st + "z", list)));
    EXPECT_EQ((std::vector<i16>{100, -300}), Pcm(AudGetFlashNodeByID(2)));

    // A-law and mu-law bytes through the G.711 expansion.
    const std::string g711 = "\x55\xD5\x2A\xFF";
    std::vector<i16> alaw(4);
    std::vector<i16> ulaw(4);
    AudConvertG711WavToPCM(reinterpret_cast<const u8 *>(g711.data()), 4, 1, alaw.data());
    AudConvertG711WavToPCM(reinterpret_cast<const u8 *>(g711.data()), 4, 0, ulaw.data());
    std::string alawFile = MakeWav(6, 1, 8000, 8, g711);
    ASSERT_EQ(0u, Load(3, alawFile));
    ASSERT_EQ(0u, Load(4, MakeWav(7, 1, 8000, 8, g711)));
    // Four 8 kHz samples become 24 at 48 kHz: the expanded samples through
    // the converter, as a block of 10 ms padded with silence.
    const std::vector<i16> a48 = Pcm(AudGetFlashNodeByID(3));
    const std::vector<i16> u48 = Pcm(AudGetFlashNodeByID(4));
    ASSERT_EQ(24u, a48.size());
    ASSERT_EQ(24u, u48.size());
    const auto to48k = [](const std::vector<i16> &pcm8k) {
        std::vector<i16> block(80, 0);
        std::copy(pcm8k.begin(), pcm8k.end(), block.begin());
        void *src = AcmSrc_Create(1, 0, 5, 10, 2);
        i16 *out = nullptr;
        u32 count = 0;
        EXPECT_EQ(ACM_SRC_OK, AcmSrc_Process(src, block.data(), 80, 1, 0, &out, &count, 5));
        EXPECT_EQ(480u, count);
        std::vector<i16> first(out, out + 24);
        AcmSrc_Del(src);
        return first;
    };
    EXPECT_EQ(to48k(alaw), a48);
    EXPECT_EQ(to48k(ulaw), u48);
    EXPECT_NE(std::vector<i16>(24, 0), a48);
}

TEST_F(ToneTest, SecondLoadOfAnIdIsRefusedAndTheTableGrows)
{
    const std::string one = MakeWav(1, 1, 48000, 16, Constant16(10, 1));
    const std::string two = MakeWav(1, 1, 48000, 16, Constant16(20, 2));
    ASSERT_EQ(0u, Load(7, one));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, Load(7, two));
    EXPECT_EQ(20u, AudGetFlashNodeByID(7)->length);
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAddFlashNode(Record(8, one, 1).data(), static_cast<u32>(one.size() + 36)));

    for (u32 id = 100; id < 109; ++id) {
        ASSERT_EQ(0u, Load(id, two));
    }
    EXPECT_EQ(10u, g_stFlashInfo.capacity);
    ASSERT_EQ(0u, Load(200, two));
    EXPECT_EQ(20u, g_stFlashInfo.capacity);
    EXPECT_EQ(11u, g_stFlashInfo.used);
    EXPECT_EQ(20u, AudGetFlashNodeByID(7)->length);
    EXPECT_EQ(40u, AudGetFlashNodeByID(200)->length);

    AudFlashInfo info{};
    EXPECT_EQ(0u, AudGetFlashInfo(&info, sizeof(info)));
    EXPECT_EQ(11u, info.used);
    EXPECT_NE(0u, AudGetFlashInfo(&info, sizeof(info) - 1));
    EXPECT_NE(0u, AudGetFlashInfo(nullptr, sizeof(info)));
}

// ---- playing and mixing ----

// One frame of n samples, prefilled so an untouched buffer shows.
std::vector<i16> Frame(u32 n = 384, u32 *ret = nullptr)
{
    std::vector<i16> buffer(n, 77);
    const u32 r = AudGetCompound(buffer.data(), n);
    if (ret != nullptr) {
        *ret = r;
    }
    return buffer;
}

TEST_F(ToneTest, OnceLoopAndStopMixTheFrames)
{
    // In a child: the tones post to the playback task, and a logger thread
    // started here would stop later forked tests under the thread checker.
    InEngineProcess([] {
        EventRecorder events;
        // 634 samples of 1000: one whole frame, then 250 samples (500 bytes).
        ASSERT_EQ(0u, Load(150, MakeWav(1, 1, 48000, 16, Constant16(634, 1000))));
        ASSERT_EQ(0u, Load(2, MakeWav(1, 1, 48000, 16, Constant16(500, 10))));

        // Nothing plays: the buffer is left alone.
        EXPECT_EQ(0u, AudCheckCompoundPlay());
        EXPECT_EQ(std::vector<i16>(384, 77), Frame());

        EXPECT_EQ(0u, AudSetCompound(2, AUD_COMPOUND_PLAY_LOOP));
        EXPECT_EQ(0u, AudSetCompound(150, AUD_COMPOUND_PLAY_ONCE));
        EXPECT_EQ(1u, AudCheckCompoundPlay());
        u32 ret = 1;
        EXPECT_EQ(std::vector<i16>(384, 1010), Frame(384, &ret));
        EXPECT_EQ(0u, ret);
        // 250 samples of the one-shot left; the loop has 116 and wraps.
        std::vector<i16> f = Frame();
        for (u32 i = 0; i < 384; ++i) {
            const i16 want = static_cast<i16>((i < 250 ? 1000 : 0) + (i < 116 ? 10 : 0));
            ASSERT_EQ(want, f[i]) << i;
        }
        EXPECT_EQ(0u, AudGetFlashNodeByID(150)->active);
        EXPECT_EQ(AUD_COMPOUND_PLAY_STOPPED, AudGetFlashNodeByID(150)->playType);
        EXPECT_EQ(std::vector<u32>{150}, events.Ends());
        // The loop goes on from its start.
        EXPECT_EQ(std::vector<i16>(384, 10), Frame());
        EXPECT_EQ(1u, AudCheckCompoundPlay());

        // Stopping the loop (id below 100: no event).
        EXPECT_EQ(0u, AudProPlayCompound(2, AUD_COMPOUND_PLAY_STOP));
        EXPECT_EQ(0u, AudGetFlashNodeByID(2)->active);
        EXPECT_EQ(0u, AudCheckCompoundPlay());
        EXPECT_EQ(std::vector<i16>(384, 77), Frame());
        EXPECT_EQ(std::vector<u32>{150}, events.Ends());

        // A once tone stopped by stop-all ends with its event.
        EXPECT_EQ(0u, AudProPlayCompound(150, AUD_COMPOUND_PLAY_ONCE));
        (void)Frame();
        AudStopAllCompound();
        EXPECT_EQ((std::vector<u32>{150, 150}), events.Ends());
        EXPECT_EQ(AudGetFlashNodeByID(150)->length, AudGetFlashNodeByID(150)->remaining);
        EXPECT_EQ(0u, events.Others());
    });
}

TEST_F(ToneTest, StartRefusalsAndFrameSizes)
{
    // In a child: the tones post to the playback task, and a logger thread
    // started here would stop later forked tests under the thread checker.
    InEngineProcess([] {
        ASSERT_EQ(0u, Load(5, MakeWav(1, 1, 48000, 16, Constant16(100, 3))));
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudSetCompound(5, 3));
        EXPECT_EQ(0u, AudGetFlashNodeByID(5)->active);
        EXPECT_EQ(0u, AudSetCompound(5, AUD_COMPOUND_PLAY_LOOP));
        // An unknown id stops everything.
        EXPECT_EQ(0xFFFFFFFFu, AudSetCompound(99, AUD_COMPOUND_PLAY_ONCE));
        EXPECT_EQ(0u, AudGetFlashNodeByID(5)->active);
        EXPECT_EQ(0u, AudCheckCompoundPlay());

        EXPECT_EQ(0u, AudSetCompound(5, AUD_COMPOUND_PLAY_LOOP));
        std::vector<i16> big(1536, 77);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudGetCompound(big.data(), 1536));
        EXPECT_EQ(std::vector<i16>(1536, 77), big);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudGetCompound(big.data(), 0));
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudGetCompound(nullptr, 384));
        // The largest frame wraps the 100-sample loop.
        EXPECT_EQ(0u, AudGetCompound(big.data(), 1535));
        EXPECT_EQ(3, big[99]);
        EXPECT_EQ(0, big[100]);
        EXPECT_EQ(77, big[1535]);

        AudCompoundInfo info;
        EXPECT_EQ(0u, AudGetCompoundInfo(&info, sizeof(info)));
        EXPECT_EQ(1u, info.playing);
        EXPECT_EQ(1u, info.enable[6]);
        EXPECT_NE(0u, AudGetCompoundInfo(&info, AUD_COMPOUND_INFO_SIZE - 1));
        EXPECT_STREQ("AUDIO_E_COMPOUND_RING1", AudGetCompoundTypeName(6));
        EXPECT_STREQ("AUDIO_E_COMPOUND_BUTT ", AudGetCompoundTypeName(70));
    });
}

// The one-shot over a loop: the loop stops, the one-shot plays to its end
// and raises its event, the loop is asked back through AUDCTRL and plays
// again from its start.
TEST(ToneEngineTest, OneShotOverALoopResumesTheLoop)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudCompoundInit());
        EngineTask ctrl("AUDCTRL");
        EventRecorder events;
        ASSERT_EQ(0u, Load(5, MakeWav(1, 1, 48000, 16, Constant16(1000, 10))));
        ASSERT_EQ(0u, Load(300, MakeWav(1, 1, 48000, 16, Constant16(384, 2000))));

        ASSERT_EQ(0u, AudProPlayCompound(5, AUD_COMPOUND_PLAY_LOOP));
        EXPECT_EQ(std::vector<i16>(384, 10), Frame());
        ASSERT_EQ(0u, AudProPlayCompound(300, AUD_COMPOUND_PLAY_ONCE));
        AudLastFlashInfo last{};
        ASSERT_EQ(0u, AudGetLastFlashInfo(&last, sizeof(last)));
        EXPECT_EQ(5u, last.toneId);
        EXPECT_EQ(AUD_LAST_FLASH_PENDING, last.state);
        EXPECT_EQ(0u, AudGetFlashNodeByID(5)->active);
        EXPECT_EQ(std::vector<i16>(384, 2000), Frame());
        EXPECT_EQ(std::vector<u32>{300}, events.Ends());

        ASSERT_TRUE(ctrl.WaitCount(1));
        const Got got = ctrl.All().at(0);
        EXPECT_EQ(MSG_PLAY_COMPOUND, got.msg.msgId);
        EXPECT_EQ(5, got.msg.sdwParam1);
        EXPECT_EQ(AUD_COMPOUND_PLAY_LOOP, got.msg.sdwParam2);
        EXPECT_EQ("AUDMCTRL", got.sendTask);
        ASSERT_EQ(0u, AudGetLastFlashInfo(&last, sizeof(last)));
        EXPECT_EQ(AUD_LAST_FLASH_NONE, last.state);

        // The playback task takes the message back: the loop from its start.
        ASSERT_EQ(0u, AudProPlayCompound(static_cast<u32>(got.msg.sdwParam1), static_cast<u32>(got.msg.sdwParam2)));
        EXPECT_EQ(AudGetFlashNodeByID(5)->length, AudGetFlashNodeByID(5)->remaining);
        EXPECT_EQ(std::vector<i16>(384, 10), Frame());

        // The one-shot again, then stopping the pending loop by its id.
        ASSERT_EQ(0u, AudProPlayCompound(300, AUD_COMPOUND_PLAY_ONCE));
        ASSERT_EQ(0u, AudProPlayCompound(5, AUD_COMPOUND_PLAY_STOP));
        ASSERT_EQ(0u, AudGetLastFlashInfo(&last, sizeof(last)));
        EXPECT_EQ(AUD_LAST_FLASH_STOPPED, last.state);
        EXPECT_EQ(std::vector<i16>(384, 2000), Frame());
        EXPECT_EQ((std::vector<u32>{300, 300}), events.Ends());
        EXPECT_EQ(1u, ctrl.Drain().size());
        AudCompoundDel();
    });
}

// MSG_FLASH_DATA as the playback task takes it from its queue.
TEST(ToneEngineTest, FlashDataMessageLoadsTheTone)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudCompoundInit());
        std::mutex mutex;
        std::condition_variable done;
        std::vector<u32> results;
        EngineTask ao("AUDAO", 0, true, [&](TagMsgBlock *, const Got &got) {
            if (got.msg.msgId == MSG_FLASH_DATA) {
                const u32 r = AudAoProFlashData(&got.msg);
                std::lock_guard<std::mutex> lock(mutex);
                results.push_back(r);
                done.notify_all();
            }
        });
        const std::string file = MakeWav(1, 1, 16000, 16, Constant16(160, 500));
        const std::string good = Record(9, file);
        const std::string wrongType = Record(10, file, 1);
        const std::string bad = Record(11, file.substr(0, 30));
        for (const std::string *r : {&good, &wrongType, &bad}) {
            AudioMsg msg = WithData(MSG_FLASH_DATA, *r);
            ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &msg, 1));
        }
        {
            // The handler's work is done once its result is in.
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return results.size() == 3; }));
            EXPECT_EQ((std::vector<u32>{0, AUD_ENG_ERR_BAD_VALUE, AUD_ENG_ERR_STEP_3}), results);
        }
        ASSERT_NE(nullptr, AudGetFlashNodeByID(9));
        EXPECT_EQ(480u * 2u, AudGetFlashNodeByID(9)->length);
        EXPECT_EQ(nullptr, AudGetFlashNodeByID(10));
        // A message without data.
        AudioMsg none = WithData(MSG_FLASH_DATA, good);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAoProFlashData(&none));
        AudCompoundDel();
    });
}

}  // namespace
