// The media side's calls up into the session and the mirror, through the
// library's registration (this program links the library's objects): with
// nothing registered each call logs the missing entry and gives its error
// result; a registered entry is called with the caller's arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nuvi_testing.h"
#include "os_msg.h"
#include "pc_log.h"
#include "pc_media_host.h"
#include "pc_test_support.h"

namespace {

// Each test body runs in a child process, starts the log, installs or clears the entry table, then
// makes PcHost calls and checks their results and log lines. The log has to be running first,
// because the search for missing-entry lines reads what those calls wrote. The stubs leave their
// evidence in this array and in the caller's record.
u32 g_openArgs[3];

// The result 7 differs from the 1 that a missing entry gives, so the test can tell that the stub's
// own result came back.
u32 RecordOpen(u32 device, u32 width, u32 height)
{
    g_openArgs[0] = device;
    g_openArgs[1] = width;
    g_openArgs[2] = height;
    return 7;
}

void FillSerial(PontivarRemoteDeviceCapabilitys *out)
{
    std::memset(out, 0, sizeof(*out));
    out->hasCam = 1;
}

// A failed ASSERT returns only from this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void StartLog()
{
    ASSERT_TRUE(pc_test::StartLogServer());
    ASSERT_EQ(0u, ProjectionClientLogInit());
}

TEST(MediaHost, WithoutARegistrationEveryCallIsLoggedAndFails)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_NO_FATAL_FAILURE(StartLog());
        ProjectionClientSetMediaHost(nullptr);

        EXPECT_FALSE(PcHostIsSupportDovi());
        EXPECT_EQ(1u, PcHostSetMoveState(1));
        PontivarRemoteDeviceCapabilitys cap;
        // A non-zero pattern in every byte makes the zeroing visible; a record that started out
        // zero would prove nothing.
        std::memset(&cap, 0xAB, sizeof(cap));
        PcHostGetRemoteDevCap(&cap);
        const PontivarRemoteDeviceCapabilitys zero{};
        EXPECT_EQ(0, std::memcmp(&cap, &zero, sizeof(cap))) << "the record is zeroed, not left as it was";
        bool edited = false;
        // The edit function would set the flag through its argument, so a flag still false shows
        // that it was never run.
        EXPECT_EQ(1u, PcHostEditRemoteDevCap([](PontivarRemoteDeviceCapabilitys *, void *arg) { *static_cast<bool *>(arg) = true; },
                                             &edited));
        EXPECT_FALSE(edited);
        char serial[8] = "stale";
        EXPECT_EQ(0u, PcHostGetRemoteSerialNumber(serial, sizeof(serial)));
        EXPECT_STREQ("", serial);
        EXPECT_EQ(0u, PcHostGetRemoteSerialNumber(nullptr, 8));
        EXPECT_EQ(1u, PcHostDoviOpenDevice(1, 1280, 720));
        EXPECT_EQ(1u, PcHostDoviCloseDevice(1));
        PcHostInitMirrorBlock();
        PcHostMirrorRequest(250);

        std::string log = pc_test::ClientLogText();
        // PcHostInitMirrorBlock and PcHostMirrorRequest are checked by their log lines alone, as
        // no result of theirs is looked at. The names are those of the entries, not of the PcHost
        // functions.
        for (const char *name : {"IsSupportDovi", "ProjectionClientSetMoveState", "ProjectionClientGetRemoteDevCap",
                                 "ProjectionClientEditRemoteDevCap", "ProjectionClientGetRemoteSerialNumber",
                                 "ProjectionDoviOpenDevice", "ProjectionDoviCloseDevice",
                                 "ProjectionClientInitMirrorBasic", "syncMirrorRequest"}) {
            EXPECT_NE(std::string::npos, log.find(std::string("media side: no ") + name + " registered")) << name;
        }
    });
}

TEST(MediaHost, ARegisteredEntryIsCalledAndAMissingOneStillFails)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_NO_FATAL_FAILURE(StartLog());
        // Static storage keeps the table alive after the lambda returns, and h{} leaves the
        // entries not set here null.
        static const ProjectionMediaHost host = [] {
            ProjectionMediaHost h{};
            h.doviOpenDevice = RecordOpen;
            h.getRemoteDevCap = FillSerial;
            return h;
        }();
        ProjectionClientSetMediaHost(&host);

        EXPECT_EQ(7u, PcHostDoviOpenDevice(2, 640, 480));
        EXPECT_EQ(2u, g_openArgs[0]);
        EXPECT_EQ(640u, g_openArgs[1]);
        EXPECT_EQ(480u, g_openArgs[2]);
        PontivarRemoteDeviceCapabilitys cap{};
        PcHostGetRemoteDevCap(&cap);
        EXPECT_EQ(1u, cap.hasCam);
        PcHostGetRemoteDevCap(nullptr);  // nothing to fill: no call, no crash

        // A registered table is not enough: each entry is checked by itself, so the null close
        // entry still fails with 1.
        EXPECT_EQ(1u, PcHostDoviCloseDevice(2));
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("media side: no ProjectionDoviCloseDevice registered"));
        EXPECT_EQ(std::string::npos, log.find("media side: no ProjectionDoviOpenDevice registered"));
        ProjectionClientSetMediaHost(nullptr);
    });
}

}  // namespace
