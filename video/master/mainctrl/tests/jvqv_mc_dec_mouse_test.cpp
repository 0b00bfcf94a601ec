// The cursor relay through the real VMOUSE task: local blocks from the
// capture side's sender reach the switch behind 12 zero bytes, remote blocks
// from the switch reach the input/output control under the decoder stream of
// their mouse stream. SWHV and VIO are recording tasks that give each
// buffer back as the real ones do; the engine's type-1 and type-13 buffers
// come from the memory pool, whose blocks in use end where they started.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "jvqv_mem_pool.h"
#include "jvqv_test_support.h"
#include "mc_dec_test_buffers.h"
#include "nuvi_testing_services.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using mctest::TakeBuffer;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr u16 kSwitchMouseInfo = 0x800e;
constexpr u16 kVioMouseInfo = 0x401f;

// Blocks of the pool's classes up to 8 KiB that are out now. Other engine work may hold one for a moment, so
// a test takes its start count with VCTL idle and waits until no more than that are out.
u32 PoolBlocksOut()
{
    u32 out = 0;
    for (u32 len = 0; len < 4 * MemItem::kClassStep; len += MemItem::kClassStep) {
        MemItem *item = MemPool::GetInstance().Item(len);
        if (item != nullptr) {
            u32 blocks = 0;
            u32 cached = 0;
            item->Counts(&blocks, &cached);
            out += blocks - cached;
        }
    }
    return out;
}

Bytes Block(u32 n)
{
    Bytes b(n);
    for (u32 i = 0; i < n; i++) {
        b[i] = static_cast<u8>(i * 7 + 1);
    }
    return b;
}

// A remote block as the switch queues it to VMOUSE.
// VMOUSE registers after the engine's first tasks, and a send before is refused:
// true once it takes a message (one it has no handler for).
bool VmouseTakesMessages()
{
    TagJvqvSmsg m{};
    m.usMsgID = 0x7F00;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_SWHV, cpu, TASKIDX_VMOUSE, &m) == 0;
}

void SendRemote(u32 mouseStream, const Bytes &block)
{
    const u32 n = static_cast<u32>(block.size());
    mctest::SendBuffer(TASKIDX_SWHV, TASKIDX_VMOUSE, VIDEO_UPDATE_MOUSE_INFO, static_cast<u16>(mouseStream), block, n, n);
}

void DecoderStream(u32 stm, u32 enabled, u32 type)
{
    JVQV_Stm_SetEnableIcon(stm, enabled);
    JVQV_StmDec_GetStmInfoPtr(stm)->StreamType = type;
}

TEST(McDecMouseTest, LocalBlocksReachTheSwitchBehindTwelveZeroBytes)
{
    ExpectChildPasses([] {
        Engine engine(mctest::kCodecCap, { "VCTL", "VMOUSE" });
        ASSERT_TRUE(WaitFor(VmouseTakesMessages));
        engine.Drain();
        const u32 start = PoolBlocksOut();
        struct Case {
            u32 length;
            bool relayed;
        };
        // 2036..4096 bytes pass here; the switch itself drops them for their length.
        const Case cases[] = { { 1, true }, { 100, true }, { 2035, true }, { 2036, true },
                               { 4096, true }, { 4097, false }, { 0x7FFFFFFF, false } };
        size_t sent = 0;
        for (const Case &c : cases) {
            const Bytes block = Block(c.length > 4097 ? 4097 : c.length);
            (void)JVQV_ReportMouseInfo(block.data(), c.length, 200);
            if (!c.relayed) {
                continue;
            }
            sent++;
            ASSERT_TRUE(engine.swhv->WaitCount(kSwitchMouseInfo, sent)) << c.length;
            const Got got = mctest::Of(*engine.swhv, kSwitchMouseInfo).back();
            EXPECT_EQ("VMOUSE", got.sendTask);
            EXPECT_EQ(200u, got.head.usSubMsgID);
            ASSERT_EQ(c.length + 12, got.head.ulParam2) << c.length;
            const Bytes out = TakeBuffer(got, JVQV_BUFFER_MOUSE);
            EXPECT_EQ(Bytes(12, 0), Bytes(out.begin(), out.begin() + 12)) << c.length;
            EXPECT_EQ(block, Bytes(out.begin() + 12, out.end())) << c.length;
        }
        (void)JVQV_ReportMouseInfo(nullptr, 10, 200);
        // A block sent last arrives last: nothing dropped above came in between.
        (void)JVQV_ReportMouseInfo(Block(3).data(), 3, 201);
        ASSERT_TRUE(engine.swhv->WaitCount(kSwitchMouseInfo, sent + 1));
        const std::vector<Got> all = mctest::Of(*engine.swhv, kSwitchMouseInfo);
        EXPECT_EQ(sent + 1, all.size());
        EXPECT_EQ(201u, all.back().head.usSubMsgID);
        (void)TakeBuffer(all.back(), JVQV_BUFFER_MOUSE);
        EXPECT_TRUE(WaitFor([start] { return PoolBlocksOut() <= start; })) << PoolBlocksOut() << " vs " << start;
    });
}

TEST(McDecMouseTest, RemoteBlocksReachVioUnderTheirDecoderStream)
{
    ExpectChildPasses([] {
        Engine engine(mctest::kCodecCap, { "VCTL", "VMOUSE" });
        ASSERT_TRUE(WaitFor(VmouseTakesMessages));
        TestTask vio("VIO");
        DecoderStream(3, 1, 3);   // a data-auxiliary stream
        DecoderStream(4, 1, 0);   // a main stream: relayed all the same, with an error trace
        DecoderStream(5, 0, 3);   // not enabled
        ASSERT_EQ(0u, NuviVideoSetMouseInfo(201, 3));
        ASSERT_EQ(0u, NuviVideoSetMouseInfo(202, 4));
        ASSERT_EQ(0u, NuviVideoSetMouseInfo(203, 5));
        engine.Drain();
        const u32 start = PoolBlocksOut();
        struct Case {
            u32 mouseStream;
            u32 length;
            u32 decStm;  // 255: dropped on VMOUSE
        };
        const Case cases[] = {
            { 201, 64, 3 }, { 202, 2000, 4 },
            { 203, 64, 255 },  // its decoder stream is not enabled
            { 204, 64, 255 },  // no decoder in the map
            { 255, 64, 255 },  // the map answers 255 for a mouse stream above 254
            { 201, 4096, 3 },
        };
        size_t relayed = 0;
        for (const Case &c : cases) {
            const Bytes block = Block(c.length);
            SendRemote(c.mouseStream, block);
            // A marker behind each case: VMOUSE takes its messages in order.
            SendRemote(201, Bytes(1, 0xEE));
            relayed += (c.decStm != 255 ? 1 : 0) + 1;
            ASSERT_TRUE(vio.WaitCount(kVioMouseInfo, relayed)) << c.mouseStream;
            const std::vector<Got> got = mctest::Of(vio, kVioMouseInfo);
            ASSERT_EQ(relayed, got.size()) << c.mouseStream;
            const Got marker = got.back();
            EXPECT_EQ(Bytes(1, 0xEE), TakeBuffer(marker, JVQV_BUFFER_MSG));
            if (c.decStm == 255) {
                continue;
            }
            const Got &g = got[got.size() - 2];
            EXPECT_EQ("VMOUSE", g.sendTask);
            EXPECT_EQ(c.decStm, g.head.usSubMsgID);
            EXPECT_EQ(block, TakeBuffer(g, JVQV_BUFFER_MSG)) << "passed on unchanged";
        }
        EXPECT_TRUE(WaitFor([start] { return PoolBlocksOut() <= start; })) << PoolBlocksOut() << " vs " << start;
    });
}

// The cursor blocks travel by address: from a task of another service, with 0x10 as the address, neither row
// reads or frees anything and each is logged; a block from the switch behind them is still relayed.
TEST(McDecMouseTest, BlocksFromAnotherServiceAreRefused)
{
    ExpectChildPasses([] {
        Engine engine(mctest::kCodecCap, { "VCTL", "VMOUSE" });
        ASSERT_TRUE(WaitFor(VmouseTakesMessages));
        jvqvtest::StartVideoLog(engine.tmp);
        TestTask vio("VIO");
        DecoderStream(3, 1, 3);
        ASSERT_EQ(0u, NuviVideoSetMouseInfo(201, 3));
        for (u16 id : { VIDEO_UPDATE_MOUSE_INFO, VIDEO_SEND_MOUSE_INFO }) {
            ASSERT_EQ(0u, jvqvtest::PostAs("SVC", "VMOUSE", id, 201, 0x10, 64)) << id;
        }
        SendRemote(201, Bytes(1, 0xEE));
        ASSERT_TRUE(vio.WaitCount(kVioMouseInfo, 1));
        const std::vector<Got> got = mctest::Of(vio, kVioMouseInfo);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(Bytes(1, 0xEE), TakeBuffer(got[0], JVQV_BUFFER_MSG));
        const std::string log = jvqvtest::VideoLogIn(engine.tmp);
        EXPECT_EQ(2u, nuvi::testing::Count(log, "from task [SVC] of [VIDEO] refused: not an engine task")) << log;
    });
}

}  // namespace
