// Running stream tasks: packets between a real queue map and the engine stand-in.
#include <string.h>
#include <sys/syscall.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aud_queue_fixture.h"
#include "aud_server_main.h"
#include "aud_stream_task.h"
#include "aud_test_ssh.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"
#include "os_queue.h"

using nuvi::testing::AudioEngineStandin;
using nuvi::testing::WaitFor;

namespace {

std::string StandinPath() { return nuvi::testing::AudioEngineStandinPath(); }

// True when this process's thread named name sits in a futex wait without a
// time limit (its fourth system-call argument, the time-out, is null).
bool InUntimedWait(const std::string &name)
{
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        std::string comm = nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm");
        if (comm.substr(0, comm.find('\n')) != name) {
            continue;
        }
        std::istringstream call(nuvi::testing::ReadFile("/proc/self/task/" + tid + "/syscall"));
        long nr = -1;
        std::string arg[4];
        if (call >> nr >> arg[0] >> arg[1] >> arg[2] >> arg[3] && nr == SYS_futex && arg[3] == "0x0") {
            return true;
        }
    }
    return false;
}

bool WaitsUntimed(const std::string &name)
{
    return WaitFor([&] { return InUntimedWait(name); });
}

class AudStreamFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        engine_.Reset();
        ASSERT_TRUE(service_.ok());
    }
    void TearDown() override
    {
        for (u32 d = 0; d < 2; d++) {
            for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
                u32 port = (d == 0 ? AUD_PORT_IN_BASE : AUD_PORT_OUT_BASE) + s;
                AudStreamTask *rtp = AudioGetStreamTask(AUD_USAGE_CONF, d, port);
                if (rtp != nullptr && rtp->used) {
                    EXPECT_EQ(0u, AudioStreamDelete(rtp));
                    EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, d, port)));
                }
            }
        }
        for (u32 id : clientQueues_) {
            EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "client"));
        }
    }

    // A channel with its codec, bound to a queue that the test writes or reads as "client".
    AudStreamTask *Channel(u32 direction, u32 codec, u32 rate)
    {
        u32 port = AudioStreamCreate(AUD_USAGE_CONF, direction);
        EXPECT_NE(AUD_INVALID_PORT_ID, port);
        AudCodecMsgData data{};
        data.port = port;
        data.param.codec = codec;
        data.param.rate = rate;
        data.param.sample = 48000;
        data.param.chnl = 1;
        AudioMsg msg{};
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, direction, port);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_CODEC, &msg));
        u32 id = AudioStreamRequestOsQue();
        EXPECT_NE(0u, id);
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "client"));
        clientQueues_.push_back(id);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_QUE_ID, &id));
        return task;
    }

    // The engine stream opened for a port, or null.
    void *EngineStream(u32 port, NAEStreamAttr *attr)
    {
        for (u32 i = engine_.StreamCount(); i-- > 0;) {
            void *handle = nullptr;
            int open = 0;
            if (engine_.StreamAt(i, &handle, attr, &open) && open && attr->track == port) {
                return handle;
            }
        }
        return nullptr;
    }

    bool ClientWrite(u32 id, const void *data, u32 len)
    {
        OsShmBuffer *buffer = nullptr;
        if (!WaitFor([&] { return (buffer = OsShmAdvancedMemAllocBuffer(id, 0)) != nullptr; })) {
            return false;
        }
        memcpy(buffer->pData, data, len);
        buffer->dataLen = len;
        return OsShmAdvancedWriteBulkQueue(id, &buffer, 1) == 0;
    }

    std::vector<u8> Written(void *stream, u32 index)
    {
        std::vector<u8> out(4096);
        i32 n = engine_.Written(stream, index, out.data(), (u32)out.size());
        out.resize(n > 0 ? (size_t)n : 0);
        return out;
    }

    AudioEngineStandin engine_{StandinPath()};
    AudQueueService service_;
    std::vector<u32> clientQueues_;
};

TEST_F(AudStreamFlowTest, OversizePacketIsDroppedAndTheNextReachesTheEngine)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 17, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    EXPECT_STREQ("conf_in_rtp", task->name);
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(17u, attr.protocol);
    EXPECT_EQ(NAE_STREAM_RTP, attr.type);
    EXPECT_EQ(NAE_STREAM_RECEIVE, attr.direction);
    std::vector<u8> big(3000, 0x33), small(1000, 0x11);
    AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
    aud_test::SshClear();
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, big.data(), (u32)big.size()));
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, small.data(), (u32)small.size()));
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) >= 1; }));
    EXPECT_EQ(small, Written(stream, 0));
    AudioSetTraceOn(AUDIO_TRACE_ERROR, 0);
    int dropped = 0;
    for (const std::string &line : aud_test::TraceLines()) {
        dropped += line.find("bufSize[2048] < dataLen[3000]") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, dropped);
    // The loop goes on after the drop.
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, small.data(), 10));
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) >= 2; }));
    EXPECT_EQ(1u + 1u, engine_.WrittenCount(stream));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
    EXPECT_EQ(1u, task->isClosed.load());
    EXPECT_EQ(0u, task->taskRunning.load());
}

TEST_F(AudStreamFlowTest, InactiveInputCarriesNothingUntilActivated)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    u8 p[20] = {7};
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, p, sizeof(p)));
    // A change that leaves it inactive wakes it for a pass that carries nothing.
    u32 runs = task->cnt.runtimes;
    u8 off = 0;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &off));
    ASSERT_TRUE(WaitFor([&] { return task->cnt.runtimes > runs; }));
    ASSERT_TRUE(WaitsUntimed(task->name));
    EXPECT_EQ(0u, engine_.WrittenCount(stream));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) == 1; }));
}

TEST_F(AudStreamFlowTest, G7221CSendChannelOpensAs15AndReportsAs13)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_OUT, AUD_PROTOCOL_G7221_C, 32000);
    EXPECT_EQ(1u, task->isActivated.load());
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(AUD_PROTOCOL_G7221_C32, attr.protocol);
    EXPECT_EQ(NAE_STREAM_SEND, attr.direction);
    u32 reported = 0;
    ASSERT_EQ(0u, AudEncProtocolTrans(task->portId, &reported));
    EXPECT_EQ(AUD_PROTOCOL_G7221_C, reported);
    // A packet of the engine reaches the client's queue.
    u8 packet[80];
    memset(packet, 0x5A, sizeof(packet));
    ASSERT_EQ(0, engine_.Push(stream, packet, sizeof(packet)));
    OsShmBuffer *buffer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return OsShmAdvancedReadBulkQueue(task->queAttr.extQueId, 0, &buffer, 1) == 1; }));
    ASSERT_EQ(sizeof(packet), buffer->dataLen);
    EXPECT_EQ(0, memcmp(packet, buffer->pData, sizeof(packet)));
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
    ASSERT_EQ(0u, AudioStreamDelete(task));
    int open = 1;
    void *handle = nullptr;
    ASSERT_TRUE(engine_.StreamAt(engine_.StreamCount() - 1, &handle, &attr, &open));
    EXPECT_EQ(0, open);  // deletion closed the engine stream
}

// Starting an RTP task writes its port and the engine's protocol into the
// report record of its slot: the decoder table for receive, the encoder table for send.
TEST_F(AudStreamFlowTest, StartWritesPortAndEngineProtocolIntoTheReportOfItsSlot)
{
    struct Case {
        u32 direction;
        u32 codec;
        u32 rate;
        u32 protocol;
    } const cases[] = {
        {AUD_PORT_DIRECT_IN, AUD_PROTOCOL_G7221_C, 32000, AUD_PROTOCOL_G7221_C32},
        {AUD_PORT_DIRECT_OUT, AUD_PROTOCOL_G722_48K, 56000, AUD_PROTOCOL_G722_56K},
        {AUD_PORT_DIRECT_OUT, AUD_PROTOCOL_AAC_LD, 64000, AUD_PROTOCOL_AAC_LD},
    };
    auto word = [](const u8 *record, u32 offset) {
        u32 v = 0;
        memcpy(&v, record + offset, sizeof(v));
        return v;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        AudStreamTask *task = Channel(c.direction, c.codec, c.rate);
        const u32 slot = task->slot;
        AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_IN, slot, 0);  // records of earlier channels on the slot
        AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_OUT, slot, 0);
        const u8 empty[AUD_DEC_REPORT_LEN] = {};
        AudDecReportInfo dec = AudioGetDecReportInfo(slot);
        AudEncReportInfo enc = AudioGetEncReportInfo(slot);
        const u8 *record = c.direction == AUD_PORT_DIRECT_IN ? dec.data : enc.data;
        EXPECT_EQ(0u, word(record, 4));  // nothing before the start
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        dec = AudioGetDecReportInfo(slot);
        enc = AudioGetEncReportInfo(slot);
        record = c.direction == AUD_PORT_DIRECT_IN ? dec.data : enc.data;
        EXPECT_EQ(task->portId, word(record, 4));
        EXPECT_EQ(c.protocol, word(record, 12));
        // The other table's record of the slot is left alone.
        const u8 *other = c.direction == AUD_PORT_DIRECT_IN ? enc.data : dec.data;
        EXPECT_EQ(0, memcmp(empty, other, AUD_ENC_REPORT_LEN));
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
        ASSERT_EQ(0u, AudioStreamDelete(task));
        ASSERT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, c.direction, task->portId)));
    }
    EXPECT_EQ(AUD_ERR_NULL_STREAM, AudSerSetCodecReportInfo(nullptr));
}

TEST_F(AudStreamFlowTest, FailedEngineOpenLeavesTheChannelStartable)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    engine_.SetResult("NAEStreamOpen", 1);
    EXPECT_EQ((u32)-1, AudioStreamTaskStart(task, 1));
    EXPECT_EQ(0u, task->isValid.load());
    engine_.SetResult("NAEStreamOpen", 0);
    EXPECT_EQ(0u, AudioStreamTaskStart(task, 1));
}

TEST_F(AudStreamFlowTest, ReopenAttachesToANewEngineStream)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    NAEStreamAttr attr{};
    void *first = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, first);
    AudioStreamMarkAllReopen();
    ASSERT_TRUE(WaitFor([&] { return task->cnt.reopenCnt == 1; }));
    void *second = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    u8 p[12] = {1};
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, p, sizeof(p)));
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(second) == 1; }));
}

// Idle tasks make no periodic passes; whatever they wait on, a stop ends them
// within the stop's own bound.
TEST_F(AudStreamFlowTest, IdleChannelsWaitWithoutATimeLimitAndStopAtOnce)
{
    struct Case {
        const char *what;
        u32 direction;
        u8 active;
    };
    const Case cases[] = {
        {"receive, active: waits on its queue", AUD_PORT_DIRECT_IN, 1},
        {"receive, inactive", AUD_PORT_DIRECT_IN, 0},
        {"send, inactive", AUD_PORT_DIRECT_OUT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudStreamTask *task = Channel(c.direction, 0, 64000);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        u8 active = c.active;
        ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &active));
        ASSERT_TRUE(WaitsUntimed(task->name));
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
        EXPECT_EQ(1u, task->isClosed.load());
        u32 port = task->portId;
        EXPECT_EQ(0u, AudioStreamDelete(task));
        EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, c.direction, port)));
    }
    // A running idle task that is deleted is stopped first.
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    ASSERT_TRUE(WaitsUntimed(task->name));
    EXPECT_EQ(0u, AudioStreamDelete(task));
    EXPECT_EQ(0u, task->taskRunning.load());
}

// A started channel runs its loop when the start returns, so a delete at
// once stops it: no task is left running on a freed channel.
TEST_F(AudStreamFlowTest, DeleteRightAfterStartEndsTheTask)
{
    for (int i = 0; i < 20; i++) {
        AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        EXPECT_NE(0u, task->taskRunning.load());
        u32 port = task->portId;
        ASSERT_EQ(0u, AudioStreamDelete(task));
        EXPECT_EQ(0u, task->taskRunning.load());
        EXPECT_EQ(1u, task->isClosed.load());
        EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, port)));
    }
}

TEST_F(AudStreamFlowTest, PacketWakesAnIdleChannel)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, AUD_PROTOCOL_PCM, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    for (u8 i = 1; i <= 3; i++) {
        ASSERT_TRUE(WaitsUntimed(task->name)) << (int)i;
        u8 packet[40];
        memset(packet, i, sizeof(packet));
        ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, packet, sizeof(packet)));
        ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) == i; })) << (int)i;
        EXPECT_EQ(std::vector<u8>(packet, packet + sizeof(packet)), Written(stream, i - 1u));
    }
}

// An idle stretch without passes still counts its data time-outs when it ends:
// one after 50 ms of 10 ms waits, then one per further 40 ms.
TEST_F(AudStreamFlowTest, LongIdleStretchCountsItsDataTimeOuts)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    ASSERT_TRUE(WaitsUntimed(task->name));
    EXPECT_EQ(0u, task->cnt.dataTimeoutCnt.load());
    // The stretch itself is the input: at least 60 ms without a packet.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    ASSERT_TRUE(WaitFor([&] { return task->cnt.dataTimeoutCnt >= 1; }));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
    auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(task->cnt.dataTimeoutCnt.load(), 1u + (u32)(idleMs.count() / 40));
}

TEST_F(AudStreamFlowTest, ThousandPacketsAt20MsArriveInOrder)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 17, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    const u32 count = 1000;
    auto next = std::chrono::steady_clock::now();
    for (u32 i = 0; i < count; i++) {
        u8 packet[160];
        memset(packet, (int)(i & 0xFF), sizeof(packet));
        memcpy(packet, &i, sizeof(i));
        ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, packet, sizeof(packet))) << i;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) == count; }));
    for (u32 i = 0; i < count; i++) {
        std::vector<u8> got = Written(stream, i);
        ASSERT_EQ(160u, got.size()) << i;
        u32 seq = 0;
        memcpy(&seq, got.data(), sizeof(seq));
        ASSERT_EQ(i, seq);
    }
}

}  // namespace
