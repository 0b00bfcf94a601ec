/*
 * The heartbeat between master and slave on one machine: the slave's
 * VLKSYNC task is a test task in this process that hands each message to
 * the real handler (the slave answers) or drops requests (the slave is
 * silent).
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "jvqv_internal.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"
#include "nuvi_video_slave_sync.h"
#include "os_vid_api.h"
#include "os_vid_entry.h"
#include "os_vid_mouse.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

std::atomic<bool> g_answer{true};
std::atomic<int> g_requests{0};
std::atomic<int> g_unanswered{0};  // requests left unanswered
std::atomic<int> g_refused{0};

u32 SlaveTask(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    if (NuviVideoParseSimpleMsg(block, &msg) == JVQV_OK && msg.usMsgID == VIDEO_REQUEST_HEARTBEAT) {
        g_requests.fetch_add(1);
        if (!g_answer.load()) {
            g_unanswered.fetch_add(1);
            return 0;
        }
    }
    if (NuviSlaveSyncMsgHandler(block) != 0) {
        g_refused.fetch_add(1);
    }
    return 0;
}

bool WaitFor(const std::function<bool()> &done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Boot(const TempDir &tmp, const char *terminal)
{
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({"VCTL"}), terminal);
    ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
    ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
}

const char *const kMasterWithSlave =
    "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n  <chip isMaster=\"false\">1</chip>\n</terminal>\n";
const char *const kOnSlaveChip =
    "<terminal terminal=\"10\" current_chip=\"2\">\n  <chip isMaster=\"true\">1</chip>\n"
    "  <chip isMaster=\"false\">2</chip>\n</terminal>\n";
const char *const kOneChip = "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n";

TEST(OsvSlaveSync, AnsweringSlaveIsNormalUntilItFallsSilent)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp, kMasterWithSlave);
        nuvi::testing::TaskLoop slave("VLKSYNC", SlaveTask);
        EXPECT_EQ(0u, IsSlaveNormal()) << "before the first answer";
        ASSERT_EQ(0u, SlaveSyncInit());
        ASSERT_TRUE(WaitFor([] { return IsSlaveNormal() == 1; }, 5000));
        EXPECT_GE(g_requests.load(), 1);

        // Three requests without an answer: lost. (A request counted just before the switch may still go
        // unanswered, so the slave's own count of what it left unanswered is compared.)
        const int before = g_unanswered.load();
        g_answer.store(false);
        ASSERT_TRUE(WaitFor([] { return IsSlaveNormal() == 0; }, 10000));
        EXPECT_GE(g_unanswered.load() - before, 3);

        // The next answer restores it at once.
        g_answer.store(true);
        ASSERT_TRUE(WaitFor([] { return IsSlaveNormal() == 1; }, 5000));
        EXPECT_EQ(0, g_refused.load());
        ProcessSync::ClearInstance();
    });
}

TEST(OsvSlaveSync, LostOnlyWhenMoreThanTwoRequestsStayUnanswered)
{
    struct Case {
        u32 sent, received;
        bool missing;
    } const cases[] = {
        {0, 0, false}, {2, 0, false}, {3, 0, true}, {5, 3, false}, {6, 3, true},
        {0, 1, false},  // the answer to the request just sent came before its count
        {1, 3, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.missing, ProcessSync::SlaveMissing(c.sent, c.received)) << c.sent << " sent, " << c.received
                                                                               << " answered";
    }
}

TEST(OsvSlaveSync, NoHeartbeatOnTheSlaveChipOrWithoutASlave)
{
    for (const char *terminal : {kOnSlaveChip, kOneChip}) {
        SCOPED_TRACE(terminal);
        ExpectChildPasses([terminal] {
            TempDir tmp;
            Boot(tmp, terminal);
            nuvi::testing::TaskLoop slave("VLKSYNC", SlaveTask);
            ASSERT_EQ(0u, SlaveSyncInit());
            // A master sends its first request at once; none comes here.
            EXPECT_FALSE(WaitFor([] { return g_requests.load() > 0; }, 1500));
            EXPECT_EQ(0u, IsSlaveNormal());
            ProcessSync::ClearInstance();
        });
    }
}

TEST(OsvSlaveSync, DestructionEndsTheWaitWithoutAnotherRequest)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp, kMasterWithSlave);
        nuvi::testing::TaskLoop slave("VLKSYNC", SlaveTask);
        g_answer.store(false);
        {
            ProcessSync sync(true, 1, 1);
            ASSERT_TRUE(WaitFor([] { return g_requests.load() == 1; }, 5000));
        }
        // The thread was joined in its wait: it sent nothing more.
        std::this_thread::yield();
        EXPECT_EQ(1, g_requests.load());
    });
}

TEST(OsvSlaveSync, OtherMessagesAreRefused)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp, kMasterWithSlave);
        EXPECT_EQ(1u, NuviSlaveSyncMsgHandler(nullptr));
        nuvi::testing::TaskLoop slave("VLKSYNC", SlaveTask);
        TagJvqvSmsg msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.routeWord = JVQV_ROUTE_PLAIN;
        msg.usMsgID = 0x4033;
        ASSERT_EQ(0u, JVQV_SendMsg(1, 3, 1, OSV_TASK_VLKSYNC, &msg));
        ASSERT_TRUE(WaitFor([] { return g_refused.load() == 1; }, 5000));
        EXPECT_EQ(0u, OsvAgentViVoConfigMsgHandler(nullptr));
        EXPECT_EQ(nullptr, OsvAgentViVoConfigTask(nullptr));
    });
}

jvqvtest::Inbox &VlksInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}

u32 VlksTask(TagMsgBlock *block)
{
    VlksInbox().Take(block);
    return 0;
}

size_t Sent(u16 msgId)
{
    size_t n = 0;
    for (const jvqvtest::Got &got : VlksInbox().All()) {
        n += got.msg.usMsgID == msgId ? 1 : 0;
    }
    return n;
}

// A message to VLKS behind everything sent before it: once it is in, so is
// anything sent earlier.
void Flush(u16 marker)
{
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = marker;
    ASSERT_EQ(0u, JVQV_SendMsg(1, 3, 1, 143, &msg));
    ASSERT_TRUE(VlksInbox().WaitCount(marker, 1));
}

TEST(OsvSlaveSync, PanTiltCursorAndAntiJitterGoToTheSlaveOnlyWhileItAnswers)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp, kMasterWithSlave);
        nuvi::testing::TaskLoop slave("VLKSYNC", SlaveTask);
        nuvi::testing::TaskLoop vlks("VLKS", VlksTask);
        EXPECT_EQ(1u, OS_SetEptzPanTiltParam(67, 5)) << "before start-up";
        const std::string xml =
            "<video_memmory_queue terminal=\"10\"><platform chip=\"1\">"
            "<item name=\"QMOU\"><a>1</a><b>19</b><c>2</c><d>128</d><e>1</e></item>"
            "</platform></video_memmory_queue>";
        const std::string path = tmp.file("video/nuvi_video_memory_queue.xml");
        nuvi::testing::WriteFile(path, xml);
        ASSERT_EQ(0u, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
        ASSERT_EQ(0u, JVQV_CreateQueue());
        OsvCpuInfoIn cpu = {1, 11, 1, 1, 1, 1};
        ASSERT_EQ(0u, OS_VideoInit(&cpu));
        ASSERT_EQ(1u, OsvCheckInitStatus());
        ASSERT_EQ(0u, SlaveSyncInit());
        ASSERT_TRUE(WaitFor([] { return IsSlaveNormal() == 1; }, 5000));

        ASSERT_EQ(0u, OS_SetEptzPanTiltParam(67, 5));
        ASSERT_EQ(0u, OS_SetEptzZoomParam(67, 7));
        ASSERT_EQ(0u, OS_SetEptzMove(67, 1, 6));
        ASSERT_TRUE(VlksInbox().WaitCount(0xa00f, 1));
        std::vector<jvqvtest::Got> got = VlksInbox().All();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].msg.usMsgID, 0xa00b);
        EXPECT_EQ(got[0].msg.usSubMsgID, 67);
        EXPECT_EQ(got[0].msg.ulParam1, 5u);
        EXPECT_EQ(got[0].sendTask, "VIO");
        EXPECT_EQ(got[1].msg.usMsgID, 0xa00c);
        EXPECT_EQ(got[1].msg.ulParam1, 7u);
        EXPECT_EQ(got[2].msg.ulParam1, 6u);
        EXPECT_EQ(1u, OS_SetEptzPanTiltParam(68, 5)) << "only input 67 is on the slave";
        EXPECT_EQ(1u, OS_SetEptzMove(67, 1, 9));
        EXPECT_EQ(1u, OS_SetEptzMoveSpeed(67, 3));

        // A cursor shown on the slave goes out as a copy of its rectangle.
        OsvMouseRect rect{};
        rect.words[OSV_MOUSE_RECT_SHOW] = 1;
        reinterpret_cast<u8 *>(&rect)[4] = 5;  // routing CPU: the slave
        rect.words[9] = 4;
        rect.words[OSV_MOUSE_RECT_SIZE] = 32;
        ASSERT_EQ(0u, OS_SetMouseSfRect(2, &rect));
        ASSERT_TRUE(VlksInbox().WaitCount(0xa012, 1));
        jvqvtest::Got cursor = VlksInbox().All().back();
        EXPECT_EQ(cursor.msg.usSubMsgID, 2);
        EXPECT_EQ(cursor.msg.ulParam2, 84u);
        const auto *sent = reinterpret_cast<const OsvMouseRect *>(static_cast<uintptr_t>(cursor.msg.ulParam1));
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->words[8], 98u) << "decode CPU 4 marks the word before it";
        EXPECT_EQ(sent->words[OSV_MOUSE_RECT_SIZE], 32u);
        EXPECT_EQ(1u, OS_SetMouseSfRect(4, &rect));

        // Decoder anti-jitter: the master's video link and the slave.
        ASSERT_EQ(0u, OS_SetDecAntiJitterSwitch(3, 1));
        ASSERT_TRUE(VlksInbox().WaitCount(0xa013, 1));
        const jvqvtest::Got jitter = VlksInbox().All().back();
        EXPECT_EQ(jitter.msg.usSubMsgID, 0);
        EXPECT_EQ(jitter.msg.ulParam1, 3u);
        EXPECT_EQ(jitter.msg.ulParam2, 1u);
        OsvMouseRect wrongCpu = rect;
        reinterpret_cast<u8 *>(&wrongCpu)[4] = 8;
        EXPECT_EQ(1u, OS_SetMouseSfRect(2, &wrongCpu));
        OsvMouseRect master = rect;
        reinterpret_cast<u8 *>(&master)[4] = 0;
        master.words[OSV_MOUSE_RECT_SIZE] = 24;
        EXPECT_EQ(1u, OS_SetMouseSfRect(2, &master)) << "the master's cursor control refuses size 24";

        g_answer.store(false);
        ASSERT_TRUE(WaitFor([] { return IsSlaveNormal() == 0; }, 10000));
        EXPECT_EQ(0u, OS_SetEptzPanTiltParam(67, 9));
        EXPECT_EQ(0u, OS_SetEptzMove(67, 1, 2));
        EXPECT_EQ(0u, OS_SetEptzPanTiltParam(68, 5)) << "nothing to send: nothing refused";
        Flush(0x7777);
        EXPECT_EQ(Sent(0xa00b), 1u) << "the silent slave is told nothing";
        EXPECT_EQ(Sent(0xa00f), 1u);
        EXPECT_EQ(1u, OS_SetMouseSfRect(2, &rect)) << "no cursor for a silent slave";
        Flush(0x7778);
        EXPECT_EQ(Sent(0xa012), 1u);
        EXPECT_EQ(0u, OS_SetDecAntiJitterSwitch(3, 0)) << "the master's own result; the silent slave is not told";
        Flush(0x7779);
        EXPECT_EQ(Sent(0xa013), 1u);
        EXPECT_EQ(1u, OS_GetEptzBoundaryState(67, nullptr));
        ProcessSync::ClearInstance();
    });
}

}  // namespace
