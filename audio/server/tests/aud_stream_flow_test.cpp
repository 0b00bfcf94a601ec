// Running stream tasks: packets between a real queue map and the engine stand-in.
#include <string.h>
#include <sys/syscall.h>

#include <atomic>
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

// A report as the engine's event carries it.
template <typename Report> const u8 *Bytes(const Report &report) { return reinterpret_cast<const u8 *>(&report); }

std::string StandinPath() { return nuvi::testing::AudioEngineStandinPath(); }

// True when this process's thread named name sits in a futex wait without a
// time limit (its fourth system-call argument, the time-out, is null).
bool InUntimedWait(const std::string &name)
{
    // The kernel keeps at most 15 characters of a thread's name in comm, so a longer task name
    // would not be found here.
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        std::string comm = nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm");
        // The kernel ends comm with a newline, which is cut off before the compare. For text
        // without one, find gives npos and the whole text is compared.
        if (comm.substr(0, comm.find('\n')) != name) {
            continue;
        }
        // A blocked thread's syscall entry reads as the call number and then its arguments in hex.
        // A thread on the processor shows the word "running" instead, so the read into nr fails
        // and the thread counts as not waiting.
        std::istringstream call(nuvi::testing::ReadFile("/proc/self/task/" + tid + "/syscall"));
        long nr = -1;
        std::string arg[4];
        // A futex call takes address, operation, value and time-out in that order, so arg[3] is
        // the time-out pointer and "0x0" is how a null one is printed. A wait with a limit shows a
        // real address there and is passed over.
        if (call >> nr >> arg[0] >> arg[1] >> arg[2] >> arg[3] && nr == SYS_futex && arg[3] == "0x0") {
            return true;
        }
    }
    // This is also the answer when no thread has the name, so false does not tell a missing thread
    // from a busy one.
    return false;
}

// Polls InUntimedWait until it holds or WaitFor's bound runs out. The tests use it as a barrier:
// once it is true, the task has finished the pass it was in and sleeps until something wakes it.
bool WaitsUntimed(const std::string &name)
{
    return WaitFor([&] { return InUntimedWait(name); });
}

// The ids of this process's threads named name.
std::vector<std::string> ThreadsNamed(const std::string &name)
{
    // Several threads may share a name, so all matches are returned. The tests read an empty list
    // as proof that a task runs without a thread of its own.
    std::vector<std::string> ids;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        std::string comm = nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm");
        if (comm.substr(0, comm.find('\n')) == name) {
            ids.push_back(tid);
        }
    }
    return ids;
}

// Context switches (voluntary and not) of the threads named name, so far.
u64 SwitchesOf(const std::string &name)
{
    // The kernel's counters only grow over a thread's life, so the sum has no meaning alone;
    // callers take it twice and compare the difference.
    u64 total = 0;
    for (const std::string &tid : ThreadsNamed(name)) {
        std::istringstream status(nuvi::testing::ReadFile("/proc/self/task/" + tid + "/status"));
        std::string line;
        while (std::getline(status, line)) {
            unsigned long long v = 0;
            // sscanf matches from the start of the line, so the first pattern does not fit the
            // "nonvoluntary" line and each counter is added once.
            if (sscanf(line.c_str(), "voluntary_ctxt_switches: %llu", &v) == 1 ||
                sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %llu", &v) == 1) {
                total += v;
            }
        }
    }
    return total;
}

// The client's side of a send queue: reads packets, each carrying its
// sequence number in its first word, and counts those in order.
struct SendReader {
    // The thread is started in the constructor's body, when all the members it uses through this
    // are already initialized. It takes buffers off the queue until the destructor stops it, so
    // nothing else should read that queue meanwhile.
    explicit SendReader(u32 queue) : queue_(queue)
    {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                OsShmBuffer *buffer = nullptr;
                // Takes one buffer at most. With nothing to read the loop sleeps 200 microseconds
                // and looks at stop_ again, which keeps the destructor's join short.
                if (OsShmAdvancedReadBulkQueue(queue_, 0, &buffer, 1) != 1) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                // A packet too short to hold a number keeps 0 here, so it counts as in order only
                // if it is the very first.
                u32 seq = 0;
                if (buffer->dataLen >= sizeof(seq)) {
                    memcpy(&seq, buffer->pData, sizeof(seq));
                }
                // The expected number moves on only on a match, so one lost packet spoils all that
                // follow. With 0, 1, 3, 4 read, next_ stays at 2 and outOfOrder_ ends at 2; with
                // 0, 1, 1, 2 the repeat alone is counted and next_ reaches 3.
                if (seq == next_.load()) {
                    next_.fetch_add(1);
                } else {
                    outOfOrder_.fetch_add(1);
                }
                (void)OsShmAdvancedMemFreeBuffer(buffer);
                // Raised last, after the order was judged and the buffer given back. A caller that
                // sees read() reach n can therefore rely on the other two counters covering those
                // n packets, and may use read() to pace a writer.
                read_.fetch_add(1);
            }
        });
    }
    // The thread uses the members through this, so it has to be joined before they go; destroying
    // a thread that is still joinable would also end the process.
    ~SendReader()
    {
        stop_ = true;
        thread_.join();
    }
    u32 read() const { return read_.load(); }
    // Numbering starts at 0, so the next number expected equals the count of packets that came in
    // order.
    u32 inOrder() const { return next_.load(); }
    u32 outOfOrder() const { return outOfOrder_.load(); }

private:
    const u32 queue_;
    std::atomic<bool> stop_{false};
    std::atomic<u32> read_{0};
    std::atomic<u32> next_{0};
    std::atomic<u32> outOfOrder_{0};
    std::thread thread_;
};

class AudStreamFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test's body, but gtest still runs TearDown.
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        engine_.Reset();
        ASSERT_TRUE(service_.ok());
    }
    void TearDown() override
    {
        // The index d is itself passed as the direction, with 0 standing for receive, and a port
        // is its direction's base plus the slot. Slots are shared by the whole process, so a
        // channel left in use would be met by the next test.
        for (u32 d = 0; d < 2; d++) {
            for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
                u32 port = (d == 0 ? AUD_PORT_IN_BASE : AUD_PORT_OUT_BASE) + s;
                AudStreamTask *rtp = AudioGetStreamTask(AUD_USAGE_CONF, d, port);
                // Tests that delete their channels themselves leave the slot unused, and it is
                // skipped. For the others the RTP task goes first and the partner is then looked
                // up by the same direction and port.
                if (rtp != nullptr && rtp->used) {
                    EXPECT_EQ(0u, AudioStreamDelete(rtp));
                    EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, d, port)));
                }
            }
        }
        // The client's bindings go after the tasks, which are bound to the same queues.
        for (u32 id : clientQueues_) {
            EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "client"));
        }
    }

    // A channel with its codec, bound to a queue that the test writes or reads as "client".
    AudStreamTask *Channel(u32 direction, u32 codec, u32 rate)
    {
        // Only creates and configures: the test itself starts the task and, for receive, activates
        // it. Failures are reported with EXPECT because gtest's ASSERT macros need a function that
        // returns void.
        u32 port = AudioStreamCreate(AUD_USAGE_CONF, direction);
        EXPECT_NE(AUD_INVALID_PORT_ID, port);
        AudCodecMsgData data{};
        data.port = port;
        data.param.codec = codec;
        data.param.rate = rate;
        data.param.sample = 48000;
        data.param.chnl = 1;
        AudioMsg msg{};
        // The message carries the address of the local data as a number, with its size beside it,
        // so it is good only until this function returns.
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, direction, port);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_CODEC, &msg));
        // The queue is requested on the server's side, joined a second time under the name
        // "client", and only then bound to the task. The id is remembered because the client's
        // binding outlives the channel: deleting a channel does not remove it, TearDown does.
        u32 id = AudioStreamRequestOsQue();
        EXPECT_NE(0u, id);
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "client"));
        clientQueues_.push_back(id);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_QUE_ID, &id));
        return task;
    }

    // The RTCP partner of a channel, set up as the control task sets it up
    // for a channel's messages, bound to a queue of its own.
    AudStreamTask *Partner(AudStreamTask *rtp, u32 codec, u32 rate)
    {
        // Gets the partner that already belongs to the channel's direction and port, so the
        // channel must exist. Unlike Channel, this also activates the task, which is then ready to
        // start.
        AudStreamTask *rtcp = AudioGetRtcpStreamTask(AUD_USAGE_CONF, rtp->direction, rtp->portId);
        EXPECT_NE(nullptr, rtcp);
        // EXPECT does not stop the function, so null needs its own return before the pointer is
        // used.
        if (rtcp == nullptr) {
            return nullptr;
        }
        AudCodecMsgData data{};
        data.port = rtp->portId;
        data.param.codec = codec;
        data.param.rate = rate;
        data.param.sample = 48000;
        data.param.chnl = 1;
        AudioMsg msg{};
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(rtcp, AUD_STREAM_CTRL_SET_CODEC, &msg));
        // Marks the task's engine stream as RTCP; this has to come before the start, which opens
        // the stream.
        EXPECT_EQ(0u, AudioStreamSetStreamType(rtcp, NAE_STREAM_RTCP));
        u32 id = AudioStreamRequestOsQue();
        EXPECT_NE(0u, id);
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "client"));
        clientQueues_.push_back(id);
        EXPECT_EQ(0u, AudioStreamTaskCtrl(rtcp, AUD_STREAM_CTRL_SET_QUE_ID, &id));
        u8 on = 1;
        EXPECT_EQ(0u, AudioStreamTaskCtrl(rtcp, AUD_STREAM_CTRL_SET_ACTIVE, &on));
        return rtcp;
    }

    // The engine stream opened for a port, or null.
    void *EngineStream(u32 port, NAEStreamAttr *attr)
    {
        // Goes from the newest stream to the oldest. The test comes before the decrement, so the
        // body sees count - 1 down to 0 and an unsigned i is never used after wrapping; with no
        // streams the body does not run.
        for (u32 i = engine_.StreamCount(); i-- > 0;) {
            void *handle = nullptr;
            int open = 0;
            if (engine_.StreamAt(i, &handle, attr, &open) && open && attr->track == port) {
                return handle;
            }
        }
        return nullptr;
    }

    // Writes one packet as the client. The queue has few buffers, so it waits for a free one and
    // returns false if none came in time. The length is not compared with the buffer's size;
    // callers must keep within it.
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

    // Returns the packet with that index as the engine received it, counted from 0. A result of
    // zero or less becomes an empty vector, so the tests compare contents or size rather than
    // assume a packet was there.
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

// The drop is seen in two ways: the small packet is the first one the engine gets, and exactly one
// trace line tells of 3000 bytes against a limit of 2048.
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
    // The trace must be on before the write, since the line is produced while the packet is
    // handled, and older lines are cleared so that they are not counted.
    AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
    aud_test::SshClear();
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, big.data(), (u32)big.size()));
    ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, small.data(), (u32)small.size()));
    // The queue keeps its order, so once the small packet has arrived the big one before it was
    // already dealt with and its trace line is out.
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

// The packet is put into the queue while the task is inactive and must still be there after
// activation, when it is delivered without a second write.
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
    // A higher pass count shows that a pass began, and the untimed wait after it shows that the
    // pass ended. Without both, a count of zero written packets might only mean that the task had
    // not looked yet.
    ASSERT_TRUE(WaitFor([&] { return task->cnt.runtimes > runs; }));
    ASSERT_TRUE(WaitsUntimed(task->name));
    EXPECT_EQ(0u, engine_.WrittenCount(stream));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    // Nothing was written since the packet above, so the one that arrives now is the one kept
    // through the inactive time.
    ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(stream) == 1; }));
}

// Follows one codec both ways: AUD_PROTOCOL_G7221_C at 32000 is opened in the engine as
// AUD_PROTOCOL_G7221_C32, and AudEncProtocolTrans turns it back for the report.
TEST_F(AudStreamFlowTest, G7221CSendChannelOpensAs15AndReportsAs13)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_OUT, AUD_PROTOCOL_G7221_C, 32000);
    // A send channel is active as soon as it is set up, without the SET_ACTIVE call that the
    // receive tests make.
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
    // A buffer that was read belongs to the reader until it is given back; the queue has few of
    // them.
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
    ASSERT_EQ(0u, AudioStreamDelete(task));
    int open = 1;
    void *handle = nullptr;
    // The last stream listed is the one this test opened, since nothing was opened after it.
    ASSERT_TRUE(engine_.StreamAt(engine_.StreamCount() - 1, &handle, &attr, &open));
    EXPECT_EQ(0, open);  // deletion closed the engine stream
}

// Starting an RTP task writes its port and the engine's protocol into the
// report record of its slot: the decoder table for receive, the encoder table for send.
TEST_F(AudStreamFlowTest, StartWritesPortAndEngineProtocolIntoTheReportOfItsSlot)
{
    // Each row gives what the channel is asked for and what the report must show. The rate can
    // change the protocol: AUD_PROTOCOL_G722_48K at 56000 is reported as AUD_PROTOCOL_G722_56K,
    // while AUD_PROTOCOL_AAC_LD stays as it is.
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
    // Reads a word of a report by its byte offset: 4 holds the port and 12 the protocol. Copying
    // avoids an unaligned access through a cast pointer.
    auto word = [](const u8 *record, u32 offset) {
        u32 v = 0;
        memcpy(&v, record + offset, sizeof(v));
        return v;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        AudStreamTask *task = Channel(c.direction, c.codec, c.rate);
        const u32 slot = task->slot;
        // Records stay after a channel is deleted and slots are used again, so both tables are
        // cleared first; otherwise the check for an empty record could meet an earlier row's
        // values.
        AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_IN, slot, 0);  // records of earlier channels on the slot
        AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_OUT, slot, 0);
        const u8 empty[AUD_DEC_REPORT_LEN] = {};
        AudDecReportInfo dec = AudioGetDecReportInfo(slot);
        AudEncReportInfo enc = AudioGetEncReportInfo(slot);
        const u8 *record = c.direction == AUD_PORT_DIRECT_IN ? Bytes(dec) : Bytes(enc);
        EXPECT_EQ(0u, word(record, 4));  // nothing before the start
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        // The getters return the records by value, so the copies taken before the start do not
        // change and must be fetched again.
        dec = AudioGetDecReportInfo(slot);
        enc = AudioGetEncReportInfo(slot);
        record = c.direction == AUD_PORT_DIRECT_IN ? Bytes(dec) : Bytes(enc);
        EXPECT_EQ(task->portId, word(record, 4));
        EXPECT_EQ(c.protocol, word(record, 12));
        // The other table's record of the slot is left alone.
        const u8 *other = c.direction == AUD_PORT_DIRECT_IN ? Bytes(enc) : Bytes(dec);
        EXPECT_EQ(0, memcmp(empty, other, AUD_ENC_REPORT_LEN));
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
        ASSERT_EQ(0u, AudioStreamDelete(task));
        ASSERT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, c.direction, task->portId)));
    }
    EXPECT_EQ(AUD_ERR_NULL_STREAM, AudSerSetCodecReportInfo(nullptr));
}

// A start that fails on the engine's open returns -1 and leaves the task not valid, but its codec
// and queue binding remain: the second start needs no new set-up.
TEST_F(AudStreamFlowTest, FailedEngineOpenLeavesTheChannelStartable)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    engine_.SetResult("NAEStreamOpen", 1);
    EXPECT_EQ((u32)-1, AudioStreamTaskStart(task, 1));
    EXPECT_EQ(0u, task->isValid.load());
    engine_.SetResult("NAEStreamOpen", 0);
    EXPECT_EQ(0u, AudioStreamTaskStart(task, 1));
}

// A loop-driven task reopens on its loop's next pass, a callback-driven one
// at once; either carries on the new engine stream.
TEST_F(AudStreamFlowTest, ReopenAttachesToANewEngineStream)
{
    // Both directions use the same steps up to the reopen; only the way a packet proves the new
    // stream differs.
    for (u32 direction : {AUD_PORT_DIRECT_IN, AUD_PORT_DIRECT_OUT}) {
        SCOPED_TRACE(direction);
        AudStreamTask *task = Channel(direction, 0, 64000);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        u8 on = 1;
        ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
        NAEStreamAttr attr{};
        void *first = EngineStream(task->portId, &attr);
        ASSERT_NE(nullptr, first);
        AudioStreamMarkAllReopen();
        // For receive the mark only asks for the reopen, which the task's thread does on a later
        // pass, hence the wait. The new stream may be looked up only after that.
        ASSERT_TRUE(WaitFor([&] { return task->cnt.reopenCnt == 1; }));
        void *second = EngineStream(task->portId, &attr);
        ASSERT_NE(nullptr, second);
        EXPECT_NE(first, second);
        u8 p[12] = {1};
        if (direction == AUD_PORT_DIRECT_IN) {
            ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, p, sizeof(p)));
            ASSERT_TRUE(WaitFor([&] { return engine_.WrittenCount(second) == 1; }));
        } else {
            EXPECT_EQ(1u, task->cnt.reopenCnt.load());  // done by the mark itself
            // The old handle no longer takes packets, so a caller that kept it gets -1 instead of
            // reaching the channel.
            EXPECT_EQ(-1, engine_.Push(first, p, sizeof(p)));
            ASSERT_EQ(0, engine_.Push(second, p, sizeof(p)));
            OsShmBuffer *buffer = nullptr;
            // No wait is needed: the push runs the callback, which has put the packet into the
            // queue by the time the push returns.
            ASSERT_EQ(1u, OsShmAdvancedReadBulkQueue(task->queAttr.extQueId, 0, &buffer, 1));
            EXPECT_EQ(sizeof(p), buffer->dataLen);
            EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
        }
        const u32 port = task->portId;
        ASSERT_EQ(0u, AudioStreamDelete(task));
        ASSERT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, direction, port)));
    }
}

// What the engine hands out for a send stream goes into the client's queue
// in the engine's own call: every packet, in order, one pass per packet,
// for a send channel's RTP task and for a receive channel's RTCP partner.
// The engine side keeps at most two packets ahead of the client's reads,
// as many as the queue holds.
TEST_F(AudStreamFlowTest, EnginePacketsReachTheClientInOrderWithNoneLost)
{
    struct Case {
        const char *what;
        u32 direction;  // of the channel
        bool partner;
    } const cases[] = {
        {"send channel, rtp", AUD_PORT_DIRECT_OUT, false},
        {"receive channel, its rtcp partner", AUD_PORT_DIRECT_IN, true},
    };
    const u32 count = 2000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudStreamTask *rtp = Channel(c.direction, 17, 64000);
        // In the receive case only the partner is started. It sends towards the client although
        // its channel receives, which is why both rows run through the same code.
        AudStreamTask *task = c.partner ? Partner(rtp, 17, 64000) : rtp;
        ASSERT_NE(nullptr, task);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        EXPECT_EQ(AUD_DATA_DRIVE_CALLBACK, task->dataDrive.load());
        EXPECT_TRUE(ThreadsNamed(task->name).empty());
        void *stream = task->naeStream.load();
        ASSERT_NE(nullptr, stream);
        NAEStreamAttr attr{};
        int open = 0;
        void *handle = nullptr;
        // Searches by handle rather than by port as EngineStream does, and leaves attr filled for
        // the match.
        for (u32 i = 0; engine_.StreamAt(i, &handle, &attr, &open); i++) {
            if (handle == stream) {
                break;
            }
        }
        EXPECT_EQ(c.partner ? NAE_STREAM_RTCP : NAE_STREAM_RTP, attr.type);
        EXPECT_EQ(NAE_STREAM_SEND, attr.direction);

        SendReader reader(task->queAttr.extQueId);
        std::atomic<bool> pushFailed{false};
        std::thread engineTask([&] {
            u8 packet[100];
            for (u32 i = 0; i < count && !pushFailed; i++) {
                // Packets 0 and 1 go out at once, packet 2 waits until one was read, packet 3
                // until two were. More than two unread packets would not fit into the queue and
                // some would be lost.
                if (!WaitFor([&] { return reader.read() + 2 > i; })) {
                    pushFailed = true;
                    break;
                }
                memset(packet, (int)(i & 0xFF), sizeof(packet));
                // The number overwrites the first word of the fill pattern; SendReader checks the
                // order by it.
                memcpy(packet, &i, sizeof(i));
                pushFailed = engine_.Push(stream, packet, sizeof(packet)) != 0;
            }
        });
        // Joined before the first assertion, because a failing ASSERT returns from the test and a
        // thread still joinable there would end the process.
        engineTask.join();
        ASSERT_FALSE(pushFailed.load());
        // The last pushes may still lie in the queue when the engine's thread is done, so the
        // reader gets time to catch up.
        ASSERT_TRUE(WaitFor([&] { return reader.read() == count; })) << reader.read();
        EXPECT_EQ(count, reader.inOrder());
        EXPECT_EQ(0u, reader.outOfOrder());
        EXPECT_EQ(count, task->cnt.writeOk.load());
        EXPECT_EQ(count, task->cnt.pktSend.load());
        // Equal to the packet count only if each push caused one pass and nothing else caused any.
        EXPECT_EQ(count, task->cnt.runtimes.load());
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
    }
}

// An open channel that carries nothing makes (close to) no passes and its
// threads do not wake: the send side has no thread, the receive side waits
// on its queue. Polling every 5 ms would make 400 passes in the 2 s.
TEST_F(AudStreamFlowTest, AnOpenIdleChannelMakesNoPasses)
{
    AudStreamTask *send = Channel(AUD_PORT_DIRECT_OUT, 17, 64000);
    AudStreamTask *sendPartner = Partner(send, 17, 64000);
    AudStreamTask *recv = Channel(AUD_PORT_DIRECT_IN, 17, 64000);
    AudStreamTask *recvPartner = Partner(recv, 17, 64000);
    ASSERT_NE(nullptr, sendPartner);
    ASSERT_NE(nullptr, recvPartner);
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(recv, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    std::vector<AudStreamTask *> tasks = {send, sendPartner, recv, recvPartner};
    for (AudStreamTask *task : tasks) {
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1)) << task->name;
        EXPECT_EQ(1u, task->isActivated.load()) << task->name;
    }
    // Only these two have a thread, as both carry data from the client to the engine. The other
    // two run in the engine's callback and have nothing to wait for.
    for (AudStreamTask *task : {sendPartner, recv}) {
        ASSERT_TRUE(WaitsUntimed(task->name)) << task->name;
    }
    // The starting values are taken after both threads have settled, so passes made by the start
    // and the activation are not counted.
    std::vector<u32> passes;
    for (AudStreamTask *task : tasks) {
        passes.push_back(task->cnt.runtimes.load());
    }
    const u64 switches = SwitchesOf(sendPartner->name) + SwitchesOf(recv->name);
    // The idle window itself is the input.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (size_t i = 0; i < tasks.size(); i++) {
        // The limit of 20 leaves room for a few stray wake-ups but lies far below the 400 passes
        // that polling would make.
        EXPECT_LT(tasks[i]->cnt.runtimes.load() - passes[i], 20u) << tasks[i]->name;
    }
    EXPECT_LT(SwitchesOf(sendPartner->name) + SwitchesOf(recv->name) - switches, 20u);
    for (AudStreamTask *task : tasks) {
        ASSERT_EQ(0u, AudioStreamTaskStop(task)) << task->name;
    }
}

// Stops, starts, reopens and deletes of a send channel while the engine
// keeps handing out its packets: no write reaches a closed or freed queue
// binding (the sanitizers and the thread checker watch), and the channel
// made last carries.
TEST_F(AudStreamFlowTest, CloseAndReopenWhileTheEngineHandsOutPackets)
{
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_OUT, 17, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    std::atomic<bool> stop{false};
    std::atomic<u32> pushed{0};
    std::thread engineTask([&] {
        u8 packet[60] = {};
        while (!stop.load()) {
            // Loaded anew for each packet, since the main thread closes and reopens the stream all
            // the time. It is null while closed, and a push on a handle that was closed in between
            // fails and is not counted.
            void *stream = task->naeStream.load();
            if (stream != nullptr && engine_.Push(stream, packet, sizeof(packet)) == 0) {
                pushed.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        u32 before = pushed.load();
        // Waits for a fresh successful push, so every round begins its stop while the engine is
        // really delivering.
        ASSERT_TRUE(WaitFor([&] { return pushed.load() > before; }));
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        AudioStreamMarkAllReopen();
        const u32 port = task->portId;
        ASSERT_EQ(0u, AudioStreamDelete(task));
        ASSERT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT, port)));
        AudStreamTask *again = Channel(AUD_PORT_DIRECT_OUT, 17, 64000);
        // The engine's thread keeps using the same task pointer through every delete, so the new
        // channel has to come back on that slot for its packets to be seen.
        ASSERT_EQ(task, again);  // the same slot
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        // Buffers a deleted binding's queue kept from the client go back.
        OsShmBuffer *buffer = nullptr;
        // Empties the new queue too, so that the next round starts with free buffers.
        while (OsShmAdvancedReadBulkQueue(task->queAttr.extQueId, 0, &buffer, 1) == 1) {
            (void)OsShmAdvancedMemFreeBuffer(buffer);
        }
    }
    // These packets are all zeros, so each one reads as number 0 and only read() says anything
    // here; the order counters do not.
    SendReader reader(task->queAttr.extQueId);
    // An EXPECT, so that a failure still goes on to stop and join the engine's thread.
    EXPECT_TRUE(WaitFor([&] { return reader.read() >= 10; }));
    stop = true;
    engineTask.join();
}

// An engine without the stream-read callback leaves a send task polling its
// engine stream on a thread of its own.
TEST_F(AudStreamFlowTest, WithoutTheEngineCallbackASendTaskPollsItsStream)
{
    // Has to be set before the start, which settles whether the callback or a thread drives the
    // task.
    engine_.SetResult("NAESetStreamReadCallback", -1);
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_OUT, 17, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    EXPECT_EQ(AUD_DATA_DRIVE_LOOP, task->dataDrive.load());
    EXPECT_EQ(1u, ThreadsNamed(task->name).size());
    NAEStreamAttr attr{};
    void *stream = EngineStream(task->portId, &attr);
    ASSERT_NE(nullptr, stream);
    u8 packet[40] = {9};
    ASSERT_EQ(0, engine_.Push(stream, packet, sizeof(packet)));
    OsShmBuffer *buffer = nullptr;
    // Here the push only leaves the packet in the engine's stream and the task's thread fetches it
    // on a later poll, so the read has to wait, unlike with the callback.
    ASSERT_TRUE(WaitFor([&] { return OsShmAdvancedReadBulkQueue(task->queAttr.extQueId, 0, &buffer, 1) == 1; }));
    EXPECT_EQ(sizeof(packet), buffer->dataLen);
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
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
        {"send, inactive: no thread, the engine's callback runs it", AUD_PORT_DIRECT_OUT, 0},
        {"send, active: no thread, the engine's callback runs it", AUD_PORT_DIRECT_OUT, 1},
    };
    // The drive depends on the direction alone: receive tasks have a thread whether active or not,
    // send tasks have none in either state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudStreamTask *task = Channel(c.direction, 0, 64000);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        u8 active = c.active;
        ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &active));
        if (c.direction == AUD_PORT_DIRECT_IN) {
            EXPECT_EQ(AUD_DATA_DRIVE_LOOP, task->dataDrive.load());
            ASSERT_TRUE(WaitsUntimed(task->name));
        } else {
            EXPECT_EQ(AUD_DATA_DRIVE_CALLBACK, task->dataDrive.load());
            EXPECT_EQ(1u, task->isValid.load());
            EXPECT_TRUE(ThreadsNamed(task->name).empty());
        }
        ASSERT_EQ(0u, AudioStreamTaskStop(task));
        EXPECT_EQ(1u, task->isClosed.load());
        // The port is noted before the delete, since the partner is looked up by it afterwards.
        u32 port = task->portId;
        EXPECT_EQ(0u, AudioStreamDelete(task));
        EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, c.direction, port)));
    }
    // A running idle task that is deleted is stopped first.
    AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    ASSERT_TRUE(WaitsUntimed(task->name));
    // Deleted without a stop and while asleep without a time limit, so the delete itself has to
    // wake the thread and wait for its end.
    EXPECT_EQ(0u, AudioStreamDelete(task));
    EXPECT_EQ(0u, task->taskRunning.load());
}

// A started channel runs its loop when the start returns, so a delete at
// once stops it: no task is left running on a freed channel.
TEST_F(AudStreamFlowTest, DeleteRightAfterStartEndsTheTask)
{
    // Repeated because the delete meets the new thread at a slightly different point each time.
    for (int i = 0; i < 20; i++) {
        AudStreamTask *task = Channel(AUD_PORT_DIRECT_IN, 0, 64000);
        ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
        // Already set when the start returns. If it were set later by the thread, a delete in
        // between would take the task for a stopped one.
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
        // Each packet is written only when the thread is asleep again. A packet written during a
        // pass could be picked up by that pass and would not show that a write wakes the task.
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
    // Taken before the start, so the time measured is never shorter than the real idle stretch and
    // the upper limit at the end holds on a slow machine.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0u, AudioStreamTaskStart(task, 1));
    u8 on = 1;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    ASSERT_TRUE(WaitsUntimed(task->name));
    EXPECT_EQ(0u, task->cnt.dataTimeoutCnt.load());
    // The stretch itself is the input: at least 60 ms without a packet.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The task is active already; the call is made only to wake the loop, whose next pass adds up
    // the time-outs of the stretch it slept through.
    ASSERT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    ASSERT_TRUE(WaitFor([&] { return task->cnt.dataTimeoutCnt >= 1; }));
    ASSERT_EQ(0u, AudioStreamTaskStop(task));
    auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The limit is a little wider than the rule. For 200 ms the rule gives 1 + 150 / 40 = 4
    // time-outs, the limit 1 + 200 / 40 = 6.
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
    // Each deadline is the previous one plus 20 ms, not the current time plus 20 ms, so delays do
    // not add up and the 1000 packets take about 20 seconds.
    auto next = std::chrono::steady_clock::now();
    for (u32 i = 0; i < count; i++) {
        u8 packet[160];
        memset(packet, (int)(i & 0xFF), sizeof(packet));
        memcpy(packet, &i, sizeof(i));
        ASSERT_TRUE(ClientWrite(task->queAttr.extQueId, packet, sizeof(packet))) << i;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    // Waiting for the exact count catches a lost packet; the loop below then checks size and
    // order, with packet i expected at index i.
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
