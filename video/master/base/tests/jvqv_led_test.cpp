// LED walls found by their display identity in the LED configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "jvqv_led.h"
#include "jvqv_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Looks up LED walls in a configuration file staged in a temporary directory, then checks the
// configuration adapters and the constant tables directly. Monitor builds the display identity
// that serves as the lookup key. The wall test passes the same params and res through successive
// lookups, so each step depends on what the previous one left there. The table tests compare whole
// containers, with Level reading the threshold maps by range.
VideoVoMonitorInfo Monitor(const char *name)
{
    VideoVoMonitorInfo m{};
    std::memcpy(m.name, name, std::strlen(name));
    m.manufacturer[0] = 0x12;
    m.manufacturer[1] = 0xAB;
    m.product[0] = 0x00;
    m.product[1] = 0x01;
    return m;
}

TEST(JvqvLedTest, WallsMatchByNameManufacturerAndProduct)
{
    // InitVideoConfigPath needs the staged directory, so staging comes first; the XML file is
    // still absent for the first lookup.
    ExpectChildPasses([] {
        TempDir tmp;
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        std::vector<LedParamInfo> params;
        // A single 1x1 entry acts as a sentinel: its survival or loss shows whether a lookup
        // touched the resolutions.
        std::vector<std::vector<LedResolution>> res = { { { 1, 1 } } };
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("LEDWALL"), params, res));  // no file
        EXPECT_EQ(1u, res.size());
        // The first wall differs from the key only in the case of its manufacturer name, "12ab"
        // against bytes 0x12 0xAB. Matching it would yield the single parameter Hue, so finding
        // two parameters proves that the second wall was taken.
        nuvi::testing::WriteFile(
            tmp.file("video/nuvi_video_led_cap.xml"),
            "<leds>"
            "<wall name=\"LEDWALL\" manufacturerName=\"12ab\" productCode=\"0001\"><p name=\"Hue\"/></wall>"
            "<wall name=\"LEDWALL\" manufacturerName=\"12AB\" productCode=\"0001\">"
            "<p name=\"LayoutMode\" option=\"o\" default=\"2\"><r resolution=\"4k\"/><r resolution=\"1080p\"/></p>"
            "<p name=\"Brightness\" default=\"x\"><r resolution=\"1080p\"/></p></wall>"
            "<wall name=\"EMPTY\" manufacturerName=\"12AB\" productCode=\"0001\"/>"
            "</leds>");
        ASSERT_TRUE(ParseLedXml::GetLedParam(Monitor("LEDWALL"), params, res));
        ASSERT_EQ(2u, params.size());
        EXPECT_EQ("LayoutMode", params[0].name);
        EXPECT_EQ("o", params[0].option);
        EXPECT_EQ(2, params[0].defaultValue);
        // The default "x" is not a number and reads as 0.
        EXPECT_EQ(0, params[1].defaultValue);
        // The sentinel is gone. LayoutMode contributes two entries and Brightness one, in file
        // order: 4k, 1080p, 1080p.
        ASSERT_EQ(3u, res.size());
        EXPECT_EQ(3840u, res[0][0].width);
        EXPECT_EQ(1080u, res[1][0].height);
        EXPECT_EQ(1920u, res[2][0].width);
        // Only params is cleared here; res keeps its three entries, so the emptiness checked below
        // comes from the call itself.
        params.clear();
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("EMPTY"), params, res));
        EXPECT_TRUE(res.empty());  // emptied before the parameters were found missing
        // Seeded again to separate the two failures: an unknown wall leaves res alone, while a
        // known wall without parameters empties it.
        res = { { { 1, 1 } } };
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("OTHER"), params, res));
        EXPECT_EQ(1u, res.size());
        std::string text = "keep";
        ParseLedXml::Uint8ConvertToString(nullptr, 2, text);
        EXPECT_EQ("keep", text);
    });
}

}  // namespace

namespace {

// The configuration adapters of this platform store nothing and fill nothing.
TEST(JvqvConfigAdapterTest, GetsLeaveTheCallersDefaults)
{
    // The set reports success, yet the get for the same key below leaves "dflt" in place.
    EXPECT_EQ(0u, NuviVideoConfigStringSet("VIDEO.DEC.FREEZPOLICY", "2"));
    char buf[8] = "dflt";
    EXPECT_EQ(0u, NuviVideoStringGet("VIDEO.DEC.FREEZPOLICY", buf, sizeof(buf)));
    EXPECT_STREQ("dflt", buf);
    EXPECT_EQ(0u, NuviVideoConfigGetPresetCount());
    bool valid = false;
    EXPECT_EQ(0u, VideoConfigPreposIsValid(0, 3, &valid));
    EXPECT_FALSE(valid);
    // All bits are set so that a write of zeros would show as well.
    u32 monitor[4] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu };
    EXPECT_EQ(0u, VideoConfigGetVoMonitorParamOm(0, monitor));
    EXPECT_EQ(0xFFFFFFFFu, monitor[0]);
    EXPECT_EQ(nullptr, JvqvVdmTask(nullptr));
    EXPECT_EQ(0u, JvqvVdmMsgHandler(nullptr));
    NuviVideoMTUInit();
}

}  // namespace

#include "jvqv_tables.h"

namespace {

// Returns the value stored at the greatest key not above the given value, or 7 if it lies below
// the first key. For 599 in the loss rate map, upper_bound finds 600 and the step back lands on
// key 0, giving level 0.
u32 Level(const std::map<u32, u32> &map, u32 value)
{
    auto it = map.upper_bound(value);
    return it == map.begin() ? 7u : std::prev(it)->second;
}

TEST(JvqvTablesTest, LoadTimeValues)
{
    EXPECT_EQ(1200u, g_ulJvqvMTU);
    EXPECT_EQ(0u, Level(g_secLostRateLevelMap, 599));
    EXPECT_EQ(2u, Level(g_secLostRateLevelMap, 600));
    EXPECT_EQ(6u, Level(g_secLostRateLevelMap, 90000));
    // This 7 is the row at key 10, not the fallback for values below the first key.
    EXPECT_EQ(7u, Level(g_secConstLostLevelMap, 10));
    // The worse of two levels wins: 1200 gives 3, and 5 falls back to key 4, which gives 4.
    EXPECT_EQ(4u, std::max(Level(g_secLostRateLevelMap, 1200), Level(g_secConstLostLevelMap, 5)));
    EXPECT_EQ(1u, g_vidMsgRecordFilter.count(0x2014));
    EXPECT_EQ(0u, g_codecMsgRecordFilter.count(0x200e));
    EXPECT_STREQ("Brightness", g_ledParamBrightness);
}

// Every row of the constant tables, and nothing besides.
TEST(JvqvTablesTest, ConstantTablesHoldEveryRow)
{
    const std::map<u32, std::string> names = {
        { 1, "VCTL" },     { 3, "VIO" },      { 4, "RTP" },       { 5, "VSPC" },       { 6, "VCODEC" },
        { 7, "VENCIMG" },  { 8, "VDECSTM" },  { 9, "VMOUSE" },    { 10, "VSPR" },      { 11, "VSPS" },
        { 12, "VLCM" },    { 13, "VRMS" },    { 14, "SNMP" },     { 15, "VIMG" },      { 16, "VCAP" },
        { 17, "SWHV" },    { 20, "VDM" },     { 142, "VLKSYNC" }, { 143, "VLKS" },     { 144, "VLKSCFG" },
        { 145, "VLKSOSDCFG" }, { 146, "VLKSGRAPH" }, { 1001, "COMMON" },
    };
    // Copying into an ordered map of strings compares names by text and makes a surplus row fail
    // as surely as a missing one.
    EXPECT_EQ(names, (std::map<u32, std::string>(g_taskIdNameMap.begin(), g_taskIdNameMap.end())));
    // Uses count because operator[] would insert the absent ids it is asked about.
    for (u32 id : { 0u, 2u, 18u, 19u, 21u, 141u, 147u, 1000u, 1002u }) {
        EXPECT_EQ(0u, g_taskIdNameMap.count(id)) << id;
    }
    EXPECT_EQ((std::unordered_set<u16>{ 0x200e, 0x2014 }), g_vidMsgRecordFilter);
    EXPECT_EQ((std::unordered_set<u16>{ 0x601e }), g_codecMsgRecordFilter);

    struct Name {
        const char *got;
        const char *want;
    };
    for (const Name n : { Name{ g_ledParamBrightness, "Brightness" }, Name{ g_ledParamVolume, "Volume" },
                          Name{ g_ledParamLayoutMode, "LayoutMode" }, Name{ g_ledParamHue, "Hue" },
                          Name{ g_ledResolution4k, "4k" }, Name{ g_ledResolution1080p, "1080p" } }) {
        EXPECT_STREQ(n.want, n.got);
    }

    using Row = std::pair<u32, u32>;
    // Row order is part of the check: the first members descend to 0, so a reordered table fails
    // even with the same rows.
    EXPECT_EQ((std::vector<Row>{ { 22, 42 }, { 10, 30 }, { 0, 15 } }),
              std::vector<Row>(std::begin(g_overuseLowAfterUp), std::end(g_overuseLowAfterUp)));
    // Shares its first row with the table above; the second members of the other two are lower, 20
    // for 30 and 7 for 15.
    EXPECT_EQ((std::vector<Row>{ { 22, 42 }, { 10, 20 }, { 0, 7 } }),
              std::vector<Row>(std::begin(g_overuseLowDefault), std::end(g_overuseLowDefault)));
    EXPECT_EQ((std::map<u32, u32>{ { 0, 0 }, { 600, 2 }, { 1200, 3 }, { 2000, 4 }, { 3500, 5 }, { 6500, 6 } }),
              g_secLostRateLevelMap);
    EXPECT_EQ((std::map<u32, u32>{ { 0, 0 }, { 1, 2 }, { 2, 3 }, { 4, 4 }, { 6, 5 }, { 8, 6 }, { 10, 7 } }),
              g_secConstLostLevelMap);
}

}  // namespace
