// Device manager: start-up with the engine's callbacks, the report operations
// with their messages, records and keys, and the exports with a fixed result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "vdm_camera_monitor.h"
#include "vdm_internal.h"
#include "vdm_test_support.h"

using vdm_test::Engine;
using vdm_test::Id;
using vdm_test::Report;

namespace {

// The engine double and the device manager both outlive a single test. Records are therefore
// emptied before each test and the manager is shut down after it, also when the test never started
// it or already stopped it.
class VdmTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Get().Clear(); }
    void TearDown() override { VideoDeviceDeinit(); }

    static void Init()
    {
        // Start-up itself reports output 0, so the records are cleared afterwards and tests count
        // from zero. A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ(Engine::Get().Init(), 0u);
        Engine::Get().Clear();
    }
    static std::vector<Report> All() { return Engine::Get().Reports(); }
};

// Gives each entry its own size so that a mixed-up order shows. Entry 35 becomes 675 x 395 at 55;
// the modulo keeps the rate between 20 and 59, which fits a u8.
std::vector<NuviVideoVdmInfo> Formats(size_t n)
{
    std::vector<NuviVideoVdmInfo> formats(n);
    for (size_t i = 0; i < n; ++i) {
        formats[i].width = static_cast<u16>(640 + i);
        formats[i].height = static_cast<u16>(360 + i);
        formats[i].frameRate = static_cast<u8>(20 + i % 40);
    }
    return formats;
}

TEST_F(VdmTest, InitRefusesEachMissingCallbackAndStaysUninitialised)
{
    // Each row leaves out exactly one callback, so a refusal can be put down to that one.
    const struct {
        VdmConfigSetCallback config;
        VdmMsgSendCallback send;
        VdmMsgMallocCallback take;
        VdmMsgFreeCallback give;
    } cases[] = {
        { nullptr, Engine::MsgSend(), Engine::MsgMalloc(), Engine::MsgFree() },
        { Engine::ConfigSet(), nullptr, Engine::MsgMalloc(), Engine::MsgFree() },
        { Engine::ConfigSet(), Engine::MsgSend(), nullptr, Engine::MsgFree() },
        { Engine::ConfigSet(), Engine::MsgSend(), Engine::MsgMalloc(), nullptr },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VideoDeviceInit(c.config, c.send, c.take, c.give), 1u);
        // Port and mode lie below the 92 and 9 that another test expects to be refused, so the
        // refusal points to the missing start-up and not to the range.
        EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(90, 8, "", ""), 1u);  // not initialised
    }
    EXPECT_TRUE(All().empty());
    EXPECT_TRUE(Engine::Get().Keys().empty());
}

TEST_F(VdmTest, InitReportsOutputZeroWithOneUhdFormat)
{
    // Calls the engine directly because the fixture's Init() would clear the two reports examined
    // here.
    ASSERT_EQ(Engine::Get().Init(), 0u);
    const std::vector<Report> reports = All();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].msgId, VDM_MSG_VO_PLUG);
    EXPECT_EQ(reports[0].mode, VDM_SEND_MODE_VALUE);
    EXPECT_EQ(reports[0].port, 0u);
    EXPECT_EQ(reports[0].param, 1u);
    EXPECT_EQ(reports[0].length, 0u);
    EXPECT_EQ(reports[1].msgId, VDM_MSG_VO_CAPABILITY);
    EXPECT_EQ(reports[1].mode, VDM_SEND_MODE_BUFFER);
    // Must be fatal: Capability() casts the raw payload, and a shorter one would be read past its
    // end.
    ASSERT_EQ(reports[1].length, 624u);
    const VdmVoCapabilityRecord &cap = reports[1].Capability();
    EXPECT_EQ(cap.port, 0u);
    EXPECT_EQ(cap.plugStatus, 1u);
    EXPECT_EQ(cap.capNum, 1u);
    EXPECT_EQ(cap.caps[0].width, 3840u);
    EXPECT_EQ(cap.caps[0].height, 2160u);
    EXPECT_EQ(cap.caps[0].frameRate, 60u);
    EXPECT_EQ(Engine::Get().Keys().at("Video.VoPortStatus.0"), 1u);
}

TEST_F(VdmTest, SecondInitIsRefusedAndKeepsTheFirstCallbacks)
{
    Init();
    EXPECT_EQ(VideoDeviceInit(Engine::ConfigSet(), Engine::MsgSend(), Engine::MsgMalloc(), Engine::MsgFree()), 1u);
    EXPECT_TRUE(All().empty());  // nothing reported again
    // The manager is still running after the refused second start: a report goes through and
    // reaches the recording callback.
    EXPECT_EQ(VideoVdm::VideoVoPortOutCallBack(3), 0u);
    EXPECT_EQ(Engine::Get().Count(Id(VDM_MSG_VO_PLUG, 3)), 1u);
}

TEST_F(VdmTest, ReportsAreRefusedAfterDeinit)
{
    Init();
    // TearDown shuts the manager down once more, which also ends the fresh start made at the end
    // of this test.
    VideoDeviceDeinit();
    std::vector<NuviVideoVdmInfo> formats = Formats(1);
    VideoVdmViInfo info{};
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(10, 3, "", ""), 1u);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(10), 1u);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(10, info), 1u);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(1, 0), 1u);
    EXPECT_EQ(VideoVdm::VideoVoPortOutCallBack(1), 1u);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(1, formats), 1u);
    EXPECT_TRUE(All().empty());
    // and a new start works
    EXPECT_EQ(Engine::Get().Init(), 0u);
}

TEST_F(VdmTest, InputPlugAndUnplugPostACopyOfTheRecord)
{
    Init();
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(11, 3, "USB Cam", "usb-0000:00:14.0-1"), 0u);
    EXPECT_EQ(VdmGetViPortStatus(11), 1u);
    std::vector<Report> reports = All();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].msgId, VDM_MSG_VI_PLUG);
    EXPECT_EQ(reports[0].mode, VDM_SEND_MODE_BUFFER);
    EXPECT_EQ(reports[0].port, 11u);
    EXPECT_EQ(reports[0].length, sizeof(VideoVdmViInfo));
    EXPECT_EQ(reports[0].vi.plugStatus, 1u);
    EXPECT_EQ(reports[0].vi.portMode, 3u);
    EXPECT_STREQ(reports[0].vi.portName, "USB Cam");
    EXPECT_STREQ(reports[0].vi.uniqueName, "usb-0000:00:14.0-1");
    EXPECT_EQ(Engine::Get().Keys().at("Video.ViPortStatus.11"), 1u);

    ASSERT_EQ(VideoVdm::VideoViPortOutCallBack(11), 0u);
    EXPECT_EQ(VdmGetViPortStatus(11), 0u);
    reports = All();
    ASSERT_EQ(reports.size(), 2u);
    // The recorded parameter is the address of a buffer that has already been freed. It may be
    // compared with zero but not followed; the content is in payload and vi.
    EXPECT_NE(reports[1].param, 0u);
    EXPECT_EQ(reports[1].vi.plugStatus, 0u);
    // Unplugging changes the status but keeps the stored name, so the receiver can still tell
    // which device went away.
    EXPECT_STREQ(reports[1].vi.portName, "USB Cam");
    EXPECT_EQ(Engine::Get().Keys().at("Video.ViPortStatus.11"), 0u);
}

TEST_F(VdmTest, InputPlugReportWithoutABufferSendsNothing)
{
    Init();
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(11, 3, "Cam", "u"), 0u);
    // Clearing has to come before FailMalloc, because Clear would switch the failure off again.
    Engine::Get().Clear();
    Engine::Get().FailMalloc(true);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(11), 1u);
    Engine::Get().FailMalloc(false);
    EXPECT_TRUE(All().empty());
    // The port counts as unplugged although the call returned 1 and no message went out. The
    // return value speaks of the report, not of the table.
    EXPECT_EQ(VdmGetViPortStatus(11), 0u);
}

TEST_F(VdmTest, OutputPlugAndUnplugCarryTheStateAsParameter)
{
    Init();
    // Port 64 and mode 4 are accepted here, one below the 65 and 5 that the range test expects to
    // be refused.
    ASSERT_EQ(VideoVdm::VideoVoPortPlugCallBack(64, 4), 0u);
    ASSERT_EQ(VideoVdm::VideoVoPortOutCallBack(64), 0u);
    const std::vector<Report> reports = All();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].param, 1u);
    EXPECT_EQ(reports[1].param, 0u);
    EXPECT_EQ(reports[1].port, 64u);
    // The map holds one value per key, so the 1 written by the plug report has been replaced by
    // the 0 of the unplug.
    EXPECT_EQ(Engine::Get().Keys().at("Video.VoPortStatus.64"), 0u);
}

TEST_F(VdmTest, OutOfRangePortsAndModesAreRefusedAndSendNothing)
{
    Init();
    std::vector<NuviVideoVdmInfo> formats = Formats(1);
    std::vector<NuviVideoVdmInfo> none;
    VideoVdmViInfo info{};
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(92, 3, "", ""), 1u);
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(10, 9, "", ""), 1u);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(92), 1u);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(92, info), 1u);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(65, 0), 1u);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(1, 5), 1u);
    EXPECT_EQ(VideoVdm::VideoVoPortOutCallBack(65), 1u);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(65, formats), 1u);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(1, none), 1u);
    // An out-of-range port is answered with all bits set, which cannot be mistaken for the status
    // values 0 and 1.
    EXPECT_EQ(VdmGetViPortStatus(92), 0xFFFFFFFFu);
    EXPECT_TRUE(All().empty());
    EXPECT_TRUE(Engine::Get().Keys().empty());
}

TEST_F(VdmTest, NamesThatDoNotFitAreRefused)
{
    Init();
    // A name of exactly the array length leaves no room for the terminating zero. Dropping one
    // character with substr(1) gives the longest name that fits.
    const std::string longName(VDM_PORT_NAME_LEN, 'n');
    const std::string longUnique(VDM_UNIQUE_NAME_LEN, 'u');
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(12, 3, longName.c_str(), "u"), 1u);
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(12, 3, "n", longUnique.c_str()), 1u);
    EXPECT_EQ(Engine::Get().Count(Id(VDM_MSG_VI_PLUG, 12)), 0u);
    // The longest names that fit go through.
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(12, 3, longName.substr(1).c_str(), longUnique.substr(1).c_str()),
              0u);
    EXPECT_EQ(Engine::Get().Count(Id(VDM_MSG_VI_PLUG, 12)), 1u);
}

TEST_F(VdmTest, FormatReportForAClosedInputSendsNothing)
{
    Init();
    VideoVdmViInfo info{};
    info.width = 1920;
    // Port 13 was never plugged in. The refusal comes before a buffer is requested, otherwise its
    // size would turn up in Returned().
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(13, info), 1u);
    EXPECT_TRUE(All().empty());
    EXPECT_TRUE(Engine::Get().Returned().empty());  // no buffer was taken
}

TEST_F(VdmTest, FormatReportFillsTheRecordAndClampsColour)
{
    Init();
    // Ports 52 and 60 are the ends of the special range and 61 lies just past it, so an off-by-one
    // in either upper limit would show.
    const struct {
        u32 port;
        u32 kind;
        u32 plugSent;
    } cases[] = {
        { 14, 0, 0 },  // other ports: the plug status of the record handed in (0 here)
        { 52, 16, 1 }, // ports 52 to 60: the stored one
        { 60, 16, 1 },
        { 61, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        Engine::Get().Clear();
        // The input must be open, or the format report would be refused. This also stores plug
        // status 1, while the record built next carries 0, so plugStatus reveals which of the two
        // was sent.
        ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(c.port, 3, "", ""), 0u);
        VideoVdmViInfo info{};
        info.width = 1920;
        info.height = 1080;
        info.fps = 30;
        // A negative position checks that the sign survives the trip through the record.
        info.posX = -1920;
        info.posY = 40;
        info.id = 7;
        // Both colour values lie above their limits: 7 is expected back as 4, and the depth of 9
        // as 6.
        info.colorSpace = 7;
        info.colorDepth = 9;
        ASSERT_EQ(VideoVdm::VideoViPixelInfoCallBack(c.port, info), 0u);
        const std::vector<Report> formats = Engine::Get().Reports(Id(VDM_MSG_VI_FORMAT, c.port));
        ASSERT_EQ(formats.size(), 1u);
        // Fatal for the same reason as elsewhere: Format() reads the payload as a record and
        // relies on its full length.
        ASSERT_EQ(formats[0].length, 56u);
        EXPECT_EQ(formats[0].mode, VDM_SEND_MODE_BUFFER);
        const VdmViFormatRecord &r = formats[0].Format();
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.id, 7u);
        EXPECT_EQ(r.portKind, c.kind);
        EXPECT_EQ(r.plugStatus, c.plugSent);
        EXPECT_EQ(r.colorSpace, 4u);
        EXPECT_EQ(r.colorDepth, 6u);
        EXPECT_EQ(r.width, 1920u);
        EXPECT_EQ(r.height, 1080u);
        EXPECT_EQ(r.fps, 30u);
        EXPECT_EQ(r.posX, -1920);
        EXPECT_EQ(r.posY, 40);
        // The buffer arrives filled with 0xA5, so zeros here prove that these fields were written
        // and not just left alone.
        EXPECT_EQ(r.zero1 | r.zero2 | r.zero3, 0u);
        const auto keys = Engine::Get().Keys();
        EXPECT_EQ(keys.at("Video.ViWidth." + std::to_string(c.port)), 1920u);
        EXPECT_EQ(keys.at("Video.ViHeight." + std::to_string(c.port)), 1080u);
        // The table keeps the clamped values: a later plug report shows them.
        ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(c.port, 3, "", ""), 0u);
        // The port has two plug reports by now. back() picks the one sent after the format report,
        // which carries the values kept in the table.
        const Report last = Engine::Get().Reports(Id(VDM_MSG_VI_PLUG, c.port)).back();
        EXPECT_EQ(last.vi.colorSpace, 4u);
        EXPECT_EQ(last.vi.colorDepth, 6u);
        EXPECT_EQ(last.vi.fps, 30u);
    }
}

TEST_F(VdmTest, CapabilityReportTakesUpToThirtySixEntries)
{
    Init();
    // One entry more than the record takes; the whole list is refused instead of being cut to 36.
    std::vector<NuviVideoVdmInfo> tooMany = Formats(37);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(2, tooMany), 1u);
    EXPECT_TRUE(All().empty());

    // Plugging the output first makes the capability record carry plug status 1.
    ASSERT_EQ(VideoVdm::VideoVoPortPlugCallBack(2, 0), 0u);
    std::vector<NuviVideoVdmInfo> formats = Formats(36);
    // Each of these entries departs from the rest in a single field, so every mark in the flag
    // arrays below can be traced to one entry.
    formats[3].colorGamut = 2;
    formats[4].dynamicRange = 1;
    formats[5].colorSpace = 3;
    formats[6].colorDepth = 5;
    formats[7].colorDepth = 9;  // out of range: marks nothing
    ASSERT_EQ(VideoVdm::VideoDdcInfoCallBack(2, formats), 0u);
    const std::vector<Report> caps = Engine::Get().Reports(Id(VDM_MSG_VO_CAPABILITY, 2));
    ASSERT_EQ(caps.size(), 1u);
    const VdmVoCapabilityRecord &r = caps[0].Capability();
    EXPECT_EQ(r.port, 2u);
    EXPECT_EQ(r.plugStatus, 1u);
    EXPECT_EQ(r.capNum, 36u);
    for (u32 i = 0; i < 36; ++i) {
        EXPECT_EQ(r.caps[i].width, 640u + i);
        EXPECT_EQ(r.caps[i].height, 360u + i);
        EXPECT_EQ(r.caps[i].frameRate, 20u + i);
        EXPECT_EQ(r.caps[i].zero, 0u);
    }
    // The flags summarise the whole list, one per value that occurs. For the gamut, entry 3 marks
    // index 2 and the others mark index 0. The depth of 9 has no place among six flags and leaves
    // no trace.
    const u8 gamut[3] = { 1, 0, 1 };
    const u8 range[2] = { 1, 1 };
    const u8 space[4] = { 1, 0, 0, 1 };
    const u8 depth[6] = { 1, 0, 0, 0, 0, 1 };
    EXPECT_EQ(memcmp(r.colorGamut, gamut, sizeof gamut), 0);
    EXPECT_EQ(memcmp(r.dynamicRange, range, sizeof range), 0);
    EXPECT_EQ(memcmp(r.colorSpace, space, sizeof space), 0);
    EXPECT_EQ(memcmp(r.colorDepth, depth, sizeof depth), 0);
    EXPECT_EQ(r.zero2, 0u);
    for (u8 b : r.zero1) {
        EXPECT_EQ(b, 0u);
    }
}

TEST_F(VdmTest, FailedSendsReturnOneAndGiveUnsentBuffersBack)
{
    Init();
    Engine &e = Engine::Get();
    // Matches whatever is sent next. Every failure is armed for one send just before the call it
    // is meant for.
    const auto any = [](const Report &) { return true; };
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(15, 3, "", ""), 0u);

    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(15, 3, "", ""), 1u);
    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(5, 0), 1u);
    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoVoPortOutCallBack(5), 1u);
    // Three sends have failed but only one buffer came back: output plug reports carry their state
    // as a plain value, so there is nothing to return.
    EXPECT_EQ(e.Returned(), (std::vector<u32>{ sizeof(VideoVdmViInfo) }));  // output plug reports own none

    VideoVdmViInfo info{};
    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(15, info), 1u);
    std::vector<NuviVideoVdmInfo> formats = Formats(2);
    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(5, formats), 1u);
    // Sizes are listed in the order of return: the input record, then the format record of 56
    // bytes and the capability record of 624.
    EXPECT_EQ(e.Returned(), (std::vector<u32>{ sizeof(VideoVdmViInfo), 56, 624 }));
    // One input plug, two output reports, one format and one capability report add up to five. The
    // count runs on until Clear().
    EXPECT_EQ(e.FailedSends(), 5);

    e.FailSends(any, 1);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(15), 1u);
    EXPECT_EQ(VdmGetViPortStatus(15), 0u);  // the table follows the report all the same
}

TEST_F(VdmTest, NoBufferMeansNoFormatOrCapabilityReport)
{
    Init();
    // The input is opened while buffers are still available. Otherwise the format report would be
    // refused for a closed port and the test would prove nothing about the missing buffer.
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(16, 3, "", ""), 0u);
    Engine::Get().Clear();
    Engine::Get().FailMalloc(true);
    VideoVdmViInfo info{};
    std::vector<NuviVideoVdmInfo> formats = Formats(1);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(16, info), 1u);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(6, formats), 1u);
    EXPECT_TRUE(All().empty());
}

TEST_F(VdmTest, FailingConfigurationKeyStillReports)
{
    Init();
    Engine::Get().FailConfigSet(true);
    // The key is refused with -1, yet the call succeeds: storing the key and sending the report
    // are independent of each other.
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(17, 3, "", ""), 0u);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(7, 0), 0u);
    EXPECT_EQ(All().size(), 2u);
    EXPECT_TRUE(Engine::Get().Keys().empty());
}

TEST_F(VdmTest, ConfigSetOneSetsTheStoredSize)
{
    Init();
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(18, 3, "", ""), 0u);
    VideoVdmViInfo info{};
    info.width = 800;
    info.height = 600;
    ASSERT_EQ(VideoVdm::VideoViPixelInfoCallBack(18, info), 0u);
    // The format report has already written the same two keys. Clearing them ensures that those
    // found below come from VideoViConfigSetOne.
    Engine::Get().Clear();
    VideoVdm::VideoViConfigSetOne(18);
    VideoVdm::VideoViConfigSetOne(92);
    const std::map<std::string, u32> keys = Engine::Get().Keys();
    // Comparing the whole map also shows that port 92 added no key and that no status key was
    // written.
    EXPECT_EQ(keys, (std::map<std::string, u32>{ { "Video.ViHeight.18", 600 }, { "Video.ViWidth.18", 800 } }));
}

TEST_F(VdmTest, ReceiveFrameRefusesNullDataOnEveryPort)
{
    const u8 frame[4] = {};
    // The manager is not started in this test, and 1000 is far outside the port range, so only the
    // data pointer decides the result.
    for (u32 port : { 0u, 52u, 64u, 1000u }) {
        EXPECT_EQ(VideoVdmReceiveFrame(port, nullptr, 4), 1u) << port;
        EXPECT_EQ(VideoVdmReceiveFrame(port, frame, sizeof frame), 0u) << port;
    }
    EXPECT_EQ(VideoOpenVoPort(52, 0), 0u);
    EXPECT_EQ(VideoCloseVoPort(52), 0u);
}

TEST_F(VdmTest, FixedResultsOfThePlatformQueries)
{
    EXPECT_EQ(NuviVideoVdmIsTargetCpu("cpu"), 0u);
    EXPECT_EQ(NuviVideoVdmIsTargetOs("os"), 0u);
    EXPECT_EQ(VideoGetVoVdmInfo(0, nullptr), 1u);
    VideoVdmVoParam param{};
    // An arbitrary non-zero start value, so that a write to the output parameter would be noticed
    // even if it stored 0.
    u32 mode = 77;
    EXPECT_EQ(VideoGetVoPortMode(0, param, mode), 0u);
    EXPECT_EQ(mode, 77u);  // untouched
}

TEST_F(VdmTest, InitCallBackRegistersBothMonitors)
{
    Init();
    // Both calls are expected to succeed with no display and an empty camera folder, as main()
    // arranges.
    EXPECT_EQ(NuviVideoVdmInitCallBack(), 0u);
    EXPECT_EQ(VideoDeviceFeatureInit(), 0u);
}

}  // namespace

int main(int argc, char **argv)
{
    // No screens and no cameras for this program: no X display, and camera
    // nodes in an empty folder of its own.
    unsetenv("DISPLAY");
    // Lives until RUN_ALL_TESTS has returned, so the folder is there for as long as tests may look
    // for camera nodes in it.
    nuvi::testing::TempDir nodes;
    // The prefix must be set before the tests run, because monitors started by them would
    // otherwise look at the machine's real camera nodes.
    VideoVdm::SetCameraNodePrefix(nodes.file("video"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
