// The three stream-processing tasks booted with the engine on a thread and
// spoken to by messages, with recording fakes for VCODEC and VCTL and for the
// local-stream task VLCM behind its start-up row.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "jvqv_later_parts_standin.h"
#include "jvqv_trace.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;

struct Got {
    JVQV_S_MESSAGE head{};
    u32 bufType = 0;
    Bytes payload;  // the buffer parameter 1 named, when it carried one
};

std::mutex g_mutex;
std::map<std::string, std::vector<Got>> g_got;  // guarded by g_mutex

u32 Record(TagMsgBlock *block)
{
    Got got;
    (void)ParseSimpleMsg(block, &got.head);
    std::memcpy(&got.bufType, reinterpret_cast<const u8 *>(block) + 152, sizeof(u32));
    const bool hasBuf = got.head.ulParam1 != 0 && got.head.ulParam2 != 0 && got.bufType != JVQV_STMPROC_BUF_NONE &&
                        got.head.ulParam2 <= 4096;
    if (hasBuf && got.bufType >= 1 && got.bufType <= 6) {
        const u8 *p = reinterpret_cast<const u8 *>(got.head.ulParam1);
        got.payload.assign(p, p + got.head.ulParam2);
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(got.head.ulParam1), got.head.ulParam2, got.bufType);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_got[std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN))].push_back(got);
    return 0;
}

std::vector<Got> Of(const std::string &task, u16 id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Got> out;
    for (const Got &g : g_got[task]) {
        if (g.head.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

bool WaitCount(const std::string &task, u16 id, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Of(task, id).size() >= n; });
}

void *VlcmMain(void *)
{
    (void)OsMsgTaskRoutineByName("VLCM");
    return nullptr;
}

class FakeTask {
public:
    explicit FakeTask(const char *name) : name_(name)
    {
        EXPECT_EQ(0u, OsMsgRegTask(name, 0, Record));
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


// The engine booted with the three tasks; each test runs it in a child process.
class Booted {
public:
    Booted()
    {
        std::string error;
        EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        const std::string dir = tmp.file("cfg/video");
        (void)mkdir(dir.c_str(), 0755);
        nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml",
                                 "<start_tasks><chip isMaster=\"true\"><tasks><task>VSPC</task><task>VSPS</task>"
                                 "<task>VSPR</task><task>VLCM</task></tasks></chip></start_tasks>");
        nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml",
                                 "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>");
        nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                                 nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
        nuvi::testing::WriteFile(dir + "/nuvi_video_chip_cap.xml",
                                 nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_chip_cap.xml"));
        EXPECT_EQ(0u, JvqvStandinSetTask("VLCM", VlcmMain, Record));
        EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        codec = std::make_unique<FakeTask>("VCODEC");
        ctl = std::make_unique<FakeTask>("VCTL");
        JvqvSetMsgQueInitOk();
        JVQV_SetVideoTracLevel(getenv("SPTRACE") ? 4 : 0);
        engine = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
        // VSPC has run its start-up once its message record exists.
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return JvqvStmprocGetMsgRecord() != nullptr; }));
    }
    ~Booted()
    {
        codec.reset();
        ctl.reset();
        (void)OsMsgDestroy(JVQV_PROC_NAME);
        if (engine.joinable()) {
            engine.join();
        }
    }
    // A message from sender to task with a copy of payload in a buffer of type.
    u32 Send(u32 sender, u32 task, u16 id, const void *payload, u32 len, u32 type, u16 sub = 0)
    {
        TagJvqvSmsg m{};
        m.routeWord = type;
        m.usMsgID = id;
        m.usSubMsgID = sub;
        if (payload != nullptr) {
            void *buf = JVQV_GetBuffer(type, len);
            EXPECT_NE(nullptr, buf);
            std::memcpy(buf, payload, len);
            m.ulParam1 = reinterpret_cast<u64>(buf);
            m.ulParam2 = len;
        }
        const u32 cpu = JVQV_GetLocalCpuId();
        return JVQV_SendMsg(cpu, sender, cpu, task, &m);
    }
    tagJVQV_STMPROC_ENC_CONFIG_S Config(u32 encNo)
    {
        tagJVQV_STMPROC_ENC_CONFIG_S c{};
        c.udwEncNo = encNo;
        c.udwEncProto = RFC3984_PROTO_H264;
        c.udwH264EncProfile = 66;
        c.udwImgWidth = 1280;
        c.udwImgHeight = 720;
        c.udwViFramRate = 30;
        c.udwEncFrmRate = 30;
        c.udwEncBitRate = 2000000;
        c.udwH264EncPT = 96;
        c.udwRTPPacketMode = 4;
        c.udwMaxSliceSize = 1188;
        c.udwIFrameInterval = 2000;
        c.udwEncCpuId = JVQV_GetLocalCpuId();
        return c;
    }
    nuvi::testing::TempDir tmp;
    std::unique_ptr<FakeTask> codec, ctl;
    std::thread engine;
};

TEST(StmProcTaskTest, CreatedChannelsReachTheCodecWithFramesForTheIntervalAndOwnSsrcs)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    for (u32 enc : {3u, 4u}) {
        tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(enc);
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 2));
    const Got create = Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC)[0];
    EXPECT_EQ(3, create.head.usSubMsgID);
    ASSERT_EQ(sizeof(tagJVQV_STMPROC_ENC_CONFIG_S), create.payload.size());
    tagJVQV_STMPROC_ENC_CONFIG_S seen{};
    std::memcpy(&seen, create.payload.data(), sizeof(seen));
    EXPECT_EQ(60u, seen.udwIFrameInterval);  // 2000 ms at 30 fps
    // Two channels, distinct non-zero SSRCs.
    const JVQV_STMPROC_SEND_CHN_S *a = JVQVStmProcGetOneSendChnMgnt(3), *b = JVQVStmProcGetOneSendChnMgnt(4);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(0u, a->udwSsrc);
    EXPECT_NE(a->udwSsrc, b->udwSsrc);

    // A create that replaces channel 3 starts afresh, though the byte where a delete
    // payload keeps its sequence (inside udwEnableTrans8x8Mode here) is set.
    tagJVQV_STMPROC_ENC_CONFIG_S again = e.Config(3);
    again.udwEnableTrans8x8Mode = 1;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &again, sizeof(again), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 3));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_DELETE_ENC, 1));
    const JVQV_STMPROC_SEND_CHN_S *renewed = JVQVStmProcGetOneSendChnMgnt(3);
    ASSERT_NE(nullptr, renewed);
    EXPECT_EQ(0u, renewed->udwOldSeqNo);
    EXPECT_NE(0u, renewed->udwSsrc);
    EXPECT_NE(b->udwSsrc, renewed->udwSsrc);

    });
}

TEST(StmProcTaskTest, BitRateReportsTheRateLessPacketOverheadAndAThirteenthCreateFails)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(1);
    c.udwMaxSliceSize = 500;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    tagJVQV_STMPROC_ENC_PARAM_S p{};
    p.udwEncNo = 1;
    p.udwBitRate = 512000;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, &p, sizeof(p), 1));
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, 1));
    const Got up = Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS)[0];
    ASSERT_EQ(16u, up.payload.size());
    u32 words[4];
    std::memcpy(words, up.payload.data(), sizeof(words));
    EXPECT_EQ(1u, words[0]);
    EXPECT_EQ(460800u, words[3]);
    ASSERT_TRUE(WaitCount("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, 1));

    for (u32 enc = 2; enc <= 13; ++enc) {
        tagJVQV_STMPROC_ENC_CONFIG_S more = e.Config(enc);
        more.udwIFrameInterval = 1999;
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &more, sizeof(more), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 12));
    // The 13th found no record; nothing more went to the codec.
    // A forward to the codec behind them: VSPC has taken every create before it.
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_CREATE_WP_DEC, nullptr, 0, JVQV_STMPROC_BUF_NONE));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_CREATE_WP_DEC, 1));
    EXPECT_EQ(12u, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).size());
    EXPECT_EQ(nullptr, JVQVStmProcGetOneSendChnMgnt(13));
    tagJVQV_STMPROC_ENC_CONFIG_S last{};
    std::memcpy(&last, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).back().payload.data(), sizeof(last));
    EXPECT_EQ(30u, last.udwIFrameInterval);  // 1999 ms
    });
}

TEST(StmProcTaskTest, AnUnknownIdsPayloadGoesBackAtVspcAndVsps)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 before = JVQV_GetQueueTblPtr()[1].curCount;
    const u8 junk[32] = {1};
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, 0x6099, junk, sizeof(junk), 1));
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6099, junk, sizeof(junk), 1));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return JVQV_GetQueueTblPtr()[1].curCount == before; }));
    // A receiver CPU above 6 is refused before any buffer is taken.
    JVQV_STMPROC_MSG_S m{};
    m.udwBufId = 1;
    const u32 gets = JVQV_GetQueueTblPtr()[1].getOk;
    EXPECT_EQ(1u, JVQVStmProcAdaptSendMsg(&m, 7, junk, sizeof(junk)));
    EXPECT_EQ(gets, JVQV_GetQueueTblPtr()[1].getOk);
    });
}

}  // namespace
