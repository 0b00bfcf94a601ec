// The endpoint's terminal capabilities (derived from the terminal type and
// reported to the application), the OPS test and terminal version, the
// local monitor list read from the screen source's information text, and
// the X server's monitors while no screen source lists them.
//
// Tests of the session start the client in a forked child: its global
// state exists once per process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc_cfg.h"
#include "pc_media_face.h"
#include "pc_media_terminal.h"
#include "pc_session.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using pc_test::NotifyCapture;
using pc_test::StartClient;

// The notification number under which the capability record reaches the application. The tests
// wait for it, or count it to show that nothing was sent.
constexpr u32 kCapabilityEvent = 24;
// The upper limit for one wait on a notification or a log line, not a fixed delay.
constexpr auto kBound = std::chrono::seconds(20);

// ---- monitor list text ----

std::vector<MonitorInfo> Parsed(const std::string &text, bool *ok, u32 cap = 0x55u)
{
    // The list goes in with one marked element, so a refused text shows as size 1 with the marker
    // intact, while an accepted one replaces the content with deviceNum elements.
    std::vector<MonitorInfo> out{MonitorInfo{}};
    out[0].deviceId = 0xABCDu;  // marks "untouched"
    *ok = ProjectionClientMonitor::ParseMonitorInfo(text, cap, &out);
    // The list is returned on failure too, so that callers can check what the parser left in it.
    return out;
}

TEST(MonitorInfoText, EveryMemberOfAnElementFillsItsField)
{
    bool ok = false;
    auto list = Parsed(R"({"deviceNum": 2, "deviceInfo": [
        {"deviceId": 7, "linkState": 1, "posX": 0, "posY": 0, "resolution": {"width": 1920, "height": 1080},
         "fps": 60, "screenId": 0, "isSupportCursorCaptrue": true},
        {"deviceId": 8, "linkState": 0, "posX": 1920, "posY": 10, "resolution": {"width": 1280, "height": 1024},
         "fps": 30, "screenId": 1, "isSupportCursorCaptrue": false}]})",
                       &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceId, 7u);
    EXPECT_EQ(list[0].linkState, 1);
    EXPECT_EQ(list[0].width, 1920);
    EXPECT_EQ(list[0].height, 1080);
    EXPECT_EQ(list[0].fps, 60);
    // The primary flag is derived from screenId: the element with screenId 0 is primary, the one
    // with 1 is not.
    EXPECT_TRUE(list[0].primary);
    EXPECT_TRUE(list[0].cursorCaptureSupported);
    // The capability is not in the text. The parser copies its cap argument into every element,
    // here the default 0x55.
    EXPECT_EQ(list[0].videoCapability, 0x55u);
    EXPECT_EQ(list[1].x, 1920u);
    EXPECT_EQ(list[1].y, 10u);
    EXPECT_EQ(list[1].linkState, 0);
    EXPECT_FALSE(list[1].primary);
    EXPECT_FALSE(list[1].cursorCaptureSupported);
    EXPECT_EQ(list[1].videoCapability, 0x55u);
}

TEST(MonitorInfoText, MissingElementsAreZeroedAndMembersOfTheWrongTypeAreSkipped)
{
    bool ok = false;
    // deviceNum decides the length of the list, not the array: three elements are announced, the
    // array holds an object and a string, and the third is absent.
    auto list = Parsed(R"({"deviceNum": 3, "deviceInfo": [
        {"deviceId": "7", "linkState": 1, "resolution": [1920, 1080], "fps": null, "posX": 5},
        "not an object"]})",
                       &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(list.size(), 3u);
    // The id is a string, so it is skipped and stays 0, without carrying over the 0xABCD that the
    // list held before. The valid linkState and posX of the same object are still read.
    EXPECT_EQ(list[0].deviceId, 0u);
    EXPECT_EQ(list[0].linkState, 1);
    EXPECT_EQ(list[0].x, 5u);
    EXPECT_EQ(list[0].width, 0);
    EXPECT_EQ(list[0].fps, 0);
    // A missing screenId must not be taken for 0, or every incomplete element would become the
    // main screen.
    EXPECT_FALSE(list[0].primary);  // no "screenId"
    // Element 1 is the string and element 2 has no entry at all. Both come out zeroed but still
    // receive the capability.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(list[i].deviceId, 0u) << i;
        EXPECT_EQ(list[i].linkState, 0) << i;
        EXPECT_FALSE(list[i].primary) << i;
        EXPECT_EQ(list[i].videoCapability, 0x55u) << i;
    }
}

TEST(MonitorInfoText, MalformedTextsLeaveTheListAsItWas)
{
    const std::string big(4000, ' ');
    // An accepted text is one complete object with nothing after it, a positive number as
    // deviceNum and an array as deviceInfo. In the row with trailing text the empty array is not
    // the reason for refusal, since missing elements are merely zeroed. The count 4000000000 still
    // fits an unsigned 32-bit number, so it takes a limit on the count to refuse it.
    const char *cases[] = {
        "",
        "{",
        R"({"deviceNum": 1, "deviceInfo": [{"deviceId": 1})",  // truncated
        "[1, 2]",
        R"({"deviceNum": 1, "deviceInfo": []} trailing)",
        R"({"deviceInfo": [{}]})",
        R"({"deviceNum": "1", "deviceInfo": [{}]})",
        R"({"deviceNum": -1, "deviceInfo": [{}]})",
        R"({"deviceNum": 0, "deviceInfo": [{}]})",
        R"({"deviceNum": 4000000000, "deviceInfo": [{}]})",  // far more monitors than exist
        R"({"deviceNum": 1, "deviceInfo": {"deviceId": 1}})",
        R"({"deviceNum": 1})",
    };
    for (const char *text : cases) {
        // ok starts as true, so the parser has to write the false itself.
        bool ok = true;
        auto list = Parsed(text, &ok);
        EXPECT_FALSE(ok) << text;
        ASSERT_EQ(list.size(), 1u) << text;
        EXPECT_EQ(list[0].deviceId, 0xABCDu) << text;
    }
}

TEST(Monitors, WithoutTheServerTheListStaysEmptyAndTheScreenRecordIsZero)
{
    ExpectChildPasses([] {
        ProjectionClientMonitor *monitors = ProjectionClientMonitor::GetInstance();
        EXPECT_TRUE(monitors->GetAllMonitors().empty());
        EXPECT_TRUE(monitors->GetLinkedMonitors().empty());
        // Asking for a monitor that is not in the list gives a zeroed record, so a width of 0
        // means that there is none.
        MonitorInfo m = monitors->GetMntInfo(1);
        EXPECT_EQ(m.width, 0);
        ZirScreenInfoS info;
        // Filling the record with 0xFF first means the zeros checked below must have been written
        // by the callback.
        std::memset(&info, 0xFF, sizeof(info));
        CaptureScreenInfoCallback(&info);
        EXPECT_EQ(info.width, 0u);
        EXPECT_EQ(info.height, 0u);
        EXPECT_EQ(info.mainWidth, 0u);
        CaptureScreenInfoCallback(nullptr);  // ignored
        // No main screen: no cursor-shape capture.
        EXPECT_EQ(0u, ProjectionClientCfgGetIsSupportMouseShape());
    });
}

// ---- terminal type ----

TEST(TerminalType, WithoutTheControlConnectionNothingIsReported)
{
    ExpectChildPasses([] {
        // This child never starts the client, so the connection manager does not exist, and the
        // calls below have to cope with that: 1 reports the failure, and the device type falls
        // back to 6.
        ASSERT_EQ(ProjectionClientGetTcpClientGlbMngr(), nullptr);
        EXPECT_EQ(DealCapabilityByTerminalType(0xFD7000u), 1u);
        EXPECT_FALSE(IsOPS());
        char version[16] = "x";
        EXPECT_EQ(GetTerminalVer(version, sizeof(version)), 1u);
        EXPECT_EQ(ProjectionClientGetDeviceType(), 6u);
    });
}

TEST(TerminalType, TheTypeGivesCameraMicrophoneAndVolumeAndTheRecordIsReported)
{
    struct Case {
        u32 type;
        u32 hasCam, hasMic, maxVolume;
        bool ops;
    };
    // The columns are type, camera, microphone, volume and OPS. A type without a rule of its own,
    // such as 0x123456, gets camera, microphone and volume 21. The last row is the direct
    // neighbour of the OPS types and must not count as one.
    const Case cases[] = {
        {0xFD7000u, 0, 0, 21, false}, {0xFD6000u, 0, 0, 21, false}, {0xFD0000u, 0, 1, 21, false},
        {0xEEEEEDu, 0, 1, 21, true},  {0xEEEEEEu, 0, 0, 0, true},   {0xEEEEECu, 1, 1, 21, true},
        {0x123456u, 1, 1, 21, false}, {0xEEEEEFu, 1, 1, 21, false},
    };
    ExpectChildPasses([&cases] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(conn, nullptr);
        ASSERT_NE(http, nullptr);
        // This value does not depend on the terminal type, so each report must carry it through
        // unchanged.
        conn->remoteDevCap.isSupportDOVI = 3;
        conn->remoteDevCap.isSupportMirrorControl = 9;  // past the reported words
        size_t seen = 0;
        for (const Case &c : cases) {
            // Without the clear, the wait below could be satisfied by the notification of the
            // previous row.
            capture->Clear();
            // IsOPS takes no argument and is checked against the type stored here, while
            // DealCapabilityByTerminalType is given the type directly, so both must get the same
            // value.
            http->terminalType = c.type;
            EXPECT_EQ(IsOPS(), c.ops) << std::hex << c.type;
            ASSERT_EQ(DealCapabilityByTerminalType(c.type), 0u);
            ASSERT_TRUE(capture->WaitNotify(kCapabilityEvent, kBound)) << std::hex << c.type;
            pc_test::Notify n = capture->Get(kCapabilityEvent);
            // The size is checked before the copy, because memcpy reads a full record from the
            // body.
            ASSERT_EQ(n.body.size(), sizeof(PontivarRemoteDeviceCapabilitys));
            PontivarRemoteDeviceCapabilitys r;
            std::memcpy(&r, n.body.data(), sizeof(r));
            EXPECT_EQ(r.hasCam, c.hasCam) << std::hex << c.type;
            EXPECT_EQ(r.hasMic, c.hasMic) << std::hex << c.type;
            EXPECT_EQ(r.maxVolume, c.maxVolume) << std::hex << c.type;
            EXPECT_EQ(r.isSupportDOVI, 3u);
            EXPECT_EQ(r.isSupportMirrorControl, 0u);
            EXPECT_EQ(n.param1, 0u);
            EXPECT_EQ(n.param2, 0u);
            ++seen;
        }
        EXPECT_EQ(seen, sizeof(cases) / sizeof(cases[0]));
    });
}

TEST(TerminalType, TypeZeroChangesTheCopyButReportsNothing)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        // Both start values differ from what the type gives, 1 and 21, so the checks below can see
        // that the stored record was changed.
        conn->remoteDevCap.hasCam = 0;
        conn->remoteDevCap.maxVolume = 3;
        EXPECT_EQ(DealCapabilityByTerminalType(0), 0u);
        EXPECT_EQ(conn->remoteDevCap.hasCam, 1u);
        EXPECT_EQ(conn->remoteDevCap.maxVolume, 21u);
        // A count of zero means little while notifications may still be on their way, so the
        // capture is drained first.
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        EXPECT_EQ(capture->Count(kCapabilityEvent), 0u);
        EXPECT_TRUE(pc_test::WaitClientLog("App not notify.", kBound));
    });
}

TEST(TerminalVersion, IsCopiedWhenItFits)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(http, nullptr);
        std::strcpy(http->terminalVer, "V600R023");
        char version[16] = {0};
        // The version has 8 characters and needs 9 bytes with its terminator, so it fits 16 bytes.
        // The 4-byte buffer below is refused with 1 instead of getting a shortened text.
        EXPECT_EQ(GetTerminalVer(version, sizeof(version)), 0u);
        EXPECT_STREQ(version, "V600R023");
        char small[4] = {0};
        EXPECT_EQ(GetTerminalVer(small, sizeof(small)), 1u);
        EXPECT_EQ(GetTerminalVer(nullptr, 16), 1u);
        EXPECT_TRUE(pc_test::WaitClientLog("GetTerminalVer : V600R023", kBound));
        EXPECT_TRUE(pc_test::WaitClientLog("version is null.", kBound));
    });
}

}  // namespace
