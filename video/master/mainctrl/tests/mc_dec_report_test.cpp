// The decoders' reports through VCTL: the engine booted with VCTL and the
// adapter's real stream tables, a recording "VSPC" and "SWHV", the client
// "VAPI", and an input/output feedback that keeps what it is handed. The
// receive streams are set in the adapter's records as its decoder creation
// leaves them; reports are posted to VCTL as the stream processing relays
// them, with main control's clock injected.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "swhv.h"
#include "vio_interface.h"

namespace {

using mctest::Engine;
using mctest::Got;
using mctest::Of;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kStm = 3;
constexpr u32 kPort = 3;
constexpr u32 kOtherCpu = 5;
constexpr u32 kNoCpu = JVQV_INVALID_U32;
constexpr u32 kEvDecodeStatus = 4;
constexpr u32 kEvIFrameRequest = 5;
constexpr u32 kEvRecreateOk = 3;
constexpr u32 kEvIdr = 114;
constexpr u32 kClockBase = 100000;
constexpr u32 kSettleChannel = 77;

std::atomic<u32> g_now{ kClockBase };
u32 FakeNow() { return g_now.load(); }

// What the input/output feedback was handed: {command, value} and the status record of command 711.
struct VioCall {
    u32 command;
    u64 value;
    JvqvDecodeStatus status;
};
std::mutex g_vioMutex;
std::vector<VioCall> g_vio;  // guarded by g_vioMutex

void RecordVio(u64, u64, u32 command, u64 value)
{
    VioCall c{ command, value, {} };
    if (command == JVQ_V_MSG_DEC_FORMAT) {
        std::memcpy(&c.status, reinterpret_cast<const void *>(static_cast<uintptr_t>(value)), sizeof(c.status));
    }
    std::lock_guard<std::mutex> hold(g_vioMutex);
    g_vio.push_back(c);
}

std::vector<VioCall> VioCalls(u32 command)
{
    std::lock_guard<std::mutex> hold(g_vioMutex);
    std::vector<VioCall> out;
    for (const VioCall &c : g_vio) {
        if (c.command == command) {
            out.push_back(c);
        }
    }
    return out;
}

// A message head as VCTL takes it, for the workers called directly (a posted 0xFFFFFFFF does not reach VCTL in
// these reports' second parameter).
const JVQV_S_MESSAGE *Msg(u16 id, u64 param1, u32 param2)
{
    static JVQV_S_MESSAGE m;
    m = JVQV_S_MESSAGE{};
    m.usMsgID = id;
    m.ulParam1 = param1;
    m.ulParam2 = param2;
    return &m;
}

// The words of each VSPC command with that id; the buffers go back to their pool.
std::vector<std::vector<u32>> Commands(TestTask &vspc, u16 id)
{
    std::vector<std::vector<u32>> out;
    for (const Got &g : Of(vspc, id)) {
        void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(g.head.ulParam1));
        std::vector<u32> words(g.head.ulParam2 / 4);
        std::memcpy(words.data(), buf, words.size() * 4);
        out.push_back(words);
        (void)JVQV_ReturnBuffer(buf, g.head.ulParam2, JVQV_BUFFER_MSG);
    }
    return out;
}

struct Rig {
    Engine engine;
    TestTask vspc{ "VSPC" };

    Rig()
    {
        EXPECT_EQ(0u, engine.Init().result);
        g_now = kClockBase;
        JvqvMcSetClock(FakeNow);
        Decoder(kStm, kPort, { JVQV_GetLocalCpuId() });
    }
    ~Rig()
    {
        engine.Stop();
        JvqvMcSetClock(nullptr);
    }

    // Receive stream stm decoding on port over cpus, as the decoder creation leaves it.
    static void Decoder(u32 stm, u32 port, const std::vector<u32> &cpus, u32 streamType = JVQV_STM_TYPE_MAIN)
    {
        JVQV_Stm_SetEnableIcon(stm, 1);
        VIDEO_S_STM_DEC_INFO *s = JVQV_StmDec_GetStmInfoPtr(stm);
        s->ulStreamNo = stm;
        s->ChannelNo = stm;
        s->StreamType = streamType;
        s->pCallbackFunc = RecordVio;
        s->udwCpuCount = static_cast<u32>(cpus.size());
        JVQV_StmDec_GetStmCfgInfoPtr(stm)->DecPortNo = port;
        VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(port);
        p->ulStreamNo = stm;
        p->StreamType = streamType;
        p->stDecCpuIdArr.actualIndex = static_cast<u32>(cpus.size());
        for (size_t i = 0; i < cpus.size(); i++) {
            s->udwDecCpuId[i] = cpus[i];
            p->stDecCpuIdArr.cpuId[i] = cpus[i];
        }
        JVQV_Dec_SetReady(port, 1);
    }

    // A report in a type-1 buffer of len bytes (words given, the rest 0), posted to VCTL.
    void Report(u16 id, const std::vector<std::pair<u32, u32>> &words, u32 len, u16 sub = 0)
    {
        auto *buf = static_cast<u32 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, len));
        ASSERT_NE(nullptr, buf);
        std::memset(buf, 0, len);
        for (const auto &w : words) {
            if (w.first < len / 4) {
                buf[w.first] = w.second;
            }
        }
        ASSERT_EQ(0u, engine.Post(id, reinterpret_cast<uintptr_t>(buf), len, sub));
    }

    // A format report of port from cpu.
    void Format(u32 w, u32 h, u32 flag, u32 cpu = JVQV_GetLocalCpuId(), u32 port = kPort, u32 frameRate = 30)
    {
        Report(VID_SUB_REPORT_DEC_FORMAT, { { 0, port }, { 7, w }, { 8, h }, { 10, frameRate }, { 18, cpu },
                                            { 19, 8 }, { 20, 2 }, { 21, 1 } },
               88, static_cast<u16>(flag));
    }

    size_t Notified(u32 id) { return Of(*engine.client, id).size(); }

    // Waits until VCTL took every message posted before: a decoder-recreated report posted after them reaches the
    // client after anything they sent it (and after their commands to the other test tasks).
    void Settle()
    {
        ASSERT_EQ(0u, engine.Post(VID_SUB_DEC_RECREATE_DONE, 0, kSettleChannel));
        ASSERT_TRUE(engine.client->WaitCount(kEvRecreateOk, ++settled));
    }
    size_t settled = 0;
};

// Key-frame requests of a port: the first goes to the client, one within
// 500 ms is held back, and the held-back one goes on at the next request
// (or a pass) once 500 ms have gone by.
TEST(McDecReportTest, KeyFrameRequestsOfAPortAreSpacedByHalfASecond)
{
    ExpectChildPasses([] {
        Rig rig;
        const u32 cpu = JVQV_GetLocalCpuId();
        const struct {
            u32 at;
            size_t notified;
        } steps[] = { { 0, 1 }, { 300, 1 }, { 600, 2 }, { 800, 2 } };
        for (const auto &s : steps) {
            g_now = kClockBase + s.at;
            ASSERT_EQ(0u, rig.engine.Post(VID_SUB_DEC_REQ_IFRAME, kPort, cpu));
            rig.Settle();
            EXPECT_EQ(s.notified, rig.Notified(kEvIFrameRequest)) << s.at;
        }
        // The request held back at 800 ms is passed on once 500 ms have gone by since 600.
        g_now = kClockBase + 1000;
        EXPECT_EQ(0u, JVQV_McDecReqIFrame(kPort, 0)) << "still within 500 ms";
        g_now = kClockBase + 1101;
        EXPECT_EQ(0u, JVQV_McDecReqIFrame(kPort, 0));
        EXPECT_EQ(0u, JVQV_McDecReqIFrame(kPort, 0)) << "nothing pending any more";
        ASSERT_TRUE(rig.engine.client->WaitCount(kEvIFrameRequest, 3));
        for (const Got &g : Of(*rig.engine.client, kEvIFrameRequest)) {
            EXPECT_EQ(kStm, g.head.ulParam1);
        }
        EXPECT_EQ(3u, JVQV_StmDec_GetStmCfgInfoPtr(kStm)->ReqIfrmOK);
        EXPECT_EQ(3u, JVQV_Dec_GetPortInfoPtr(kPort)->report.IFrmReqNum);

        // Refused: a port not ready, a port past 27, a request kind above 1, a report without a CPU.
        JVQV_Dec_SetReady(kPort, 0);
        g_now = kClockBase + 5000;
        EXPECT_EQ(1u, JVQV_McDecReqIFrame(kPort, 1));
        JVQV_Dec_SetReady(kPort, 1);
        EXPECT_EQ(1u, JVQV_McDecReqIFrame(28, 1));
        EXPECT_EQ(1u, JVQV_McDecReqIFrame(kPort, 2));
        EXPECT_EQ(1u, JVQV_McDealDecRequestIFrame(Msg(VID_SUB_DEC_REQ_IFRAME, kPort, kNoCpu)));
        EXPECT_EQ(1u, JVQV_McDealDecRequestIFrame(Msg(VID_SUB_DEC_REQ_IFRAME, 0x100000000ull + kPort, cpu)));
        rig.Settle();
        EXPECT_EQ(3u, rig.Notified(kEvIFrameRequest));
    });
}

// The picture size a format report may give: even, 32..5120 wide and
// 32..3200 high. A rejected size leaves the port unchanged; with the report
// flag it asks for a key frame. The frame rate goes to the switch whatever
// the size.
TEST(McDecReportTest, FormatReportsOutsideThePictureSizeAreRejected)
{
    const struct {
        u32 w, h, flag;
        bool accepted;
    } cases[] = {
        { 1921, 1080, 1, false }, { 1921, 1080, 0, false }, { 5120, 3200, 1, true }, { 5122, 1080, 1, false },
        { 1920, 3202, 0, false }, { 30, 1080, 0, false },   { 32, 32, 0, true },     { 1280, 720, 0, true },
    };
    for (const auto &c : cases) {
        ExpectChildPasses([&c] {
            Rig rig;
            rig.Format(c.w, c.h, c.flag);
            rig.Settle();
            const JVQV_DEC_PORT_REPORT_S &rep = JVQV_Dec_GetPortInfoPtr(kPort)->report;
            EXPECT_EQ(c.accepted ? c.w : 0u, rep.realWidth) << c.w << "x" << c.h;
            EXPECT_EQ(c.accepted ? c.h : 0u, rep.realHeight);
            const size_t toVio = VioCalls(c.flag != 0 ? JVQ_V_MSG_DEC_FORMAT : JVQ_V_MSG_DEC_FRAME).size();
            EXPECT_EQ(c.accepted ? 1u : 0u, toVio);
            EXPECT_EQ(!c.accepted && c.flag != 0 ? 1u : 0u, rig.Notified(kEvIFrameRequest));
            ASSERT_TRUE(rig.engine.swhv->WaitCount(SWITCH_MSG_UPDATE_FRAME_RATE, 1));
            const Got fr = Of(*rig.engine.swhv, SWITCH_MSG_UPDATE_FRAME_RATE).at(0);
            EXPECT_EQ(kStm, fr.head.usSubMsgID);
            EXPECT_EQ(1u | 30u << 16, fr.head.ulParam1) << "remote, port 0, 30 fps";
        });
    }
}

// A flagged format report tells the client the decode status and hands the
// whole record to the input/output control (command 711); unflagged, only
// the frame rate goes there (712), from the CPU the selection table names.
TEST(McDecReportTest, FormatReportsReachTheClientOrTheInputOutputControl)
{
    ExpectChildPasses([] {
        Rig rig;
        rig.Format(1280, 720, 1, JVQV_GetLocalCpuId(), kPort, 30);
        ASSERT_TRUE(rig.engine.client->WaitCount(kEvDecodeStatus, 1));
        const Got n = Of(*rig.engine.client, kEvDecodeStatus).at(0);
        ASSERT_EQ(20u, n.data.size());
        u32 words[5];
        std::memcpy(words, n.data.data(), sizeof(words));
        EXPECT_EQ(kStm, words[0]);
        EXPECT_EQ(30u, words[1]);
        EXPECT_EQ(1280u, words[3]);
        EXPECT_EQ(720u, words[4]);
        rig.Settle();
        const std::vector<VioCall> fmt = VioCalls(JVQ_V_MSG_DEC_FORMAT);
        ASSERT_EQ(1u, fmt.size());
        EXPECT_EQ(kStm, fmt[0].status.streamNo);
        EXPECT_EQ(1280u, fmt[0].status.width);
        EXPECT_EQ(720u, fmt[0].status.height);
        EXPECT_EQ(30u, fmt[0].status.frameRate);
        EXPECT_EQ(8u, fmt[0].status.colorDepth);
        EXPECT_EQ(2u, fmt[0].status.colorGamut);
        EXPECT_EQ(1u, fmt[0].status.dynamicRange);
        const JVQV_DEC_PORT_REPORT_S &rep = JVQV_Dec_GetPortInfoPtr(kPort)->report;
        EXPECT_EQ(30u, rep.realFrameRate);
        EXPECT_EQ(8u, rep.realColorDepth);

        // Two decoding CPUs, not slave-only: only the first listed CPU's rate counts.
        const u32 local = JVQV_GetLocalCpuId();
        Rig::Decoder(kStm, kPort, { local, kOtherCpu });
        rig.Format(1280, 720, 0, kOtherCpu, kPort, 25);
        rig.Format(1280, 720, 0, local, kPort, 24);
        rig.Settle();
        const std::vector<VioCall> rate = VioCalls(JVQ_V_MSG_DEC_FRAME);
        ASSERT_EQ(1u, rate.size());
        EXPECT_EQ(24u, rate[0].value);
        EXPECT_EQ(24u, rep.cpuFrameRate[local]);
        EXPECT_EQ(0u, rep.cpuFrameRate[kOtherCpu]);

        // Without a reporting CPU, or too short, a report changes nothing; a stream without a feedback does
        // not reach the client.
        const size_t before = rig.Notified(kEvDecodeStatus);
        rig.Format(640, 480, 1, kNoCpu);
        rig.Report(VID_SUB_REPORT_DEC_FORMAT, { { 0, kPort }, { 7, 640 }, { 8, 480 }, { 18, local } }, 84, 1);
        JVQV_StmDec_GetStmInfoPtr(kStm)->pCallbackFunc = nullptr;
        rig.Format(640, 480, 1);
        rig.Settle();
        EXPECT_EQ(before, rig.Notified(kEvDecodeStatus));
        EXPECT_EQ(1u, VioCalls(JVQ_V_MSG_DEC_FORMAT).size());
        EXPECT_EQ(640u, rep.realWidth) << "stored before the missing feedback was found";
    });
}

// The report-selection table: which CPU's report counts when a port decodes on several.
TEST(McDecReportTest, ReportSelectionByTheDecodingCpus)
{
    constexpr u32 A = 2;
    constexpr u32 B = 4;
    const u32 one[] = { A };
    const u32 two[] = { A, B };
    const struct {
        u32 row, slaveOnly;
        const u32 *cpus;
        u32 count, from, counts;
    } cases[] = {
        { JVQV_DEC_REPORT_ROW_STATE, 0, one, 1, B, 1 },      { JVQV_DEC_REPORT_ROW_STATE, 0, one, 0, B, 1 },
        { JVQV_DEC_REPORT_ROW_STATE, 1, two, 2, A, 0 },      { JVQV_DEC_REPORT_ROW_STATE, 1, two, 2, B, 1 },
        { JVQV_DEC_REPORT_ROW_STATE, 0, two, 2, A, 1 },      { JVQV_DEC_REPORT_ROW_STATE, 0, two, 2, B, 0 },
        { JVQV_DEC_REPORT_ROW_FRAME_RATE, 0, one, 1, A, 1 }, { JVQV_DEC_REPORT_ROW_FRAME_RATE, 0, one, 1, B, 0 },
        { JVQV_DEC_REPORT_ROW_FRAME_RATE, 1, two, 2, A, 0 }, { JVQV_DEC_REPORT_ROW_FRAME_RATE, 1, two, 2, B, 1 },
        { JVQV_DEC_REPORT_ROW_FRAME_RATE, 0, two, 2, A, 1 }, { JVQV_DEC_REPORT_ROW_FRAME_RATE, 0, two, 2, B, 0 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.counts, JVQV_McDecReportCounts(c.row, c.slaveOnly, c.cpus, c.count, c.from))
            << "row " << c.row << " slave-only " << c.slaveOnly << " count " << c.count << " from " << c.from;
    }
}

// A state report becomes the stream's receive statistics as the client
// reads them; a report from a CPU that does not count, or while a local loop
// is shown, stores only the port's frame rate.
TEST(McDecReportTest, StateReportsBecomeTheReceiveStatistics)
{
    ExpectChildPasses([] {
        Rig rig;
        const u32 local = JVQV_GetLocalCpuId();
        const std::vector<std::pair<u32, u32>> words = {
            { 0, kPort }, { 3, 2000 }, { 5, 30 },  { 8, 1280 },  { 9, 720 },  { 10, 100 }, { 12, 101 },
            { 13, 1 },    { 16, 10 },  { 18, 5000 }, { 19, 1 },  { 20, 1000 }, { 37, 4 },  { 40, 2 },
            { 43, local }, { 45, 7 },  { 47, 100 },
        };
        rig.Report(VID_SUB_REPORT_DEC_STATE, words, 320);
        rig.Settle();
        u32 handle = kStm;
        JVQ_V_DEC_RECV_STATISTICS recv{};
        ASSERT_EQ(0u, JVQ_V_Decoder_GetRecvStatistics(&handle, &recv));
        u32 w[16];
        std::memcpy(w, recv.bytes, sizeof(w));
        float fr = 0;
        std::memcpy(&fr, &w[JVQV_DEC_RECV_FRAME_RATE], sizeof(fr));
        EXPECT_EQ(1280u, w[JVQV_DEC_RECV_WIDTH]);
        EXPECT_EQ(720u, w[JVQV_DEC_RECV_HEIGHT]);
        EXPECT_EQ(30.0f, fr);
        EXPECT_EQ(2000u, w[JVQV_DEC_RECV_BIT_RATE]);
        EXPECT_EQ(100u, w[JVQV_DEC_RECV_PROFILE]);
        const JVQV_STM_DEC_STAT_S &st = JVQV_StmDec_GetStmInfoPtr(kStm)->stat;
        EXPECT_EQ(101u, st.RcvFrameCounts);
        EXPECT_EQ(100u, st.DecFrameCounts);
        EXPECT_EQ(10u, st.DecKeyFrameCnt);
        EXPECT_EQ(90u, st.DecNonKeyFrameCnt);
        EXPECT_EQ((1ull << 32) + 5000, st.DecBytesOut);
        EXPECT_EQ(1000u, st.DecKeyFrameSize);
        EXPECT_EQ((1ull << 32) + 4000, st.DecNonKeyFrameSize);
        EXPECT_EQ(4u, st.NoDecDataCnt);
        EXPECT_EQ(2u, st.DecErrorCnt);
        EXPECT_EQ(7u, st.RcvColorGamut);
        EXPECT_EQ(0u, st.MaxChannelDecodeDelay);
        EXPECT_EQ(0u, st.RcvRedBytes);
        rig.Settle();  // the read posted the loss rate, which VCTL takes from the records

        // Not counted: a second CPU's report on a two-CPU port, a report while a local loop is shown, a short one.
        Rig::Decoder(kStm, kPort, { local, kOtherCpu });
        rig.Report(VID_SUB_REPORT_DEC_STATE, { { 0, kPort }, { 5, 25 }, { 8, 640 }, { 43, kOtherCpu } }, 320);
        rig.Settle();
        EXPECT_EQ(25u, JVQV_Dec_GetPortInfoPtr(kPort)->report.realFrameRate);
        g_bJvqvLocLoopNoConf = 1;
        rig.Report(VID_SUB_REPORT_DEC_STATE, { { 0, kPort }, { 5, 20 }, { 8, 640 }, { 43, local } }, 320);
        rig.Settle();
        g_bJvqvLocLoopNoConf = 0;
        EXPECT_EQ(20u, JVQV_Dec_GetPortInfoPtr(kPort)->report.realFrameRate);
        rig.Report(VID_SUB_REPORT_DEC_STATE, { { 0, kPort }, { 5, 15 }, { 8, 640 }, { 43, local } }, 188);
        rig.Settle();
        EXPECT_EQ(20u, JVQV_Dec_GetPortInfoPtr(kPort)->report.realFrameRate);
        EXPECT_EQ(1280u, st.recv[JVQV_DEC_RECV_WIDTH]);
    });
}

// A need-report list asks the decoders of its flagged ports on each of
// their CPUs, in order; a list of more than 16, or shorter than its entries,
// sends nothing, and a port with an empty CPU entry stops the list there.
TEST(McDecReportTest, NeedReportListsReachEveryDecodingCpuOfAFlaggedPort)
{
    const struct {
        const char *what;
        std::vector<u32> list;  // count, then port and flag per entry
        u32 len;
        std::vector<u32> ports;  // word 0 of the commands sent
    } cases[] = {
        { "two flagged, one not", { 3, kPort, 1, 4, 0, 6, 1 }, 28, { kPort, 6 } },
        { "17 entries", { 17, kPort, 1 }, 132, {} },
        { "shorter than its entries", { 2, kPort, 1, 6, 1 }, 12, {} },
        { "an empty CPU entry stops the list", { 2, 7, 1, kPort, 1 }, 20, {} },
    };
    for (const auto &c : cases) {
        ExpectChildPasses([&c] {
            Rig rig;
            const u32 local = JVQV_GetLocalCpuId();
            Rig::Decoder(6, 6, { local });
            Rig::Decoder(7, 7, { kNoCpu });
            std::vector<std::pair<u32, u32>> words;
            for (size_t i = 0; i < c.list.size(); i++) {
                words.emplace_back(static_cast<u32>(i), c.list[i]);
            }
            rig.Report(VIDEO_SET_DEC_NEED_REPORT, words, c.len);
            rig.Settle();
            ASSERT_TRUE(c.ports.empty() || rig.vspc.WaitCount(MSG_APP_M3_SET_DEC_NEED_REPORT, c.ports.size()));
            const std::vector<std::vector<u32>> sent = Commands(rig.vspc, MSG_APP_M3_SET_DEC_NEED_REPORT);
            std::vector<u32> ports;
            for (const std::vector<u32> &cmd : sent) {
                ASSERT_EQ(22u, cmd.size());
                ports.push_back(cmd[0]);
                for (size_t i = 1; i < cmd.size(); i++) {
                    EXPECT_EQ(0u, cmd[i]) << c.what;
                }
            }
            EXPECT_EQ(c.ports, ports) << c.what;
        });
    }
}

// The client's read of a stream's statistics hands the local loss rate to
// the stream processing of each decoding CPU of a ready port, and nothing
// for a port that is not ready.
TEST(McDecReportTest, LocalLossRateGoesToTheDecodingCpusOfAReadyPort)
{
    ExpectChildPasses([] {
        Rig rig;
        ASSERT_EQ(0u, rig.engine.Post(VIDEO_LOC_LOSTRATE, 250, 0, kStm));
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_LOCAL_LOST_RATE, 1));
        const std::vector<std::vector<u32>> sent = Commands(rig.vspc, MSG_APP_STMPROC_LOCAL_LOST_RATE);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(kPort, sent[0][0]);
        EXPECT_EQ(250u, sent[0][14]);
        JVQV_Dec_SetReady(kPort, 0);
        ASSERT_EQ(0u, rig.engine.Post(VIDEO_LOC_LOSTRATE, 300, 0, kStm));
        ASSERT_EQ(0u, rig.engine.Post(VIDEO_LOC_LOSTRATE, 300, 0, 28));
        rig.Settle();
        EXPECT_EQ(1u, rig.vspc.Count(MSG_APP_STMPROC_LOCAL_LOST_RATE));
    });
}

// IDR frames count only on a ready zir-auxiliary port; the client hears of
// them unless the zir-auxiliary transfer feeds that stream. A recreated
// decoder is told to the client with its channel.
TEST(McDecReportTest, IdrFramesOfZirAuxiliaryDecodersAndRecreations)
{
    ExpectChildPasses([] {
        Rig rig;
        const u32 local = JVQV_GetLocalCpuId();
        ASSERT_EQ(0u, rig.engine.Post(VID_SUB_DEC_RECV_IFRAME, kPort, local));
        rig.Settle();
        EXPECT_EQ(0u, JVQV_StmDec_GetStmInfoPtr(kStm)->udwDecReportIFrameNum) << "not zir-auxiliary";
        Rig::Decoder(kStm, kPort, { local }, JVQV_STM_TYPE_ZIR_AUX);
        ASSERT_EQ(0u, rig.engine.Post(VID_SUB_DEC_RECV_IFRAME, kPort, local));
        ASSERT_TRUE(rig.engine.client->WaitCount(kEvIdr, 1));
        EXPECT_EQ(1u, JVQV_StmDec_GetStmInfoPtr(kStm)->udwDecReportIFrameNum);
        ASSERT_EQ(0u, JvqvSendZirAuxDecStm(kStm, kStm, kPort, 2));
        ASSERT_EQ(0u, rig.engine.Post(VID_SUB_DEC_RECV_IFRAME, kPort, local));
        rig.Settle();
        EXPECT_EQ(1u, JVQV_McDealDecReportRecvIFrame(Msg(VID_SUB_DEC_RECV_IFRAME, kPort, kNoCpu)));
        EXPECT_EQ(2u, JVQV_StmDec_GetStmInfoPtr(kStm)->udwDecReportIFrameNum);
        EXPECT_EQ(1u, rig.Notified(kEvIdr));

        ASSERT_EQ(0u, rig.engine.Post(VID_SUB_DEC_RECREATE_DONE, 0, 9));
        ASSERT_TRUE(rig.engine.client->WaitCount(kEvRecreateOk, rig.settled + 1));
        EXPECT_EQ(9u, Of(*rig.engine.client, kEvRecreateOk).back().head.ulParam2);
    });
}

// The reports carry engine buffers or change the records and what the client hears: main control takes them from
// the engine's own tasks only.
TEST(McDecReportTest, ReportsOnlyFromEngineTasks)
{
    ExpectChildPasses([] {
        Rig rig;
        // ulParam1 names no buffer of the engine's: taken, it would be read.
        std::vector<mctest::EngineMsg> msgs;
        for (u16 id : { VID_SUB_CRE_DEC_ACK, VID_SUB_DEL_DEC_ACK, VID_SUB_REPORT_DEC_FORMAT, VID_SUB_DEC_RECREATE_DONE,
                        VID_SUB_REPORT_DEC_STATE, VID_SUB_DEC_REQ_IFRAME, VID_SUB_DEC_RECV_IFRAME,
                        VID_SUB_DEC_UNSUPP_RESOLUTION, VIDEO_SET_DEC_NEED_REPORT, VIDEO_LOC_LOSTRATE }) {
            msgs.push_back({ id, static_cast<u16>(kStm), kPort });
        }
        mctest::ExpectRefusedFromOutside(msgs);
        rig.Settle();
        EXPECT_EQ(0u, rig.Notified(kEvIFrameRequest));
        EXPECT_EQ(1u, rig.Notified(kEvRecreateOk)) << "only the test's own marker";
        EXPECT_EQ(0u, rig.vspc.Count(MSG_APP_STMPROC_LOCAL_LOST_RATE));
    });
}

}  // namespace
