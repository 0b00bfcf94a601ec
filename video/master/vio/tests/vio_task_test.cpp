// The VIO task booted with the engine: its start, its logic tick, its
// dispatch and the release of every payload its messages carry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "vio_logic.h"
#include "vio_logic_mouse.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::Engine;
using viotest::TheFakes;
using viotest::VctlInbox;

TEST(VioTaskTest, BootedInTheStartListItRunsIsCountedAndTicksEvery100MsWhileItHasWork)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        EXPECT_NE(-1, nuvi::testing::ThreadNamed("VIO_TASK"));
        u32 expected = 0;
        (void)NuviVideoGetReadyCount(&expected);
        EXPECT_EQ(1u, expected);  // VIO was the one task the ready message waited for
        EXPECT_EQ(1u, TheFakes().callbacksSet.load());
        EXPECT_EQ(1u, VioLogicCtrlGetInitState());
        // Armed at the start, the tick stops at the first one that finds no work.
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return VIO_LogicCtrlGetTimeoutCount() >= 1 && VIO_LogicCtrlTimerId() == 0; }));
        // A key-frame period keeps it running: ten periods never shorter than a second.
        VIO_LogicCtrlSetReqIFrameTimeInterval(1000, 0);
        EXPECT_NE(0u, VIO_LogicCtrlTimerId());
        const u32 first = VIO_LogicCtrlGetTimeoutCount();
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(nuvi::testing::WaitFor([first] { return VIO_LogicCtrlGetTimeoutCount() >= first + 10; }));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GE(ms.count(), 900) << "ten ticks in " << ms.count() << " ms";
        // Without one it stops again; stopped, the count still runs with the
        // clock (a cursor delay is measured in ticks).
        VIO_LogicCtrlSetReqIFrameTimeInterval(0, 0);
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return VIO_LogicCtrlTimerId() == 0; }));
        const u32 stopped = VIO_LogicCtrlGetTimeoutCount();
        ASSERT_TRUE(nuvi::testing::WaitFor([stopped] { return VIO_LogicCtrlGetTimeoutCount() >= stopped + 2; }));
        EXPECT_EQ(0u, VIO_LogicCtrlTimerId());
        // The tick is never recorded.
        auto rec = viotest::RecordCopy();
        ASSERT_NE(nullptr, rec);
        for (u32 i = 0; i < rec->udwMsgIndex; i++) {
            EXPECT_NE(VIO_E_MSG_SET_LOGIC_TIMEOUT, rec->astMsgList[i].stMsg.usMsgID);
        }
    });
}

TEST(VioTaskTest, AFailingStartRunsNoLoopAndIsNeverCounted)
{
    ExpectChildPasses([] {
        TheFakes().callbackResult = 1;
        Engine engine;
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return viotest::DebugLogHas("ERROR: VIO init fail."); }));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: JVQ set callback fail."));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return nuvi::testing::ThreadNamed("VIO_TASK") == -1; }));
        u32 expected = 0;
        EXPECT_EQ(0u, NuviVideoGetReadyCount(&expected));
        // A request stays queued: no handler runs.
        (void)VIO_RemoteMouseConnect(201, 0);
        auto rec = viotest::RecordCopy();
        EXPECT_TRUE(rec == nullptr || rec->udwSumCount == 0);
        EXPECT_EQ(0u, VctlInbox().Count(0x205b));
    });
}

TEST(VioTaskTest, WithoutMainControlsQueuesTheTaskDoesNotStart)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        // The engine's start-up flag is never set: the wait runs out.
        (void)VIO_m_TaskMain(nullptr);
        EXPECT_EQ(0u, TheFakes().callbacksSet.load());
        EXPECT_EQ(0u, VioLogicCtrlGetInitState());
    });
}

// A block as the message system hands it over from an engine task: the engine message as data.
struct Block {
    JVQV_S_MESSAGE msg{};
    TagMsgBlock block{};
    Block(u32 sender, u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0)
    {
        msg.ulSenderPid = sender;
        msg.usMsgID = id;
        msg.usSubMsgID = sub;
        msg.ulParam1 = p1;
        msg.ulParam2 = p2;
        std::strcpy(block.sendProcName, JVQV_PROC_NAME);
        std::strcpy(block.sendTaskName, NuviVideoGetTaskNameByIdx(sender));
        block.msgId = 1;
        block.data = &msg;
        block.dataLen = sizeof(msg);
    }
};

TEST(VioTaskTest, DispatchAnswersNullShmNoticesAndIdsOutsideTheTable)
{
    ExpectChildPasses([] {
        jvqvtest::LoggedRoots roots;
        roots.Start();
        viotest::InstallFakes();
        ASSERT_EQ(0u, VIO_Init());
        EXPECT_EQ(1u, VIO_MsgHandler(nullptr));
        // A shared-memory notice only releases its descriptor: not parsed, not recorded.
        Block shm(TASKIDX_VCTL, VIO_E_MSG_SET_MOUSE_STATE, 0);
        shm.block.msgId = BSP_MSC_FREE_ASHMEM_MSG;
        EXPECT_EQ(1u, VIO_MsgHandler(&shm.block));  // the engine's release refuses a notice without its record
        EXPECT_EQ(1u, g_mouseState.load());
        EXPECT_EQ(0u, viotest::RecordCopy()->udwSumCount);
        // Ids with a name but no row, and ids of nobody's.
        for (u16 id : { 0x4006, 0x400e, 0xe001, 0x4033 }) {
            Block b(TASKIDX_VCTL, id);
            EXPECT_EQ(0u, VIO_MsgHandler(&b.block)) << id;
        }
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Recv Msg ERR! TaskID = 1,MsgID = 16390."));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Recv Msg ERR! TaskID = 1,MsgID = 57345."));
        const std::string log = roots.VideoLog();
        EXPECT_EQ(1u, nuvi::testing::Count(log, "Recv Msg ERR! TaskID = 1,MsgID = 16390.")) << log;
        // A row's handler runs for its message.
        Block off(TASKIDX_VCTL, VIO_E_MSG_SET_MOUSE_STATE, 0);
        EXPECT_EQ(0u, VIO_MsgHandler(&off.block));
        EXPECT_EQ(0u, g_mouseState.load());
        Block on(TASKIDX_VCTL, VIO_E_MSG_SET_MOUSE_STATE, 1);
        EXPECT_EQ(0u, VIO_MsgHandler(&on.block));
        EXPECT_EQ(1u, g_mouseState.load());
    });
}

TEST(VioTaskTest, AHandlerOver500MsIsReportedAndA100MsOneIsNot)
{
    ExpectChildPasses([] {
        jvqvtest::LoggedRoots roots;
        roots.Start();
        viotest::InstallFakes();
        ASSERT_EQ(0u, VIO_Init());
        Block fast(TASKIDX_VCTL, VIO_E_MSG_LOCAL_MOUSE_START);
        viotest::ScriptClock({ 1000, 1100 });
        EXPECT_EQ(0u, VIO_MsgHandler(&fast.block));
        Block edge(TASKIDX_VCTL, VIO_E_MSG_LOCAL_MOUSE_STOP);
        viotest::ScriptClock({ 2000, 2500 });
        EXPECT_EQ(0u, VIO_MsgHandler(&edge.block));
        Block slow(TASKIDX_VCTL, VIO_E_MSG_SET_MOUSE_STATE);
        viotest::ScriptClock({ 4294967000u, 304 });  // across the clock's wrap: 600 ms
        EXPECT_EQ(0u, VIO_MsgHandler(&slow.block));
        const std::string log = roots.VideoLog();
        EXPECT_EQ(1u, nuvi::testing::Count(log, "deal msg 16396 cost too much time[600]")) << log;
        EXPECT_EQ(0u, nuvi::testing::Count(log, "deal msg 16421 cost too much time")) << log;
        EXPECT_EQ(0u, nuvi::testing::Count(log, "deal msg 16422 cost too much time")) << log;
    });
}

TEST(VioTaskTest, AFailedRequestOfTheSharesRoadGoesBackToMainControl)
{
    ExpectChildPasses([] {
        Engine engine({ "VIO" }, jvqvtest::kChipCap, true);
        ASSERT_TRUE(engine.WaitVioStarted());
        {
            std::lock_guard<std::mutex> lock(viotest::TheAdapter().mutex);
            viotest::TheAdapter().connectResult = 1;
        }
        VIO_S_INPUT_SET in{};
        ASSERT_EQ(0u, VIO_OpenViPort(92));               // no such port
        ASSERT_EQ(0u, VIO_SetViParam(30, &in));          // never opened
        ASSERT_EQ(0u, VIO_SetCaptureConnect(31, 96, 0));  // the adapter refuses
        ASSERT_EQ(0u, VIO_SetCaptureDisconnect(31, 97, 0));  // nothing connected
        ASSERT_EQ(0u, VIO_SetStmIn(31, 98, 0));          // input closed
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_VIO_REQUEST_FAILED, 5));
        struct Want {
            u16 request;
            u64 portOrStream;
            u64 code;
        };
        const Want want[] = { { 0x4000, 92, 1 }, { 0x4005, 30, 1 }, { 0x4009, 96, 1 }, { 0x400a, 97, JVQV_ERR },
                              { 0x400d, 98, JVQV_ERR } };
        std::vector<jvqvtest::Got> failed;
        for (const jvqvtest::Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID == VIDEO_VIO_REQUEST_FAILED) {
                failed.push_back(g);
            }
        }
        ASSERT_EQ(5u, failed.size());
        for (size_t i = 0; i < failed.size(); i++) {
            EXPECT_EQ(TASKIDX_VIO, failed[i].msg.ulSenderPid);
            EXPECT_EQ(want[i].request, failed[i].msg.usSubMsgID) << i;
            EXPECT_EQ(want[i].portOrStream, failed[i].msg.ulParam1) << i;
            EXPECT_EQ(want[i].code, failed[i].msg.ulParam2) << i;
        }
    });
}

u32 PostAs(const char *task, u16 id, u16 sub, u64 param1, u32 param2)
{
    return jvqvtest::PostAs(task, "VIO", id, sub, param1, param2);
}

// Every message of VIO's table (records that travel by address, handlers that wait on a semaphore, requests
// that go on to main control, changes of the logic tables), sent by tasks of other services with 0x10 as the
// address: refused and logged once each, nothing read, freed, recorded or passed on.
TEST(VioTaskTest, EveryRowIsTakenFromEngineTasksOnly)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        jvqvtest::StartVideoLog(engine.tmp);
        std::vector<u16> rows;
        for (u32 i = 0; i < VIO_MSG_HANDLER_ROWS; i++) {
            rows.push_back(VioMsgHandlerTable()[i].msgId);
        }
        // Ports, streams and the records' own lengths, so that each handler would reach its record.
        const std::pair<u16, u32> shapes[] = { { 1, 12 }, { 200, 8 }, { 201, VIO_NORTH_UVC_PARAM_LEN },
                                               { 30, sizeof(VIO_S_INPUT_SET) }, { 1, sizeof(VIO_S_VO_MULTIPIC) } };
        const size_t toVctl = VctlInbox().All().size();
        u32 sent = 0;
        for (const char *task : { "SVC", "MEDIACTRL" }) {
            for (u16 id : rows) {
                for (const auto &shape : shapes) {
                    ASSERT_EQ(0u, PostAs(task, id, shape.first, 0x10, shape.second)) << id;
                    sent++;
                }
            }
        }
        ASSERT_TRUE(viotest::Drain());
        EXPECT_EQ(toVctl, VctlInbox().All().size()) << "nothing passed on or reported to main control";
        auto rec = viotest::RecordCopy();
        ASSERT_NE(nullptr, rec);
        for (u32 i = 0; i < VIO_MSG_RECORD_NUM; i++) {
            EXPECT_NE(0x10u, rec->astMsgList[i].stMsg.ulParam1) << rec->astMsgList[i].stMsg.usMsgID;
        }
        const std::string log = jvqvtest::VideoLogIn(engine.tmp);
        EXPECT_EQ(sent, nuvi::testing::Count(log, "refused: not an engine task"));
        for (u16 id : rows) {
            char line[64];
            std::snprintf(line, sizeof(line), "msg[%#x] from task [MEDIACTRL] of [VIDEO]", static_cast<unsigned>(id));
            EXPECT_EQ(sizeof(shapes) / sizeof(shapes[0]), nuvi::testing::Count(log, line)) << line;
        }
    });
}

// Every record a request carries is released once by its handler; the
// sanitizer run shows none is lost and none freed twice.
TEST(VioTaskTest, AThousandPostsOfEachRecordReleaseEveryPayload)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        VIO_S_INPUT_SET in{};
        VIO_S_OUTPUT_SET out{};
        out.udwWidth = 1280;
        out.udwHeight = 720;
        auto multi = std::make_unique<VIO_S_VO_MULTIPIC>();
        u8 moveState[VIO_DEC_MOVE_STATE_LEN] = {};
        std::vector<char> wallpaper(2 * VIO_NORTH_WALLPAPER_LEN, 'w');
        u8 uvc[VIO_NORTH_UVC_PARAM_LEN] = {};
        const u32 w = 1920;
        const u32 h = 1080;
        std::memcpy(uvc + VIO_NORTH_UVC_WIDTH_AT, &w, 4);
        std::memcpy(uvc + VIO_NORTH_UVC_HEIGHT_AT, &h, 4);
        u8 uvcEx[VIO_NORTH_ENC_PARAM_EX_LEN] = {};
        VIO_S_MOUSE_PARAM mouse{ 30, 1 };
        u8 encParam[VIO_NORTH_ENC_PARAM_LEN] = {};
        struct Kind {
            u16 id;
            std::function<u32()> post;
        };
        const Kind kinds[] = {
            { VIO_E_MSG_SET_VI_PARAM, [&] { return VIO_SetViParam(1, &in); } },
            { VIO_E_MSG_SET_VO_PARAM, [&] { return VIO_SetVoParam(1, &out); } },
            { VIO_E_MSG_SET_VO_SRC, [&] { return VIO_SetVoSrc(1, multi.get()); } },
            { VIO_E_MSG_SET_CAPTURE_CONNECT, [] { return VIO_SetCaptureConnect(1, 96, 0); } },
            { VIO_E_MSG_SET_CAPTURE_DISCONNECT, [] { return VIO_SetCaptureDisconnect(1, 96, 0); } },
            { VIO_E_MSG_SET_STM_IN, [] { return VIO_SetStmIn(1, 96, 0); } },
            { VIO_E_MSG_DEC_REPORT_MOVE_STATE, [&] { return VIO_SetDecMoveState(moveState, 1); } },
            { VIO_E_MSG_SET_DYNAMICWP_STM, [&] { return VIO_SetDynamicWallpapersStm(wallpaper.data()); } },
            { VIO_E_MSG_SET_UVC_PARAM, [&] { return VIO_SetUVCParam(1, uvc); } },
            { VIO_E_MSG_SET_UVC_PARAM_EX, [&] { return VIO_SetUVCParamEx(1, uvcEx); } },
            { VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, [&] { return VIO_LocalMouseSetParam(1, &mouse); } },
            { VIO_E_MSG_NORTH_ENC_PARAM, [&] { NuviVideoRecordEncParam(96, encParam); return 0u; } },
        };
        constexpr u32 kBatch = 100;
        for (const Kind &kind : kinds) {
            for (u32 done = 0; done < 1000; done += kBatch) {
                for (u32 i = 0; i < kBatch; i++) {
                    ASSERT_EQ(0u, kind.post()) << kind.id;
                }
                ASSERT_TRUE(viotest::Drain()) << kind.id;
            }
        }
        // The callback's records too.
        VIO_S_ENC_FORMAT format{};
        VIO_S_DEC_REPORT_FMT decFormat{};
        for (u32 i = 0; i < 1000; i++) {
            VIO_JVQV_CallBack(1, 2, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&format));
            VIO_JVQV_CallBack(1, 0, JVQ_V_MSG_DEC_FORMAT, reinterpret_cast<uintptr_t>(&decFormat));
            if (i % kBatch == kBatch - 1) {
                ASSERT_TRUE(viotest::Drain());
            }
        }
#if defined(__SANITIZE_ADDRESS__)
        // The child ends without the exit-time check: look for lost records now.
        EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
    });
}

}  // namespace
