// Engine start-up: the start-task file, the boot of NuviVideoTaskMain on a
// thread, the ready message to VCTL and the task bookkeeping.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_codec_ctrl.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace {

using jvqvtest::Inbox;
using jvqvtest::StartTasks;
using jvqvtest::StageVideoDir;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

struct ListCase {
    const char *name;
    std::string xml;
    std::vector<std::string> expected;
};

std::vector<std::string> ManyVctl(size_t n)
{
    return std::vector<std::string>(n, "VCTL");
}

TEST(JvqvStartListTest, RecordsFollowTheMasterChipList)
{
    ExpectChildPasses([] {
        const std::string noAttrFirst =
            "<s>\n <chip><tasks><t>VIO</t></tasks></chip>\n"
            " <chip isMaster=\"true\"><tasks><t>VCTL</t></tasks></chip>\n</s>\n";
        const std::string slaveThenMaster =
            "<s>\n <chip isMaster=\"false\"><tasks><t>VIO</t></tasks></chip>\n"
            " <chip isMaster=\"true\"><tasks><t>VCTL</t><t>VDM</t></tasks></chip>\n</s>\n";
        const std::vector<ListCase> cases = {
            { "three tasks in order", StartTasks({ "VCTL", "VIO", "VCODEC" }), { "VCTL", "VIO", "VCODEC" } },
            { "a chip without isMaster first starts nothing", noAttrFirst, {} },
            { "the slave chip is passed over", slaveThenMaster, { "VCTL", "VDM" } },
            { "no master chip", StartTasks({ "VCTL" }, "false"), {} },
            { "VDEC is no start-up row", StartTasks({ "VCTL", "VDEC", "VIO" }), { "VCTL", "VIO" } },
            { "at most 20 records", StartTasks(ManyVctl(25)), ManyVctl(20) },
            { "an entry without text is skipped", "<s><c isMaster=\"true\"><l><t/><t>VIO</t></l></c></s>", { "VIO" } },
            { "bad XML", "<s><c isMaster=\"true\">", {} },
        };
        ASSERT_EQ(0u, NuviVideoInitSomeMutex());
        for (const ListCase &c : cases) {
            TempDir tmp;
            StageVideoDir(tmp.file("video"), c.xml);
            ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
            OsTaskInfo records[20] = {};
            const u32 n = NuviVideoGetstartTaskId(records, 20);
            ASSERT_EQ(c.expected.size(), n) << c.name;
            for (u32 i = 0; i < n; i++) {
                EXPECT_STREQ(c.expected[i].c_str(), records[i].name) << c.name << " record " << i;
            }
            if (n != 0) {
                u32 expected = 0;
                (void)NuviVideoGetReadyCount(&expected);
                EXPECT_EQ(n, expected) << c.name;
            }
        }
        // The records are whole start-up rows.
        TempDir tmp;
        StageVideoDir(tmp.file("video"), StartTasks({ "SWHV" }));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        OsTaskInfo record = {};
        ASSERT_EQ(1u, NuviVideoGetstartTaskId(&record, 1));
        EXPECT_EQ(65u, record.priority);
        EXPECT_EQ(0x200000u, record.stackSize);
        EXPECT_EQ(10240u, record.depth);
        EXPECT_TRUE(record.handler == JVQV_SWHVHandler);
        EXPECT_TRUE(record.entry == JVQV_SWITCHTask);
    });
}

TEST(JvqvStartListTest, MissingFileStartsNothing)
{
    ExpectChildPasses([] {
        TempDir tmp;
        ASSERT_EQ(0u, NuviVideoInitSomeMutex());
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("absent").c_str()));
        OsTaskInfo records[20] = {};
        EXPECT_EQ(0u, NuviVideoGetstartTaskId(records, 20));
    });
}

TEST(JvqvTaskStatusTest, NamesMapToTheirSlots)
{
    NuviVideoInitTaskRecordStatus();
    NuviVideoSetTaskInitStatus("VDEC", 7);
    u32 status = 99;
    EXPECT_EQ(0u, NuviVideoGetTaskInitStatus("VDEC", &status));
    EXPECT_EQ(7u, status);
    // "VDECSTM" is the decoder task's queue name, but not a name of this table.
    status = 99;
    EXPECT_EQ(1u, NuviVideoGetTaskInitStatus("VDECSTM", &status));
    EXPECT_EQ(0u, status);
    status = 99;
    EXPECT_EQ(1u, NuviVideoGetTaskInitStatus("", &status));
    EXPECT_EQ(0u, status);
    NuviVideoSetTaskInitStatus("nobody", 5);  // changes nothing
    NuviVideoSetTaskInitStatus("SWHV_TIMER", 3);
    EXPECT_EQ(0u, NuviVideoGetTaskInitStatus("SWHV_TIMER", &status));
    EXPECT_EQ(3u, status);
}

TEST(JvqvCheckCharArrayTest, TerminatedTextWithoutLineBreaks)
{
    char name[16] = "MediaCtlSrvPro";
    EXPECT_EQ(0u, VideoCheckCharArray(name, sizeof(name)));
    char full[16];
    std::memset(full, 'a', sizeof(full));
    EXPECT_EQ(2u, VideoCheckCharArray(full, sizeof(full)));
    char withLf[16] = "omlog\nx";
    EXPECT_EQ(2u, VideoCheckCharArray(withLf, sizeof(withLf)));
    EXPECT_EQ(2u, VideoCheckCharArray(name, 0));
    EXPECT_EQ(2u, VideoCheckCharArray(nullptr, 16));
}

TEST(JvqvScIsInitTest, ReportsATimeOutWhenTheFlagNeverCame)
{
    ExpectChildPasses([] {
        EXPECT_EQ(1u, JVQVScIsInit(3));
        JvqvSetMsgQueInitOk();
        EXPECT_EQ(0u, JVQVScIsInit(3));
        EXPECT_EQ(0u, JVQVScIsInit(0));
    });
}

// The test's own VCTL, a task of this process that keeps what it receives
// (the engine's start list leaves VCTL out); the list's VLKSYNC is the
// engine's own slave-sync task (osv/nuvi_video_slave_sync.cpp).
Inbox &VctlInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

TEST(JvqvBootTest, ReadyMessageReachesVctlOnceAllTasksAreUp)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        StageVideoDir(tmp.file("cfg/video"), StartTasks({ "VLKSYNC", "VCODEC" }));
        ASSERT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        ASSERT_EQ(0u, OsMsgRegTask("VCTL", 0, VctlHandler));
        std::thread vctl([] { (void)OsMsgTaskRoutineByName("VCTL"); });
        JvqvSetMsgQueInitOk();
        jvqvtest::EngineThread engine;
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_INIT_OK_MSG, 1));
        // Before it counts as up, VCODEC sends its 16 capability records,
        // all zero without a codec library file.
        std::vector<jvqvtest::Got> got;
        u32 capabilities = 0;
        for (const jvqvtest::Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID != 0x2031) {
                got.push_back(g);
                continue;
            }
            capabilities++;
            EXPECT_EQ(TASKIDX_VCODEC, g.msg.ulSenderPid);
            ASSERT_EQ(1216u, g.msg.ulParam2);
            const u8 *records = reinterpret_cast<const u8 *>(g.msg.ulParam1);
            ASSERT_NE(nullptr, records);
            EXPECT_EQ(std::vector<u8>(1216, 0), std::vector<u8>(records, records + 1216));
        }
        EXPECT_EQ(1u, capabilities);
        EXPECT_EQ(1u, JVQV_GetCodecTaskInitFlag());
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(TASKIDX_VCTL, got[0].msg.ulSenderPid);
        EXPECT_EQ(1u, got[0].msg.ulParam1);
        EXPECT_EQ(0u, got[0].msg.ulParam2);
        u32 expected = 0;
        EXPECT_EQ(1u, NuviVideoGetReadyCount(&expected));
        EXPECT_EQ(2u, expected);
        // The client's init request counts once more and sends it again.
        EXPECT_EQ(0u, NuviVideoAddInfo());
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_INIT_OK_MSG, 2));
        (void)OsMsgUnregTask(nullptr, 0, "VCTL");
        vctl.join();
        engine.Stop();
    });
}

TEST(JvqvBootTest, NoUsableStartListStartsNoTask)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        const std::string list = "<s><chip><t><x>VCTL</x></t></chip><chip isMaster=\"true\"><t><x>VCTL</x></t>"
                                 "</chip></s>";
        StageVideoDir(tmp.file("cfg/video"), list);
        (void)NuviVideoTaskMain(nullptr);  // returns at once: no task to run
        u32 status = 9;
        EXPECT_EQ(0u, NuviVideoGetTaskInitStatus("VCTL", &status));
        EXPECT_EQ(0u, status);
        EXPECT_EQ(-1, nuvi::testing::ThreadNamed("VCTL_TASK"));
    });
}

}  // namespace

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// The shipped configuration: the boot line, and the engine started from the
// staged video files runs COMMON, VCTL, VIO, the three codec tasks, the cursor
// relay VMOUSE, stream processing's three tasks, VDM, the switch and the
// routing tasks VLCM and VRMS.
TEST(JvqvShippedConfigTest, BootLineAndStagedFilesStartTheEngineTasksTheSwitchAndTheRoutingTasks)
{
    const std::string boot = nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/os/bootfile");
    EXPECT_NE(std::string::npos, boot.find("VIDEO libnuvi_video_master NuviVideoTaskMain 1 0\n")) << boot;
    // Media control's video client sends its Init when its module loads; the
    // engine must be up by then (no start event of VIDEO reaches it later).
    EXPECT_LT(boot.find("\nVIDEO "), boot.find("\nMediaCtlSrvPro ")) << boot;
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        (void)mkdir(tmp.file("cfg/video").c_str(), 0755);
        for (const char *f : { "nuvi_video_start_tasks.xml", "nuvi_video_terminal_info.xml", "nuvi_video_chip_cap.xml",
                               "nuvi_video_memory_queue.xml", "nuvi_video_led_cap.xml", "nuvi_video_codec_cap.xml",
                               "nuvi_video_codec_lib.xml" }) {
            const std::string text = nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + f);
            ASSERT_FALSE(text.empty()) << f;
            nuvi::testing::WriteFile(tmp.file("cfg/video/") + f, text);
        }
        jvqvtest::EngineThread engine;
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return nuvi::testing::ThreadNamed("COMMON_TASK") != -1; }));
        u32 expected = 0;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            (void)NuviVideoGetReadyCount(&expected);
            return expected == 15;
        }));
        // The switch waits for main control's adapter start; the routing tasks wait for the switch.
        for (const char *thread :
             { "SWHV_TASK", "VLCM", "VRMS", "VSPC_TASK", "VSPS_TASK", "VSPR_TASK", "VMOUSE_TASK" }) {
            EXPECT_TRUE(nuvi::testing::WaitFor([thread] { return nuvi::testing::ThreadNamed(thread) != -1; })) << thread;
        }
        const VideoChipPortInfo *ports = GetChipPortInfo();
        // Cameras 10..15, the decoders' inputs 62..89 (port type 17), screens 90 and 91.
        for (u32 port : { 10u, 15u, 62u, 89u, 90u, 91u }) {
            EXPECT_TRUE(ports->inPort[port].support) << port;
        }
        EXPECT_EQ(17u, ports->inPort[62].portType);
        EXPECT_EQ(17u, ports->inPort[89].portType);
        for (u32 port : { 16u, 61u }) {
            EXPECT_FALSE(ports->inPort[port].support) << port;
        }
        // The main control takes engine messages.
        TagJvqvSmsg msg{};
        msg.routeWord = JVQV_ROUTE_PLAIN;
        msg.usMsgID = 0x2008;
        EXPECT_EQ(0u, JVQV_SendMsg(1, TASKIDX_COMMON, 1, TASKIDX_VCTL, &msg));
        // The common task takes the media-control server's exit and tells VCTL.
        TagMsgBlock event;
        std::memset(&event, 0, sizeof(event));
        std::strcpy(event.sendProcName, "MediaCtlSrvPro");
        EXPECT_EQ(0u, JVQV_CommonHandler(&event));
        event.uid = static_cast<u32>(getuid()) + 1;
        EXPECT_EQ(1u, JVQV_CommonHandler(&event));  // neither root nor our own uid
        engine.Stop();
    });
}

}  // namespace
