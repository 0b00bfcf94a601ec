/*
 * The one-line record printer: member counts, the documented rendering of
 * a video format, character arrays cut at their end, nested records.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_print_struct.h"
#include "os_vid_param.h"

namespace {

struct One {
    u32 v;
};
struct Texts {
    char full[4];
    char empty[8];
    bool flag;
    long (*fn)(NuviVideoImgHeader *);
    u64 big;
};

TEST(PrintStruct, CountsMembersInDeclarationOrder)
{
    EXPECT_EQ(Jvqv::CountStructMember<BVM_VideoPixel>(), 13u);
    EXPECT_EQ(Jvqv::CountStructMember<BVM_VideoFormat>(), 6u);
    EXPECT_EQ(Jvqv::CountStructMember<tagOS_S_TEST_PIC_PARAM>(), 3u);
    EXPECT_EQ(Jvqv::CountStructMember<TagOsPictureBaseInfo>(), 4u);
    EXPECT_EQ(Jvqv::CountStructMember<tagOS_S_VI_PARAM>(), 22u);
    EXPECT_EQ(Jvqv::CountStructMember<u32>(), 0u);
}

TEST(PrintStruct, RendersTheVideoFormatAsDocumented)
{
    BVM_VideoFormat f = {};
    f.status = 1;
    f.imgFormat = 3;
    f.depth = 8;
    f.stPixel = {false, true, 2, 1920, 1080, 60, 8, 1, 1, 0, 1, 1, 0};
    f.mipiLaneNum = 4;
    EXPECT_EQ(Jvqv::PrintStruct<BVM_VideoFormat>(f), "{1-0-3-8-{0-1-2-1920-1080-60-8-1-1-0-1-1-0}-4}");
    EXPECT_EQ(Jvqv::PrintStruct<One>(One{5}), "{5}");
}

TEST(PrintStruct, CharacterArraysStopAtTheirEnd)
{
    Texts t;
    std::memset(&t, 0, sizeof(t));
    std::memcpy(t.full, "abcd", 4);  // no terminator
    t.flag = true;
    t.big = 18446744073709551615ull;
    EXPECT_EQ(Jvqv::PrintStruct<Texts>(t), "{\"abcd\"-\"\"-1-0-18446744073709551615}");
}

TEST(PrintStruct, WholeInputRecordsRenderWithTheirNestedRecords)
{
    tagOS_S_VI_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.bEnable = 1;
    std::strcpy(rec.appName, "share");
    std::string text = Jvqv::PrintStruct<tagOS_S_VI_PARAM>(rec);
    EXPECT_EQ(text.rfind("{0-1-0-0-0-{0-0-0-0-{0-0-0-0-0-0-0-0-0-0-0-0-0}-0}-0-{\"\"-0-0}-", 0), 0u) << text;
    EXPECT_NE(text.find("-{0-0-0-0}-\"share\"-\"\"-0-0-\"\"-0-0}"), std::string::npos) << text;
}

}  // namespace
