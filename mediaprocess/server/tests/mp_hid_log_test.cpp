// Lines of the HID link and the system adaptation in the server's logs,
// written through the real log server.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <string>

#include "hid_key_standin.h"
#include "media_process_log.h"
#include "mp_hid_usb_control.h"
#include "mp_sys_adaptation.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Starts the log server and the server's logs in a child's own folder.
void StartLogs(const TempDir &tmp, nuvi::testing::ServiceRoots *roots)
{
    nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, MP_PROCESS_NAME, roots, &error)) << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    ASSERT_EQ(0u, MediaProLogInit("MP", MP_SERVER_LOG_NAME));
}

}  // namespace

TEST(HidLogs, FailedSendsAreReportedOncePerThousand)
{
    ExpectChildPasses([] {
        TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        StartLogs(tmp, &roots);
        struct Case {
            u32 drops;
            int err;
            bool logged;
        } const cases[] = {
            {1, ECONNREFUSED, true}, {2, EACCES, false},      {1000, EPERM, false},
            {1001, ENETUNREACH, true}, {1002, EMSGSIZE, false}, {2001, EHOSTUNREACH, true},
        };
        for (const Case &c : cases) {
            PrintTxDropRet(c.drops, -1, c.err);
        }
        std::string text;
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, g_mediaStreamLogID, MP_STREAM_LOG_NAME, &text));
        for (const Case &c : cases) {
            EXPECT_EQ(c.logged ? 1u : 0u, Count(text, std::string("send to error ") + strerror(c.err))) << c.drops;
        }
    });
}

TEST(HidLogs, KeyNoticeIsLoggedOncePerTwelve)
{
    ExpectChildPasses([] {
        TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        StartLogs(tmp, &roots);
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        ASSERT_EQ(0u, link->Open());
        for (int i = 0; i < 13; i++) {
            hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(2610)));
        }
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(2600)));
        ASSERT_TRUE(hid_test::WaitDrained());
        std::string text;
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, g_mediaLogID, MP_SERVER_LOG_NAME, &text));
        EXPECT_EQ(2u, Count(text, "usb data msgID 2610"));
        EXPECT_EQ(1u, Count(text, "usb data msgID 2600"));
        EXPECT_EQ(1u, Count(text, "USBcontrol state change: [NOT_OPEN] - > [OPENED]"));
        EXPECT_EQ(1u, Count(text, "Open USB Device Successed."));
        EXPECT_EQ(1u, Count(text, "notify key, app init ok ret 0."));
    });
}

TEST(HidLogs, StatisticsKeepTheLatestFourTicks)
{
    ExpectChildPasses([] {
        TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        StartLogs(tmp, &roots);
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        ASSERT_EQ(0u, link->Open());  // sends the app-init result
        u8 packet[100] = {0};
        ASSERT_EQ(0u, link->WriteDataToSendQueue(packet, sizeof(packet), MP_SESSION_VIDEO));
        USBcontrol::UpdateStatisticInfo(nullptr);
        ASSERT_EQ(0u, link->WriteDataToSendQueue(packet, sizeof(packet), MP_SESSION_VIDEO));
        ASSERT_EQ(0u, link->WriteDataToSendQueue(packet, sizeof(packet), MP_SESSION_AUX));
        USBcontrol::UpdateStatisticInfo(nullptr);
        std::string text;
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, g_mediaLogID, MP_SERVER_LOG_NAME, &text));
        EXPECT_EQ(1u, Count(text, "create statisticTimer timer success"));
        EXPECT_EQ(1u, Count(text, "StartRelTimer statisticTimer success"));
        EXPECT_EQ(1u, Count(text, "last 0 second recv 0 sendData 3 sendSignal 1 recv stream 0 writeQueuNum 0"));
        EXPECT_EQ(1u, Count(text, "last 5 second recv 0 sendData 1 sendSignal 1 recv stream 0 writeQueuNum 0"));
        EXPECT_LE(1u, Count(text, "last 15 second recv 0 sendData 0 sendSignal 0 recv stream 0 writeQueuNum 0"));
    });
}
