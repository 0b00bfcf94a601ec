// Codec stream sites: the user records, the decode direction's send-out
// into the real node queues, connect and disconnect through test callbacks
// and device records, the messages to a real AUDCTRL of the engine
// process, the printout and the name tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "auds_codec_stream_process.h"
#include "auds_queue.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kDec = AUDS_CODEC_DIRECT_DECODE;
constexpr u32 kEnc = AUDS_CODEC_DIRECT_ENCODE;
constexpr u32 kFrame = AUDS_CODEC_FRAME_SAMPLES;

u32 DecPort(u32 channel)
{
    // The channel lands in the low 16 bits, so DecPort(29) is 0xAA00001D, the value that the add
    // log prints as 0xaa00001d.
    return AUDS_CODEC_DEC_PORT_BASE + channel;
}

u32 EncPort(u32 channel)
{
    return AUDS_CODEC_ENC_PORT_BASE + channel;
}

// What the playback task's and the auto-mixer's callbacks were asked.
struct Call {
    // The order of a and b depends on the list: out-port first for the matrix calls, in-port first
    // for the mixer calls, as each callback receives them. Expected lists must follow the same
    // order.
    u32 a;
    u32 b;
    u32 connect;
    bool operator==(const Call &o) const { return a == o.a && b == o.b && connect == o.connect; }
};
// The race test reaches MixerCtrl from two threads, through encode deletes on one and decode
// connects on the other, so each access to the lists takes this lock.
std::mutex g_callsMutex;
std::vector<Call> g_mapCalls;    // {outPort, inPort}; guarded by g_callsMutex
std::vector<Call> g_mixerCalls;  // {inPort, outPort}; guarded by g_callsMutex
u32 g_mapResult = 0;             // set by the test thread before the calls
u32 g_mixerResult = 0;

// Keeps just the first in-port of a call, so the count check matters: a call with two in-ports
// would otherwise lose one unnoticed. Mapping a left and a right in-port therefore shows up as two
// entries.
u32 MapCtrl(u32 outPort, const u32 *inPorts, u32 count, u32 connect)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    EXPECT_EQ(1u, count);
    g_mapCalls.push_back(Call{outPort, inPorts[0], connect});
    return g_mapResult;
}

u32 MixerCtrl(u32 inPort, u32 outPort, u32 connect)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_mixerCalls.push_back(Call{inPort, outPort, connect});
    return g_mixerResult;
}

// Returns a copy, so a test compares the list without holding the lock that the callbacks need.
std::vector<Call> MapCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return g_mapCalls;
}

std::vector<Call> MixerCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return g_mixerCalls;
}

// Forgets the recorded calls but leaves g_mapResult and g_mixerResult as they are; a test that set
// a failing result keeps it until ResetSites.
void ClearCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_mapCalls.clear();
    g_mixerCalls.clear();
}

// One node taken off a queue.
struct Node {
    u32 channels;
    u32 rateIndex;
    u32 samples;
    std::vector<i16> pcm;  // channels planes of 384
};

// Takes every node waiting in queue and gives it back to its pool.
std::vector<Node> TakeAll(u32 queue)
{
    std::vector<Node> nodes;
    // The node goes back to its pool at the end of each round and may then be filled again, so the
    // header fields and the samples are copied out first.
    AcmQueHander *handle = AudsQueHandlePtr();
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(handle, queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            break;
        }
        // frameWord[0] carries the sample-rate index. The tests expect 5, which
        // AudGetSampleRateName gives as 48000; at that rate 384 samples last 8 ms.
        Node got{node->channelNum, node->frameWord[0], node->samplesPerChannel, {}};
        const auto *data = reinterpret_cast<const i16 *>(reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE);
        // The samples start ACM_QUE_HEADER_SIZE bytes behind the header, with the planes packed
        // one after the other. The length assumes 384 samples a plane; the node's own count is
        // kept in samples for a test to check.
        got.pcm.assign(data, data + static_cast<size_t>(got.channels) * kFrame);
        nodes.push_back(got);
        EXPECT_EQ(0u, AcmQueReturnEx(handle, node, __FILE__, __LINE__));
    }
    return nodes;
}

// Counts without taking anything, for checks in the middle of a run where TakeAll would change how
// full the queue is.
u32 Waiting(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
}

u32 Add(u32 port, u32 channel, u32 direction)
{
    const AudsCodecStreamInfo info{port, channel};
    return AudsCodecStreamUpdateConfig(&info, direction, 1);
}

u32 Del(u32 port, u32 channel, u32 direction)
{
    const AudsCodecStreamInfo info{port, channel};
    return AudsCodecStreamUpdateConfig(&info, direction, 0);
}

// Every record free, no callbacks, empty output queues.
void ResetSites()
{
    (void)AudsCodecStreamRegOutputMatrixMapCtrlCb(nullptr);
    (void)AudsCodecStreamRegRemoteMixerInputCtrlCb(nullptr);
    // The callbacks are gone by now, so the releases that these deletes trigger reach no test
    // callback; they fail and are only logged. Both bounds stay inside the record table, which is
    // why the record pointer is used unchecked.
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        for (u32 d = 0; d < AUDS_CODEC_DIRECT_NUM; d++) {
            // Cleared before the delete, because deleting a decode record whose waterMark is set
            // sends a message to the control task.
            AudsCodecGetSiteUser(c, d)->waterMark = 0;
            (void)Del(AUDS_CODEC_PORT_NONE, c, d);
        }
    }
    // Queue ids follow one another by channel, so base plus c reaches each channel's queue.
    // Draining also hands the nodes back to the shared pool, which later tests count.
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        (void)TakeAll(Q_DEC_OUT01_AO_MATRIX_F + c);
        (void)TakeAll(Q_DEC_OUT01_AI_MIX_F + c);
        (void)TakeAll(Q_AI_INNER_PROJECTION_F + c);
    }
    ClearCalls();
    g_mapResult = 0;
    g_mixerResult = 0;
}

// The records, the queues and the registered callbacks outlive a single test, so the fixture
// resets them both before and after each one. A test that fails halfway then leaves nothing behind
// for the next.
class StreamSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queues must exist before ResetSites drains them. When several tests run in one
        // process this is called again for each, and it has to return 0 every time.
        ASSERT_EQ(0u, AudsInitSysQue());
        ResetSites();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        // Comes last, so that lines logged by the reset do not add to the exact counts the tests
        // expect from Matching.
        log_.Clear();
    }
    void TearDown() override
    {
        AudsSetTraceOn(AUD_TRACE_INFO, 0);
        ResetSites();
    }

    // Adds and starts decode channel's stream, then feeds the nine blocks
    // that a start drops.
    static void Started(u32 channel, u32 channels)
    {
        // A failing ASSERT here returns from Started only; the calling test goes on and will
        // usually fail at its own checks.
        ASSERT_EQ(0u, Add(DecPort(channel), channel, kDec));
        ASSERT_EQ(0u, AudsDecodeStreamSwitchOut(DecPort(channel), 1));
        const std::vector<i16> block(static_cast<size_t>(channels) * kFrame, 1000);
        // Dropped blocks are not buffered, so a caller starts with an empty buffer and the next
        // block is the first one held. Six silent blocks still lie ahead unless the test sets
        // zeroFrames to AUDS_CODEC_ZERO_FRAMES.
        for (u32 i = 0; i < AUDS_CODEC_DROP_BLOCKS; i++) {
            ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(channel, channels, block.data(), kFrame));
        }
    }

    LogRecorder log_;
};

// ---- records and lookups ----

TEST_F(StreamSiteTest, RecordLookupsRefuseOutOfRangeChannelAndDirection)
{
    const struct {
        u32 channel;
        u32 direction;
        bool found;
    } cases[] = {
        {0, kDec, true}, {29, kEnc, true},        {30, kDec, false},
        {0, 2, false},   {UINT_MAX, kDec, false}, {5, UINT_MAX, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.found, AudsCodecGetSiteUser(c.channel, c.direction) != nullptr) << c.channel << "/" << c.direction;
        // A lookup without a record must still answer with the port of an unused one, so callers
        // of AudsCodecStreamPortID need no range check of their own.
        if (!c.found) {
            EXPECT_EQ(AUDS_CODEC_PORT_NONE, AudsCodecStreamPortID(c.channel, c.direction));
        }
    }
    // This range is not that of the records: channel 0 has a record but is not valid here, and 30
    // is valid here but has no record. AudsCodecChannelIsValid therefore cannot stand in for the
    // null check on AudsCodecGetSiteUser.
    for (const auto &v : {std::make_tuple(0u, 0u), std::make_tuple(1u, 1u), std::make_tuple(30u, 1u),
                          std::make_tuple(31u, 0u), std::make_tuple(UINT_MAX, 0u)}) {
        EXPECT_EQ(std::get<1>(v), AudsCodecChannelIsValid(std::get<0>(v))) << std::get<0>(v);
    }
    const AudsCodecSiteUser *free = AudsCodecGetSiteUser(7, kEnc);
    EXPECT_EQ(0, free->InUsed);
    EXPECT_EQ(AUDS_CODEC_PORT_NONE, free->CodecPort);
    EXPECT_EQ(AUDS_CODEC_CHANNEL_NONE, free->Channel);
}

TEST_F(StreamSiteTest, AddSetsTheRecordAndTheDefaultPortsByChannel)
{
    // An add derives the queues from the channel: base plus channel for local and remote play,
    // while the android queues begin at channel 1. Channel 0 gets AUD_QUE_NUM there, which names
    // no queue. Only the local port starts with local play enabled; the stream ports wait for a
    // connect.
    const struct {
        u32 port;
        u32 channel;
        u8 localOn;
        u32 localQ, remoteQ, androidQ;
    } cases[] = {
        {AUDS_CODEC_LOCAL_PORT0, 0, 1, Q_DEC_OUT01_AO_MATRIX_F, Q_DEC_OUT01_AI_MIX_F, AUD_QUE_NUM},
        {DecPort(1), 1, 0, Q_DEC_OUT01_AO_MATRIX_F + 1, Q_DEC_OUT01_AI_MIX_F + 1, Q_AI_INNER_PROJECTION_F},
        {DecPort(2), 2, 0, Q_DEC_OUT01_AO_MATRIX_F + 2, Q_DEC_OUT01_AI_MIX_F + 2, Q_AI_INNER_PROJECTION2_F},
        {DecPort(29), 29, 0, Q_DEC_OUT30_AO_MATRIX_F, Q_DEC_OUT30_AI_MIX_F, Q_AI_INNER_PROJECTION29_F},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0u, Add(c.port, c.channel, kDec)) << c.channel;
        const AudsCodecSiteUser *u = AudsCodecGetSiteUser(c.channel, kDec);
        EXPECT_EQ(1, u->InUsed);
        EXPECT_EQ(0, u->Start);
        EXPECT_EQ(c.port, u->CodecPort);
        EXPECT_EQ(c.channel, u->Channel);
        EXPECT_EQ(AUDS_CODEC_BUF_LEN, u->BufLen);
        EXPECT_EQ(0u, u->WritePos);
        EXPECT_EQ(c.localOn, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable) << c.channel;
        EXPECT_EQ(0, u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable);
        EXPECT_EQ(0, u->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].Enable);
        EXPECT_EQ(c.localQ, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].DstQueId) << c.channel;
        EXPECT_EQ(c.remoteQ, u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].DstQueId) << c.channel;
        EXPECT_EQ(c.androidQ, u->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].DstQueId) << c.channel;
        EXPECT_EQ(c.port, AudsCodecStreamPortID(c.channel, kDec));
        EXPECT_NE(0, u->UpdateTime.tv_sec);
    }
    EXPECT_EQ(1u, log_.Matching("add codec chnl, chnl[29]-codecPort[0xaa00001d] success").size());
}

TEST_F(StreamSiteTest, ChannelSearchesByPortAndDirection)
{
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kDec));
    ASSERT_EQ(0u, Add(DecPort(5), 5, kDec));
    ASSERT_EQ(0u, Add(EncPort(6), 6, kEnc));
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT1, 8, kEnc));
    const u32 none = AUDS_CODEC_CHANNEL_NONE;
    // The lookups go by the port stored in the record, not by its low bits: local port 1 was added
    // in channel 8 and is found there. 0xAA00001E has 30 in its low bits, one above the highest
    // stream channel.
    const struct {
        u32 port;
        u32 direction;
        u32 any;     // AudsCodecGetStreamChannel
        u32 stream;  // AudsCodecStreamCodecChannel
    } cases[] = {
        {DecPort(5), kDec, 5, 5},
        {DecPort(5), kEnc, none, none},
        {DecPort(5), 2, none, none},
        {EncPort(6), kEnc, 6, 6},
        {AUDS_CODEC_LOCAL_PORT0, kDec, 0, none},  // channel 0 is not searched for stream ports
        {AUDS_CODEC_LOCAL_PORT1, kEnc, 8, 8},
        {0xAA00001Eu, kDec, none, none},  // low bits above 29
        {0xCC000005u, kDec, none, none},  // neither decode nor encode
        {DecPort(7), kDec, none, none},   // valid but not added
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.any, AudsCodecGetStreamChannel(c.port, c.direction)) << std::hex << c.port << " " << c.direction;
        EXPECT_EQ(c.stream, AudsCodecStreamCodecChannel(c.port, c.direction))
            << std::hex << c.port << " " << c.direction;
    }
}

TEST_F(StreamSiteTest, UpdateRefusesNullInfoAndChannelsWithoutRecord)
{
    // A null info gives 0xEF000, while a channel or direction without a record gives 0xEF001, so a
    // caller can tell the two apart.
    EXPECT_EQ(0xEF000u, AudsCodecStreamUpdateConfig(nullptr, kDec, 1));
    EXPECT_EQ(1u, log_.Matching("Check pointer Failed ! streamInfo is NULL ~!").size());
    EXPECT_EQ(0xEF001u, Add(DecPort(5), 30, kDec));
    EXPECT_EQ(0xEF001u, Add(DecPort(5), UINT_MAX, kDec));
    EXPECT_EQ(0xEF001u, Add(DecPort(5), 5, 2));
    // The adjacent literals join without a space, so the expected text reads paramschannel[30].
    // The other two refusals print different channels and do not match, hence the count of one.
    EXPECT_EQ(1u, log_.Matching("update[1 0:del 1:add] codec channel using status failed, invalid "
                                "paramschannel[30]-codecPort[0xaa000005]")
                      .size());
    EXPECT_EQ(AUDS_CODEC_CHANNEL_NONE, AudsCodecGetStreamChannel(DecPort(5), kDec));
}

TEST_F(StreamSiteTest, DeleteFreesAndReAddRestoresDefaultPorts)
{
    ASSERT_EQ(0u, Add(DecPort(4), 4, kDec));
    AudsCodecSiteUser *u = AudsCodecGetSiteUser(4, kDec);
    // Written straight into the record to leave it dirty. The add that follows has to restore the
    // defaults and clear the counters even though no delete came in between.
    u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable = 1;
    u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].SendSuccess = 9;
    u->PutSuccess = 12;
    ASSERT_EQ(0u, Add(DecPort(4), 4, kDec));  // a re-add of a used record
    EXPECT_EQ(0, u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable);
    EXPECT_EQ(0u, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].SendSuccess);
    EXPECT_EQ(0u, u->PutSuccess);

    ASSERT_EQ(0u, Del(DecPort(4), 4, kDec));
    // The pointer taken before the delete is still good: a record is a fixed slot whose fields are
    // reset, and the next add in that channel fills the same slot.
    EXPECT_EQ(0, u->InUsed);
    EXPECT_EQ(AUDS_CODEC_PORT_NONE, u->CodecPort);
    EXPECT_EQ(AUDS_CODEC_CHANNEL_NONE, u->Channel);
    EXPECT_EQ(1u, log_.Matching("del codec chnl, chnl[4]-codecPort[0xaa000004] success").size());
    // Without callbacks the release fails and is only logged.
    EXPECT_EQ(1u, log_.Matching("dec stream release process failed, ret:0xef00a").size());
}

// ---- send-out ----

TEST_F(StreamSiteTest, SendOutSkipsRecordsNotInUseOrNotStartedAndRefusesNoRecord)
{
    const std::vector<i16> block(kFrame * 3, 5);
    EXPECT_EQ(0xEF000u, AudsDecodeSiteOutDataSendOut(30, 1, block.data(), kFrame));
    EXPECT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), kFrame));  // not in use
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kDec));
    // Twenty calls of 1152 samples make 23040, four times what the buffer holds. Had a stopped
    // record kept them, later calls would report a full buffer instead of 0.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), kFrame * 3));  // not started
    }
    EXPECT_EQ(0u, AudsCodecGetSiteUser(0, kDec)->PutSuccess);
    EXPECT_EQ(0u, Waiting(Q_DEC_OUT01_AO_MATRIX_F));
    ASSERT_EQ(0u, AudsDecodeStreamSwitchOut(AUDS_CODEC_LOCAL_PORT0, 1));
    EXPECT_EQ(0xEF000u, AudsDecodeSiteOutDataSendOut(0, 1, nullptr, kFrame));
    // No record holds this port, so there is nothing to start and the switch reports an error; for
    // a record that exists but is stopped, the send-out above simply returned 0.
    EXPECT_EQ(0xEF002u, AudsDecodeStreamSwitchOut(DecPort(9), 1));
}

// Blocks 1..9 after a start are dropped, 10..15 go out as silence, one
// 8 ms block always stays buffered.
TEST_F(StreamSiteTest, StartDropsNineBlocksThenSendsSilenceThenThePcm)
{
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kDec));
    ASSERT_EQ(0u, AudsDecodeStreamSwitchOut(AUDS_CODEC_LOCAL_PORT0, 1));
    const AudsCodecSiteUser *u = AudsCodecGetSiteUser(0, kDec);
    // Each block is filled with its own number, so a node's samples tell which block it came from.
    // Block 10 is the first one buffered and leaves only when block 11 arrives, so the queue stays
    // empty through block 10.
    for (i16 b = 1; b <= 20; b++) {
        const std::vector<i16> block(kFrame, b);
        ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), kFrame));
        if (b <= 10) {
            EXPECT_EQ(0u, Waiting(Q_DEC_OUT01_AO_MATRIX_F)) << b;
        }
    }
    // Dropped blocks count as put: 20 went in and 20 are counted, although only 11 were ever
    // buffered. zeroFrames stops at 15, made up of the 9 dropped blocks and the 6 sent as silence.
    EXPECT_EQ(20u, u->PutSuccess);
    EXPECT_EQ(15u, u->zeroFrames);
    EXPECT_EQ(kFrame, u->WritePos);
    EXPECT_EQ(kFrame, u->TotalLen);
    const std::vector<Node> nodes = TakeAll(Q_DEC_OUT01_AO_MATRIX_F);
    ASSERT_EQ(10u, nodes.size());  // blocks 10..19
    for (size_t i = 0; i < nodes.size(); i++) {
        // Node i holds block 10 + i. Node 5 is block 15, the last silent one, and node 6 is block
        // 16, the first whose samples come through.
        const i16 want = i < 6 ? 0 : static_cast<i16>(10 + i);
        EXPECT_EQ(1u, nodes[i].channels);
        EXPECT_EQ(5u, nodes[i].rateIndex);
        EXPECT_EQ(kFrame, nodes[i].samples);
        EXPECT_EQ(std::vector<i16>(kFrame, want), nodes[i].pcm) << "node " << i;
    }
    EXPECT_EQ(10u, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].SendSuccess);
    // Only the enabled port got them.
    EXPECT_EQ(0u, Waiting(Q_DEC_OUT01_AI_MIX_F));

    // A stop and a new start drop and silence again.
    ASSERT_EQ(0u, AudsDecodeStreamSwitchOut(AUDS_CODEC_LOCAL_PORT0, 0));
    EXPECT_EQ(0u, u->zeroFrames);
    ASSERT_EQ(0u, AudsDecodeStreamSwitchOut(AUDS_CODEC_LOCAL_PORT0, 1));
    // Of these eleven blocks nine are dropped, the tenth is held and the eleventh pushes it out as
    // silence. A single node also shows that block 20, still buffered at the stop, does not go out
    // after the new start.
    for (int b = 0; b < 11; b++) {
        const std::vector<i16> block(kFrame, 77);
        ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), kFrame));
    }
    const std::vector<Node> again = TakeAll(Q_DEC_OUT01_AO_MATRIX_F);
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(std::vector<i16>(kFrame, 0), again[0].pcm);
}

TEST_F(StreamSiteTest, BlockSizesDecideHowManyNodesLeave)
{
    // A block leaves only while more than 384 samples are held. For 960 the count goes 960, 576,
    // 192, which makes two nodes; for 769 it goes 769, 385, 1, also two. Exactly 384 sends
    // nothing, and a full buffer of 15 blocks sends 14.
    const struct {
        u32 samples;
        u32 nodes;
        u32 kept;
    } cases[] = {
        {kFrame, 0, kFrame},
        {960, 2, 192},
        {769, 2, 1},
        {AUDS_CODEC_BUF_LEN, 14, kFrame},
    };
    for (const auto &c : cases) {
        // Samples kept from the previous case would come out ahead of this case's data and shift
        // both the counts and the ramp, so each case starts over.
        ResetSites();
        Started(0, 1);
        // Past the silent blocks, so the data shows.
        AudsCodecGetSiteUser(0, kDec)->zeroFrames = AUDS_CODEC_ZERO_FRAMES;
        // Every sample holds its own index, at most 5759 and so within i16. The first sample of
        // node n must then be n * 384, which exposes a lost, repeated or shifted block.
        std::vector<i16> block(c.samples);
        for (u32 s = 0; s < c.samples; s++) {
            block[s] = static_cast<i16>(s);
        }
        ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), c.samples)) << c.samples;
        const std::vector<Node> nodes = TakeAll(Q_DEC_OUT01_AO_MATRIX_F);
        ASSERT_EQ(c.nodes, nodes.size()) << c.samples;
        for (size_t n = 0; n < nodes.size(); n++) {
            EXPECT_EQ(static_cast<i16>(n * kFrame), nodes[n].pcm[0]) << c.samples;
            EXPECT_EQ(static_cast<i16>(n * kFrame + kFrame - 1), nodes[n].pcm[kFrame - 1]) << c.samples;
        }
        const AudsCodecSiteUser *u = AudsCodecGetSiteUser(0, kDec);
        EXPECT_EQ(c.kept, u->WritePos) << c.samples;
        EXPECT_EQ(c.kept, u->TotalLen) << c.samples;
        // The kept samples moved to the front.
        EXPECT_EQ(static_cast<i16>(c.nodes * kFrame), u->Buf[0][0]) << c.samples;
    }
}

TEST_F(StreamSiteTest, ThreeChannelsLeaveEachFromItsOwnBuffer)
{
    Started(3, 3);
    AudsCodecGetSiteUser(3, kDec)->zeroFrames = AUDS_CODEC_ZERO_FRAMES;
    // A stream port is added with local play off. Setting the switch directly avoids a connect,
    // which would also need the matrix callback.
    AudsCodecGetSiteUser(3, kDec)->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable = 1;
    std::vector<i16> block;
    // The input planes are 768 samples long but the planes of a node only 384, so the send-out has
    // to gather from three separate places. Copying the input straight through would put 100 into
    // the second plane.
    for (i16 plane : {100, 200, 300}) {
        block.insert(block.end(), 2 * kFrame, plane);
    }
    ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(3, 3, block.data(), 2 * kFrame));
    const std::vector<Node> nodes = TakeAll(Q_DEC_OUT01_AO_MATRIX_F + 3);
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(3u, nodes[0].channels);
    std::vector<i16> want;
    for (i16 plane : {100, 200, 300}) {
        want.insert(want.end(), kFrame, plane);
    }
    EXPECT_EQ(want, nodes[0].pcm);
}

TEST_F(StreamSiteTest, OversizedBlocksAndTooManyChannelsAreRefused)
{
    Started(0, 1);
    AudsCodecSiteUser *u = AudsCodecGetSiteUser(0, kDec);
    const u32 putBefore = u->PutSuccess;
    // Large enough for four planes as well as for one plane of 5761 samples, so the oversized
    // counts just below match real data; only UINT_MAX goes beyond it.
    std::vector<i16> big(4 * (AUDS_CODEC_BUF_LEN + 1), 3);
    EXPECT_EQ(0xEF002u, AudsDecodeSiteOutDataSendOut(0, 4, big.data(), kFrame));
    EXPECT_EQ(AUDS_CODEC_ERR_BUF_FULL, AudsDecodeSiteOutDataSendOut(0, 1, big.data(), AUDS_CODEC_BUF_LEN + 1));
    EXPECT_EQ(AUDS_CODEC_ERR_BUF_FULL, AudsDecodeSiteOutDataSendOut(0, 1, big.data(), UINT_MAX));
    // Only the two blocks that found no room count as failed puts. The call with four channels is
    // refused with another code and leaves both counters alone.
    EXPECT_EQ(2u, u->PutFailed);
    EXPECT_EQ(putBefore, u->PutSuccess);
    // Held data still goes out after a refusal.
    u->zeroFrames = AUDS_CODEC_ZERO_FRAMES;
    std::vector<i16> part(5000, 4);
    u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable = 0;
    ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, part.data(), 300));
    u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable = 1;
    // 300 held plus 5760 new exceeds the buffer, so the block is refused whole: nothing is cut to
    // fit and the write position stays at 300.
    EXPECT_EQ(AUDS_CODEC_ERR_BUF_FULL, AudsDecodeSiteOutDataSendOut(0, 1, part.data(), AUDS_CODEC_BUF_LEN));
    EXPECT_EQ(300u, u->WritePos);
    // 300 and 500 make 800 held samples. Two blocks leave, since 800 and 416 are both above 384,
    // and 32 stay behind.
    ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, part.data(), 500));
    EXPECT_EQ(2u, TakeAll(Q_DEC_OUT01_AO_MATRIX_F).size());
    EXPECT_EQ(800u - 2 * kFrame, u->WritePos);
}

TEST_F(StreamSiteTest, AFullQueueLosesTheBlockForThatPortOnly)
{
    Started(0, 1);
    AudsCodecSiteUser *u = AudsCodecGetSiteUser(0, kDec);
    u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable = 1;
    u->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].Enable = 1;  // channel 0: no queue
    u32 err = 0;
    // Taken before anything is sent, so the later checks can show that each node is either waiting
    // in a queue or back in the pool.
    const u32 poolFree = AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err);
    const std::vector<i16> block(kFrame, 1);
    // The send-out returns 0 even when a port's queue refuses its node; such losses appear only in
    // that port's SendFailed. The first of the 13 blocks stays held, and blocks sent as silence
    // count like any other.
    for (int i = 0; i < 13; i++) {
        ASSERT_EQ(0u, AudsDecodeSiteOutDataSendOut(0, 1, block.data(), kFrame));
    }
    // 12 blocks left; the remote mixer's queue holds 10.
    EXPECT_EQ(12u, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].SendSuccess);
    EXPECT_EQ(0u, u->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].SendFailed);
    EXPECT_EQ(10u, u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].SendSuccess);
    EXPECT_EQ(2u, u->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].SendFailed);
    EXPECT_EQ(0u, u->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].SendSuccess);
    EXPECT_EQ(12u, u->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].SendFailed);
    EXPECT_EQ(12u, Waiting(Q_DEC_OUT01_AO_MATRIX_F));
    EXPECT_EQ(10u, Waiting(Q_DEC_OUT01_AI_MIX_F));
    // Refused nodes went back to the pool.
    EXPECT_EQ(poolFree - 22, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err));
    (void)TakeAll(Q_DEC_OUT01_AO_MATRIX_F);
    (void)TakeAll(Q_DEC_OUT01_AI_MIX_F);
    // With both queues drained the pool is back at its starting count, so neither the 2 nodes
    // refused by the full queue nor the 12 tries without a queue kept one.
    EXPECT_EQ(poolFree, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err));
}

// ---- connect and disconnect ----

TEST_F(StreamSiteTest, ConnectRefusesBadDecodePortsBeforeAnyTable)
{
    // Registered although no call is expected: if a bad port got past the check, the map call
    // would show up in the recorded list.
    ASSERT_EQ(0u, AudsCodecStreamRegOutputMatrixMapCtrlCb(MapCtrl));
    // The first three ids are refused by their form, with 0xEF000. DecPort(3) is well formed but
    // was never added, so its lookup yields AUDS_CODEC_CHANNEL_NONE, logged as -1, and the result
    // is 0xEF001.
    const struct {
        u32 port;
        u32 result;
        const char *line;
    } cases[] = {
        {0xAA00001Eu, 0xEF000, "invalid decode port[0xaa00001e]"},
        {0xBB000001u, 0xEF000, "invalid decode port[0xbb000001]"},
        {0xFFFFFFFFu, 0xEF000, "invalid decode port[0xffffffff]"},
        {DecPort(3), 0xEF001, "decChannel[-1] for decodePort[0xaa000003] is invalid"},
    };
    for (const auto &c : cases) {
        log_.Clear();
        EXPECT_EQ(c.result, AudsDecodeStreamConnectOutput(c.port, AUDS_CODEC_LOCAL_PORT0, 1)) << std::hex << c.port;
        EXPECT_EQ(1u, log_.Matching(c.line).size()) << c.line;
        EXPECT_EQ(1u, log_.Matching("check decode port[").size());
    }
    EXPECT_TRUE(MapCalls().empty());
}

TEST_F(StreamSiteTest, LocalPlayMapsBothInPortsThroughTheMatrixCallback)
{
    ASSERT_EQ(0u, Add(AUDS_CODEC_ENC_PORT_BASE, 2, kDec));  // 0xBB000000 is a valid decode port
    EXPECT_EQ(0xEF00Au, AudsDecodeStreamConnectOutput(AUDS_CODEC_ENC_PORT_BASE, AUDS_CODEC_LOCAL_PORT0, 1));
    EXPECT_EQ(1u, log_.Matching("mapCtrlCb not register").size());
    // The switch before the failing step stays set.
    EXPECT_EQ(1, AudsCodecGetSiteUser(2, kDec)->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable);

    ASSERT_EQ(0u, AudsCodecStreamRegOutputMatrixMapCtrlCb(MapCtrl));
    EXPECT_EQ(1u, log_.Matching("register mapCtrlCb").size());
    EXPECT_EQ(0u, AudsDecodeStreamConnectOutput(AUDS_CODEC_ENC_PORT_BASE, AUDS_CODEC_LOCAL_PORT0, 1));
    // The in-ports come from the record's channel, here 2, and not from the port's low bits, which
    // are 0: 98 + 2 * 2 = 102 for left and 103 for right. Left goes to out-port 0 and right to
    // out-port 2, each in its own call.
    EXPECT_EQ((std::vector<Call>{{0, 102, 1}, {2, 103, 1}}), MapCalls());
    EXPECT_EQ(1u, log_.Matching("set decodePort[0xbb000000] connect[1] to outPort[0x0] success").size());

    ClearCalls();
    EXPECT_EQ(0u, AudsDecodeStreamConnectOutput(AUDS_CODEC_ENC_PORT_BASE, AUDS_CODEC_LOCAL_PORT0, 0));
    EXPECT_EQ((std::vector<Call>{{0, 102, 0}, {2, 103, 0}}), MapCalls());
    EXPECT_EQ(0, AudsCodecGetSiteUser(2, kDec)->OutPort[AUDS_CODEC_OUT_LOCAL_PLAY].Enable);

    // A failing entry stops the map.
    ClearCalls();
    // A callback's result is handed back unchanged. Left fails here, so right is never asked for
    // and only one call is recorded.
    g_mapResult = 0x77;
    EXPECT_EQ(0x77u, AudsDecodeStreamConnectOutput(AUDS_CODEC_ENC_PORT_BASE, AUDS_CODEC_LOCAL_PORT0, 1));
    EXPECT_EQ(1u, MapCalls().size());
    EXPECT_EQ(1u, log_.Matching("set local play matrix inport[102] map[1] to outPort[0] failed, ret:0x77").size());
    EXPECT_EQ(1u, log_.Matching("set decodePort[0xbb000000] connect[1] to outPort[0x0] failed, ret[0x77]").size());
}

TEST_F(StreamSiteTest, RemotePlayNeedsAnEncodeStreamInUseAndTheMixerCallback)
{
    ASSERT_EQ(0u, Add(DecPort(4), 4, kDec));
    // The encode port is well formed but no record holds it yet. The in-use check comes before the
    // mixer callback is needed, so this error appears although no callback is registered either.
    EXPECT_EQ(AUDS_CODEC_ERR_NOT_IN_USE, AudsDecodeStreamConnectOutput(DecPort(4), EncPort(3), 1));
    EXPECT_EQ(1u, log_.Matching("encChannel[-1] decodePort[0xaa000004] is invalid or not in used").size());
    ASSERT_EQ(0u, Add(EncPort(3), 3, kEnc));
    EXPECT_EQ(0xEF00Au, AudsDecodeStreamConnectOutput(DecPort(4), EncPort(3), 1));
    EXPECT_EQ(1u, log_.Matching("mixerInCtrlCb not register").size());

    ASSERT_EQ(0u, AudsCodecStreamRegRemoteMixerInputCtrlCb(MixerCtrl));
    EXPECT_EQ(0u, AudsDecodeStreamConnectOutput(DecPort(4), EncPort(3), 1));
    // Decode channel 4 is mixer in-port 67 + 4 = 71, and the encode port's low bits, 3, give
    // out-port 25 + 3 = 28.
    EXPECT_EQ((std::vector<Call>{{67 + 4, 25 + 3, 1}}), MixerCalls());
    EXPECT_EQ(1, AudsCodecGetSiteUser(4, kDec)->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable);
    EXPECT_EQ(1u, log_.Matching("switch[1] mixer decChannel[4] to outport[28] ok").size());

    ClearCalls();
    g_mixerResult = 0x55;
    EXPECT_EQ(0x55u, AudsDecodeStreamConnectOutput(DecPort(4), EncPort(3), 0));
    EXPECT_EQ(1u,
              log_.Matching("switch[0] remote mixer inport for decChannel[4] failed, ctrl failed, ret:0x55").size());
    // The send switch goes off before the mixer is asked and stays off when the mixer refuses.
    // After a failed disconnect the record sends no more blocks to the remote queue, even though
    // the caller got an error.
    EXPECT_EQ(0, AudsCodecGetSiteUser(4, kDec)->OutPort[AUDS_CODEC_OUT_REMOTE_PLAY].Enable);
}

// Output device records of the device table, removed again at the end.
class DeviceRecords {
public:
    // The second value of each pair is stored in adaptId, the field that a connect compares with
    // the AUDS_CODEC_OUTPORT types.
    DeviceRecords(std::initializer_list<std::pair<u32, u32>> portAndType)
    {
        for (const auto &p : portAndType) {
            auto rec = std::make_unique<AudOutDeviceCap>();
            memset(rec.get(), 0, sizeof(AudOutDeviceCap));
            rec->caps.portId = p.first;
            rec->adaptId = p.second;
            // Unlike most engine calls in these tests, this one reports success with a value other
            // than 0.
            EXPECT_NE(0u, AudmAddOutDeviceCapacity(rec.get()));
            ports_.push_back(p.first);
        }
    }
    ~DeviceRecords()
    {
        for (u32 port : ports_) {
            (void)AudmDeleteOutDeviceCapacity(port);
        }
    }
    // A copy would delete the same ports from the device table a second time when it is destroyed.
    DeviceRecords(const DeviceRecords &) = delete;
    DeviceRecords &operator=(const DeviceRecords &) = delete;

private:
    std::vector<u32> ports_;
};

TEST_F(StreamSiteTest, DeviceOutPortsByType)
{
    // 0x3002 has a type that no decode stream connects to, and 0x3009 is left out of the table
    // altogether. Both give 0xEF002, but only the missing one logs that portCapPtr is NULL.
    DeviceRecords devices{{0x3001, AUDS_CODEC_OUTPORT_SUBMIX}, {0x3002, 5}};
    ASSERT_EQ(0u, Add(DecPort(6), 6, kDec));
    EXPECT_EQ(0xEF002u, AudsDecodeStreamConnectOutput(DecPort(6), 0x3009, 1));
    EXPECT_EQ(
        1u,
        log_.Matching("set decodePort[0xaa000006] connect[1] to outPort[0x3009] failed, portCapPtr is NULL").size());
    EXPECT_EQ(0xEF002u, AudsDecodeStreamConnectOutput(DecPort(6), 0x3002, 1));  // neither android nor submix

    EXPECT_EQ(0xEF00Au, AudsDecodeStreamConnectOutput(DecPort(6), 0x3001, 1));
    ASSERT_EQ(0u, AudsCodecStreamRegOutputMatrixMapCtrlCb(MapCtrl));
    EXPECT_EQ(0u, AudsDecodeStreamConnectOutput(DecPort(6), 0x3001, 1));
    // Channel 6 has in-ports 98 + 12 = 110 and 111. A submix device takes them at out-ports 75 and
    // 76, where local play uses 0 and 2.
    EXPECT_EQ((std::vector<Call>{{75, 110, 1}, {76, 111, 1}}), MapCalls());
    EXPECT_EQ(1u, log_.Matching("set dec matrix inport[111] map[1] to outPort[76] success").size());
}

TEST_F(StreamSiteTest, AndroidOutPortSwitchesAndTellsTheControlTask)
{
    InEngineProcess([] {
        // The control task's receiver exists before anything is added, so no message is sent
        // without one. The queues and records are then set up inside this block again instead of
        // relying on SetUp.
        EngineTask ctrl("AUDCTRL");
        ASSERT_EQ(0u, AudsInitSysQue());
        ResetSites();
        DeviceRecords devices{{0x3003, AUDS_CODEC_OUTPORT_ANDROID}};
        ASSERT_EQ(0u, Add(DecPort(2), 2, kDec));
        ASSERT_EQ(0u, AudsDecodeStreamConnectOutput(DecPort(2), 0x3003, 1));
        EXPECT_EQ(1, AudsCodecGetSiteUser(2, kDec)->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].Enable);
        ASSERT_EQ(0u, AudsDecodeStreamConnectOutput(DecPort(2), 0x3003, 0));
        EXPECT_EQ(0, AudsCodecGetSiteUser(2, kDec)->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].Enable);
        std::vector<Got> got;
        for (const Got &g : ctrl.Drain()) {
            // Adding a stream port sends an aux event of its own, so the messages are filtered
            // down to the android source ones.
            if (g.msg.msgId == MSG_ANDROID_OUT_DECODE_SOURCE) {
                got.push_back(g);
            }
        }
        ASSERT_EQ(2u, got.size());
        for (u32 i = 0; i < 2; i++) {
            EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDDEC), got[i].msg.taskId);
            EXPECT_EQ(static_cast<u64>(Q_AI_INNER_PROJECTION2_F), got[i].msg.sdwParam1);
            // The connect comes first and carries 1, the disconnect second and carries 0, so 1 - i
            // checks the order as well as the values.
            EXPECT_EQ(1u - i, got[i].msg.sdwParam2);
        }
    });
}

// ---- releases and messages of add and delete ----

TEST_F(StreamSiteTest, DecodeDeleteReleasesLocalPlayAndTheRemoteMixer)
{
    ASSERT_EQ(0u, AudsCodecStreamRegOutputMatrixMapCtrlCb(MapCtrl));
    ASSERT_EQ(0u, AudsCodecStreamRegRemoteMixerInputCtrlCb(MixerCtrl));
    ASSERT_EQ(0u, Add(DecPort(1), 1, kDec));
    ASSERT_EQ(0u, Add(EncPort(2), 2, kEnc));
    ASSERT_EQ(0u, AudsDecodeStreamConnectOutput(DecPort(1), EncPort(2), 1));
    ClearCalls();
    ASSERT_EQ(0u, Del(DecPort(1), 1, kDec));
    // The release unmaps local play without looking at whether it was connected; this test never
    // connected it. Channel 1 has in-ports 98 + 2 = 100 and 101.
    EXPECT_EQ((std::vector<Call>{{0, 100, 0}, {2, 101, 0}}), MapCalls());
    std::vector<Call> want;
    // The remote release does not remember which encode stream was connected, here out-port 27. It
    // switches in-port 67 + 1 = 68 off towards all twelve out-ports from 25 to 36, in ascending
    // order.
    for (u32 out = 25; out <= 36; out++) {
        want.push_back(Call{68, out, 0});
    }
    EXPECT_EQ(want, MixerCalls());
    EXPECT_EQ(1u,
              log_.Matching("dec stream release, set decodePort[0xaa000001] disconnect all outPort success").size());
    EXPECT_EQ(0, AudsCodecGetSiteUser(1, kDec)->InUsed);
}

TEST_F(StreamSiteTest, EncodeDeleteDisconnectsEveryDecodeChannelInUse)
{
    ASSERT_EQ(0u, AudsCodecStreamRegRemoteMixerInputCtrlCb(MixerCtrl));
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kDec));
    ASSERT_EQ(0u, Add(DecPort(7), 7, kDec));
    ASSERT_EQ(0u, Add(EncPort(4), 4, kEnc));
    ASSERT_EQ(0u, Del(EncPort(4), 4, kEnc));
    // Neither decode stream was connected to this encode stream, yet both are switched off: being
    // in use is what counts. The in-ports are 67 + 0 and 67 + 7, the out-port is 25 + 4.
    EXPECT_EQ((std::vector<Call>{{67, 29, 0}, {74, 29, 0}}), MixerCalls());
    EXPECT_EQ(0, AudsCodecGetSiteUser(4, kEnc)->InUsed);

    // The local loop's encode stream needs nothing.
    ClearCalls();
    ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kEnc));
    ASSERT_EQ(0u, Del(AUDS_CODEC_LOCAL_PORT0, 0, kEnc));
    EXPECT_TRUE(MixerCalls().empty());
    EXPECT_EQ(
        1u, log_.Matching("local loop enc stream release, no need set all dec stream disconnect encodePort[0]").size());
}

TEST_F(StreamSiteTest, AddAndDeleteTellTheControlTask)
{
    InEngineProcess([] {
        EngineTask ctrl("AUDCTRL");
        ASSERT_EQ(0u, AudsInitSysQue());
        ResetSites();
        ASSERT_EQ(0u, Add(DecPort(7), 7, kDec));              // a stream port: aux event
        ASSERT_EQ(0u, Add(AUDS_CODEC_LOCAL_PORT0, 0, kDec));  // the local port: none
        // Set by hand so that the delete has a water mark to switch off; with 0 here the second
        // expected message would not be sent.
        AudsCodecGetSiteUser(7, kDec)->waterMark = 1;
        ASSERT_EQ(0u, Del(DecPort(7), 7, kDec));
        EXPECT_EQ(0, AudsCodecGetSiteUser(7, kDec)->waterMark);
        std::vector<std::tuple<u32, u32, u64, u64>> got;
        for (const Got &g : ctrl.Drain()) {
            got.emplace_back(g.msg.taskId, g.msg.msgId, g.msg.sdwParam1, g.msg.sdwParam2);
        }
        const u32 dec = AUD_TASK_AUDDEC;
        // The whole sequence is compared without a filter, so it also shows that adding the local
        // port and deleting the stream port send no aux event. A new message on either path has to
        // be added here.
        EXPECT_EQ((std::vector<std::tuple<u32, u32, u64, u64>>{{dec, MSG_TRIGGER_CLOUD_CONF_AUX_EVENT, 0, 0},
                                                               {dec, MSG_SET_WATER_MARK_ENABLE, 0, 0}}),
                  got);
    });
}

// The auto-mixer adds and deletes encode streams while the decode task
// connects to them and sends.
TEST_F(StreamSiteTest, EncodeUpdatesRaceDecodeConnectsAndSends)
{
    ASSERT_EQ(0u, AudsCodecStreamRegRemoteMixerInputCtrlCb(MixerCtrl));
    Started(1, 1);
    AudsSetTraceOn(AUD_TRACE_INFO, 0);
    // This thread changes only the encode record and the test thread only the decode ones, the
    // same split of owners as in the engine. An encode delete still looks at which decode channels
    // are in use, and that is where the two meet.
    std::thread mixer([] {
        for (int i = 0; i < 300; i++) {
            (void)Add(EncPort(5), 5, kEnc);
            (void)Del(EncPort(5), 5, kEnc);
        }
    });
    const std::vector<i16> block(kFrame, 9);
    for (int i = 0; i < 300; i++) {
        // The result depends on whether record 5 is in use at that moment. Any other code would be
        // an error, because the mixer callback is registered and returns 0.
        const u32 ret = AudsDecodeStreamConnectOutput(DecPort(1), EncPort(5), 1);
        EXPECT_TRUE(ret == 0 || ret == AUDS_CODEC_ERR_NOT_IN_USE) << std::hex << ret;
        EXPECT_EQ(0u, AudsDecodeSiteOutDataSendOut(1, 1, block.data(), kFrame));
        (void)TakeAll(Q_DEC_OUT01_AI_MIX_F + 1);
    }
    mixer.join();
    // Read only after the join; the thread's last step is a delete, so the record must end up
    // free.
    EXPECT_EQ(0, AudsCodecGetSiteUser(5, kEnc)->InUsed);
}

// ---- printout and names ----

TEST_F(StreamSiteTest, PrintoutListsEveryRecordAndIsCutAtSize)
{
    char small[32];
    EXPECT_EQ(0, AudsCodecSitePrintUsingStatus(nullptr, 100));
    EXPECT_EQ(0, AudsCodecSitePrintUsingStatus(small, 0));
    EXPECT_EQ(0, AudsCodecSitePrintUsingStatus(small, -1));
    // The size includes the closing zero, so 32 bytes hold 31 characters, and the count returned
    // is what was written, not what the full table would need.
    EXPECT_EQ(31, AudsCodecSitePrintUsingStatus(small, sizeof(small)));
    EXPECT_EQ(std::string("SiteType   Channel    CodecPort"), small);

    ASSERT_EQ(0u, Add(DecPort(5), 5, kDec));
    std::vector<char> text(200000);
    const i32 n = AudsCodecSitePrintUsingStatus(text.data(), static_cast<i32>(text.size()));
    const std::string all(text.data());
    ASSERT_EQ(static_cast<size_t>(n), all.size());
    EXPECT_NE(std::string::npos, all.find("decode     5          0xaa000005 1          0          "));
    // A record not in use prints AUDS_CODEC_PORT_NONE, 0x00CCDDEE, without its leading zeros.
    EXPECT_NE(std::string::npos, all.find("encode     5          0xccddee   0          0          "));
    size_t rows = 0;
    for (size_t at = all.find("PortName"); at != std::string::npos; at = all.find("PortName", at + 1)) {
        rows++;
    }
    // One heading for each record: 30 channels in 2 directions, whether in use or not.
    EXPECT_EQ(60u, rows);
    EXPECT_NE(std::string::npos, all.find("decode     5          5760         0            0            0"));
    EXPECT_NE(std::string::npos, all.find("local_play           0            139          0            0"));
}

TEST(StreamSiteNames, TablesAndOutOfRange)
{
    // Bitrates are looked up by their kbps value, so there are gaps inside the range: 63 has a
    // name while 62 gives Unknow. The other tables are tried at their last entry or just past it,
    // and UINT_MAX must not index any table.
    const struct {
        const char *(*fn)(u32);
        u32 index;
        const char *name;
    } cases[] = {
        {AudGetProtocolName, 0, "g711u"},         {AudGetProtocolName, 12, "arm"},
        {AudGetProtocolName, 18, "pcm"},          {AudGetProtocolName, 19, "Unknow"},
        {AudGetSampleRateName, 0, "0"},           {AudGetSampleRateName, 2, "22500"},
        {AudGetSampleRateName, 5, "48000"},       {AudGetSampleRateName, 6, "Unknow"},
        {AudGetSampleRateName, 8, "Unknow"},      {AudGetStreamDirectName, 0, "rcv"},
        {AudGetStreamDirectName, 1, "snd"},       {AudGetStreamDirectName, 2, "Unknow"},
        {AudGetStreamTypeName, 3, "android"},     {AudGetStreamTypeName, 5, "submix"},
        {AudGetStreamTypeName, 6, "Unknow"},      {AudGetBitrateName, 7, "7k"},
        {AudGetBitrateName, 63, "63k"},           {AudGetBitrateName, 128, "128k"},
        {AudGetBitrateName, 0, "Unknow"},         {AudGetBitrateName, 62, "Unknow"},
        {AudGetBitrateName, 129, "Unknow"},       {AudGetFecEMakeModeName, 0, "100%"},
        {AudGetFecEMakeModeName, 3, "33%"},       {AudGetFecEMakeModeName, 4, "Unknow"},
        {AudGetProtocolName, UINT_MAX, "Unknow"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.name, c.fn(c.index)) << c.index;
    }
}

}  // namespace
