// The decoder's concealment over a double of the concealment engine (this
// program links the double in the engine's place, to see what the decoder
// hands it) and the real codec libraries. The double's instance lives in the memory it
// is given and marks it; it passes a good frame through with 1000 added
// and conceals a lost one as 80 samples of -7.
#include <string.h>

#include <vector>

#include "acm_dec_seam.h"
#include "acm_decoder_test_support.h"

namespace {

constexpr u32 kMark = 0x504C4321u;
// The size the decoder is told to allocate. It is larger than PlcDouble, and the first test
// expects the same number back in uwAllocalMemSizeByManual.
constexpr u16 kBaseBytes = 96;
constexpr i16 kConcealed = -7;

// Create sets the mark, Apply and Delete require it and Delete clears it, so a second Delete or a
// call on overwritten memory returns an error instead of passing unnoticed.
struct PlcDouble {
    u32 mark;
    u32 frameLength;
    u32 goodCalls;
    u32 lostCalls;
};

// What the double is told to do and what it saw. creates and params count every attempt, also the
// failed ones, while deletes counts only deletions that succeeded.
struct Engine {
    u32 sizeResult = 0;
    int failCreateAt = 0;  // the n-th APLC_Create fails (1 the next), 0 none
    int creates = 0;
    int deletes = 0;
    std::vector<APLC_PARAMS> params;
};
Engine g_engine;

}  // namespace

// Both sizes are written even when sizeResult is an error, so the caller has to go by the return
// value.
u32 APLC_GetWorkingMemSize(u32, u16, i16, u32, u16 *baseSizeOut, u32 *imdctSizeOut)
{
    *baseSizeOut = kBaseBytes;
    *imdctSizeOut = 0;
    return g_engine.sizeResult;
}

void *APLC_Create(const APLC_PARAMS *params, u32 *errOut)
{
    g_engine.params.push_back(*params);
    // The counter is raised before the comparison, so the first call is number 1 and a
    // failCreateAt of 0 never matches.
    if (++g_engine.creates == g_engine.failCreateAt || params->uwAllocalMemSizeByManual < sizeof(PlcDouble)) {
        *errOut = 0xC00A0001u;
        return nullptr;
    }
    PlcDouble *d = static_cast<PlcDouble *>(params->pWorkingMemBase);
    *d = {kMark, params->uwFrameLen, 0, 0};
    return d;
}

u32 APLC_Apply(void *instance, u32 goodFrame, const void *inputData, u16 inputCount, i16 *output, u16 *outputCount)
{
    const i16 *input = static_cast<const i16 *>(inputData);
    PlcDouble *d = static_cast<PlcDouble *>(instance);
    if (d->mark != kMark) {
        return 0xC00A0009u;
    }
    // A good frame must have exactly the created frame length, so a 160 sample packet has to
    // arrive as two calls of 80. A lost frame does not touch the input, which may then be null.
    if (goodFrame == 1) {
        if (input == nullptr || inputCount != d->frameLength) {
            return 0xC00A0002u;
        }
        d->goodCalls++;
        for (u32 i = 0; i < inputCount; i++) {
            output[i] = static_cast<i16>(input[i] + 1000);
        }
        *outputCount = static_cast<u16>(inputCount);
        return 0;
    }
    d->lostCalls++;
    for (u32 i = 0; i < d->frameLength; i++) {
        output[i] = kConcealed;
    }
    *outputCount = static_cast<u16>(d->frameLength);
    return 0;
}

// Only the mark is cleared. The memory belongs to the decoder, which has to release it after this
// call and not before.
u32 APLC_Delete(void *instance)
{
    // The instance lives in its memory: that memory must still be there.
    PlcDouble *d = static_cast<PlcDouble *>(instance);
    if (d == nullptr || d->mark != kMark) {
        return 0xC00A0009u;
    }
    d->mark = 0;
    g_engine.deletes++;
    return 0;
}

namespace {

class AcmDecPlcTest : public acmtest::DecoderLibraries {
protected:
    void SetUp() override
    {
        DecoderLibraries::SetUp();
        g_engine = Engine();
    }
    // Returns null on failure, with the decoder's error code kept in err_ for the test to check.
    ACM_S_DEC_OBJ *Create(u32 protocol, u32 channels = 1)
    {
        ACM_S_DEC_PARA para = Para(protocol);
        para.stDecInfo.bEnablePlc = 1;
        para.stDecInfo.enTrack = channels;
        u32 err = 0;
        ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
        err_ = err;
        return dec;
    }
    u32 err_ = 0;
};

TEST_F(AcmDecPlcTest, OneInstancePerChannelForThe10msFrame)
{
    ACM_S_DEC_OBJ *dec = Create(AUD_E_PROTOCOL_G711A);
    ASSERT_NE(nullptr, dec) << err_;
    ASSERT_EQ(1u, g_engine.params.size());
    const APLC_PARAMS &p = g_engine.params[0];
    EXPECT_EQ(88u, p.udwSize);
    EXPECT_EQ(8000u, p.udwWorkingRate);
    EXPECT_EQ(80u, p.uwFrameLen) << "160 samples of 20 ms: 80 per 10 ms";
    EXPECT_EQ(1u, p.uwSubFrames);
    EXPECT_EQ(APLC_MODE_PCM, p.emCodecPT);
    EXPECT_EQ(APLC_MEM_BY_CALLER, p.emAllocMemMode);
    EXPECT_EQ(kBaseBytes, p.uwAllocalMemSizeByManual);
    EXPECT_NE(nullptr, dec->apvPlcHandle[0]);
    EXPECT_EQ(nullptr, dec->apvPlcHandle[1]);
    EXPECT_EQ(0u, AcmDec_Delete(dec));
    EXPECT_EQ(1, g_engine.deletes);
}

TEST_F(AcmDecPlcTest, LostAndGoodG711PacketsGoThroughTheInstance)
{
    ACM_S_DEC_OBJ *dec = Create(AUD_E_PROTOCOL_G711U);
    ASSERT_NE(nullptr, dec) << err_;
    // Points into memory the decoder holds, so it may be read only until AcmDec_Delete.
    const PlcDouble *d = static_cast<const PlcDouble *>(dec->apvPlcHandle[0]);
    // mu-law 0xFF is 0: a good frame comes out as the double's +1000.
    const std::vector<u8> payload(160, 0xFF);
    std::vector<i16> out(1152, 0);
    const struct {
        u32 lost;
        i16 value;
        u32 goodCalls;
        u32 lostCalls;
    } cases[] = {{0, 1000, 2, 0}, {1, kConcealed, 2, 2}, {0, 1000, 4, 2}};
    // The counters add up over the packets. Each 20 ms packet is two 10 ms calls, so good, lost,
    // good gives 2/0, 2/2 and 4/2. The first and the last sample are checked to cover both halves.
    for (const auto &c : cases) {
        u32 samples = 0;
        // The same payload is passed for the lost packet too. An output of -7 and not 1000 shows
        // that it was not used.
        EXPECT_EQ(0u, AcmDec_Process(dec, payload.data(), 160, out.data(), &samples, &c.lost));
        // A lost packet: concealed samples although the codec gave none.
        ASSERT_EQ(160u, samples) << c.lost;
        EXPECT_EQ(c.value, out[0]);
        EXPECT_EQ(c.value, out[159]);
        EXPECT_EQ(c.goodCalls, d->goodCalls);
        EXPECT_EQ(c.lostCalls, d->lostCalls);
    }
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

TEST_F(AcmDecPlcTest, OpusConcealsItselfWithTheInstancesCreated)
{
    ACM_S_DEC_OBJ *dec = Create(AUD_E_PROTOCOL_OPUS, 2);
    ASSERT_NE(nullptr, dec) << err_;
    EXPECT_EQ(2u, g_engine.params.size());
    EXPECT_EQ(48000u, g_engine.params[0].udwWorkingRate);
    EXPECT_EQ(480u, g_engine.params[0].uwFrameLen);
    const u32 lost = 1;
    const u8 last[1] = {0};
    std::vector<i16> out(4096);
    u32 samples = 0;
    EXPECT_EQ(0u, AcmDec_Process(dec, last, sizeof(last), out.data(), &samples, &lost));
    // 20 ms at 48 kHz is 960 samples per channel, and the count covers both. The double would have
    // given -7 and counted a lost call, but its counter stays 0.
    EXPECT_EQ(2u * 960u, samples) << "the codec's concealment, both channels";
    EXPECT_EQ(0u, static_cast<const PlcDouble *>(dec->apvPlcHandle[0])->lostCalls);
    EXPECT_EQ(0u, AcmDec_Delete(dec));
    EXPECT_EQ(2, g_engine.deletes);
}

TEST_F(AcmDecPlcTest, FailedConcealmentCreationLeavesNothing)
{
    const struct {
        const char *name;
        u32 channels;
        u32 sizeResult;
        int failCreateAt;
        u32 err;
        int deletes;
    } cases[] = {
        {"working size refused", 1, 0xC00A0001u, 0, 0xC00A0001u, 0},
        {"second channel's instance refused", 2, 0, 2, ACM_DEC_ERR_PLC_CHANNELS, 1},
        {"more than three channels", 4, 0, 0, ACM_DEC_ERR_PLC_CHANNELS, 0},
    };
    for (const auto &c : cases) {
        // SetUp runs once per test, not per row, so the counters are reset here; otherwise
        // failCreateAt would count creations of earlier rows.
        g_engine = Engine();
        g_engine.sizeResult = c.sizeResult;
        g_engine.failCreateAt = c.failCreateAt;
        EXPECT_EQ(nullptr, Create(AUD_E_PROTOCOL_G711A, c.channels)) << c.name;
        EXPECT_EQ(c.err, err_) << c.name;
        EXPECT_EQ(c.deletes, g_engine.deletes) << c.name;
        // No allocation may remain after a failed creation, neither the decoder's own nor that of
        // a channel already set up.
        EXPECT_EQ(0, acmtest::Mem().live.load()) << c.name;
    }
    // An allocation refused for the second channel's memory.
    g_engine = Engine();
    // By the third allocation the first channel's instance exists, so it must be deleted, and the
    // error is the allocation's and not the one for a refused instance.
    acmtest::FailAllocation(3);
    EXPECT_EQ(nullptr, Create(AUD_E_PROTOCOL_G711A, 2));
    EXPECT_EQ(ACM_DEC_ERR_MALLOC, err_);
    EXPECT_EQ(1, g_engine.deletes);
}

}  // namespace
