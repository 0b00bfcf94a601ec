// The device manager's input reports through VCTL: plug state (a copy of
// the device manager's port record in an engine buffer) and pixel format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "nuvi_video_vdm.h"

namespace {

using mctest::Engine;
using mctest::Got;
using nuvi::testing::ExpectChildPasses;

// Other ports stand for other cases below: 13 is turned into a type-16 input, 20 is inside the
// table but not configured, and 92 is refused.
constexpr u32 kPort = 12;  // a configured camera input (type 1, controllable)

// A plug report's buffer, as the device manager posts it.
u8 *Plug(u32 state, const std::string &name, const std::string &unique, u32 stmNo = 7)
{
    // The buffer's address travels as the message's first parameter, and no test releases the
    // buffer after posting it.
    auto *b = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(VideoVdmViInfo)));
    EXPECT_NE(nullptr, b);
    // Starting from zeros terminates names shorter than their fields. A name as long as its field,
    // or longer, is cut to the field and leaves no terminator, which the last plug report of the
    // first test relies on.
    VideoVdmViInfo vi{};
    vi.plugStatus = state;
    vi.id = stmNo;
    std::memcpy(vi.portName, name.data(), std::min(name.size(), sizeof(vi.portName)));
    std::memcpy(vi.uniqueName, unique.data(), std::min(unique.size(), sizeof(vi.uniqueName)));
    std::memcpy(b, &vi, sizeof(vi));
    return b;
}

// The first parameter holds the buffer address, the second the length and the sub-message id the
// port. len is just the length claimed to VCTL: the buffer keeps the size Plug gave it, so a test
// can announce one byte less or four more than a record.
u32 PostPlug(Engine &engine, u32 port, u8 *b, u32 len = sizeof(VideoVdmViInfo))
{
    return engine.Post(VIDEO_VI_PLUG_STATUS, reinterpret_cast<uintptr_t>(b), len, static_cast<u16>(port));
}

// The defaults describe 1280 x 720 at 30 with colour space 2 and colour depth 3. A test changes
// just the fields its case is about.
struct Format {
    u32 portType = 1, status = 1, colorSpace = 2, colorDepth = 3, ptzf = 0x5, width = 1280, height = 720, fps = 30;
};

// Builds a format record that carries the port inside it, beside the port PostPixel puts in the
// message. The fixed values come back in the client's report: id 9 as stmNo, 0x44 as
// cameraDeviceType, -5 and 6 as x and y.
u8 *Pixel(u32 port, const Format &f)
{
    auto *b = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(VdmViFormatRecord)));
    EXPECT_NE(nullptr, b);
    VdmViFormatRecord r{};
    r.port = port;
    r.id = 9;
    r.portKind = f.portType;
    r.zero1 = 0x44;  // device id
    r.plugStatus = f.status;
    r.colorSpace = f.colorSpace;
    r.colorDepth = f.colorDepth;
    r.zero2 = f.ptzf;
    r.width = f.width;
    r.height = f.height;
    r.fps = f.fps;
    r.posX = -5;
    r.posY = 6;
    r.zero3 = 1;  // progressive
    std::memcpy(b, &r, sizeof(r));
    return b;
}

// Uses the same parameters as PostPlug, with len again a claim that need not match the buffer.
u32 PostPixel(Engine &engine, u32 port, u8 *b, u32 len = sizeof(VdmViFormatRecord))
{
    return engine.Post(VIDEO_VI_PORT_INFO, reinterpret_cast<uintptr_t>(b), len, static_cast<u16>(port));
}

// Filters a snapshot of everything the client has received so far, in order of arrival. A message
// counts if its OS id is the event, its data is exactly one port record and the record names the
// port. A report of another size is therefore left out and shows up as a missing one.
std::vector<NuviVideoInPortInfo> Reports(Engine &engine, u32 event, u32 port = kPort)
{
    std::vector<NuviVideoInPortInfo> out;
    for (const Got &g : engine.client->All()) {
        NuviVideoInPortInfo info{};
        if (g.osMsgId == event && g.data.size() == sizeof(info)) {
            std::memcpy(&info, g.data.data(), sizeof(info));
            if (info.videoPort == port) {
                out.push_back(info);
            }
        }
    }
    return out;
}

// Waits until at least n reports of this event and port have come since the engine started, then
// returns the newest. n is cumulative: a test's second plug report needs 2, because 1 would be met
// by the old one. After a timeout the expectation fails but the test goes on, with an all-zero
// record if none came.
NuviVideoInPortInfo Last(Engine &engine, u32 event, size_t n, u32 port = kPort)
{
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return Reports(engine, event, port).size() >= n; })) << event;
    const std::vector<NuviVideoInPortInfo> all = Reports(engine, event, port);
    return all.empty() ? NuviVideoInPortInfo{} : all.back();
}

// Event 0x66 carries plug reports. Each step posts one report, waits for the next cumulative
// count, and then drains before it looks at the port table, since a report at the client does not
// show that VCTL has finished with the message.
TEST(McViReportTest, PlugInTakesTheNamesAndPlugOutRestoresThem)
{
    ExpectChildPasses([] {
        Engine engine;
        // Init has to come first, because reports are held back until a client is known.
        ASSERT_EQ(0u, engine.Init().result);
        // Plug fills in neither of these abilities, so finding 1 and 0x30 in the report shows that
        // they were taken from the port's table entry.
        g_inPortManager[kPort].info.isSupportPrivacyCover = 1;
        g_inPortManager[kPort].info.ptzfCap = 0x30;
        ASSERT_EQ(0u, PostPlug(engine, kPort, Plug(1, "USB Cam", "usb-1-2")));
        NuviVideoInPortInfo r = Last(engine, 0x66, 1);
        EXPECT_STREQ("USB Cam", r.deviceName);
        EXPECT_EQ(7u, r.stmNo);
        EXPECT_EQ(1, r.linkState);
        EXPECT_EQ(1, r.videoPortType);
        EXPECT_EQ(1u, r.isSupportPrivacyCover);
        EXPECT_EQ(0x30u, r.ptzfCap);
        engine.Drain();
        EXPECT_STREQ("USB Cam", g_inPortManager[kPort].info.deviceName);
        EXPECT_STREQ("usb-1-2", g_inPortManager[kPort].uniqueName);
        EXPECT_EQ(1, g_inPortManager[kPort].info.linkState);

        // The plug-out repeats the camera's names, yet the name expected afterwards is the
        // configured one: state 0 makes VCTL disregard the names in the record.
        ASSERT_EQ(0u, PostPlug(engine, kPort, Plug(0, "USB Cam", "usb-1-2")));
        r = Last(engine, 0x66, 2);
        EXPECT_EQ(0, r.linkState);
        EXPECT_STREQ(g_inPortCfgInfo[kPort].deviceName, r.deviceName);
        engine.Drain();
        EXPECT_STREQ(g_inPortCfgInfo[kPort].deviceName, g_inPortManager[kPort].info.deviceName);
        EXPECT_STREQ("", g_inPortManager[kPort].uniqueName);

        // A 70-character name: its first 63 characters.
        const std::string longName(70, 'n');
        ASSERT_EQ(0u, PostPlug(engine, kPort, Plug(1, longName, "")));
        r = Last(engine, 0x66, 3);
        EXPECT_EQ(longName.substr(0, 63), r.deviceName);
        // Names that fill their fields without a terminator are read within them.
        ASSERT_EQ(0u, PostPlug(engine, kPort, Plug(1, std::string(VDM_PORT_NAME_LEN, 'a'),
                                                   std::string(VDM_UNIQUE_NAME_LEN, 'u'))));
        r = Last(engine, 0x66, 4);
        EXPECT_EQ(std::string(63, 'a'), r.deviceName);
        engine.Drain();
        EXPECT_STREQ("", g_inPortManager[kPort].uniqueName);  // a unique name that does not fit is refused
        engine.Stop();
    });
}

// For type 16 the configured description replaces more than the name, which the frame rate makes
// visible.
TEST(McViReportTest, PlugOutOfATypeSixteenPortRestoresItsWholeDescription)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        constexpr u32 kVirtual = 13;
        // The two tables get different frame rates, 25 configured and 60 in use, so that reading
        // 25 after the plug-out can come from nothing but the restore.
        g_inPortCfgInfo[kVirtual].videoPortType = 16;
        g_inPortCfgInfo[kVirtual].fps = 25;
        std::strcpy(g_inPortCfgInfo[kVirtual].deviceName, "virtual");
        g_inPortManager[kVirtual].info.videoPortType = 16;
        g_inPortManager[kVirtual].info.fps = 60;
        ASSERT_EQ(0u, PostPlug(engine, kVirtual, Plug(0, "gone", "")));
        // The port must be passed here, as the default would look for reports of port 12 and time
        // out.
        const NuviVideoInPortInfo r = Last(engine, 0x66, 1, kVirtual);
        EXPECT_STREQ("virtual", r.deviceName);
        EXPECT_EQ(16, r.videoPortType);
        engine.Drain();
        EXPECT_EQ(25u, g_inPortManager[kVirtual].info.fps);
        EXPECT_EQ(0, g_inPortManager[kVirtual].info.linkState);
        engine.Stop();
    });
}

TEST(McViReportTest, BadReportsAreDroppedAndTheirBuffersGiven)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Each row spoils one thing, either the claimed length or the port. pixel selects which
        // kind of record is built and which message carries it.
        const struct {
            const char *name;
            bool pixel;
            u32 port;
            u32 len;
        } cases[] = {
            { "plug, short record", false, kPort, sizeof(VideoVdmViInfo) - 1 },
            { "plug, long record", false, kPort, sizeof(VideoVdmViInfo) + 4 },
            { "plug, port 92", false, 92, sizeof(VideoVdmViInfo) },
            { "plug, unconfigured port", false, 20, sizeof(VideoVdmViInfo) },
            { "pixel, short record", true, kPort, 55 },
            { "pixel, port 92", true, 92, 56 },
            { "pixel, unconfigured port", true, 20, 56 },
        };
        for (const auto &c : cases) {
            // The format record gets the same port as its message, so a refusal comes from the
            // port itself and not from a mismatch between the two.
            u8 *b = c.pixel ? Pixel(c.port, Format{}) : Plug(1, "x", "");
            ASSERT_EQ(0u, c.pixel ? PostPixel(engine, c.port, b, c.len) : PostPlug(engine, c.port, b, c.len))
                << c.name;
        }
        // Posting succeeds without a buffer too, so it is VCTL that has to cope with address 0 and
        // length 0.
        ASSERT_EQ(0u, engine.Post(VIDEO_VI_PLUG_STATUS, 0, 0, kPort));  // no buffer
        ASSERT_EQ(0u, engine.Post(VIDEO_VI_PORT_INFO, 0, 0, kPort));
        // One drain covers all nine posts. Without it the empty lists below could simply mean that
        // VCTL had not got that far.
        engine.Drain();
        for (u32 port : { kPort, 20u, 92u }) {
            EXPECT_TRUE(Reports(engine, 0x66, port).empty()) << port;
            EXPECT_TRUE(Reports(engine, 0x67, port).empty()) << port;
        }
        // The badly sized plug records carried state 1, so a link state still at 0 shows that they
        // did not touch the table either.
        EXPECT_EQ(0, g_inPortManager[kPort].info.linkState);
        EXPECT_EQ(0u, g_inPortManager[20].inUse);
        engine.Stop();
    });
}

// Event 0x67 carries format reports. The client gets a whole port record, made of the reported
// format and of what the table already knew, such as the rotation support and the name.
TEST(McViReportTest, PixelReportUpdatesThePortAndCompletesTheRecord)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // This refers to the live table entry, so later reads see VCTL's updates and have to wait
        // for a drain.
        NuviVideoInPortInfo &info = g_inPortManager[kPort].info;
        info.supportRotation = 1;
        info.isSupportPrivacyCover = 1;
        info.ptzfCap = 0x70;
        ASSERT_EQ(0u, PostPixel(engine, kPort, Pixel(kPort, Format{})));
        NuviVideoInPortInfo r = Last(engine, 0x67, 1);
        EXPECT_EQ((std::vector<u32>{ 1280, 720, 30, 9, 0x44 }),
                  (std::vector<u32>{ r.width, r.height, r.fps, r.stmNo, r.cameraDeviceType }));
        EXPECT_EQ(-5, r.x);
        EXPECT_EQ(6, r.y);
        EXPECT_EQ(1u, r.isProgressive);
        EXPECT_EQ(1, r.linkState);
        EXPECT_EQ(1, r.camCtrlPortType);
        EXPECT_EQ(1u, r.supportRotation);
        EXPECT_EQ(0u, r.isSupportPrivacyCover);  // not carried by this report
        EXPECT_STREQ(g_inPortCfgInfo[kPort].deviceName, r.deviceName);
        // The reported number becomes an index: colour space 2 sets the third of four flags, and
        // colour depth 3 below sets the fourth of six.
        EXPECT_EQ((std::vector<u8>{ 0, 0, 1, 0 }), std::vector<u8>(r.colorSpaceFlag, r.colorSpaceFlag + 4));
        EXPECT_EQ((std::vector<u8>{ 0, 0, 0, 1, 0, 0 }), std::vector<u8>(r.colorDepthFlag, r.colorDepthFlag + 6));
        EXPECT_EQ(0u, r.angle);
        EXPECT_EQ(0x70u, r.ptzfCap);  // a type-1 port keeps its own abilities
        engine.Drain();
        // The width is kept in the port's parameters as well as in its description.
        EXPECT_EQ(1280u, g_inPortManager[kPort].param.width);
        EXPECT_EQ(720u, info.height);
        EXPECT_EQ(0x70u, info.ptzfCap);

        // A type-6 camera takes the reported abilities; indexes past the flags set none.
        info.videoPortType = 6;
        // Colour space 4 and colour depth 6 are the first indexes past the four and six flags. All
        // flags must read 0, including the ones the first report had set.
        Format f;
        f.colorSpace = 4;
        f.colorDepth = 6;
        f.ptzf = 0x3;
        ASSERT_EQ(0u, PostPixel(engine, kPort, Pixel(kPort, f)));
        r = Last(engine, 0x67, 2);
        EXPECT_EQ(0x3u, r.ptzfCap);
        EXPECT_EQ((std::vector<u8>(4, 0)), std::vector<u8>(r.colorSpaceFlag, r.colorSpaceFlag + 4));
        EXPECT_EQ((std::vector<u8>(6, 0)), std::vector<u8>(r.colorDepthFlag, r.colorDepthFlag + 6));
        engine.Drain();
        EXPECT_EQ(0x3u, info.ptzfCap);
        engine.Stop();
    });
}

// Reports that arrive before Init are kept as pending, one for each port and kind, and a newer one
// takes the place of the older.
TEST(McViReportTest, ReportsBeforeInitWaitAndOnlyTheLatestOfAPortGoes)
{
    ExpectChildPasses([] {
        Engine engine;
        // Draining first gets start-up messages out of the way, so the count taken next is a
        // steady base.
        engine.Drain();
        const u32 before = VideoPendingNotifyCount();
        // The states alternate from 0, so the last report, i = 19, has state 1 and the name cam19.
        for (u32 i = 0; i < 20; i++) {
            ASSERT_EQ(0u, PostPlug(engine, kPort, Plug(i % 2, "cam" + std::to_string(i), "")));
        }
        ASSERT_EQ(0u, PostPixel(engine, kPort, Pixel(kPort, Format{})));
        engine.Drain();
        // The twenty plug reports shrink to one entry and the format report adds its own, hence
        // two more.
        EXPECT_EQ(before + 2, VideoPendingNotifyCount());
        ASSERT_EQ(0u, engine.Init().result);
        const NuviVideoInPortInfo r = Last(engine, 0x66, 1);
        EXPECT_STREQ("cam19", r.deviceName);
        EXPECT_EQ(1, r.linkState);
        EXPECT_EQ(1280u, Last(engine, 0x67, 1).width);
        engine.Drain();
        // Last accepts one report or more, so the exact count is checked again after a drain to
        // show that no older plug report followed.
        EXPECT_EQ(1u, Reports(engine, 0x66).size());
        engine.Stop();
    });
}

}  // namespace
