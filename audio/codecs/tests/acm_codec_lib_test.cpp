// The codec libraries as the engine reaches them: loaded from the library
// folder by the engine's codec-library manager, their operation tables
// driven slot by slot in the codec manager's calling sequence, and their
// streams checked against ffmpeg's own G.711, G.722 and G.729 codecs.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_codec_op.h"
#include "acm_codec_signal.h"
#include "aud_dyn_library.h"
#include "nuvi_testing.h"

namespace {

using acmtest::Samples;

const std::string kLibDir = ACM_CODEC_LIB_DIR;
const std::string kTestDir = ACM_CODEC_TEST_DIR;

struct Library {
    const char *file;
    const char *name;
};
const Library kLibraries[] = {
    {"libnuvi_codec_g711.so", ACM_CODEC_NAME_G711},
    {"libnuvi_codec_g722.so", ACM_CODEC_NAME_G722},
    {"libnuvi_codec_g729.so", ACM_CODEC_NAME_G729},
    {"libnuvi_codec_opus.so", ACM_CODEC_NAME_OPUS},
};

// Blocks handed out by the manager's allocation functions and not yet freed.
std::atomic<int> g_liveBlocks{0};
void *CountingMalloc(u32 size, const char *file, u32 /*line*/)
{
    EXPECT_NE(nullptr, file);
    void *block = std::malloc(size);
    if (block != nullptr) {
        g_liveBlocks++;
    }
    return block;
}
void CountingFree(void *address, const char *file, u32 /*line*/)
{
    EXPECT_NE(nullptr, file);
    if (address != nullptr) {
        g_liveBlocks--;
        std::free(address);
    }
}

// The head of a manager's channel object: the create operations store the
// instance handle in its first field.
struct ChannelObject {
    void *handle;
    u8 rest[632];
};

const AcmCodecOp *Table(const char *name)
{
    void *cell = nullptr;
    DynLibraryGetAddrByName(&cell, name);
    return static_cast<const AcmCodecOp *>(cell);
}

using Fill = std::function<void(ACM_S_CODEC_INFO &)>;

// The manager's settings per codec (the words it writes before SET).
void G711MuEnc(ACM_S_CODEC_INFO &i)
{
    i.ulMode = 0, i.ulEncMode = 0, i.ulG711Law = ACM_G711_LAW_MU;
}
void G711AEnc(ACM_S_CODEC_INFO &i)
{
    i.ulMode = 0, i.ulEncMode = 0, i.ulG711Law = ACM_G711_LAW_A;
}
void G711MuDec(ACM_S_CODEC_INFO &i)
{
    i.ulDecMode = 0, i.ulG711Law = ACM_G711_LAW_MU;
}
void G711ADec(ACM_S_CODEC_INFO &i)
{
    i.ulMode = 1, i.ulDecMode = 0, i.ulG711Law = ACM_G711_LAW_A;
}
void G722Enc(ACM_S_CODEC_INFO &i)
{
    i.ulMode = 0, i.ulEncMode = 0, i.ulEncBitrate = 64000;
}
void G722Dec(ACM_S_CODEC_INFO &i)
{
    i.ulMode = 1, i.ulEncMode = 0, i.ulDecMode = 1, i.ulDecBitrate = 64000;
}
void G729Enc(ACM_S_CODEC_INFO &i)
{
    i.ulEncMode = 0;
}
void G729Dec(ACM_S_CODEC_INFO &i)
{
    i.ulDecMode = 0;
}
Fill OpusEnc(u32 rate, u32 channels, u32 kbits, u32 frame)
{
    return [=](ACM_S_CODEC_INFO &i) {
        i.ulSampleRate = rate, i.ulChannels = channels, i.ulEncBitrate = kbits * 1000, i.ulEncFrameLen = frame;
    };
}
Fill OpusDec(u32 rate, u32 channels, u32 conceal, u32 frame)
{
    return [=](ACM_S_CODEC_INFO &i) {
        i.ulSampleRate = rate, i.ulChannels = channels, i.ulDecBitrate = rate == 48000 ? 64000 : 24000,
        i.ulDecMode = conceal, i.ulDecFrameLen = frame;
    };
}

// One encoder or decoder instance of a table, created the manager's way
// (with its allocation functions, or plainly) and set up with fill; deleted
// with the object.
class Instance {
public:
    Instance(const AcmCodecOp *op, bool encoder, bool withMemory, const Fill &fill) : op_(op), encoder_(encoder)
    {
        ChannelObject object{};
        if (op_ == nullptr) {
            return;
        }
        if (encoder) {
            createResult_ =
                withMemory ? op_->pCreateEncMem(&object, CountingMalloc, CountingFree) : op_->pCreateEnc(&object);
        } else {
            createResult_ =
                withMemory ? op_->pCreateDecMem(&object, CountingMalloc, CountingFree) : op_->pCreateDec(&object);
        }
        handle_ = object.handle;
        if (createResult_ == ACM_CODEC_OK && handle_ != nullptr) {
            setResult_ = Set(fill);
        }
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    ~Instance()
    {
        if (handle_ != nullptr) {
            EXPECT_EQ(ACM_CODEC_OK, encoder_ ? op_->pDeleteEnc(handle_) : op_->pDeleteDec(handle_));
        }
    }
    bool ok() const { return handle_ != nullptr && createResult_ == ACM_CODEC_OK && setResult_ == ACM_CODEC_OK; }
    void *handle() const { return handle_; }
    // pGetDefaultInfo, fill, then SET.
    u32 Set(const Fill &fill) const
    {
        ACM_S_CODEC_INFO info;
        std::memset(&info, 0xA5, sizeof(info));
        EXPECT_EQ(ACM_CODEC_OK, op_->pGetDefaultInfo(&info));
        fill(info);
        return Control(ACM_CODEC_CTRL_SET, &info);
    }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info) const
    {
        return encoder_ ? op_->pFuncEncCtrl(handle_, command, info) : op_->pFuncDecCtrl(handle_, command, info);
    }
    ACM_S_CODEC_INFO Get() const
    {
        ACM_S_CODEC_INFO info{};
        EXPECT_EQ(ACM_CODEC_OK, Control(ACM_CODEC_CTRL_GET, &info));
        return info;
    }
    u32 Encode(const int16_t *in, u32 samples, u8 *out, u32 *outBytes, u64 *aux = nullptr) const
    {
        ACM_S_ENC_PROC record{};
        record.psInData = in;
        record.ulInSamples = samples;
        record.pucOutData = out;
        record.ulOutBytes = 0x7777;
        const u32 ret = op_->pFucEncode(handle_, &record);
        *outBytes = record.ulOutBytes;
        if (aux != nullptr) {
            *aux = record.ullAuxInfo;
        }
        return ret;
    }
    u32 Decode(const u8 *in, u32 bytes, int16_t *out, u32 *outSamples, u32 loss = ACM_PACKET_RECEIVED) const
    {
        ACM_S_DEC_PROC record{};
        record.pwOutData = out;
        record.pucInData = in;
        record.ulInBytes = bytes;
        record.ulOutSamples = 0x7777;
        const u32 ret = op_->pFucDecode(handle_, &record, loss);
        *outSamples = record.ulOutSamples;
        return ret;
    }
    // A mono signal in frames of frame samples, one pFucEncode per frame.
    std::string EncodeFrames(const Samples &x, u32 frame) const
    {
        std::string stream;
        std::vector<u8> out(ACM_OPUS_MAX_PACKET_BYTES);
        for (size_t at = 0; at + frame <= x.size(); at += frame) {
            u32 bytes = 0;
            const u32 ret = Encode(&x[at], frame, out.data(), &bytes);
            EXPECT_EQ(ACM_CODEC_OK, ret) << at;
            if (ret != ACM_CODEC_OK) {
                break;
            }
            stream.append(reinterpret_cast<const char *>(out.data()), bytes);
        }
        return stream;
    }
    // A stream in pieces of frameBytes, one pFucDecode per piece.
    Samples DecodeFrames(const std::string &stream, u32 frameBytes) const
    {
        Samples x;
        std::vector<int16_t> out(4096);
        for (size_t at = 0; at + frameBytes <= stream.size(); at += frameBytes) {
            u32 samples = 0;
            const u32 ret = Decode(reinterpret_cast<const u8 *>(stream.data()) + at, frameBytes, out.data(), &samples);
            EXPECT_EQ(ACM_CODEC_OK, ret) << at;
            if (ret != ACM_CODEC_OK) {
                break;
            }
            x.insert(x.end(), out.begin(), out.begin() + samples);
        }
        return x;
    }

private:
    const AcmCodecOp *op_;
    const bool encoder_;
    void *handle_ = nullptr;
    u32 createResult_ = ACM_CODEC_ERR_NULL;
    u32 setResult_ = ACM_CODEC_ERR_NULL;
};

// ffmpeg with fixed arguments, quiet, overwriting its output.
bool Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
    return nuvi::testing::RunProgram(args);
}

class CodecLoaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DynLibraryMgrDelete();
        EXPECT_EQ(0, g_liveBlocks.load());
    }
};

class CodecLibTest : public CodecLoaderTest {
protected:
    void SetUp() override
    {
        for (const Library &lib : kLibraries) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kLibDir.c_str(), lib.file)) << lib.file;
        }
    }
    nuvi::testing::TempDir tmp_;
};

// ---- Loading and the tables ----

TEST_F(CodecLibTest, EachLibraryRegistersUnderItsCodecNameWithEverySlotTheSequenceUses)
{
    const DynLibManage *table = GetDynLibMgrTableHandle();
    ASSERT_EQ(4, table->count);
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        const AcmCodecOp *op = Table(lib.name);
        ASSERT_NE(nullptr, op);
        EXPECT_NE(nullptr, op->pGetDefaultInfo);
        EXPECT_NE(nullptr, op->pCreateEnc);
        EXPECT_NE(nullptr, op->pDeleteEnc);
        EXPECT_NE(nullptr, op->pCreateDec);
        EXPECT_NE(nullptr, op->pDeleteDec);
        EXPECT_NE(nullptr, op->pFuncEncCtrl);
        EXPECT_NE(nullptr, op->pFucEncode);
        EXPECT_NE(nullptr, op->pFuncDecCtrl);
        EXPECT_NE(nullptr, op->pFucDecode);
        EXPECT_NE(nullptr, op->pCreateEncMem);
        EXPECT_NE(nullptr, op->pCreateDecMem);
        EXPECT_EQ(std::string(lib.name) == ACM_CODEC_NAME_OPUS, op->pEncPack != nullptr);
        EXPECT_EQ(nullptr, op->pvReserved1);
        EXPECT_EQ(nullptr, op->pvReserved2);
        EXPECT_EQ(nullptr, op->pvReserved11);
        EXPECT_EQ(nullptr, op->pvReserved13);
    }
    // The loader's own names: lower case is not the codec's name.
    EXPECT_EQ(nullptr, Table("opus"));
}

TEST_F(CodecLoaderTest, EntryThatLeavesTheCellNullIsNotRegisteredAndTheOtherCodecsWork)
{
    for (const Library &lib : kLibraries) {
        if (std::string(lib.name) != ACM_CODEC_NAME_G729) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kLibDir.c_str(), lib.file)) << lib.file;
        }
    }
    EXPECT_EQ(DYN_LIB_ERR_NULL, DynLibraryMgrCreate(kTestDir.c_str(), "nuvi_test_acm_g729.so"));
    EXPECT_EQ(3, GetDynLibMgrTableHandle()->count);
    // The manager's fetch leaves its null cell: that codec's set-up fails.
    EXPECT_EQ(nullptr, Table(ACM_CODEC_NAME_G729));
    const struct {
        const char *name;
        Fill fill;
    } others[] = {{ACM_CODEC_NAME_G711, G711MuEnc},
                  {ACM_CODEC_NAME_G722, G722Enc},
                  {ACM_CODEC_NAME_OPUS, OpusEnc(48000, 1, 32, 960)}};
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        Instance enc(Table(other.name), true, true, other.fill);
        EXPECT_TRUE(enc.ok());
    }
    // A failed registration later leaves the real library in place.
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kLibDir.c_str(), "libnuvi_codec_g729.so"));
    const AcmCodecOp *real = Table(ACM_CODEC_NAME_G729);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(DYN_LIB_ERR_NULL, DynLibraryMgrCreate(kTestDir.c_str(), "nuvi_test_acm_g729.so"));
    EXPECT_EQ(real, Table(ACM_CODEC_NAME_G729));
    Instance enc(real, true, false, G729Enc);
    EXPECT_TRUE(enc.ok());
}

TEST_F(CodecLibTest, InstancesTakeTheManagersMemoryAndGiveItBack)
{
    const struct {
        const char *name;
        Fill enc;
        Fill dec;
    } cases[] = {
        {ACM_CODEC_NAME_G711, G711AEnc, G711ADec},
        {ACM_CODEC_NAME_G722, G722Enc, G722Dec},
        {ACM_CODEC_NAME_G729, G729Enc, G729Dec},
        {ACM_CODEC_NAME_OPUS, OpusEnc(48000, 2, 64, 960), OpusDec(48000, 2, 1, 960)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Instance enc(Table(c.name), true, true, c.enc);
            Instance dec(Table(c.name), false, true, c.dec);
            EXPECT_TRUE(enc.ok());
            EXPECT_TRUE(dec.ok());
            EXPECT_GE(g_liveBlocks.load(), 2);
        }
        EXPECT_EQ(0, g_liveBlocks.load());
    }
}

TEST_F(CodecLibTest, ControlGetGivesTheRecordLastSetAndRefusalsKeepIt)
{
    const struct {
        const char *name;
        bool encoder;
        Fill good;
        Fill bad;
    } cases[] = {
        {ACM_CODEC_NAME_G711, true, G711AEnc, [](ACM_S_CODEC_INFO &i) { i.ulG711Law = 2; }},
        {ACM_CODEC_NAME_G711, false, G711ADec, [](ACM_S_CODEC_INFO &i) { i.ulG711Law = 7; }},
        {ACM_CODEC_NAME_G722, true, G722Enc, [](ACM_S_CODEC_INFO &i) { i.ulEncBitrate = 32000; }},
        {ACM_CODEC_NAME_G722, false, G722Dec, [](ACM_S_CODEC_INFO &i) { i.ulDecBitrate = 0; }},
        {ACM_CODEC_NAME_OPUS, true, OpusEnc(16000, 1, 24, 320), OpusEnc(16000, 3, 24, 320)},
        {ACM_CODEC_NAME_OPUS, true, OpusEnc(16000, 1, 24, 320), OpusEnc(44100, 1, 24, 882)},
        {ACM_CODEC_NAME_OPUS, true, OpusEnc(16000, 1, 24, 320), OpusEnc(16000, 1, 0, 320)},
        {ACM_CODEC_NAME_OPUS, false, OpusDec(48000, 2, 1, 960), OpusDec(48000, 0, 1, 960)},
        {ACM_CODEC_NAME_OPUS, false, OpusDec(48000, 2, 1, 960), OpusDec(48000, 2, 1, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.encoder ? " encoder" : " decoder"));
        const AcmCodecOp *op = Table(c.name);
        Instance inst(op, c.encoder, false, c.good);
        ASSERT_TRUE(inst.ok());
        ACM_S_CODEC_INFO wanted;
        op->pGetDefaultInfo(&wanted);
        c.good(wanted);
        const ACM_S_CODEC_INFO set = inst.Get();
        EXPECT_EQ(0, std::memcmp(&wanted, &set, sizeof(set)));
        EXPECT_EQ(ACM_CODEC_ERR_PARAM, inst.Set(c.bad));
        const ACM_S_CODEC_INFO kept = inst.Get();
        EXPECT_EQ(0, std::memcmp(&set, &kept, sizeof(kept)));
        // APPLY takes a record read with GET.
        ACM_S_CODEC_INFO read = inst.Get();
        EXPECT_EQ(ACM_CODEC_OK, inst.Control(ACM_CODEC_CTRL_APPLY, &read));
        EXPECT_EQ(ACM_CODEC_ERR_CMD, inst.Control(3, &read));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, inst.Control(ACM_CODEC_CTRL_SET, nullptr));
    }
}

TEST_F(CodecLibTest, CallsWithoutHandleRecordOrBuffersAreRefused)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        const AcmCodecOp *op = Table(lib.name);
        ACM_S_CODEC_INFO info;
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pGetDefaultInfo(nullptr));
        ASSERT_EQ(ACM_CODEC_OK, op->pGetDefaultInfo(&info));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pCreateEnc(nullptr));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pCreateDecMem(nullptr, CountingMalloc, CountingFree));
        ChannelObject object{};
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pCreateEncMem(&object, nullptr, CountingFree));
        EXPECT_EQ(nullptr, object.handle);
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pDeleteEnc(nullptr));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pDeleteDec(nullptr));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFuncEncCtrl(nullptr, ACM_CODEC_CTRL_SET, &info));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFuncDecCtrl(nullptr, ACM_CODEC_CTRL_SET, &info));
        ACM_S_ENC_PROC enc{};
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFucEncode(nullptr, &enc));
        ACM_S_DEC_PROC dec{};
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFucDecode(nullptr, &dec, ACM_PACKET_RECEIVED));

        Instance e(op, true, false, [](ACM_S_CODEC_INFO &) {});
        Instance d(op, false, false, [](ACM_S_CODEC_INFO &) {});
        ASSERT_TRUE(e.ok());
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFucEncode(e.handle(), nullptr));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pFucDecode(d.handle(), nullptr, ACM_PACKET_RECEIVED));
        std::vector<int16_t> pcm(960, 0);
        std::vector<u8> bytes(ACM_OPUS_MAX_PACKET_BYTES, 0);
        u32 count = 0;
        EXPECT_EQ(ACM_CODEC_ERR_NULL, e.Encode(nullptr, 80, bytes.data(), &count));
        EXPECT_EQ(0u, count);
        EXPECT_EQ(ACM_CODEC_ERR_NULL, e.Encode(pcm.data(), 80, nullptr, &count));
        EXPECT_EQ(ACM_CODEC_ERR_NULL, d.Decode(nullptr, 10, pcm.data(), &count));
        EXPECT_EQ(0u, count);
        EXPECT_EQ(ACM_CODEC_ERR_NULL, d.Decode(bytes.data(), 10, nullptr, &count));
    }
}

TEST_F(CodecLibTest, InputLengthsOutsideWhatTheCodecTakesAreRefusedWhole)
{
    const struct {
        const char *name;
        Fill enc;
        Fill dec;
        std::vector<u32> badSamples;
        u32 goodSamples;
        std::vector<u32> badBytes;
        u32 goodBytes;
    } cases[] = {
        {ACM_CODEC_NAME_G711,
         G711MuEnc,
         G711MuDec,
         {0, ACM_G711_MAX_CALL_SAMPLES + 1},
         ACM_G711_MAX_CALL_SAMPLES,
         {0, ACM_G711_MAX_CALL_SAMPLES + 1},
         ACM_G711_MAX_CALL_SAMPLES},
        {ACM_CODEC_NAME_G722,
         G722Enc,
         G722Dec,
         {0, 161, ACM_G722_MAX_CALL_SAMPLES + 2},
         ACM_G722_MAX_CALL_SAMPLES,
         {0, ACM_G722_MAX_CALL_SAMPLES / 2 + 1},
         ACM_G722_MAX_CALL_SAMPLES / 2},
        {ACM_CODEC_NAME_G729,
         G729Enc,
         G729Dec,
         {0, 79, 120, ACM_G729_MAX_CALL_SAMPLES + 80},
         ACM_G729_MAX_CALL_SAMPLES,
         {0, 9, 15, 70},
         60},
        {ACM_CODEC_NAME_OPUS, OpusEnc(48000, 1, 32, 960), OpusDec(48000, 1, 1, 960), {0, 480, 959, 961}, 960, {0}, 0},
    };
    std::vector<int16_t> pcm(4096, 1000);
    std::vector<u8> bytes(4096, 0x55);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance enc(Table(c.name), true, false, c.enc);
        Instance dec(Table(c.name), false, false, c.dec);
        ASSERT_TRUE(enc.ok());
        ASSERT_TRUE(dec.ok());
        u32 count = 0;
        for (u32 n : c.badSamples) {
            EXPECT_EQ(ACM_CODEC_ERR_LENGTH, enc.Encode(pcm.data(), n, bytes.data(), &count)) << n;
            EXPECT_EQ(0u, count);
        }
        EXPECT_EQ(ACM_CODEC_OK, enc.Encode(pcm.data(), c.goodSamples, bytes.data(), &count));
        EXPECT_GT(count, 0u);
        for (u32 n : c.badBytes) {
            EXPECT_EQ(ACM_CODEC_ERR_LENGTH, dec.Decode(bytes.data(), n, pcm.data(), &count)) << n;
            EXPECT_EQ(0u, count);
        }
        if (c.goodBytes != 0) {
            EXPECT_EQ(ACM_CODEC_OK, dec.Decode(bytes.data(), c.goodBytes, pcm.data(), &count));
            EXPECT_GT(count, 0u);
        }
    }
}

TEST_F(CodecLibTest, LostPacketsAreConcealedOnlyByTheCodecsThatConceal)
{
    const struct {
        const char *name;
        Fill dec;
        u32 bytes;
        u32 samples;
    } cases[] = {
        {ACM_CODEC_NAME_G711, G711MuDec, 80, 0},
        {ACM_CODEC_NAME_G722, G722Dec, 80, 0},
        {ACM_CODEC_NAME_G729, G729Dec, 20, 160},
        {ACM_CODEC_NAME_G729, G729Dec, 0, 80},
        {ACM_CODEC_NAME_OPUS, OpusDec(48000, 2, 1, 960), 0, 1920},
        {ACM_CODEC_NAME_OPUS, OpusDec(16000, 1, 1, 320), 0, 320},
        {ACM_CODEC_NAME_OPUS, OpusDec(48000, 2, 0, 960), 0, 0},
    };
    std::vector<int16_t> out(4096);
    const std::vector<u8> last(80, 0xD5);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.samples));
        Instance dec(Table(c.name), false, false, c.dec);
        ASSERT_TRUE(dec.ok());
        u32 count = 0;
        EXPECT_EQ(ACM_CODEC_OK, dec.Decode(c.bytes == 0 ? nullptr : last.data(), c.bytes, out.data(), &count, 1));
        EXPECT_EQ(c.samples, count);
    }
}

// ---- Streams against ffmpeg ----

TEST_F(CodecLibTest, FfmpegDecodesOurG722At64kbitAsTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 16000, -6, 2 * 16000);
    Instance enc(Table(ACM_CODEC_NAME_G722), true, true, G722Enc);
    ASSERT_TRUE(enc.ok());
    const std::string stream = enc.EncodeFrames(source, 160);
    ASSERT_EQ(source.size() / 2, stream.size());
    nuvi::testing::WriteFile(tmp_.file("ours.g722"), stream);
    ASSERT_TRUE(Ffmpeg({"-f", "g722", "-i", tmp_.file("ours.g722"), "-f", "s16le", "-ac", "1", "-ar", "16000",
                        tmp_.file("ffmpeg.raw")}));
    const Samples decoded = acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("ffmpeg.raw")));
    ASSERT_GE(decoded.size(), source.size() - 320);
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 16000, 4000, 16000, 990, 1010), 2.0);
    const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, 200, 4000, 16000);
    EXPECT_GE(a.snrDb, 25.0) << "delay " << a.delay;
}

TEST_F(CodecLibTest, OurG722DecodesFfmpegsStreamAsTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 16000, -6, 2 * 16000);
    nuvi::testing::WriteFile(tmp_.file("source.raw"), acmtest::ToBytes(source));
    ASSERT_TRUE(Ffmpeg({"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", tmp_.file("source.raw"), "-c:a", "g722", "-f",
                        "g722", tmp_.file("ffmpeg.g722")}));
    const std::string stream = nuvi::testing::ReadFile(tmp_.file("ffmpeg.g722"));
    ASSERT_GE(stream.size(), source.size() / 2 - 160);
    Instance dec(Table(ACM_CODEC_NAME_G722), false, true, G722Dec);
    ASSERT_TRUE(dec.ok());
    // The manager hands G.722 over in 80-byte frames.
    const Samples decoded = dec.DecodeFrames(stream, 80);
    ASSERT_GE(decoded.size(), source.size() - 320);
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 16000, 4000, 16000, 990, 1010), 2.0);
    const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, 200, 4000, 16000);
    EXPECT_GE(a.snrDb, 25.0) << "delay " << a.delay;
}

struct G711Case {
    const char *law;
    const char *format;
    const char *ffmpegCodec;
    Fill enc;
    Fill dec;
};
const G711Case kG711Cases[] = {
    {"mu-law", "mulaw", "pcm_mulaw", G711MuEnc, G711MuDec},
    {"A-law", "alaw", "pcm_alaw", G711AEnc, G711ADec},
};

TEST_F(CodecLibTest, FfmpegDecodesOurG711BothLawsAsTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 8000, -6, 2 * 8000);
    for (const G711Case &c : kG711Cases) {
        SCOPED_TRACE(c.law);
        Instance enc(Table(ACM_CODEC_NAME_G711), true, false, c.enc);
        ASSERT_TRUE(enc.ok());
        const std::string stream = enc.EncodeFrames(source, 80);
        ASSERT_EQ(source.size(), stream.size());
        const std::string in = tmp_.file(std::string("ours.") + c.format);
        const std::string out = tmp_.file(std::string(c.format) + ".raw");
        nuvi::testing::WriteFile(in, stream);
        ASSERT_TRUE(Ffmpeg({"-f", c.format, "-ar", "8000", "-ac", "1", "-i", in, "-f", "s16le", out}));
        const Samples decoded = acmtest::FromBytes(nuvi::testing::ReadFile(out));
        ASSERT_EQ(source.size(), decoded.size());
        EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 8000, 0, 8000, 990, 1010), 2.0);
        const acmtest::Aligned a = acmtest::AlignedSnr(source, decoded, 0, 0, source.size());
        EXPECT_GE(a.snrDb, 33.0);
    }
}

TEST_F(CodecLibTest, OurG711DecodesFfmpegsStreamsBothLawsAsTheTone)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 8000, -6, 2 * 8000);
    nuvi::testing::WriteFile(tmp_.file("source.raw"), acmtest::ToBytes(source));
    for (const G711Case &c : kG711Cases) {
        SCOPED_TRACE(c.law);
        const std::string out = tmp_.file(std::string("ffmpeg.") + c.format);
        ASSERT_TRUE(Ffmpeg({"-f", "s16le", "-ar", "8000", "-ac", "1", "-i", tmp_.file("source.raw"), "-c:a",
                            c.ffmpegCodec, "-f", c.format, out}));
        const std::string stream = nuvi::testing::ReadFile(out);
        ASSERT_EQ(source.size(), stream.size());
        Instance dec(Table(ACM_CODEC_NAME_G711), false, false, c.dec);
        ASSERT_TRUE(dec.ok());
        const Samples decoded = dec.DecodeFrames(stream, 80);
        ASSERT_EQ(source.size(), decoded.size());
        EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 8000, 0, 8000, 990, 1010), 2.0);
        EXPECT_GE(acmtest::AlignedSnr(source, decoded, 0, 0, source.size()).snrDb, 33.0);
    }
}

TEST_F(CodecLibTest, FfmpegDecodesOurG729AAsTheToneAtItsLevel)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const Samples source = acmtest::Tone(1000, 8000, -6, 2 * 8000);
    Instance enc(Table(ACM_CODEC_NAME_G729), true, false, G729Enc);
    ASSERT_TRUE(enc.ok());
    const std::string stream = enc.EncodeFrames(source, ACM_G729_FRAME_SAMPLES);
    ASSERT_EQ(source.size() / 8, stream.size());
    nuvi::testing::WriteFile(tmp_.file("ours.g729"), stream);
    ASSERT_TRUE(Ffmpeg({"-f", "g729", "-i", tmp_.file("ours.g729"), "-f", "s16le", "-ac", "1", "-ar", "8000",
                        tmp_.file("ffmpeg.raw")}));
    const Samples decoded = acmtest::FromBytes(nuvi::testing::ReadFile(tmp_.file("ffmpeg.raw")));
    ASSERT_GE(decoded.size(), source.size() - 160);
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(decoded, 8000, 2000, 8000, 990, 1010), 5.0);
    EXPECT_NEAR(acmtest::LevelDb(source, 2000, 8000), acmtest::LevelDb(decoded, 2000, 8000), 3.0);
    // Our own decoder reads the same stream in the manager's 10-byte frames.
    Instance dec(Table(ACM_CODEC_NAME_G729), false, false, G729Dec);
    ASSERT_TRUE(dec.ok());
    const Samples ours = dec.DecodeFrames(stream, ACM_G729_FRAME_BYTES);
    ASSERT_EQ(source.size(), ours.size());
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(ours, 8000, 2000, 8000, 990, 1010), 5.0);
    EXPECT_NEAR(acmtest::LevelDb(source, 2000, 8000), acmtest::LevelDb(ours, 2000, 8000), 3.0);
}

// ---- Opus ----

TEST_F(CodecLibTest, OpusStereoAt48kHzRoundTripsThroughEncodePackAndDecode)
{
    const u32 frame = 960;
    const size_t n = 2 * 48000;
    const Samples left = acmtest::Tone(1000, 48000, -6, n);
    const Samples right = acmtest::Tone(1500, 48000, -9, n, 0.5);
    const AcmCodecOp *op = Table(ACM_CODEC_NAME_OPUS);
    Instance enc(op, true, false, OpusEnc(48000, 2, 64, frame));
    Instance dec(op, false, false, OpusDec(48000, 2, 1, frame));
    ASSERT_TRUE(enc.ok());
    ASSERT_TRUE(dec.ok());
    Samples outLeft;
    Samples outRight;
    std::vector<int16_t> block(2 * frame);
    std::vector<u8> encoded(ACM_OPUS_MAX_PACKET_BYTES);
    std::vector<u8> payload(ACM_OPUS_MAX_PACKET_BYTES);
    std::vector<int16_t> out(2 * frame);
    for (size_t at = 0; at + frame <= n; at += frame) {
        std::copy(left.begin() + at, left.begin() + at + frame, block.begin());
        std::copy(right.begin() + at, right.begin() + at + frame, block.begin() + frame);
        u32 bytes = 0;
        u64 aux = 0;
        ASSERT_EQ(ACM_CODEC_OK, enc.Encode(block.data(), frame, encoded.data(), &bytes, &aux));
        ASSERT_GT(bytes, 0u);
        const ACM_S_ENC_PACK pack = {aux, encoded.data(), bytes};
        u32 payloadBytes = 0;
        ASSERT_EQ(ACM_CODEC_OK, op->pEncPack(enc.handle(), &pack, 1, payload.data(), &payloadBytes));
        ASSERT_EQ(bytes, payloadBytes);
        EXPECT_EQ(0, std::memcmp(encoded.data(), payload.data(), bytes));
        u32 samples = 0;
        ASSERT_EQ(ACM_CODEC_OK, dec.Decode(payload.data(), payloadBytes, out.data(), &samples));
        ASSERT_EQ(2 * frame, samples);
        outLeft.insert(outLeft.end(), out.begin(), out.begin() + frame);
        outRight.insert(outRight.end(), out.begin() + frame, out.end());
    }
    const acmtest::Aligned l = acmtest::AlignedSnr(left, outLeft, 1000, 9600, 48000);
    const acmtest::Aligned r = acmtest::AlignedSnr(right, outRight, 1000, 9600, 48000);
    // Each channel against its own tone: the planar halves stay in order.
    EXPECT_GE(l.snrDb, 20.0) << "delay " << l.delay;
    EXPECT_GE(r.snrDb, 20.0) << "delay " << r.delay;
    EXPECT_NEAR(1000.0, acmtest::ToneFrequency(outLeft, 48000, 9600, 48000, 990, 1010), 2.0);
    EXPECT_NEAR(1500.0, acmtest::ToneFrequency(outRight, 48000, 9600, 48000, 1490, 1510), 2.0);
}

TEST_F(CodecLibTest, OpusFailedFrameLengthChangeKeepsTheOldLength)
{
    Instance enc(Table(ACM_CODEC_NAME_OPUS), true, false, OpusEnc(48000, 1, 32, 960));
    ASSERT_TRUE(enc.ok());
    const Samples pcm = acmtest::Tone(1000, 48000, -6, 2880);
    std::vector<u8> out(ACM_OPUS_MAX_PACKET_BYTES);
    u32 bytes = 0;
    for (u32 frame : {1000u, 0u, 5760u}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(ACM_CODEC_ERR_PARAM, enc.Set(OpusEnc(48000, 1, 32, frame)));
        EXPECT_EQ(960u, enc.Get().ulEncFrameLen);
        EXPECT_EQ(ACM_CODEC_OK, enc.Encode(pcm.data(), 960, out.data(), &bytes));
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(ACM_CODEC_ERR_LENGTH, enc.Encode(pcm.data(), frame, out.data(), &bytes));
    }
    // A good change takes.
    ASSERT_EQ(ACM_CODEC_OK, enc.Set(OpusEnc(48000, 1, 32, 480)));
    EXPECT_EQ(480u, enc.Get().ulEncFrameLen);
    EXPECT_EQ(ACM_CODEC_OK, enc.Encode(pcm.data(), 480, out.data(), &bytes));
    EXPECT_EQ(ACM_CODEC_ERR_LENGTH, enc.Encode(pcm.data(), 960, out.data(), &bytes));
}

TEST_F(CodecLibTest, OpusPackRefusesWhatTheEncoderDidNotGive)
{
    const AcmCodecOp *op = Table(ACM_CODEC_NAME_OPUS);
    Instance enc(op, true, false, OpusEnc(16000, 1, 24, 320));
    ASSERT_TRUE(enc.ok());
    std::vector<u8> encoded(ACM_OPUS_MAX_PACKET_BYTES);
    std::vector<u8> payload(ACM_OPUS_MAX_PACKET_BYTES);
    u32 out = 0;
    const ACM_S_ENC_PACK early = {320, encoded.data(), 10};
    // Nothing encoded yet.
    EXPECT_EQ(ACM_CODEC_ERR_PARAM, op->pEncPack(enc.handle(), &early, 1, payload.data(), &out));
    const Samples pcm = acmtest::Tone(1000, 16000, -6, 320);
    u32 bytes = 0;
    u64 aux = 0;
    ASSERT_EQ(ACM_CODEC_OK, enc.Encode(pcm.data(), 320, encoded.data(), &bytes, &aux));
    EXPECT_EQ(320u, aux);
    const struct {
        ACM_S_ENC_PACK pack;
        u32 frames;
        u32 result;
    } cases[] = {
        {{aux, encoded.data(), bytes}, 2, ACM_CODEC_ERR_LENGTH},
        {{aux, encoded.data(), 0}, 1, ACM_CODEC_ERR_LENGTH},
        {{aux, encoded.data(), ACM_OPUS_MAX_PACKET_BYTES + 1}, 1, ACM_CODEC_ERR_LENGTH},
        {{aux + 1, encoded.data(), bytes}, 1, ACM_CODEC_ERR_PARAM},
        {{aux, nullptr, bytes}, 1, ACM_CODEC_ERR_NULL},
    };
    for (const auto &c : cases) {
        out = 0x7777;
        EXPECT_EQ(c.result, op->pEncPack(enc.handle(), &c.pack, c.frames, payload.data(), &out));
        EXPECT_NE(static_cast<u32>(bytes), out);
    }
    const ACM_S_ENC_PACK good = {aux, encoded.data(), bytes};
    EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pEncPack(enc.handle(), &good, 1, nullptr, &out));
    EXPECT_EQ(ACM_CODEC_ERR_NULL, op->pEncPack(nullptr, &good, 1, payload.data(), &out));
    EXPECT_EQ(ACM_CODEC_OK, op->pEncPack(enc.handle(), &good, 1, payload.data(), &out));
    EXPECT_EQ(bytes, out);
}

TEST_F(CodecLibTest, OpusDecoderRefusesPacketsItCannotDecode)
{
    const AcmCodecOp *op = Table(ACM_CODEC_NAME_OPUS);
    Instance enc(op, true, false, OpusEnc(48000, 1, 32, 960));
    Instance dec(op, false, false, OpusDec(48000, 1, 1, 480));
    ASSERT_TRUE(enc.ok());
    ASSERT_TRUE(dec.ok());
    const Samples pcm = acmtest::Tone(1000, 48000, -6, 960);
    std::vector<u8> packet(ACM_OPUS_MAX_PACKET_BYTES);
    u32 bytes = 0;
    ASSERT_EQ(ACM_CODEC_OK, enc.Encode(pcm.data(), 960, packet.data(), &bytes));
    std::vector<int16_t> out(960);
    u32 samples = 0;
    // 20 ms do not fit a decoder set for 10 ms: nothing is written past it.
    EXPECT_EQ(ACM_CODEC_ERR_LENGTH, dec.Decode(packet.data(), bytes, out.data(), &samples));
    EXPECT_EQ(0u, samples);
    // A frame-count byte that promises more frames than the packet holds.
    const u8 broken[] = {0x03, 0xFF};
    EXPECT_EQ(ACM_CODEC_ERR_CODEC, dec.Decode(broken, sizeof(broken), out.data(), &samples));
    EXPECT_EQ(0u, samples);
    ASSERT_EQ(ACM_CODEC_OK, dec.Set(OpusDec(48000, 1, 1, 960)));
    EXPECT_EQ(ACM_CODEC_OK, dec.Decode(packet.data(), bytes, out.data(), &samples));
    EXPECT_EQ(960u, samples);
}

}  // namespace
