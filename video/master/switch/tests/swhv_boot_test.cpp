// The switch booted with the engine on a thread: its start-up, its 10 ms
// tick, and main control's messages reaching it through the engine's queues.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "jvqv_m_adapter.h"
#include "jvqv_trace.h"
#include "nuvi_testing_services.h"
#include "swhv.h"

namespace {

u32 Drop(TagMsgBlock *) { return 0; }

class FakeTask {
public:
    explicit FakeTask(const char *name) : name_(name)
    {
        EXPECT_EQ(0u, OsMsgRegTask(name, 0, Drop));
        loop_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
    }
    ~FakeTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
        loop_.join();
    }

private:
    std::string name_;
    std::thread loop_;
};

class Booted {
public:
    Booted()
    {
        std::string error;
        EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        const std::string dir = tmp.file("cfg/video");
        (void)mkdir(dir.c_str(), 0755);
        nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml",
                                 "<start_tasks><chip isMaster=\"true\"><tasks><task>SWHV</task><task>SWHV_TIMER</task>"
                                 "</tasks></chip></start_tasks>");
        nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml",
                                 "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>");
        for (const char *f : { "nuvi_video_memory_queue.xml", "nuvi_video_chip_cap.xml" }) {
            nuvi::testing::WriteFile(dir + "/" + f, nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f));
        }
        EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        ctl = std::make_unique<FakeTask>("VCTL");
        JvqvSetMsgQueInitOk();
        // Main control's start makes the adapter's lists the switch waits for; VCTL is a fake here.
        EXPECT_EQ(0u, JvqvInitCommAdp());
        JVQV_SetVideoTracLevel(getenv("SWTRACE") ? 4 : 0);
        engine = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    }
    ~Booted()
    {
        ctl.reset();
        (void)OsMsgDestroy(JVQV_PROC_NAME);
        if (engine.joinable()) {
            engine.join();
        }
    }
    nuvi::testing::TempDir tmp;
    std::unique_ptr<FakeTask> ctl;
    std::thread engine;
};

TEST(SwhvBootTest, StartsTakesMainControlsMessagesAndTicksWhileAChannelReceives)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        // Started: the message record exists; without a receive channel the 10 ms tick does not run.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return __atomic_load_n(&g_stSwhvMsgRecord, __ATOMIC_ACQUIRE) != nullptr; }));
        EXPECT_EQ(0u, SwhvRecvTimerId());
        EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle()));
        EXPECT_EQ(1u, g_ulSWHVLogInitFlag);

        // An add route from main control, as JVQV_McAddSwhvRouteRem sends it.
        SWHV_ADD_ROUTER r{};
        r.isLocOrRem = 1;
        r.RcvStrmNo = 3;
        r.SndStrmNo = 0xFF;
        r.ucProtocol = 2;
        r.usBand = 1280;
        r.shareQHandle = 0x4321;
        void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(r));
        ASSERT_NE(nullptr, buf);
        std::memcpy(buf, &r, sizeof(r));
        TagJvqvSmsg m{};
        m.kind = 1;
        m.routeWord = JVQV_BUFFER_MSG;
        m.usMsgID = SWITCH_MSG_ADD_VIDEO_CHAN;
        m.usSubMsgID = 3;
        m.ulParam1 = reinterpret_cast<u64>(buf);
        m.ulParam2 = sizeof(r);
        const u32 cpu = JVQV_GetLocalCpuId();
        ASSERT_EQ(0u, JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_SWHV, &m));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return SwhvGetShareQHandleByStmNo(3) == 0x4321; }));
        // The receive channel brings the tick.
        EXPECT_NE(0u, SwhvRecvTimerId());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return __atomic_load_n(&g_ulSwhvtest[164], __ATOMIC_RELAXED) >= 3; }));
        // Read under the data channel's lock, as the binding books it.
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            OsSem *sem = SwhGetSwhSem(0);
            EXPECT_EQ(0, OsSemWait(sem));
            const u32 in = SWHV_GetSwhvToVidEmptyQueueByNo(0)->udwInQueue;
            EXPECT_EQ(0, OsSemPost(sem));
            return in == 20;
        }));
        // The add handler recorded the message before it bound the stream's queue (under that stream's lock).
        EXPECT_EQ(SWITCH_MSG_ADD_VIDEO_CHAN, g_stSwhvMsgRecord[0].usMsgID);
        EXPECT_NE(0xFFFFFFFFu, g_stSwhvMsgStore[0].udwContentIdx);
    });
}

}  // namespace
