// The device manager's output reports through VCTL: plug state, DDC
// capabilities against the configured list, the 4K extension and LED walls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// One display format. The same lists feed the configured capabilities and the display's record, so
// both sides can be compared entry by entry.
struct Fmt {
    u32 w, h, fps;
    u8 progressive;
};

NuviVideoOutPortCap CapOf(const Fmt &f)
{
    NuviVideoOutPortCap c{};
    c.width = f.w;
    c.height = f.h;
    c.fps = f.fps;
    c.isProgressive = f.progressive;
    return c;
}

// Overwrites an output's configured list in place. Entries past a shorter new list stay in the
// array and are hidden by the count alone. The list has to fit the array; the longest one used
// here has 35 entries.
void Configure(u32 port, const std::vector<Fmt> &fmts)
{
    NuviVideoOutPortInfo &conf = g_outPortCfgInfo[port];
    conf.capbilityNum = static_cast<u32>(fmts.size());
    for (size_t i = 0; i < fmts.size(); i++) {
        conf.capbility[i] = CapOf(fmts[i]);
    }
}

// A DDC record in an engine buffer, as the device manager posts it.
u8 *Ddc(u32 port, u32 count, const std::vector<Fmt> &fmts, const char *monitorName = "PLAIN")
{
    // The record is 624 bytes: 32 in front, 36 entries of 16 bytes up to byte 608, and 16 bytes at
    // the end.
    auto *b = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 624));
    EXPECT_NE(nullptr, b);
    // Clearing the buffer leaves unused entries at 0 and terminates a short monitor name.
    std::memset(b, 0, 624);
    const u32 status = 1;
    std::memcpy(b, &port, 4);
    std::memcpy(b + 4, &status, 4);
    // The name takes at most the 15 bytes from 8 to 22, since byte 23 belongs to the next value.
    // Bytes 23 to 26 then read 12 AB 00 01, which matches the manufacturerName 12AB and
    // productCode 0001 in the LED wall test's file.
    std::memcpy(b + 8, monitorName, std::min<size_t>(std::strlen(monitorName), 15));
    b[8 + 15] = 0x12;
    b[8 + 16] = 0xAB;
    b[8 + 18] = 0x01;
    // The count is written as given, whatever the number of entries, so a test can claim 37 while
    // the loop below stops at the 36 that fit.
    std::memcpy(b + 28, &count, 4);
    for (size_t i = 0; i < fmts.size() && i < 36; i++) {
        // Entry 0 starts at byte 32, entry 1 at 48 and entry 35 at 592.
        u8 *e = b + 32 + i * 16;
        std::memcpy(e, &fmts[i].w, 4);
        std::memcpy(e + 4, &fmts[i].h, 4);
        std::memcpy(e + 8, &fmts[i].fps, 4);
        e[12] = fmts[i].progressive;
    }
    b[608] = 1;  // a colour gamut flag
    return b;
}

// The device manager reports output 0 itself at start-up: the tests use output 1.
constexpr u32 kPort = 1;

// Picks the client's messages with this event, exactly one output record as data and this port, in
// order of arrival. The port filter keeps the start-up reports of output 0 out of the counts.
std::vector<NuviVideoOutPortInfo> Reports(Engine &engine, u32 event, u32 port = kPort)
{
    std::vector<NuviVideoOutPortInfo> out;
    for (const Got &g : engine.client->All()) {
        NuviVideoOutPortInfo info{};
        if (g.osMsgId == event && g.data.size() == sizeof(info)) {
            std::memcpy(&info, g.data.data(), sizeof(info));
            if (info.videoPort == port) {
                out.push_back(info);
            }
        }
    }
    return out;
}

// True as soon as n or more reports are there, counted from the engine's start. A test that needs
// an exact number has to check the size of Reports as well.
bool WaitReports(Engine &engine, u32 event, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Reports(engine, event).size() >= n; });
}

// Does not wait, so WaitReports has to come first. Without a report it returns an all-zero record.
NuviVideoOutPortInfo LastReport(Engine &engine, u32 event)
{
    const std::vector<NuviVideoOutPortInfo> all = Reports(engine, event);
    return all.empty() ? NuviVideoOutPortInfo{} : all.back();
}

// Event 0x65 carries the capabilities. VCTL passes on the formats found in both lists and makes
// one of them the current format.
TEST(McVoReportTest, DdcCapabilitiesAreIntersectedWithTheConfiguredList)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        Configure(kPort, { { 1280, 720, 60, 1 }, { 1920, 1080, 60, 1 } });
        // The display's 3840 x 2160 at 30 is not configured and the configured 1280 x 720 is not
        // reported, so 1920 x 1080 at 60 is the single common format. It becomes current although
        // the display listed it second.
        u8 *b = Ddc(kPort, 2, { { 3840, 2160, 30, 1 }, { 1920, 1080, 60, 1 } });
        ASSERT_EQ(0u, engine.Post(VIDEO_VO_DDC_INFO, reinterpret_cast<uintptr_t>(b), 624, kPort));
        ASSERT_TRUE(WaitReports(engine, 0x65, 1));
        NuviVideoOutPortInfo r = LastReport(engine, 0x65);
        EXPECT_EQ(1u, r.capbilityNum);
        EXPECT_EQ(1920u, r.capbility[0].width);
        EXPECT_EQ((std::vector<u32>{ 1920, 1080, 60 }), (std::vector<u32>{ r.width, r.height, r.fps }));
        EXPECT_EQ(1, r.linkState);
        EXPECT_EQ(1u, reinterpret_cast<const u8 *>(&r)[120]);  // the gamut flag travels
        engine.Drain();
        EXPECT_EQ(1u, g_outPortManager[kPort].info.capbilityNum);

        // Nothing in common: count 0, the display's first reported format stays current.
        b = Ddc(kPort, 2, { { 3840, 2160, 30, 1 }, { 800, 600, 75, 1 } });
        ASSERT_EQ(0u, engine.Post(VIDEO_VO_DDC_INFO, reinterpret_cast<uintptr_t>(b), 624, kPort));
        ASSERT_TRUE(WaitReports(engine, 0x65, 2));
        r = LastReport(engine, 0x65);
        // An empty intersection is still reported, so a count of 0 has to be expected by whoever
        // reads this record.
        EXPECT_EQ(0u, r.capbilityNum);
        EXPECT_EQ((std::vector<u32>{ 3840, 2160, 30 }), (std::vector<u32>{ r.width, r.height, r.fps }));
        engine.Stop();
    });
}

TEST(McVoReportTest, BadDdcRecordsAreDropped)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        Configure(kPort, { { 1920, 1080, 60, 1 } });
        struct Case {
            const char *name;
            u32 count;
            u32 len;
            u16 port;
            bool notified;
        };
        // The valid row comes last and also shows that the output still takes reports after four
        // dropped ones.
        const Case cases[] = {
            { "37 entries", 37, 624, kPort, false },  { "a record one byte short", 1, 623, kPort, false },
            { "a longer record", 1, 625, kPort, false }, { "port 65", 1, 624, 65, false },
            { "36 entries", 36, 624, kPort, true },
        };
        size_t notified = 0;
        for (const Case &c : cases) {
            // Every row gets a full buffer with 36 good entries. Just the claimed count, the
            // claimed length and the port differ, so a drop can be traced to one of them.
            u8 *b = Ddc(c.port, c.count, std::vector<Fmt>(36, Fmt{ 1920, 1080, 60, 1 }));
            ASSERT_EQ(0u, engine.Post(VIDEO_VO_DDC_INFO, reinterpret_cast<uintptr_t>(b), c.len, c.port));
            // VCTL must have handled the record before the reports are counted, or a dropped one
            // would look the same as one still waiting.
            engine.Drain();
            notified += c.notified ? 1 : 0;
            if (c.notified) {
                // The client receives on a thread of its own, so the report may still be on its
                // way after the drain.
                EXPECT_TRUE(WaitReports(engine, 0x65, notified)) << c.name;
            }
            EXPECT_EQ(notified, Reports(engine, 0x65).size()) << c.name;
        }
        engine.Stop();
    });
}

TEST(McVoReportTest, PlugReportsBeforeInitWaitAndOnlyTheLatestGoes)
{
    ExpectChildPasses([] {
        Engine engine;
        engine.Drain();
        const u32 before = VideoPendingNotifyCount();  // the device manager's own start-up reports
        for (u32 i = 0; i < 20; i++) {
            // An output's plug state is the first parameter itself, with no buffer. Twenty
            // alternating states starting at 0 end with 1.
            ASSERT_EQ(0u, engine.Post(VIDEO_VO_PLUG_STATUS, i % 2, 0, kPort));
        }
        ASSERT_EQ(0u, engine.Post(VIDEO_VO_PLUG_STATUS, 1, 0, 65));  // past the table: dropped
        engine.Drain();
        // The twenty reports share one pending entry, and the report for port 65 adds none.
        EXPECT_EQ(before + 1, VideoPendingNotifyCount());
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_TRUE(WaitReports(engine, 0x64, 1));
        engine.Drain();
        // After the drain an older state would have arrived too, so exactly one report means that
        // the replaced ones were not sent.
        EXPECT_EQ(1u, Reports(engine, 0x64).size());
        const NuviVideoOutPortInfo r = LastReport(engine, 0x64);
        EXPECT_EQ(1, r.linkState);  // the 20th report: state 1
        EXPECT_EQ(1, g_outPortManager[kPort].info.linkState);
        engine.Stop();
    });
}

// Calls the capability functions directly, with no engine running, on two outputs that differ in
// nothing but portType.
TEST(McVoReportTest, TheFourKExtensionOfHdmiOutputs)
{
    ExpectChildPasses([] {
        std::vector<Fmt> fmts;
        // 34 formats with different widths, 640 to 673, leave exactly two of the 36 places free.
        for (u32 i = 0; i < 34; i++) {
            fmts.push_back({ 640 + i, 480, 60, 1 });
        }
        g_outPortCfgInfo[3].portType = 1;
        g_outPortCfgInfo[4].portType = 2;
        Configure(3, fmts);
        Configure(4, fmts);
        VideoOpenHdmiOutCapability(1);
        u32 count = 0;
        NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM];
        VideoVoGetConfCapas(3, &count, caps);
        // 34 configured formats plus two added ones. The additions go to the end, at 34 and 35, as
        // 3840 x 2160 at 50 and at 60.
        ASSERT_EQ(36u, count);
        EXPECT_EQ((std::vector<u32>{ 3840, 2160, 50, 60 }),
                  (std::vector<u32>{ caps[34].width, caps[34].height, caps[34].fps, caps[35].fps }));
        VideoVoGetConfCapas(4, &count, caps);
        EXPECT_EQ(34u, count);  // not an HDMI-type output
        fmts.push_back({ 1024, 768, 60, 1 });
        Configure(3, fmts);
        VideoVoGetConfCapas(3, &count, caps);
        // With 35 configured formats there is one place left, too few for the pair, so neither is
        // added.
        EXPECT_EQ(35u, count);
        VideoOpenHdmiOutCapability(0);
        Configure(3, { { 1920, 1080, 60, 1 } });
        VideoVoGetConfCapas(3, &count, caps);
        EXPECT_EQ(1u, count);
        count = 7;
        // For an output past the table the count keeps the 7 set before the call, so a caller
        // cannot rely on it being cleared.
        VideoVoGetConfCapas(65, &count, caps);
        EXPECT_EQ(7u, count);
    });
}

// A display that matches an entry of the LED file is treated as a wall: its report carries the
// wall's control parameters, and its formats are cut down to the one its layout mode stands for.
TEST(McVoReportTest, AnLedWallIsNarrowedToItsLayoutMode)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        char dir[512] = {};
        ASSERT_EQ(0u, GetVideoConfigPath(dir, sizeof(dir)));
        // The engine is already running when the file is written, so its content is picked up
        // later than start-up. It still has to be in place before the display's record is posted.
        nuvi::testing::WriteFile(std::string(dir) + "/nuvi_video_led_cap.xml",
                                 "<leds><wall name=\"LEDWALL\" manufacturerName=\"12AB\" productCode=\"0001\">"
                                 "<p name=\"LayoutMode\" option=\"o\" default=\"1\"><r resolution=\"4k\"/>"
                                 "<r resolution=\"1080p\"/></p><p name=\"Hue\" default=\"3\"/></wall></leds>");
        {
            // The inner block gives the mutex back before the reports are posted, so the lock is
            // not held while VCTL works on them.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            TheFakes().monitorParam = { 0, 0, 1, 0 };  // layout mode 1: 1920 x 1080
        }
        // The same two formats are configured and reported, so the intersection keeps both. A
        // count of 1 below is then the work of the layout mode alone.
        const std::vector<Fmt> both = { { 1920, 1080, 60, 1 }, { 3840, 2160, 60, 1 } };
        Configure(kPort, both);
        // The output is plugged in first, because the later change of mode goes to plugged
        // outputs.
        ASSERT_EQ(0u, engine.Post(VIDEO_VO_PLUG_STATUS, 1, 0, kPort));
        u8 *b = Ddc(kPort, 2, both, "LEDWALL");
        ASSERT_EQ(0u, engine.Post(VIDEO_VO_DDC_INFO, reinterpret_cast<uintptr_t>(b), 624, kPort));
        ASSERT_TRUE(WaitReports(engine, 0x65, 1));
        NuviVideoOutPortInfo r = LastReport(engine, 0x65);
        EXPECT_EQ(1, r.ctrlParamType);  // an LED wall
        // LayoutMode and Hue, the two parameters of the wall in the file.
        EXPECT_EQ(2u, r.ctrlParamNum);
        EXPECT_STREQ("LayoutMode", r.ctrlParam[0].paramName);
        EXPECT_EQ(1u, r.capbilityNum);
        EXPECT_EQ((std::vector<u32>{ 1920, 1080, 60 }), (std::vector<u32>{ r.width, r.height, r.fps }));

        // Layout mode 0 chosen later: every plugged output with saved capabilities is flushed.
        ASSERT_EQ(0u, engine.Post(VIDEO_CHECK_LED_LAYOUT_MODE, 0, 0));
        ASSERT_TRUE(WaitReports(engine, 0x65, 2));
        r = LastReport(engine, 0x65);
        EXPECT_EQ(1u, r.capbilityNum);
        // 3840 x 2160 was cut from the first report and is back now, so the narrowing works on the
        // saved list and not on the one last sent.
        EXPECT_EQ(3840u, r.width);
        // A mode past the map does nothing.
        ASSERT_EQ(0u, engine.Post(VIDEO_CHECK_LED_LAYOUT_MODE, 0, 2));
        engine.Drain();
        // Still the two earlier reports: mode 2 caused no third one.
        EXPECT_EQ(2u, Reports(engine, 0x65).size());
        engine.Stop();
    });
}

}  // namespace
