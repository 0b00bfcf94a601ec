// Lookup tables of the media-control client.
#include <gtest/gtest.h>

#include "media_client_tables.h"

namespace {

TEST(MediaClientTables, AudioFormatNamesMatchExactly)
{
    const struct {
        const char *name;
        bool found;
        u32 value;
    } cases[] = {
        { "G711U", true, 0 }, { "G711A", true, 1 },  { "G722", true, 2 },   { "AACLD", true, 3 },
        { "OPUS", true, 4 },  { "G7221C", true, 5 }, { "G729A", true, 6 },  { "G7221B", true, 7 },
        { "G719", true, 8 },  { "RAW", true, 9 },    { "NULL", true, 10 },  { "opus", false, 0 },
        { "G711", false, 0 }, { "", false, 0 },      { "OPUS ", false, 0 },
    };
    for (const auto &c : cases) {
        auto it = MediaCliAudioFormatNames.find(c.name);
        ASSERT_EQ(c.found, it != MediaCliAudioFormatNames.end()) << c.name;
        if (c.found) {
            EXPECT_EQ(c.value, it->second) << c.name;
        }
    }
    EXPECT_EQ(11u, MediaCliAudioFormatNames.size());
}

TEST(MediaClientTables, StreamTypesAddressTheirCodec)
{
    const struct {
        u32 stream;
        u32 codec;
    } cases[] = {
        { 0x4010000, 0x2020000 }, { 0x4030000, 0x2020000 }, { 0x4120000, 0x2020000 }, { 0x4020000, 0x2030000 },
        { 0x4040000, 0x2030000 }, { 0x4160000, 0x2030000 }, { 0x4070000, 0x2000000 }, { 0x40a0000, 0x2000000 },
        { 0x4080000, 0x2010000 }, { 0x4090000, 0x2010000 }, { 0x40b0000, 0x2050000 }, { 0x4050000, 0x2020000 },
        { 0x4060000, 0x2030000 },
    };
    for (const auto &c : cases) {
        auto it = MediaCliCodecTypeByStreamType.find(c.stream);
        ASSERT_NE(MediaCliCodecTypeByStreamType.end(), it) << std::hex << c.stream;
        EXPECT_EQ(c.codec, it->second) << std::hex << c.stream;
    }
    EXPECT_EQ(13u, MediaCliCodecTypeByStreamType.size());
    EXPECT_EQ(0u, MediaCliCodecTypeByStreamType.count(0x4000000));
}

TEST(MediaClientTables, VideoCodecKindsSplitIntoEncodersAndDecoders)
{
    for (u32 codec = 0; codec < 14; ++codec) {
        auto it = MediaCliCodecTypeByVideoCodec.find(codec);
        ASSERT_NE(MediaCliCodecTypeByVideoCodec.end(), it) << codec;
        EXPECT_EQ(codec <= 6 ? 0x2020000u : 0x2030000u, it->second) << codec;
    }
    EXPECT_EQ(0u, MediaCliCodecTypeByVideoCodec.count(14));
}

TEST(MediaClientTables, SampleRatesReadBothWays)
{
    const u32 rates[] = { 8000, 16000, 22500, 32000, 44100, 48000 };
    for (u32 index = 0; index < 6; ++index) {
        EXPECT_EQ(rates[index], MediaCliSampleRates.at(index)) << index;
        EXPECT_EQ(index, MediaCliSampleRateIndex(rates[index])) << rates[index];
    }
    EXPECT_EQ(0u, MediaCliSampleRates.count(6));
    // 22050 has no row: the search answers index 0.
    EXPECT_EQ(0u, MediaCliSampleRateIndex(22050));
    EXPECT_EQ(0u, MediaCliSampleRateIndex(0));
}

TEST(MediaClientTables, VideoFecBits)
{
    const u32 bits[] = { 1, 2, 4, 0 };
    for (u32 index = 0; index < 4; ++index) {
        EXPECT_EQ(bits[index], MediaCliVideoFecBits.at(index)) << index;
    }
    EXPECT_EQ(4u, MediaCliVideoFecBits.size());
}

TEST(MediaClientTables, LayoutGridHasARowPerSupportedMode)
{
    const struct {
        u32 mode;
        u32 rows;
        u32 columns;
    } cases[] = {
        { 256, 0, 0 },  { 512, 1, 1 },  { 513, 1, 1 },  { 514, 1, 1 },  { 515, 1, 1 },  { 768, 1, 2 },
        { 769, 2, 1 },  { 770, 1, 2 },  { 771, 1, 2 },  { 1024, 2, 1 }, { 1025, 1, 2 }, { 1026, 1, 2 },
        { 1280, 6, 1 }, { 1281, 1, 6 }, { 1282, 1, 6 }, { 1536, 5, 5 }, { 1537, 1, 9 }, { 2048, 1, 3 },
        { 2049, 1, 8 }, { 2050, 1, 7 }, { 2051, 1, 10 }, { 2052, 1, 13 },
    };
    for (const auto &c : cases) {
        auto it = MediaCliLayoutGrid.find(c.mode);
        ASSERT_NE(MediaCliLayoutGrid.end(), it) << c.mode;
        EXPECT_EQ(c.rows, it->second.first) << c.mode;
        EXPECT_EQ(c.columns, it->second.second) << c.mode;
    }
    EXPECT_EQ(22u, MediaCliLayoutGrid.size());
    // FLEX is not supported by the layout builder.
    EXPECT_EQ(0u, MediaCliLayoutGrid.count(NUVZ_LAYOUT_MODE_FLEX));
}

TEST(MediaClientTables, BufferOperationsByKind)
{
    const struct {
        u32 operation;
        MediaCliBufferOptHandler handler;
    } cases[] = {
        { 0, MediaCliBufferAlloc },
        { 1, MediaCliBufferFree },
        { 2, MediaCliBufferWrite },
        { 3, MediaCliBufferRead },
    };
    for (const auto &c : cases) {
        auto it = MediaCliBufferOptHandlers.find(c.operation);
        ASSERT_NE(MediaCliBufferOptHandlers.end(), it) << c.operation;
        EXPECT_EQ(c.handler, it->second) << c.operation;
    }
    EXPECT_EQ(4u, MediaCliBufferOptHandlers.size());
    EXPECT_EQ(0u, MediaCliBufferOptHandlers.count(4));
}

TEST(MediaClientTables, ShmServerNameStartsEmpty)
{
    EXPECT_TRUE(MediaCliShmServerName.empty());
}

}  // namespace
