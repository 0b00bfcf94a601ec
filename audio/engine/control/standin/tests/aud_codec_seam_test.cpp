// The codec path's call table: a table of the codec path takes every call
// once set, an incomplete one is refused, and the stand-in rows answer as
// a codec path without converters or decoders.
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

void PathAcmSrcDel(void *)
{
    g_calls.push_back(2);
}

// A codec path that has filled the converter rows.
AudCodecSeam PathTable()
{
    AudCodecSeam table = *AudGetCodecSeam();
    table.acmSrcCreate = PathAcmSrcCreate;
    table.acmSrcDel = PathAcmSrcDel;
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
    AcmSrc_Del(&handle);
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

}  // namespace
