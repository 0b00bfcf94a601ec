// The remote cursor's positions copied to the remote mouse queue (real
// os/queue queues), the mouse detail recorder on a scripted clock, the
// inner-camera snapshot request reaching a test "VLKSCFG" task, and the
// labelled capture reaching a recording OS capture entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing_msg.h"
#include "os_queue.h"
#include "os_vid_graph.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_request.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// A line of the VIO debug ring starting with the text.
bool DebugLogHas(const std::string &start)
{
    for (const std::string &line : viotest::DebugLines()) {
        if (line.compare(0, start.size(), start) == 0) {
            return true;
        }
    }
    return false;
}

std::string DebugTail()
{
    std::string all;
    for (const std::string &line : viotest::DebugLines()) {
        all += line + "\n";
    }
    return all;
}

// Port 0 the built-in camera (port type 0), cameras 1..7, screens, decoders.
const char *const kChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"0\" count=\"1\"><port_name>camera</port_name><support>true</support>"
    "<port_type>0</port_type></in_port>\n"
    "  <in_port id=\"1\" count=\"7\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <in_port id=\"28\" count=\"7\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
    "<port_type>4</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"17\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

const char *const kTerminalWithSlave =
    "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n  <chip isMaster=\"false\">1</chip>\n</terminal>\n";

// ---- the OS layer's capture, recorded ----
struct Capture {
    u32 osIn;
    OsvCaptureDesc desc;
};
std::mutex g_capMutex;
std::vector<Capture> g_captures;  // guarded by g_capMutex
u32 g_capResult = 0;              // guarded by g_capMutex

u32 RecordCapture(u32 osIn, const void *desc)
{
    std::lock_guard<std::mutex> lock(g_capMutex);
    Capture c{ osIn, {} };
    std::memcpy(&c.desc, desc, sizeof(c.desc));
    g_captures.push_back(c);
    return g_capResult;
}

std::vector<Capture> Captures()
{
    std::lock_guard<std::mutex> lock(g_capMutex);
    return g_captures;
}

u32 CameraStatusOk(u32, u32) { return 0; }

struct Direct {
    nuvi::testing::TempDir tmp;
    Direct()
    {
        VioSeams seams = viotest::FakeSeamsFor(true);
        seams.os.osCaptureImage = RecordCapture;
        seams.os.osChangeCameraStatus = CameraStatusOk;
        viotest::StartDirect(tmp, kChipCap, seams);
    }
};

// ---- the remote mouse queue ----

using viotest::MakeMouseQueue;
using viotest::QueueExists;

// A cursor update: the 28-byte header, then pixels.
std::vector<u8> Update(u32 cursorId, i16 x, i16 y)
{
    VioRemoteCursorHead h{};
    h.CursorID = cursorId;
    std::memset(h.reserved, 0x5a, sizeof(h.reserved));
    h.hotSpotXinVideo = x;
    h.hotSpotYinVideo = y;
    h.hotSpotXinCursor = 4;
    h.hotSpotYinCursor = 5;
    h.wCursorWidth = 32;
    h.wCursorHeight = 32;
    h.bitCount = 32;
    h.stride = 128;
    std::vector<u8> u(sizeof(h) + 32 * 32 * 4, 0xee);
    std::memcpy(u.data(), &h, sizeof(h));
    return u;
}

TEST(VioMouseQueueTest, PositionsReachTheLastRegisteredQueueAsTheirHeaders)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vmq").c_str()));
        const u32 q202 = MakeMouseQueue(8);
        const u32 q204 = MakeMouseQueue(8);
        // Nothing is copied before a registration.
        CopyRemoteMousePositionParam(Update(1, 10, 20).data());
        EXPECT_TRUE(viotest::ReadQueue(q202).empty());

        for (u32 bad : { 200u, 205u, 0u }) {
            EXPECT_EQ(1u, VioSetRemoteMouseQueHandle(bad, q202)) << bad;
        }
        EXPECT_EQ(0u, VioIsCopyRemoteMouse());
        ASSERT_EQ(0u, VioSetRemoteMouseQueHandle(202, q202));
        ASSERT_EQ(0u, VioSetRemoteMouseQueHandle(204, q204));
        EXPECT_EQ(q204, VioGetRemoteMouseQue());

        const std::vector<std::vector<u8>> updates = { Update(7, 960, 540), Update(7, -3, 1079), Update(0, 0, 0) };
        for (const std::vector<u8> &u : updates) {
            CopyRemoteMousePositionParam(u.data());
        }
        CopyRemoteMousePositionParam(nullptr);
        EXPECT_TRUE(viotest::ReadQueue(q202).empty());
        const std::vector<std::vector<u8>> got = viotest::ReadQueue(q204);
        ASSERT_EQ(updates.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::vector<u8>(updates[i].begin(), updates[i].begin() + 28), got[i]) << i;
        }
    });
}

TEST(VioMouseQueueTest, AFullQueueLosesTheUpdateAndKeepsItsBuffers)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vmf").c_str()));
        const u32 q = MakeMouseQueue(2);
        ASSERT_EQ(0u, VioSetRemoteMouseQueHandle(203, q));
        for (i16 i = 0; i < 4; ++i) {
            CopyRemoteMousePositionParam(Update(1, i, i).data());
        }
        const std::vector<std::vector<u8>> got = viotest::ReadQueue(q);
        ASSERT_EQ(2u, got.size());
        VioRemoteCursorHead h{};
        std::memcpy(&h, got[1].data(), sizeof(h));
        EXPECT_EQ(1, h.hotSpotXinVideo);
        // The buffers came back: two more positions fit again.
        CopyRemoteMousePositionParam(Update(1, 8, 8).data());
        CopyRemoteMousePositionParam(Update(1, 9, 9).data());
        EXPECT_EQ(2u, viotest::ReadQueue(q).size());
    });
}

TEST(VioMouseQueueTest, ADeleteWaitsForTheCopyingToStop)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vmd").c_str()));
        const u32 q202 = MakeMouseQueue(4);
        const u32 qLocal = MakeMouseQueue(4);
        ASSERT_EQ(0u, VioSetRemoteMouseQueHandle(202, q202));

        EXPECT_EQ(1u, VioDeleteMouseQueHandle(202, q202));
        EXPECT_TRUE(DebugLogHas("ERROR: mouseStmNo[202] not stopped, queHandle[" + std::to_string(q202) + "]"));
        EXPECT_TRUE(QueueExists(q202));
        EXPECT_EQ(q202, VioGetRemoteMouseQue());
        // Any other stream than 200..204 is refused, whatever the copying.
        EXPECT_EQ(1u, VioDeleteMouseQueHandle(199, qLocal));
        EXPECT_EQ(1u, VioDeleteMouseQueHandle(205, qLocal));
        EXPECT_TRUE(QueueExists(qLocal));

        VioStopCopyRemoteMousePosition();
        EXPECT_EQ(0u, VioIsCopyRemoteMouse());
        CopyRemoteMousePositionParam(Update(1, 1, 1).data());
        EXPECT_TRUE(viotest::ReadQueue(q202).empty());
        // The local mouse's queue goes without touching the remote one.
        EXPECT_EQ(0u, VioDeleteMouseQueHandle(200, qLocal));
        EXPECT_FALSE(QueueExists(qLocal));
        EXPECT_EQ(q202, VioGetRemoteMouseQue());

        EXPECT_EQ(0u, VioDeleteMouseQueHandle(202, q202));
        EXPECT_FALSE(QueueExists(q202));
        EXPECT_EQ(0u, VioGetRemoteMouseQue());
        // A queue that is gone: the queue layer's error comes back.
        EXPECT_NE(0u, VioDeleteMouseQueHandle(202, q202));
        EXPECT_TRUE(DebugLogHas("ERROR: VioDeleteMouseQueHandle ret[")) << DebugTail();
    });
}

// ---- the mouse detail recorder ----

std::string Joined(const std::vector<std::string> &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

bool EndsWith(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A start update at startMs, then n updates evenly up to lastMs.
void Feed(u32 startMs, u32 lastMs, u32 n)
{
    std::vector<u32> times = { startMs };
    for (u32 i = 1; i <= n; ++i) {
        times.push_back(startMs + static_cast<u32>((static_cast<u64>(lastMs - startMs) * i) / n));
    }
    viotest::ScriptClock(times);
    for (u32 i = 0; i <= n; ++i) {
        VioLogicCtrlSaveMouse(Update(1, static_cast<i16>(i), static_cast<i16>(1000 - i)).data());
    }
}

TEST(VioMouseRecorderTest, SixtyUpdatesAfterTheStartGiveTheRate)
{
    struct Case {
        u32 start, last;
        const char *rate;
    };
    const Case cases[] = {
        { 1000, 2500, "g_mouseFrameRate = 40.000\r\n" },
        { 5000, 7000, "g_mouseFrameRate = 30.000\r\n" },
        { 0xFFFFFE0Cu, 0xFFFFFE0Cu + 1500, "g_mouseFrameRate = 40.000\r\n" },  // the clock wraps on the way
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            Direct d;
            (void)jvqvtest::TakeSshSends();
            // Nothing is listed before a recording completed.
            VioLogicCtrlPrintMousePosition(1, 2);
            EXPECT_TRUE(jvqvtest::TakeSshSends().empty());

            ASSERT_EQ(0u, VioLogicCtrlDebugSaveMouseDetailInfo(1, 2));
            EXPECT_EQ(std::vector<std::string>{ "start to save next 60 times mouse detail info\r\n" },
                      jvqvtest::TakeSshSends());
            Feed(c.start, c.last, 59);
            // 59 samples: still recording, a second start is refused.
            EXPECT_EQ(0u, VioLogicCtrlDebugSaveMouseDetailInfo(1, 2));
            EXPECT_EQ(std::vector<std::string>{ "last operation not finish, wait and try again\r\n" },
                      jvqvtest::TakeSshSends());
            EXPECT_EQ(0.0f, VioGetMouseFrameRate());
            viotest::ScriptClock({ c.last });
            VioLogicCtrlSaveMouse(Update(1, 60, 940).data());
            // A 61st update records nothing.
            viotest::ScriptClock({ c.last + 5000 });
            VioLogicCtrlSaveMouse(Update(1, -1, -1).data());

            VioLogicCtrlPrintMousePosition(1, 2);
            const std::vector<std::string> sends = jvqvtest::TakeSshSends();
            const std::string all = Joined(sends);
            EXPECT_TRUE(EndsWith(all, c.rate)) << all.substr(all.size() > 80 ? all.size() - 80 : 0);
            // Header, six position lines, the time block, the difference block, the rate.
            ASSERT_EQ(1u + 6 + 7 + 7 + 1, sends.size());
            EXPECT_EQ("[   1  999] [   2  998] [   3  997] [   4  996] [   5  995] [   6  994] [   7  993] "
                      "[   8  992] [   9  991] [  10  990]\r\n",
                      sends[1]);
            EXPECT_NE(std::string::npos, sends[6].find("[  60  940]\r\n"));
            EXPECT_EQ(std::string::npos, all.find("[  -1   -1]"));
            EXPECT_NE(std::string::npos, sends[7].find("mouse time info"));
            EXPECT_NE(std::string::npos, sends[14].find("time diff info"));
            // The first difference is 0, the others the spacing of the samples.
            EXPECT_EQ(0u, sends[15].rfind("[        0 ", 0)) << sends[15];
            VioLogicCtrlPrintMouseTimeDiff(1, 2);
            EXPECT_EQ(7u, jvqvtest::TakeSshSends().size());
            // A new recording may start again.
            EXPECT_EQ(0u, VioLogicCtrlDebugSaveMouseDetailInfo(1, 2));
            EXPECT_EQ(std::vector<std::string>{ "start to save next 60 times mouse detail info\r\n" },
                      jvqvtest::TakeSshSends());
        });
    }
}

TEST(VioMouseRecorderTest, UpdatesWithoutARecordingAreNotSampled)
{
    ExpectChildPasses([] {
        Direct d;
        Feed(100, 1600, 70);
        EXPECT_EQ(0.0f, VioGetMouseFrameRate());
        VioLogicCtrlSaveMouse(nullptr);
        (void)jvqvtest::TakeSshSends();
        VioLogicCtrlPrintMousePosition(1, 2);
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    });
}

TEST(VioMouseRecorderTest, ListingsWhileTheTaskRecordsSeeWholeSamples)
{
    ExpectChildPasses([] {
        Direct d;
        // Armed before the task runs, so the first recording happens whatever the timing.
        ASSERT_EQ(0u, VioLogicCtrlDebugSaveMouseDetailInfo(1, 2));
        std::atomic<bool> done{false};
        // The VIO task's side: cursor updates on the engine clock, all at (5, 7).
        std::thread task([&done] {
            const std::vector<u8> u = Update(1, 5, 7);
            for (int i = 0; i < 1000; ++i) {
                VioLogicCtrlSaveMouse(u.data());
            }
            done = true;
        });
        // The debug command's side: arming and listing meanwhile.
        for (int i = 0; i < 200 || !done; ++i) {
            (void)VioLogicCtrlDebugSaveMouseDetailInfo(1, 2);
            VioLogicCtrlPrintMousePosition(1, 2);
            VioLogicCtrlPrintMouseTime(1, 2);
        }
        task.join();
        for (const std::string &s : jvqvtest::TakeSshSends()) {
            if (s.rfind("[", 0) == 0 && s.find(" ", 1) == 4) {
                // A position line holds either an empty slot or the sample, never half of one.
                EXPECT_EQ(std::string::npos, s.find("[   5    0]")) << s;
                EXPECT_EQ(std::string::npos, s.find("[   0    7]")) << s;
            }
        }
    });
}

// ---- the inner-camera snapshot and the labelled capture ----

jvqvtest::Inbox &CfgInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}

u32 CfgHandler(TagMsgBlock *block)
{
    CfgInbox().Take(block);
    return 0;
}

VioLabelCaptureReq Request(u32 handle, i32 type)
{
    VioLabelCaptureReq r{};
    r.udwCapHandle = handle;
    r.captureType = type;
    std::strcpy(r.data, "whiteboard");
    r.a = 77;
    r.b = 3;
    r.c = (static_cast<u64>(720) << 32) | 1280;
    return r;
}

TEST(VioLabelCaptureTest, TheRequestReachesTheOsCaptureOfTheEngine)
{
    ExpectChildPasses([] {
        Direct d;
        // Stream 55 comes over the zir: the engine that decodes it.
        g_stVioState.astViInfo[70].stInEngInfo.decStmNo = 55;
        struct Case {
            u32 decFlag, handle, engine;
        };
        const Case cases[] = { { 0, 3, 3 }, { 1, 3, 65 }, { 1, 55, 70 }, { 0, 30, 30 } };
        for (const Case &c : cases) {
            VioLabelCaptureReq req = Request(c.handle, 1);
            const size_t before = Captures().size();
            ASSERT_EQ(0u, VIO_GetLabelCaptureImg(c.decFlag, &req, 6, 0x1234)) << c.handle;
            const std::vector<Capture> got = Captures();
            ASSERT_EQ(before + 1, got.size());
            const Capture &cap = got.back();
            EXPECT_EQ(VIO_GetInputIndexByVideo(c.engine), cap.osIn) << c.handle;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(req.data), cap.desc.data);
            EXPECT_EQ(256u, cap.desc.length);
            EXPECT_EQ(static_cast<void *>(&req), cap.desc.header);
            EXPECT_EQ(req.c, cap.desc.words64[0]);
            EXPECT_EQ((static_cast<u64>(0x1234) << 32) | 6, cap.desc.words64[1]);
            EXPECT_EQ(VIO_GetOsCpuIdByVideo(JVQV_GetLocalCpuId()), cap.desc.cpuId);
            EXPECT_EQ(3u, cap.desc.format);
        }
    });
}

TEST(VioLabelCaptureTest, RefusedCapturesReachNoOsCapture)
{
    ExpectChildPasses([] {
        Direct d;
        struct Case {
            u32 decFlag, handle;
            const char *log;
        };
        const Case cases[] = {
            { 1, 57, "ERROR: Dec port is not open.[" },          // no engine decodes zir stream 57
            { 1, 30, "ERROR: Dec port is not open.[" },          // past the decoder engines
            { 1, 0xFFFFFFC5u, "ERROR: Dec port is not open.[" }, // would wrap onto camera 3
            { 0, 92, "ERROR: [inEngNo:92] get InCpuId error!" },
        };
        for (const Case &c : cases) {
            VioLabelCaptureReq req = Request(c.handle, 1);
            EXPECT_EQ(1u, VIO_GetLabelCaptureImg(c.decFlag, &req, 0, 1)) << c.handle;
            EXPECT_TRUE(DebugLogHas(c.log)) << c.log;
        }
        EXPECT_TRUE(Captures().empty());
        // The OS layer's refusal.
        {
            std::lock_guard<std::mutex> lock(g_capMutex);
            g_capResult = 1;
        }
        VioLabelCaptureReq req = Request(4, 1);
        EXPECT_EQ(1u, VIO_GetLabelCaptureImg(0, &req, 0, 1));
        EXPECT_TRUE(DebugLogHas("ERROR: InPort[4] get label capture img fail"));
        EXPECT_TRUE(DebugLogHas("ERROR: Get label capture img fail.(InEngine = 4,"));
        EXPECT_EQ(1u, VIO_GetOsLabelCaptureImg(92, 0, &req, 0, 1));
    });
}

TEST(VioLabelCaptureTest, TheBuiltInCameraIsSnappedOnTheSlaveFirst)
{
    ExpectChildPasses([] {
        Direct d;
        // A terminal with a slave chip whose CPU id is the master's own: the
        // request reaches the test's VLKSCFG.
        jvqvtest::StageVideoDir(d.tmp.file("cfg/video"), jvqvtest::StartTasks({}), kTerminalWithSlave, kChipCap);
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        ASSERT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        nuvi::testing::TaskLoop cfg("VLKSCFG", CfgHandler);
        VioLabelCaptureReq req = Request(0, 2);
        ASSERT_EQ(0u, VIO_GetLabelCaptureImg(0, &req, 0, 9)) << DebugTail();
        ASSERT_TRUE(CfgInbox().WaitCount(0xa017, 1));
        jvqvtest::Got got = CfgInbox().All()[0];
        EXPECT_EQ("VCTL", got.sendTask);
        EXPECT_EQ(0u, got.msg.usSubMsgID);
        EXPECT_EQ(2u, got.msg.ulParam1);
        EXPECT_EQ(VIO_SERVICE_WORD, got.routeWord);
        ASSERT_EQ(1u, Captures().size());
        EXPECT_EQ(VIO_GetInputIndexByVideo(0), Captures()[0].osIn);

        // A camera of another port type takes no snapshot.
        VioLabelCaptureReq other = Request(5, 2);
        ASSERT_EQ(0u, VIO_GetLabelCaptureImg(0, &other, 0, 9));
        EXPECT_EQ(1u, CfgInbox().Count(0xa017));

        // With the built-in camera closed the request names port 18.
        ASSERT_EQ(0u, VIO_OSChangeCamStatus(0, 0));
        ASSERT_EQ(0u, VioGetInnerCameraOpenState());
        VioLabelCaptureReq shot = Request(3, 1);
        ASSERT_EQ(0u, VioSnapShotInnerCameraImg(&shot));
        ASSERT_TRUE(CfgInbox().WaitCount(0xa017, 2));
        EXPECT_EQ(18u, CfgInbox().All()[1].msg.usSubMsgID);
    });
}

TEST(VioLabelCaptureTest, AFailedSnapshotEndsTheCapture)
{
    ExpectChildPasses([] {
        Direct d;
        // No VLKSCFG task: the send fails and its result comes back.
        VioLabelCaptureReq req = Request(0, 2);
        const u32 ret = VIO_GetLabelCaptureImg(0, &req, 0, 9);
        EXPECT_NE(0u, ret);
        EXPECT_TRUE(Captures().empty());
    });
}

}  // namespace
