// Decoder stream control against the real video switch: the engine booted
// with SWHV and a recording VSPC, receive streams prepared through the
// adapter as the client's decoder requests prepare them, main control's
// decoder handlers called as VCTL calls them, and the switch's channels
// read from its table once it went still. Each case runs in a child.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "adapter_booted.h"
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_dec.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"
#include "swhv.h"

namespace {

using adtest::Booted;
using adtest::Got;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kClientH264 = 1;
// The fixture's one chip is CPU 1; CPU 0 is another chip that no message reaches.
constexpr u32 kLocalCpu = 1;
constexpr u32 kUnreachableCpu = 0;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kHandle = 0x4141;
constexpr u16 kProbeMode = 77;  // a discard mode no case uses: the probe behind a case's messages

u32 Word(const Got &g, size_t i)
{
    u32 w = 0;
    if (g.payload.size() >= (i + 1) * 4) {
        std::memcpy(&w, g.payload.data() + i * 4, 4);
    }
    return w;
}

void Handle(void (*handler)(const JVQV_S_MESSAGE *), u16 id, u16 sub, u64 param1)
{
    JVQV_S_MESSAGE m{};
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = param1;
    handler(&m);
}

// Waits until the switch handled every request sent before: a mouse stream's route, whose queue handle the
// switch binds last, is the marker. Its table, read without locks below, then holds still.
void SwitchDone(u32 mouseStm)
{
    const u32 marker = 0x7000 + mouseStm;
    ASSERT_EQ(0u, JVQV_McAddSwhvRouter(mouseStm, 5, 0, marker));
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return SwhvGetShareQHandleByStmNo(mouseStm) == marker; }));
}

// The switch's remote channels that carry stream stm.
std::vector<const SWHV_CHAN_INFO_S *> Routes(u32 stm)
{
    std::vector<const SWHV_CHAN_INFO_S *> out;
    for (u32 c = 0; c < SWHV_REM_CHAN_NUM; c++) {
        const SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
        if (chan != nullptr && chan->stmNO == stm && chan->ucIsLocOrRem == 1) {
            out.push_back(chan);
        }
    }
    return out;
}

// VSPC's messages of that id once the probe behind them arrived.
std::vector<Got> ToVspc(u16 id)
{
    static u32 probes = 0;  // per child
    JVQV_McSetSubSysDecDiscardMode(kLocalCpu, kProbeMode);
    probes++;
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        u32 n = 0;
        for (const Got &g : Of("VSPC", MSG_APP_STMPROC_SET_DEC_DISCARD_MODE)) {
            n += g.head.usSubMsgID == kProbeMode ? 1 : 0;
        }
        return n >= probes;
    }));
    std::vector<Got> out;
    for (const Got &g : Of("VSPC", id)) {
        if (id != MSG_APP_STMPROC_SET_DEC_DISCARD_MODE || g.head.usSubMsgID != kProbeMode) {
            out.push_back(g);
        }
    }
    return out;
}

// The engine with a real switch and the semaphores main control makes at its start.
struct World {
    Booted b;
    World() { JVQV_InitMcSemaphore(); }

    // A receive stream created and given H.264 w x h, the anti-packet-loss mode and the decoding CPUs, as the
    // client's create, set-parameters and start requests do: its number.
    static u32 Stream(std::initializer_list<u32> cpus, u32 antiPktLoss = 0, u32 w = 1280, u32 h = 720)
    {
        u32 n = VIDEO_STREAM_NO_BUTT;
        EXPECT_EQ(0u, JVQ_V_Decoder_Create(&n, 1));
        JVQ_V_DEC_PARAMS p{};
        p.eCodecType = kClientH264;
        p.uiPayloadType = 106;
        p.uiMaxWidth = w;
        p.uiMaxHeight = h;
        p.eAntiPktLoss = antiPktLoss;
        p.eStmType = JVQV_STM_TYPE_MAIN;
        EXPECT_EQ(0u, JVQ_V_Decoder_SetParams(n, &p));
        JVQ_V_DEC_START_PARAMS sp{};
        sp.ulOsDecPort = 3;
        for (u32 c : cpus) {
            sp.udwDecCpuId[sp.udwCpuCount++] = c;
        }
        EXPECT_EQ(0u, JVQ_V_Decoder_SetStartParams(n, &sp));
        return n;
    }
};

std::vector<u8> ReceiveRecords()
{
    std::vector<u8> out;
    for (u32 s = 0; s < VIDEO_REM_STREAM_BUTT; s++) {
        const u8 *info = reinterpret_cast<const u8 *>(JVQV_StmDec_GetStmInfoPtr(s));
        const u8 *cfg = reinterpret_cast<const u8 *>(JVQV_StmDec_GetStmCfgInfoPtr(s));
        out.insert(out.end(), info, info + sizeof(VIDEO_S_STM_DEC_INFO));
        out.insert(out.end(), cfg, cfg + sizeof(VIDEO_S_STM_DEC_CFG));
        out.push_back(JVQV_Stm_IsEnabled(s) != 0 ? 1 : 0);
    }
    return out;
}

// What the creation answers and leaves for a stream prepared one way; the handle goes to the route.
TEST(McDecStreamTest, CreationResultsRoutesAndDecoders)
{
    struct Case {
        const char *name;
        std::function<u32()> prepare;  // the stream to create
        u32 want;
        size_t routes;                 // the switch's channels of the stream afterwards
        size_t creates;                // create commands at VSPC
        bool switchGone;               // the switch task was taken away: no route can be asked for
    } cases[] = {
        { "stream 28", [] { World::Stream({ kLocalCpu }); return 28u; }, JVQV_ERR_DEC_ONE_STM, 0, 0, false },
        { "a disabled stream",
          [] {
              const u32 n = World::Stream({ kLocalCpu });
              JVQV_Stm_SetEnableIcon(n, 0);
              return n;
          },
          JVQV_ERR_DEC_ONE_DISABLED, 0, 0, false },
        { "a decoder port past the table",
          [] {
              const u32 n = World::Stream({ kLocalCpu });
              JVQV_StmDec_GetStmCfgInfoPtr(n)->DecPortNo = JVQV_DEC_PORT_BUTT;
              return n;
          },
          JVQV_ERR_DEC_ONE_PORT, 0, 0, false },
        { "a port record that cannot be filled (17 CPUs)",
          [] {
              const u32 n = World::Stream({ kLocalCpu });
              JVQV_StmDec_GetStmInfoPtr(n)->udwCpuCount = JVQV_CPU_LIST_MAX + 1;
              return n;
          },
          JVQV_ERR_DEC_ONE_PORT_INFO, 0, 0, false },
        { "a decoder that cannot be created", [] { return World::Stream({ kUnreachableCpu }); },
          JVQV_ERR_DEC_ONE_CREATE, 0, 0, false },
        { "a refused route",
          [] {
              const u32 n = World::Stream({ kLocalCpu });
              EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "SWHV"));
              return n;
          },
          0, 0, 1, true },
        { "a good stream", [] { return World::Stream({ kLocalCpu }); }, 0, 1, 1, false },
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            World w;
            const u32 n = c.prepare();
            const std::vector<u8> before = ReceiveRecords();
            EXPECT_EQ(c.want, JVQV_McDealDecOneStm(n, 0, kHandle)) << c.name;
            const u32 port = n < VIDEO_REM_STREAM_BUTT ? JVQV_StmDec_GetPortNo(n) : JVQV_DEC_PORT_BUTT;
            EXPECT_EQ(c.want == 0, port < JVQV_DEC_PORT_BUTT && JVQV_Dec_IsReady(port)) << c.name;
            EXPECT_EQ(c.creates, ToVspc(MSG_APP_STMPROC_M3_CREATE_DEC).size()) << c.name;
            if (c.want == JVQV_ERR_DEC_ONE_STM) {
                EXPECT_TRUE(before == ReceiveRecords()) << c.name << ": a receive record changed";
            }
            if (!c.switchGone) {
                SwitchDone(201);
                const auto routes = Routes(n);
                ASSERT_EQ(c.routes, routes.size()) << c.name;
                if (!routes.empty()) {
                    EXPECT_EQ(kHandle, SwhvGetShareQHandleByStmNo(n)) << c.name;
                }
            }
        });
    }
}

// The handlers as VCTL runs them: a failed create resets the stream and leaves no route, so the retry gets
// one with its own handle; pause reaches the decoder; a flagged recreate deletes and creates the decoder on
// the route it had, an unflagged one updates it; delete takes decoder and route away.
TEST(McDecStreamTest, StreamLifeThroughTheHandlers)
{
    ExpectChildPasses([] {
        World w;
        u32 n = World::Stream({ kUnreachableCpu });
        Handle(JVQV_McDealDecOneStmMsg, VIDEO_DEC_ONE_STM, static_cast<u16>(n), kHandle);
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(n)) << "reset after the failed create";
        EXPECT_EQ(0u, JVQV_StmDec_GetStmInfoPtr(n)->udwCpuCount);
        SwitchDone(201);
        EXPECT_TRUE(Routes(n).empty()) << "no stale route";

        n = World::Stream({ kLocalCpu });  // prepared again, as the client does after a failure
        Handle(JVQV_McDealDecOneStmMsg, VIDEO_DEC_ONE_STM, static_cast<u16>(n), kHandle + 1);
        const u32 port = JVQV_StmDec_GetPortNo(n);
        EXPECT_TRUE(JVQV_Dec_IsReady(port));
        SwitchDone(202);
        ASSERT_EQ(1u, Routes(n).size());
        EXPECT_EQ(kHandle + 1, SwhvGetShareQHandleByStmNo(n));

        Handle(JVQV_McDealPauseDecStmMsg, VIDEO_PAUSE_DEC_STM, 0, n);
        const auto paused = ToVspc(MSG_APP_STMPROC_M3_PAUSE_DEC);
        ASSERT_EQ(1u, paused.size());
        EXPECT_EQ(port, Word(paused[0], 0));

        Handle(JVQV_McDealDecReCreateMsg, VIDEO_RECREATE_DEC_STM, 1, n);
        EXPECT_TRUE(JVQV_Dec_IsReady(port));
        EXPECT_EQ(2u, ToVspc(MSG_APP_STMPROC_M3_CREATE_DEC).size());
        const auto deleted = ToVspc(MSG_APP_STMPROC_M3_DELETE_DEC);
        ASSERT_EQ(1u, deleted.size());
        EXPECT_EQ(1u, Word(deleted[0], 15)) << "deleted for a recreation";
        Handle(JVQV_McDealDecReCreateMsg, VIDEO_RECREATE_DEC_STM, 0, n);
        EXPECT_EQ(1u, ToVspc(MSG_APP_STMPROC_M3_UPDATE_DEC).size());
        SwitchDone(203);
        EXPECT_EQ(1u, Routes(n).size()) << "the recreations kept the one route";

        Handle(JVQV_McDealDelDecStmMsg, VIDEO_DEL_DEC_STM, 0, n);
        EXPECT_FALSE(JVQV_Dec_IsReady(port));
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(n));
        EXPECT_EQ(2u, ToVspc(MSG_APP_STMPROC_M3_DELETE_DEC).size());
        SwitchDone(204);
        EXPECT_TRUE(Routes(n).empty());

        // Deleting it again fails and leaves it reset; a null message is ignored.
        Handle(JVQV_McDealDelDecStmMsg, VIDEO_DEL_DEC_STM, 0, n);
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(n));
        JVQV_McDealDecOneStmMsg(nullptr);
        JVQV_McDealDelDecStmMsg(nullptr);
        JVQV_McDealPauseDecStmMsg(nullptr);
        JVQV_McDealDecReCreateMsg(nullptr);
        JVQV_McDealSetDecTNDCapMsg(nullptr);
        EXPECT_EQ(2u, ToVspc(MSG_APP_STMPROC_M3_DELETE_DEC).size());
    });
}

TEST(McDecStreamTest, RecreateDecision)
{
    struct Case {
        const char *name;
        u32 curCodec, curW, curH, newCodec, newW, newH;
        bool want;
    } cases[] = {
        { "same codec, 1280x720 to 1920x1080", 1, 1280, 720, 1, 1920, 1080, true },
        { "same codec, 1280x720 to 640x480", 1, 1280, 720, 1, 640, 480, false },
        { "same codec, the same size", 1, 1280, 720, 1, 1280, 720, false },
        { "same codec, current 0x0", 1, 0, 0, 1, 1920, 1080, false },
        { "another codec, a smaller picture", 1, 1920, 1080, 2, 640, 480, true },
        { "another codec, current 0x0", 1, 0, 0, 2, 0, 0, true },
    };
    for (const Case &c : cases) {
        VIDEO_S_STM_DEC_INFO cur{};
        cur.decParams.eCodecType = c.curCodec;
        cur.decParams.uiMaxWidth = c.curW;
        cur.decParams.uiMaxHeight = c.curH;
        JVQ_V_DEC_PARAMS next{};
        next.eCodecType = c.newCodec;
        next.uiMaxWidth = c.newW;
        next.uiMaxHeight = c.newH;
        EXPECT_EQ(c.want, JVQV_McGetDecRecreateFlag(&cur, &next)) << c.name;
    }
    JVQ_V_DEC_PARAMS next{};
    EXPECT_FALSE(JVQV_McGetDecRecreateFlag(nullptr, &next));
}

// One message expected at VSPC: its id, sub-message id, and the words that must hold {index, value}.
struct Expect {
    u16 id;
    u16 sub;
    std::vector<std::pair<size_t, u32>> words;
};

// The protection of a receive stream, the freeze of a decoder port and the decode discard mode: what each
// answers, what reaches VSPC in order, what is stored.
TEST(McDecStreamTest, ProtectionFreezeAndDiscardMode)
{
    struct Case {
        const char *name;
        std::function<u32(u32 stm, u32 port)> act;  // on a created stream decoded on CPUs {1, 1}
        u32 want;
        std::vector<Expect> sent;
        u32 streamCap, portCap, switchCap, antiPktLoss;  // stored afterwards
    } cases[] = {
        { "TND mode 12 on a ready port",
          [](u32 stm, u32) {
              JVQV_S_MESSAGE m{};
              m.usSubMsgID = static_cast<u16>(stm);
              m.ulParam1 = 12;
              return JVQV_McDealSetDecTNDCap(&m);
          },
          0,
          { { MSG_APP_STMPROC_SET_DEC_SEC_CAP, 0, { { 3, 3 } } }, { MSG_APP_STMPROC_SET_DEC_SEC_CAP, 0, { { 3, 3 } } } },
          3, 3, 3, 0 },
        { "TND mode 24 through the handler",
          [](u32 stm, u32) {
              Handle(JVQV_McDealSetDecTNDCapMsg, VIDEO_TND_CAPACITY_OC_DEC, static_cast<u16>(stm), 24);
              return 0u;
          },
          0,
          { { MSG_APP_STMPROC_SET_DEC_SEC_CAP, 0, { { 3, 3 } } }, { MSG_APP_STMPROC_SET_DEC_SEC_CAP, 0, { { 3, 3 } } } },
          3, 3, 3, 0 },
        { "TND with CPU 0xFFFFFFFF second in the list",
          [](u32 stm, u32 port) {
              JVQV_Dec_GetPortInfoPtr(port)->stDecCpuIdArr.cpuId[1] = kNoCpu;
              JVQV_S_MESSAGE m{};
              m.usSubMsgID = static_cast<u16>(stm);
              m.ulParam1 = 13;
              return JVQV_McDealSetDecTNDCap(&m);
          },
          1, { { MSG_APP_STMPROC_SET_DEC_SEC_CAP, 0, { { 3, 5 } } } }, 5, 5, 5, 0 },
        { "TND for a disabled stream",
          [](u32 stm, u32) {
              JVQV_Stm_SetEnableIcon(stm, 0);
              JVQV_S_MESSAGE m{};
              m.usSubMsgID = static_cast<u16>(stm);
              m.ulParam1 = 12;
              return JVQV_McDealSetDecTNDCap(&m);
          },
          1, {}, 0, 0, 0, 0 },
        { "TND for stream 28",
          [](u32, u32) {
              JVQV_S_MESSAGE m{};
              m.usSubMsgID = 28;
              m.ulParam1 = 12;
              return JVQV_McDealSetDecTNDCap(&m);
          },
          1, {}, 0, 0, 0, 0 },
        { "freeze over two CPUs",
          [](u32, u32 port) { return JVQV_McFreezeDecoder(port, 1); }, 0,
          { { MSG_APP_STMPROC_M3_FREEZE_DEC, 0, { { 2, 1 } } }, { MSG_APP_STMPROC_M3_FREEZE_DEC, 0, { { 2, 1 } } } },
          0, 0, 0, 0 },
        { "freeze over an empty CPU list",
          [](u32, u32 port) {
              JVQV_Dec_GetPortInfoPtr(port)->stDecCpuIdArr.actualIndex = 0;
              return JVQV_McFreezeDecoder(port, 1);
          },
          0, {}, 0, 0, 0, 0 },
        { "freeze with CPU 0xFFFFFFFF mid-list",
          [](u32, u32 port) {
              CpuIdArrMgr &cpus = JVQV_Dec_GetPortInfoPtr(port)->stDecCpuIdArr;
              cpus.cpuId[1] = kNoCpu;
              cpus.cpuId[2] = kLocalCpu;
              cpus.actualIndex = 3;
              return JVQV_McFreezeDecoder(port, 0);
          },
          1, { { MSG_APP_STMPROC_M3_FREEZE_DEC, 0, { { 2, 0 } } } }, 0, 0, 0, 0 },
        { "freeze with 17 CPUs",
          [](u32, u32 port) {
              JVQV_Dec_GetPortInfoPtr(port)->stDecCpuIdArr.actualIndex = JVQV_CPU_LIST_MAX + 1;
              return JVQV_McFreezeDecoder(port, 1);
          },
          1, {}, 0, 0, 0, 0 },
        { "freeze of port 28", [](u32, u32) { return JVQV_McFreezeDecoder(JVQV_DEC_PORT_BUTT, 1); }, 1, {}, 0, 0, 0,
          0 },
        { "discard mode 2, 1, 1, 0",
          [](u32, u32) {
              for (u32 mode : { 2u, 1u, 1u, 0u }) {
                  JVQV_McDealSetDecodeDiscardMode(mode);
              }
              return JVQV_McGetDecodeDiscardMode();
          },
          0,
          { { MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 1, {} }, { MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 0, {} } },
          0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            World w;
            const u32 stm = World::Stream({ kLocalCpu, kLocalCpu });
            ASSERT_EQ(0u, JVQV_McDealDecOneStm(stm, 0, kHandle));
            const u32 port = JVQV_StmDec_GetPortNo(stm);
            (void)ToVspc(MSG_APP_STMPROC_M3_CREATE_DEC);
            EXPECT_EQ(c.want, c.act(stm, port)) << c.name;
            std::vector<Got> got;
            for (u16 id : { MSG_APP_STMPROC_SET_DEC_SEC_CAP, MSG_APP_STMPROC_M3_FREEZE_DEC,
                            MSG_APP_STMPROC_SET_DEC_DISCARD_MODE }) {
                const auto ofId = ToVspc(id);
                got.insert(got.end(), ofId.begin(), ofId.end());
            }
            ASSERT_EQ(c.sent.size(), got.size()) << c.name;
            for (size_t i = 0; i < got.size(); i++) {
                const Expect &e = c.sent[i];
                EXPECT_EQ(e.id, got[i].head.usMsgID) << c.name << " #" << i;
                EXPECT_EQ(e.sub, got[i].head.usSubMsgID) << c.name << " #" << i;
                if (e.id == MSG_APP_STMPROC_SET_DEC_DISCARD_MODE) {
                    EXPECT_EQ(0u, got[i].head.ulParam1) << c.name;
                    continue;
                }
                EXPECT_EQ(88u, got[i].payload.size()) << c.name;
                EXPECT_EQ(port, Word(got[i], 0)) << c.name << " #" << i;
                for (const auto &word : e.words) {
                    EXPECT_EQ(word.second, Word(got[i], word.first)) << c.name << " #" << i << " word " << word.first;
                }
            }
            EXPECT_EQ(c.streamCap, JVQV_StmDec_GetStmInfoPtr(stm)->SecMode) << c.name;
            EXPECT_EQ(c.portCap, JVQV_Dec_GetPortInfoPtr(port)->SecMode) << c.name;
            EXPECT_EQ(c.antiPktLoss, JVQV_StmDec_GetStmInfoPtr(stm)->decParams.eAntiPktLoss) << c.name;
            SwitchDone(201);
            const auto routes = Routes(stm);
            ASSERT_EQ(1u, routes.size()) << c.name;
            EXPECT_EQ(c.switchCap, routes[0]->udwEcCap) << c.name;
        });
    }
}

// Before the port is ready a TND request only keeps the mode; the creation then applies it.
TEST(McDecStreamTest, AProtectionRequestBeforeCreationIsAppliedByIt)
{
    ExpectChildPasses([] {
        World w;
        const u32 stm = World::Stream({ kLocalCpu });
        JVQV_S_MESSAGE m{};
        m.usSubMsgID = static_cast<u16>(stm);
        m.ulParam1 = 12;
        ASSERT_EQ(0u, JVQV_McDealSetDecTNDCap(&m));
        EXPECT_EQ(12u, JVQV_StmDec_GetStmInfoPtr(stm)->decParams.eAntiPktLoss);
        EXPECT_TRUE(ToVspc(MSG_APP_STMPROC_SET_DEC_SEC_CAP).empty());
        ASSERT_EQ(0u, JVQV_McDealDecOneStm(stm, 0, kHandle));
        const auto created = ToVspc(MSG_APP_STMPROC_M3_CREATE_DEC);
        ASSERT_EQ(1u, created.size());
        tagJVQV_STMPROC_DEC_CONFIG_S cfg{};
        ASSERT_EQ(sizeof(cfg), created[0].payload.size());
        std::memcpy(&cfg, created[0].payload.data(), sizeof(cfg));
        EXPECT_EQ(3u, cfg.udwSecCap);
        EXPECT_EQ(3u, JVQV_StmDec_GetStmInfoPtr(stm)->SecMode);
    });
}

}  // namespace
