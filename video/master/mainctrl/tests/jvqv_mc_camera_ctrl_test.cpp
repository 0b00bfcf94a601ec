// Camera control through VCTL: commands, presets, move speed, PTZF and
// movement read-back, boundary states, the face queue and the UVC device,
// on terminals whose cameras 36..40 are PTZF or EPTZ inner cameras.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// Inputs 10..15 are external cameras, 36..40 inner cameras with the given PTZ capability word.
std::string ChipCap(u32 ptzCap)
{
    return std::string("<chip_cap>\n <chip>\n"
                       "  <in_port id=\"10\" count=\"6\"><port_name>camera</port_name><support>true</support>"
                       "<port_type>1</port_type><camctrl_type>1</camctrl_type></in_port>\n"
                       "  <in_port id=\"36\" count=\"5\"><port_name>inner</port_name><support>true</support>"
                       "<port_type>0</port_type><camctrl_type>0</camctrl_type><camctrl_ptzf_cap>") +
           std::to_string(ptzCap) +
           "</camctrl_ptzf_cap></in_port>\n"
           "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
           "<port_type>1</port_type></out_port>\n"
           " </chip>\n</chip_cap>\n";
}

constexpr u32 kPtzfCap = 0x11111;
constexpr u32 kEptzCap = 0x10111;

struct Terminal {
    std::string cap;
    Engine engine;
    explicit Terminal(u32 ptzCap) : cap(ChipCap(ptzCap)), engine(mctest::kCodecCap, { "VCTL" }, cap.c_str())
    {
        EXPECT_EQ(0u, engine.Init().result);
        for (u32 port = 36; port <= 40; port++) {
            g_inEngineManager[port].openState = 1;
        }
    }
    Answer Ask(u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0, const Bytes &data = {})
    {
        return engine.Sync(id, data, param1, param2, sub);
    }
};

Bytes U32(u32 v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

TEST(McCameraCtrlTest, CameraCommandsPresetsAndMoveSpeed)
{
    ExpectChildPasses([] {
        Terminal t(kPtzfCap);
        const struct {
            const char *name;
            u64 port;
            u32 cmd;
            Bytes data;
            u16 result;
        } cases[] = {
            { "command 15 is invalid", 12, 15, {}, 2 },
            { "command 22 is invalid", 12, 22, {}, 2 },
            { "port 92", 92, 3, {}, 3 },
            { "an inner camera that is not open", 41, 3, {}, 7 },
            { "an external camera needs no open", 12, 3, {}, 0 },
            { "preset 32", 12, 14, U32(32), 2 },
            { "preset without its word", 12, 14, {}, 2 },
            { "preset 3 is not stored", 12, 14, U32(3), 1 },
            { "bring-your-own-meeting source", 92, 21, {}, 0 },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, t.Ask(0x93, c.port, c.cmd, 0, c.data).result) << c.name;
        }
        // Commands 9 and 10 close and open the camera in the input/output control.
        EXPECT_EQ(0u, t.Ask(0x93, 36, 9).result);
        EXPECT_EQ(0u, TheFakes().lastCamStatus.load());
        EXPECT_EQ(0u, t.Ask(0x93, 36, 10).result);
        EXPECT_EQ(1u, TheFakes().lastCamStatus.load());
        TheFakes().camResult = 1;
        EXPECT_EQ(1u, t.Ask(0x93, 36, 10).result);
        TheFakes().camResult = 0;

        // Presets: the count, a query of 40 answers 32 entries, a query of 0 the head alone.
        Answer a = t.Ask(0x95);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(U32(0), a.data);
        a = t.Ask(0x96, 36, 40);
        EXPECT_EQ(0u, a.result);
        ASSERT_EQ(32u * 8, a.data.size());
        u32 id = 0;
        std::memcpy(&id, a.data.data() + 31 * 8 + 4, 4);
        EXPECT_EQ(31u, id);
        a = t.Ask(0x96, 36, 0);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(1u, a.result);
        EXPECT_TRUE(a.data.empty());
        EXPECT_EQ(2u, t.Ask(0x96, 92, 4).result);

        // Move speed: the speed is tested before the open state.
        EXPECT_EQ(2u, t.Ask(0x98, 41, 3).result);
        EXPECT_EQ(3u, t.Ask(0x98, 92, 1).result);
        EXPECT_EQ(7u, t.Ask(0x98, 41, 1).result);
        g_inEngineManager[12].openState = 1;
        EXPECT_EQ(0u, t.Ask(0x98, 12, 2).result);  // an external camera: the camera's own speed
        g_inEngineManager[20].openState = 1;
        EXPECT_EQ(1u, t.Ask(0x98, 20, 1).result);  // no camera there

        // The face queue is never answered; the UVC device answers the device manager's result.
        EXPECT_FALSE(t.engine.Sync(0x46, {}, 5, 0, 36, 300).ok);
        EXPECT_EQ(0u, t.Ask(0x30).result);
        EXPECT_EQ(0u, t.Ask(0x31).result);
        t.engine.Stop();
    });
}

TEST(McCameraCtrlTest, PtzfReadBackMovementAndBoundaries)
{
    ExpectChildPasses([] {
        Terminal t(kPtzfCap);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            TheFakes().ptzfCurrent = { static_cast<u32>(-20), 30, 4, 0, 9, 0, 1 };
        }
        Answer a = t.Ask(0x42, 0, 0, 37);
        ASSERT_EQ(0u, a.result);
        ASSERT_EQ(328u, a.data.size());
        i32 head[5] = {};
        std::memcpy(head, a.data.data(), sizeof(head));
        EXPECT_EQ((std::vector<i32>{ -20, 30, 4, 9, 3 }), std::vector<i32>(head, head + 5));
        EXPECT_EQ(7u, t.Ask(0x42, 0, 0, 41).result);  // not open
        EXPECT_EQ(3u, t.Ask(0x42, 0, 0, 92).result);

        // Movement state: finished when the device manager says it is not running.
        a = t.Ask(0x44, 0, 0, 36);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(Bytes{ 1 }, a.data);
        TheFakes().running = true;
        EXPECT_EQ(Bytes{ 0 }, t.Ask(0x45, 0, 0, 36).data);
        TheFakes().camResult = 1;
        EXPECT_EQ(1u, t.Ask(0x44, 0, 0, 36).result);
        TheFakes().camResult = 0;

        // Boundaries of a type-22 PTZF port, against its limits.
        g_inPortCfgInfo[36].videoPortType = 22;
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // minimum {pan -100, tilt -50, zoom 1}, maximum {pan 100, tilt 50, zoom 10}
            TheFakes().ptzfLimits = { static_cast<u32>(-100), static_cast<u32>(-50), 1, 0, 0, 0, 0,
                                      100, 50, 10, 0, 0, 0, 0 };
            TheFakes().ptzfCurrent = { 100, static_cast<u32>(-50), 10, 0, 0, 0, 0 };
        }
        a = t.Ask(0x97, 0, 0, 36);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ((Bytes{ 0, 1, 0, 1, 1, 0, 0, 0 }), a.data);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            TheFakes().ptzfCurrent = { 3, 3, 1, 0, 0, 0, 0 };  // at the widest zoom
        }
        EXPECT_EQ((Bytes{ 1, 1, 1, 1, 0, 1, 0, 0 }), t.Ask(0x97, 0, 0, 36).data);
        EXPECT_EQ(7u, t.Ask(0x97, 0, 0, 41).result);
        EXPECT_EQ(3u, t.Ask(0x97, 0, 0, 92).result);
        t.engine.Stop();
    });
}

TEST(McCameraCtrlTest, EptzBoundariesAndCutoutReadBack)
{
    ExpectChildPasses([] {
        Terminal t(kEptzCap);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            TheFakes().eptzState = { 1, 0, 1, 0, 0, 1 };
            // One cut-out entry: camera 0, roi {w 640, h 360, x 10, y 20}, face {w 64, h 36, x 30, y 40}.
            TheFakes().lastCutout.assign(4 + 15 * 56, 0);
            const u32 words[] = { 1, 0, 640, 360, 10, 20, 0, 0, 0, 0, 64, 36, 30, 40 };
            std::memcpy(TheFakes().lastCutout.data(), words, sizeof(words));
        }
        Answer a = t.Ask(0x97, 0, 0, 36);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ((Bytes{ 1, 1, 0, 0, 0, 1, 0, 0 }), a.data);  // b1 = s2, b2 = s1
        a = t.Ask(0x41, 0, 0, 36);
        ASSERT_EQ(0u, a.result);
        u32 rec[13] = {};
        std::memcpy(rec, a.data.data(), sizeof(rec));
        EXPECT_EQ((std::vector<u32>{ 1, 10, 20, 640, 360 }), std::vector<u32>(rec, rec + 5));
        EXPECT_EQ((std::vector<u32>{ 30, 40, 64, 36 }), std::vector<u32>(rec + 9, rec + 13));
        // A PTZF read on an EPTZ terminal gives 0 and a zero record.
        a = t.Ask(0x42, 0, 0, 36);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(Bytes(328, 0), a.data);
        // Speed of an EPTZ camera goes to the input/output control.
        EXPECT_EQ(0u, t.Ask(0x98, 36, 2).result);
        EXPECT_EQ(2u, TheFakes().lastMoveSpeed.load());
        t.engine.Stop();
    });
}

}  // namespace
