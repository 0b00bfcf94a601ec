// Channel stream tasks: the channel table, codec attributes, receive
// capabilities, connections and control commands.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_stream_task.h"

namespace {

// Creates channels in the stream task table and checks what the server stores in them. A channel
// is a pair of tasks, RTP and RTCP; AudioStreamCreate returns the port by which both are looked up
// again, with the direction in its top byte and the slot in its low bits. The table outlives a
// test, and many expectations name exact ports, so they hold only if the slots start out free; the
// fixture sees to that by deleting both tasks after a test.
AudStreamTask *Rtp(u32 usage, u32 direction, u32 port)
{
    return AudioGetStreamTask(usage, direction, port);
}

// Deletes both tasks of every channel a test created.
class AudStreamTaskTest : public ::testing::Test {
protected:
    // Tries the slots of both usages and directions, so tests need not keep track of their ports.
    // A slot can have no task at all (assistant slots from 2 up) or one that is not in use, and
    // deleting an unused task returns AUD_ERR_STREAM_UNUSED, hence the two checks before the
    // deletes.
    void TearDown() override
    {
        for (u32 usage : {AUD_USAGE_CONF, AUD_USAGE_ASSIST}) {
            for (u32 d = 0; d < 2; d++) {
                for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
                    u32 port = (d == 0 ? AUD_PORT_IN_BASE : AUD_PORT_OUT_BASE) + s;
                    AudStreamTask *rtp = AudioGetStreamTask(usage, d, port);
                    if (rtp != nullptr && rtp->used) {
                        EXPECT_EQ(0u, AudioStreamDelete(rtp));
                        EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(usage, d, port)));
                    }
                }
            }
        }
    }

    // Sends one codec message to both tasks of a conference channel. The results are OR-ed, so 0
    // means that both calls returned 0, while a nonzero result need not equal either error code.
    u32 SetCodec(u32 port, u32 direction, const AudCodecParam &param)
    {
        AudCodecMsgData data{port, param};
        AudioMsg msg{};
        msg.msgId = direction == AUD_PORT_DIRECT_OUT ? MSG_SET_SEND_CODEC : MSG_SET_RCV_CODEC;
        // The message carries the address of a local, which is valid only until SetCodec returns,
        // so the control call has to be done with the data by then.
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        u32 a = AudioStreamTaskCtrl(AudioGetStreamTask(AUD_USAGE_CONF, direction, port), AUD_STREAM_CTRL_SET_CODEC,
                                    &msg);
        u32 b = AudioStreamTaskCtrl(AudioGetRtcpStreamTask(AUD_USAGE_CONF, direction, port),
                                    AUD_STREAM_CTRL_SET_CODEC, &msg);
        return a | b;
    }
};

// Slot 0 is not given to conference channels: the ports run from 0xAA000001 to 0xAA00001D, and the
// thirtieth create finds no slot left.
TEST_F(AudStreamTaskTest, ThirtyReceiveCreatesFillSlotsOneTo29)
{
    for (u32 i = 1; i <= 29; i++) {
        EXPECT_EQ(0xAA000000u + i, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN)) << i;
    }
    // 0xCCDDEE is what a create returns instead of a port; the same value stands in peerPort while
    // a task has no peer.
    EXPECT_EQ(0xCCDDEEu, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN));
    // The send side is independent of the receive side.
    EXPECT_EQ(0xBB000001u, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT));
    AudStreamTask *rtp = Rtp(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, 0xAA000003u);
    AudStreamTask *rtcp = AudioGetRtcpStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, 0xAA000003u);
    ASSERT_NE(nullptr, rtp);
    ASSERT_NE(nullptr, rtcp);
    EXPECT_STREQ("conf_in_rtp", rtp->name);
    EXPECT_STREQ("conf_out_rtcp", rtcp->name);
    EXPECT_EQ(rtp->portId, rtcp->portId);
    EXPECT_EQ(1u, rtcp->used);
    EXPECT_EQ(AUD_PROTOCOL_NONE, rtp->naeAttr.protocol);
    EXPECT_EQ(50u, rtp->gain);
    EXPECT_EQ(0xCCDDEEu, rtp->peerPort);
    EXPECT_STREQ("que_conf_dec", rtp->queAttr.queName);
    EXPECT_STREQ("que_rtcp_send", rtcp->queAttr.queName);
    EXPECT_EQ(1u, rtp->naeAttr.type);
    EXPECT_EQ(4u, rtcp->naeAttr.type);
    // A freed slot is the next one taken.
    ASSERT_EQ(0u, AudioStreamDelete(rtp));
    ASSERT_EQ(0u, AudioStreamDelete(rtcp));
    EXPECT_EQ(AUD_ERR_STREAM_UNUSED, AudioStreamDelete(rtp));
    // Slots 1, 2 and 4 to 29 are still taken, so this create can return no other slot.
    EXPECT_EQ(0xAA000003u, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN));
}

// Unlike conference channels, assistant ones start at slot 0, and the third receive create already
// fails. Past the last assistant slot the lookup gives null, whereas an unused conference slot
// still gives its task.
TEST_F(AudStreamTaskTest, AssistantUsesSlotsZeroAndOne)
{
    EXPECT_EQ(0xAA000000u, AudioStreamCreate(AUD_USAGE_ASSIST, AUD_PORT_DIRECT_IN));
    EXPECT_EQ(0xAA000001u, AudioStreamCreate(AUD_USAGE_ASSIST, AUD_PORT_DIRECT_IN));
    EXPECT_EQ(0xCCDDEEu, AudioStreamCreate(AUD_USAGE_ASSIST, AUD_PORT_DIRECT_IN));
    EXPECT_STREQ("ai_in_rtp", Rtp(AUD_USAGE_ASSIST, 0, 0xAA000000u)->name);
    EXPECT_EQ(nullptr, Rtp(AUD_USAGE_ASSIST, 0, 0xAA000002u));
    EXPECT_EQ(0xCCDDEEu, AudioStreamCreate(3, 0));
    EXPECT_EQ(0xCCDDEEu, AudioStreamCreate(0, 2));
}

TEST_F(AudStreamTaskTest, PortLookup)
{
    ASSERT_EQ(0xBB000001u, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT));
    // No receive channel exists here, so a hit means that the slot has a task, used or not. Slot
    // 0x1D (29) is found and 0x1E (30) is past the end. The 0xBB prefix is accepted although the
    // lookup asks for direction 0, 0xCC is not, and the extra bit in 0xAA010001 between prefix and
    // slot makes no difference.
    struct Case {
        u32 port;
        bool found;
    } cases[] = {{0xAA000001u, true}, {0xBB00001Du, true}, {1u, true},           {0xAA00001Eu, false},
                 {0xCC000001u, false}, {2u, false},        {0xAA010001u, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.found, Rtp(AUD_USAGE_CONF, 0, c.port) != nullptr) << std::hex << c.port;
    }
    EXPECT_EQ(nullptr, AudioGetSpeficTypeStreamTask(AUD_USAGE_CONF, 1, 0xBB000001u, 2));
    EXPECT_EQ(Rtp(AUD_USAGE_CONF, 1, 0xBB000001u), AudioGetSpeficTypeStreamTask(AUD_USAGE_CONF, 1, 0xBB000001u, 0));
    EXPECT_EQ(AudioGetRtcpStreamTask(AUD_USAGE_CONF, 1, 0xBB000001u),
              AudioGetSpeficTypeStreamTask(AUD_USAGE_CONF, 1, 0xBB000001u, 1));
}

TEST_F(AudStreamTaskTest, CodecProtocolTranslation)
{
    // The engine number of codecs 13 and 2 depends on the bit rate as well: codec 13 at 32000 is
    // stored as 15, yet AudEncProtocolTrans reports 13 again. Codecs 9, 17 and 18 keep their
    // number. The rows ask for 2 channels, but only 9 and 18 get them.
    struct Case {
        u32 codec, rate, chnl;
        u32 engineProtocol, reported, channels;
    } cases[] = {
        {13, 32000, 2, 15, 13, 1}, {13, 24000, 2, 14, 13, 1}, {13, 48000, 2, 13, 13, 1},
        {2, 56000, 2, 3, 2, 1},    {2, 64000, 2, 4, 2, 1},    {2, 48000, 2, 2, 2, 1},
        {9, 48000, 2, 9, 9, 2},    {17, 32000, 2, 17, 17, 1}, {18, 1000, 2, 18, 18, 2},
    };
    u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT);
    u32 inPort = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    for (const Case &c : cases) {
        AudCodecParam p{};
        p.codec = c.codec;
        p.rate = c.rate;
        p.chnl = c.chnl;
        p.sample = 32000;
        p.pt = 100;
        p.redPT = 101;
        p.volumeEnable = 1;
        p.minRate = 7;
        ASSERT_EQ(0u, SetCodec(port, AUD_PORT_DIRECT_OUT, p));
        AudStreamTask *t = Rtp(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT, port);
        EXPECT_EQ(c.engineProtocol, t->naeAttr.protocol) << c.codec << "@" << c.rate;
        EXPECT_EQ(c.channels, t->naeAttr.channels) << c.codec << "@" << c.rate;
        EXPECT_EQ(port, t->naeAttr.track);
        EXPECT_EQ(1u, t->volumeEnable);
        EXPECT_EQ(7u, t->minRate);
        u32 reported = 0;
        ASSERT_EQ(0u, AudEncProtocolTrans(port, &reported));
        EXPECT_EQ(c.reported, reported) << c.codec << "@" << c.rate;
        EXPECT_EQ(c.engineProtocol, AudioGetRtcpStreamTask(AUD_USAGE_CONF, 1, port)->naeAttr.protocol);
        // Codec 18 overrides the requested values: payload type 100 becomes 116, sample rate 32000
        // becomes 48000 and bit rate 1000 becomes 64000.
        if (c.codec == 18) {
            EXPECT_EQ(127u, t->naeAttr.redPayloadType);
            EXPECT_EQ(116u, t->naeAttr.payloadType);
            EXPECT_EQ(48000u, t->naeAttr.sampleFreq);
            EXPECT_EQ(64000u, t->naeAttr.bitRate);
        } else {
            EXPECT_EQ(100u, t->naeAttr.payloadType);
            EXPECT_EQ(c.rate, t->naeAttr.bitRate);
        }
    }
    AudCodecParam p{};
    p.codec = 13;
    p.rate = 32000;
    ASSERT_EQ(0u, SetCodec(inPort, AUD_PORT_DIRECT_IN, p));
    u32 reported = 0;
    ASSERT_EQ(0u, AudDecProtocolTrans(inPort, &reported));
    EXPECT_EQ(13u, reported);
    EXPECT_EQ(AUD_ERR_NO_STREAM, AudEncProtocolTrans(0xAA00001Eu, &reported));
}

TEST_F(AudStreamTaskTest, DecoderReportRefreshesTheReceiveCodec)
{
    u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    // Word 1 holds the port, 3 the protocol, 4 an index into the sample rates, 5 the bit rate, 6
    // the channels and 7 the payload type. No codec was set before, so the attributes checked
    // below come from the report: 64 becomes 64000 and index 5 becomes 48000.
    u32 report[14] = {};
    report[1] = port;
    report[3] = 17;  // opus
    report[4] = 5;   // 48000
    report[5] = 64;  // kbit/s
    report[6] = 2;
    report[7] = 111;
    ASSERT_EQ(0u, AudSerResetStreamInfo(port, 0, 0, report));
    AudStreamTask *t = Rtp(AUD_USAGE_CONF, 0, port);
    EXPECT_EQ(17u, t->naeAttr.protocol);
    EXPECT_EQ(17u, t->reportProtocol);
    EXPECT_EQ(48000u, t->naeAttr.sampleFreq);
    EXPECT_EQ(64000u, t->naeAttr.bitRate);
    EXPECT_EQ(2u, t->naeAttr.channels);
    EXPECT_EQ(111u, t->naeAttr.payloadType);
    report[5] = 32;  // same protocol: nothing changes
    ASSERT_EQ(0u, AudSerResetStreamInfo(port, 0, 0, report));
    EXPECT_EQ(64000u, t->naeAttr.bitRate);
}

TEST_F(AudStreamTaskTest, ReceiveCapabilitiesAreStoredOnceUpToThirty)
{
    u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    AudStreamTask *t = Rtp(AUD_USAGE_CONF, 0, port);
    AudCodecParam cap{};
    cap.codec = 17;
    ASSERT_EQ(0u, AudioSetStreamCodecParams(t, &cap));
    cap.doaFlag = 1;  // not one of the 15 codec words
    ASSERT_EQ(0u, AudioSetStreamCodecParams(t, &cap));
    int used = 0;
    for (const AudRcvCap &c : t->caps) {
        used += c.used ? 1 : 0;
    }
    EXPECT_EQ(1, used);
    // 29 further rates join the first entry, whose rate is 0, and fill the list. A new rate of 99
    // is then refused with -1.
    for (u32 i = 1; i < 30; i++) {
        cap.rate = i;
        ASSERT_EQ(0u, AudioSetStreamCodecParams(t, &cap)) << i;
    }
    cap.rate = 99;
    EXPECT_EQ((u32)-1, AudioSetStreamCodecParams(t, &cap));
    AudStreamTask *unused = Rtp(AUD_USAGE_CONF, 0, 0xAA00001Du);
    EXPECT_EQ(AUD_ERR_STREAM_UNUSED, AudioSetStreamCodecParams(unused, &cap));
}

TEST_F(AudStreamTaskTest, ConnectRecordsThePeer)
{
    for (int i = 0; i < 3; i++) {
        AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    }
    for (int i = 0; i < 2; i++) {
        AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT);
    }
    // The third argument 0 connects and 1 disconnects. The peer is recorded on the receive task;
    // the send task keeps 0xCCDDEE, the value that a disconnect also restores on the receive side.
    ASSERT_EQ(0u, AudSetConnectPort(0xAA000003u, 0xBB000002u, 0));
    EXPECT_EQ(0xBB000002u, Rtp(AUD_USAGE_CONF, 0, 0xAA000003u)->peerPort);
    EXPECT_EQ(0xCCDDEEu, Rtp(AUD_USAGE_CONF, 1, 0xBB000002u)->peerPort);
    ASSERT_EQ(0u, AudSetConnectPort(0xAA000003u, 0xBB000002u, 1));
    EXPECT_EQ(0xCCDDEEu, Rtp(AUD_USAGE_CONF, 0, 0xAA000003u)->peerPort);
}

TEST_F(AudStreamTaskTest, ControlCommands)
{
    u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT);
    AudStreamTask *t = Rtp(AUD_USAGE_CONF, 1, port);
    u32 id = 0x1234;
    EXPECT_EQ(AUD_ERR_NO_STREAM, AudioStreamTaskCtrl(nullptr, 0, &id));
    EXPECT_EQ(AUD_ERR_NO_STREAM, AudioStreamTaskCtrl(t, 0, nullptr));
    EXPECT_EQ(AUD_ERR_UNKNOWN_CMD, AudioStreamTaskCtrl(t, 9, &id));
    EXPECT_EQ(AUD_ERR_STREAM_UNUSED, AudioStreamTaskCtrl(Rtp(AUD_USAGE_CONF, 1, 0xBB00001Du), 0, &id));
    ASSERT_EQ(0u, AudioStreamTaskCtrl(t, AUD_STREAM_CTRL_SET_QUE_ID, &id));
    EXPECT_EQ(0x1234u, t->queAttr.extQueId);
    EXPECT_EQ(1u, t->isActivated.load());  // a conference send task is active once bound
    EXPECT_EQ(1u, AudioCheckStreamTaskWithQue(t, 0x1234));
    EXPECT_EQ(0u, AudioCheckStreamTaskWithQue(t, 0x1235));
    u8 off = 0;
    ASSERT_EQ(0u, AudioStreamTaskCtrl(t, AUD_STREAM_CTRL_SET_ACTIVE, &off));
    EXPECT_EQ(0u, t->isActivated.load());
    ASSERT_EQ(0u, AudioStreamTaskCtrl(t, AUD_STREAM_CTRL_DESTROY, nullptr));
    u8 on = 1;
    // After a destroy the task cannot be activated again, and the failed call leaves isActivated
    // at 0.
    EXPECT_EQ((u32)-1, AudioStreamTaskCtrl(t, AUD_STREAM_CTRL_SET_ACTIVE, &on));
    EXPECT_EQ(0u, t->isActivated.load());
    EXPECT_EQ(AUD_ERR_NULL_STREAM, AudioStreamSetStreamType(nullptr, 1));
    // Types end at 5. The 5 and the gain of 80 set next differ from the start values 1 and 50, so
    // the checks after the re-create can tell that both were reset.
    EXPECT_EQ(AUD_ERR_NO_STREAM, AudioStreamSetStreamType(t, 6));
    EXPECT_EQ(0u, AudioStreamSetStreamType(t, 5));
    EXPECT_EQ(0u, AudioSetEncStreamGain(t, 80));
    EXPECT_EQ(80u, t->gain);
    // A re-created channel starts from its row's engine stream type again.
    ASSERT_EQ(0u, AudioStreamDelete(t));
    ASSERT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, 1, port)));
    ASSERT_EQ(port, AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_OUT));
    EXPECT_EQ(1u, t->naeAttr.type);
    EXPECT_EQ(50u, t->gain);
}

TEST_F(AudStreamTaskTest, StartRefusesBadState)
{
    // Null is reported as unused here, not as AUD_ERR_NULL_STREAM as in AudioStreamSetStreamType.
    EXPECT_EQ(AUD_ERR_STREAM_UNUSED, AudioStreamTaskStart(nullptr, 1));
    u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    AudStreamTask *t = Rtp(AUD_USAGE_CONF, 0, port);
    EXPECT_EQ((u32)-1, AudioStreamTaskStart(t, 1));  // no codec yet
    EXPECT_EQ((u32)-1, AudioStreamTaskStop(t));      // not running
    EXPECT_EQ(AUD_ERR_STREAM_UNUSED, AudioStreamTaskStop(Rtp(AUD_USAGE_CONF, 0, 0xAA00001Du)));
}

// A number past the end of a table gives the text "Unknow", not null. Sample rate index 5, used in
// the decoder report, is therefore the last valid one.
TEST(AudStreamNamesTest, Names)
{
    EXPECT_STREQ("conf_rtcp", AudGetStreamUsageName(2));
    EXPECT_STREQ("Unknow", AudGetStreamUsageName(3));
    EXPECT_STREQ("out", AudSerGetStreamDirectName(1));
    EXPECT_STREQ("rtcp", AudGetQueTypeName(1));
    EXPECT_STREQ("submix", AudGetArrStreamTypeName(5));
    EXPECT_STREQ("Unknow", AudGetArrStreamTypeName(6));
    EXPECT_STREQ("22050", AudSerGetSampleRateName(2));
    EXPECT_STREQ("Unknow", AudSerGetSampleRateName(6));
    EXPECT_STREQ("g7221_c", AudSerGetProtocolName(13));
    EXPECT_STREQ("pcm", AudSerGetProtocolName(18));
    EXPECT_STREQ("Unknow", AudSerGetProtocolName(19));
}

}  // namespace
