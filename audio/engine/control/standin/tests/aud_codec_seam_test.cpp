// The codec path's call table: a table of the codec path takes every call
// once set, an incomplete one is refused, and the stand-in rows answer as
// a codec path without decoders.
#include <gtest/gtest.h>

#include <vector>

#include "aud_codec_seam.h"

namespace {

// Calls of the codec path's rows, by row.
std::vector<int> g_calls;

void *PathAcmDecCreate(const AcmDecPara *, u32 *)
{
    g_calls.push_back(1);
    return &g_calls;
}

u32 PathAcmDecProcess(void *, const u8 *, u32, i16 *, u32 *, const u32 *)
{
    g_calls.push_back(2);
    return 0;
}

// A codec path that has filled the decoder rows.
AudCodecSeam PathTable()
{
    AudCodecSeam table = *AudGetCodecSeam();
    table.acmDecCreate = PathAcmDecCreate;
    table.acmDecProcess = PathAcmDecProcess;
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
    u32 err = 0;
    EXPECT_EQ(&g_calls, AcmDec_Create(nullptr, &err));
    const u8 frame[10] = {};
    i16 pcm[80];
    u32 samples = 0;
    const u32 received = 0;
    EXPECT_EQ(0u, AcmDec_Process(&g_calls, frame, sizeof(frame), pcm, &samples, &received));
    EXPECT_EQ((std::vector<int>{1, 2}), g_calls);

    AudSetCodecSeam(nullptr);
    EXPECT_EQ(nullptr, AcmDec_Create(nullptr, &err));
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

TEST_F(CodecSeamTest, StandinCreatesNoDecoder)
{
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
