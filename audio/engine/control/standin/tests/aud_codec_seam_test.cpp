// The codec path's call table: a table of the codec path takes every call
// once set, an incomplete one is refused, and the stand-in rows answer as
// a codec path without converters or decoders over a plain resampler.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aud_codec_seam.h"

namespace {

// Calls of the codec path's rows, by row.
std::vector<int> g_calls;

void *PathAcmSrcCreate(u32, u32, u32, u32, u32)
{
    g_calls.push_back(1);
    return &g_calls;
}

u32 PathSrcDelete(void *)
{
    g_calls.push_back(2);
    return SRC_OK;
}

// A codec path that has filled the converter and resampler rows.
AudCodecSeam PathTable()
{
    AudCodecSeam table = *AudGetCodecSeam();
    table.acmSrcCreate = PathAcmSrcCreate;
    table.srcDelete = PathSrcDelete;
    return table;
}

class CodecSeamTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AudSetCodecSeam(nullptr);
        g_calls.clear();
    }
};

TEST_F(CodecSeamTest, SetTableTakesTheCallsAndNullRestoresTheStandin)
{
    static const AudCodecSeam path = PathTable();
    AudSetCodecSeam(&path);
    EXPECT_EQ(&g_calls, AcmSrc_Create(2, 4, 5, 10, 2));
    int handle = 0;
    EXPECT_EQ(SRC_OK, SRC_Delete(&handle));
    EXPECT_EQ((std::vector<int>{1, 2}), g_calls);

    AudSetCodecSeam(nullptr);
    EXPECT_EQ(nullptr, AcmSrc_Create(2, 4, 5, 10, 2));
    EXPECT_EQ(2u, g_calls.size());
}

TEST_F(CodecSeamTest, TableWithAnEmptyRowIsRefused)
{
    static const AudCodecSeam path = PathTable();
    AudSetCodecSeam(&path);
    static AudCodecSeam incomplete = PathTable();
    incomplete.acmDecProcess = nullptr;
    AudSetCodecSeam(&incomplete);
    EXPECT_EQ(&path, AudGetCodecSeam());
}

TEST_F(CodecSeamTest, StandinCreatesNoConverterOrDecoder)
{
    EXPECT_EQ(nullptr, AcmSrc_Create(1, 5, 1, 10, 2));
    i16 in[480] = {};
    i16 *out = reinterpret_cast<i16 *>(in);
    u32 count = 7;
    EXPECT_EQ(ACM_SRC_ERR_NULL, AcmSrc_Process(nullptr, in, 480, 1, 5, &out, &count, 1));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, count);
    AcmSrc_Del(nullptr);
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmDec_Create(nullptr, &err));
    EXPECT_EQ(ACM_DEC_ERR_CREATE, err);
    const u8 frame[10] = {};
    i16 pcm[80];
    u32 samples = 5;
    const u32 received = 0;
    EXPECT_NE(0u, AcmDec_Process(nullptr, frame, sizeof(frame), pcm, &samples, &received));
    EXPECT_EQ(0u, samples);
}

// The stand-in resampler averages groups of the whole ratio, carrying a
// partial group over to the next block.
TEST_F(CodecSeamTest, StandinResamplerConvertsDownByAWholeRatio)
{
    alignas(8) static u8 mem[SRC_WORK_MEM_SIZE];
    SrcCreateParam param = {sizeof(SrcCreateParam), mem, sizeof(mem), 1, SRC_RATE_INDEX_48K, SRC_RATE_INDEX_16K};
    u32 status = 99;
    void *src = SRC_Create(&g_SrcFxns, &param, &status);
    ASSERT_NE(nullptr, src);
    EXPECT_EQ(SRC_OK, status);

    const i16 first[4] = {3, 6, 9, 30};
    i16 outBuf[4] = {};
    SrcInput in = {first, 4, SRC_RATE_INDEX_48K};
    SrcOutput out = {outBuf, 4, 0};
    ASSERT_EQ(SRC_OK, SRC_Process(src, &in, &out));
    ASSERT_EQ(1u, out.count);
    EXPECT_EQ(6, outBuf[0]);
    const i16 second[2] = {0, 60};
    in = {second, 2, SRC_RATE_INDEX_48K};
    out = {outBuf, 4, 0};
    ASSERT_EQ(SRC_OK, SRC_Process(src, &in, &out));
    ASSERT_EQ(1u, out.count);
    EXPECT_EQ(30, outBuf[0]);

    // Refusals: another input rate, too small an output, a deleted handle.
    in = {first, 4, SRC_RATE_INDEX_16K};
    EXPECT_EQ(SRC_ERR_RATE, SRC_Process(src, &in, &out));
    in = {first, 4, SRC_RATE_INDEX_48K};
    out = {outBuf, 0, 0};
    EXPECT_EQ(SRC_ERR_OUTPUT, SRC_Process(src, &in, &out));
    EXPECT_EQ(SRC_OK, SRC_Delete(src));
    out = {outBuf, 4, 0};
    EXPECT_EQ(SRC_ERR_PARAM, SRC_Process(src, &in, &out));
    EXPECT_EQ(SRC_ERR_PARAM, SRC_Delete(nullptr));

    // Up-conversion and a short working memory are refused at creation.
    param.inRateIndex = SRC_RATE_INDEX_16K;
    param.outRateIndex = SRC_RATE_INDEX_48K;
    EXPECT_EQ(nullptr, SRC_Create(&g_SrcFxns, &param, &status));
    EXPECT_EQ(SRC_ERR_RATE, status);
    param = {sizeof(SrcCreateParam), mem, SRC_WORK_MEM_SIZE - 1, 1, SRC_RATE_INDEX_48K, SRC_RATE_INDEX_16K};
    EXPECT_EQ(nullptr, SRC_Create(&g_SrcFxns, &param, &status));
    EXPECT_EQ(SRC_ERR_PARAM, status);
}

}  // namespace
