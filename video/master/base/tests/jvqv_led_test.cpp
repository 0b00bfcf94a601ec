// LED walls found by their display identity in the LED configuration file.
#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_led.h"
#include "jvqv_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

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
    ExpectChildPasses([] {
        TempDir tmp;
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        std::vector<LedParamInfo> params;
        std::vector<std::vector<LedResolution>> res = { { { 1, 1 } } };
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("LEDWALL"), params, res));  // no file
        EXPECT_EQ(1u, res.size());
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
        EXPECT_EQ(0, params[1].defaultValue);
        ASSERT_EQ(3u, res.size());
        EXPECT_EQ(3840u, res[0][0].width);
        EXPECT_EQ(1080u, res[1][0].height);
        EXPECT_EQ(1920u, res[2][0].width);
        params.clear();
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("EMPTY"), params, res));
        EXPECT_TRUE(res.empty());  // emptied before the parameters were found missing
        res = { { { 1, 1 } } };
        EXPECT_FALSE(ParseLedXml::GetLedParam(Monitor("OTHER"), params, res));
        EXPECT_EQ(1u, res.size());
        std::string text = "keep";
        ParseLedXml::Uint8ConvertToString(nullptr, 2, text);
        EXPECT_EQ("keep", text);
    });
}

}  // namespace
