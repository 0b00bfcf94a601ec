// The PCM decoder's concealment path over a double of the decoder's common
// concealment and the concealment engine (this program links the double
// instead of the decoder and the engine, to see what the row hands them). The
// double's instance i passes a good frame through with i * 1000 added and
// conceals a lost one as 240 samples of value -(i + 1).
#include <string.h>

#include <vector>

#include "acm_dec_seam.h"
#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "acm_test_support.h"

namespace {

// One double instance per channel: its index, and what it was handed.
struct PlcDouble {
    int index;
    std::vector<int> goodCounts;
    int lostCalls = 0;
};
PlcDouble g_instances[ACM_DEC_PLC_CHANNELS] = {{0, {}, 0}, {1, {}, 0}, {2, {}, 0}};
u32 g_applyResult = 0;

}  // namespace

u32 AcmCreateCommonPlc(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, ACM_S_DEC_MEM_INFO *)
{
    for (u32 c = 0; c < para->stDecInfo.enTrack && c < ACM_DEC_PLC_CHANNELS; c++) {
        g_instances[c].goodCounts.clear();
        g_instances[c].lostCalls = 0;
        obj->apvPlcHandle[c] = &g_instances[c];
    }
    return 0;
}

u32 AcmDelCommonPlc(ACM_S_DEC_OBJ *obj)
{
    for (void *&h : obj->apvPlcHandle) {
        h = nullptr;
    }
    return 0;
}

u32 APLC_Apply(void *instance, u32 goodFrame, const void *inputData, u16 inputCount, i16 *output, u16 *outputCount)
{
    const i16 *input = static_cast<const i16 *>(inputData);
    PlcDouble *d = static_cast<PlcDouble *>(instance);
    if (goodFrame == 1) {
        d->goodCounts.push_back(static_cast<int>(inputCount));
        for (u32 i = 0; i < inputCount; i++) {
            output[i] = static_cast<i16>(input[i] + d->index * 1000);
        }
        *outputCount = static_cast<u16>(inputCount);
    } else {
        d->lostCalls++;
        for (u32 i = 0; i < 240; i++) {
            output[i] = static_cast<i16>(-(d->index + 1));
        }
        *outputCount = 240;
    }
    return g_applyResult;
}

namespace {

class AcmPcmPlcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        acmtest::CaptureEngineLog();
        AcmSrc_RegMemFunc(acmtest::AllocEx, acmtest::ReleaseEx, acmtest::TakeTrace);
    }
    void Create(u32 channels)
    {
        memset(&para_, 0, sizeof(para_));
        para_.stDecInfo.enProtocol = AUD_E_PROTOCOL_PCM;
        para_.stDecInfo.enSampleRate = ACM_RATE_IDX_48K;
        para_.stDecInfo.enTrack = channels;
        para_.stDecInfo.fPackTimeLen = 20;
        para_.stDecInfo.bEnablePlc = 1;
        ASSERT_EQ(ACM_PCM_OK, AcmPcmDecoderGetChanLen(&para_, &mem_));
        memory_.assign(static_cast<size_t>(mem_.lObjMemSize) / sizeof(u64), 0);
        ASSERT_EQ(ACM_PCM_OK, AcmCreatePcmDecoder(obj(), &para_, &mem_));
        ASSERT_EQ(0u, AcmCreatePcmPlc(obj(), &para_, &mem_));
    }
    void TearDown() override
    {
        if (!memory_.empty()) {
            EXPECT_EQ(0u, AcmDelPcmPlc(obj()));
            EXPECT_EQ(ACM_PCM_OK, AcmDelPcmDecoder(obj()));
        }
        g_applyResult = 0;
    }
    ACM_S_DEC_OBJ *obj() { return reinterpret_cast<ACM_S_DEC_OBJ *>(memory_.data()); }
    u32 Decode(const std::vector<u8> &payload, u32 lost, u32 plcIndex, std::vector<i16> *out)
    {
        out->assign(4096, 0x5555);
        u32 samples = 0;
        const ACM_S_PCM_EXT_INFO ext = {lost, plcIndex};
        const u32 ret =
            AcmPcmDecoderDecode(obj(), payload.data(), static_cast<u32>(payload.size()), out->data(), &samples, &ext);
        out->resize(samples);
        return ret;
    }
    // 10 ms of mono 48 kHz: sample i is i.
    static std::vector<u8> Ramp()
    {
        std::vector<u8> p;
        for (int i = 0; i < 480; i++) {
            p.push_back(static_cast<u8>(i & 0xFF));
            p.push_back(static_cast<u8>(i >> 8));
        }
        return p;
    }
    ACM_S_DEC_PARA para_;
    ACM_S_DEC_MEM_INFO mem_;
    std::vector<u64> memory_;
};

TEST_F(AcmPcmPlcTest, ReceivedStereoGoesChannelByChannelThroughItsOwnInstance)
{
    Create(2);
    std::vector<i16> out;
    ASSERT_EQ(ACM_PCM_OK, Decode(Ramp(), 0, 0, &out));
    // Two blocks of 480, one per instance, one after the other.
    ASSERT_EQ(960u, out.size());
    EXPECT_EQ(std::vector<int>{480}, g_instances[0].goodCounts);
    EXPECT_EQ(std::vector<int>{480}, g_instances[1].goodCounts);
    for (int i = 0; i < 480; i++) {
        ASSERT_EQ(i, out[i]) << i;
        ASSERT_EQ(i + 1000, out[480 + i]) << i;
    }
    EXPECT_EQ(1u, obj()->bFrameDone);
}

TEST_F(AcmPcmPlcTest, MonoSettingsHandBothChannelsToTheFirstInstance)
{
    Create(1);
    std::vector<i16> out;
    ASSERT_EQ(ACM_PCM_OK, Decode(Ramp(), 0, 0, &out));
    EXPECT_EQ(std::vector<int>{960}, g_instances[0].goodCounts);
    // The count is what was written, not twice the one instance's count.
    ASSERT_EQ(960u, out.size());
}

TEST_F(AcmPcmPlcTest, LostPayloadIsConcealedByTheNamedInstance)
{
    Create(2);
    std::vector<i16> out;
    ASSERT_EQ(ACM_PCM_OK, Decode(std::vector<u8>(1), 1, 1, &out));
    ASSERT_EQ(480u, out.size()) << "twice the concealed count";
    EXPECT_EQ(-2, out[0]);
    EXPECT_EQ(0, g_instances[0].lostCalls);
    EXPECT_EQ(1, g_instances[1].lostCalls);
    // An index of 3 or an instance that is not there is refused.
    EXPECT_EQ(ACM_PCM_ERR_CONCEAL, Decode(std::vector<u8>(1), 1, 3, &out));
    EXPECT_EQ(ACM_PCM_ERR_CONCEAL, Decode(std::vector<u8>(1), 1, 2, &out));
}

TEST_F(AcmPcmPlcTest, ConcealmentFailuresAreOnlyTraced)
{
    Create(2);
    g_applyResult = 0xC00A0009u;
    std::vector<i16> out;
    EXPECT_EQ(ACM_PCM_OK, Decode(Ramp(), 0, 0, &out));
    EXPECT_EQ(960u, out.size());
    EXPECT_EQ(1u, obj()->bFrameDone);
}

}  // namespace
