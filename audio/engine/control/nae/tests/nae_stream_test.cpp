// The engine streams over the real message system: every case runs in a
// forked child that is "AUDIO_MAIN", with the system node queues, the real
// master task (brought to ready by a test AUDCTRL that answers its
// handshake) and a test AUDSWH that takes the stop message as the switch
// task does. Opens and closes travel as MSG_NAE_STREAM to the real master.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_site.h"
#include "audm_test_support.h"
#include "auds_aotask_info.h"
#include "auds_codec_stream_process.h"
#include "auds_queue.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmtest::Master;

// Cpu id carried as the first parameter of the messages by which the test slave reports to the
// master.
constexpr u32 kCpu = 0x1;
// The rtp streams in these cases use 0xAA tracks for receive and 0xBB tracks for send. A send rtcp
// stream is opened with an 0xAA track because it pairs with a receive rtp stream.
constexpr u32 kInTrack = 0xAA000005u;
constexpr u32 kOutTrack = 0xBB000007u;

// Answers the master's MSG_CPU_CONFIG as the slave of cpu 0x1 does.
void AnswerSlave(TagMsgBlock *, const Got &got)
{
    // Any other message is left unanswered here; the cases look it up later in the task's record.
    if (got.msg.msgId == MSG_CPU_CONFIG) {
        AudioMsg ok = Plain(MSG_SLAVE_CFG_OK, kCpu, 1);
        EXPECT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&ok));
    }
}

// The switch task's part: the stop message, answered as a request.
void AnswerSwitch(TagMsgBlock *block, const Got &got)
{
    // The stop runs through the engine's own handler before the response below, so a sender
    // waiting on the request resumes after sendStopped has been set.
    if (got.msg.msgId == AUD_MSG_STOP_SEND_STREAM) {
        (void)AudSwhStopSendStream(&got.msg);
    }
    // A synchronous request has a sender blocked on it, so it is answered whatever its msgId, with
    // an empty response. Without this a close through the master would wait for its time-out.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
    }
}

// The test's AUDCTRL and AUDSWH of the running case.
EngineTask *g_slave = nullptr;
// Both pointers name locals of InEngine, so they hold while the case body runs and must not be
// kept beyond it.
EngineTask *g_swh = nullptr;

// Waits (bounded) until task has taken a message with msgId and, unless
// any, the second parameter param2; the first such message.
bool WaitForMsg(EngineTask *task, u16 msgId, u64 param2, Got *out, bool any = false)
{
    // Every round searches the whole record from its start, so a message that arrived before the
    // call is found too. It follows that two waits in a row prove that both messages came, not in
    // which order.
    for (size_t round = 0; round < 200; round++) {
        const std::vector<Got> all = task->All();
        for (const Got &got : all) {
            if (got.msg.msgId == msgId && (any || got.msg.sdwParam2 == param2)) {
                *out = got;
                return true;
            }
        }
        // Waits for one message more than the snapshot held. A message that came in between the
        // snapshot and this call already satisfies the count, so none is missed. On failure *out
        // keeps its old value.
        if (!task->WaitCount(all.size() + 1)) {
            return false;
        }
    }
    // Reached when 200 rounds brought new messages but not the wanted one, which bounds the wait
    // on a busy task.
    return false;
}

bool WaitReady()
{
    // Up to 1000 sleeps of 5 ms, so about five seconds before giving up.
    for (int i = 0; i < 1000 && AudmIsReady() == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more after the loop, so that becoming ready during the last sleep still counts.
    return AudmIsReady() != 0;
}

// The defaults describe a stream the engine accepts: protocol 17 passes the site set-up, while
// cases that need a refused rtp open pass 5. The 48000 Hz and 2 channels are the values the getter
// cases read back.
NAEStreamAttr Attr(u32 type, u32 direct, u32 track = 0, u32 index = 0, u32 protocol = 17)
{
    // Value initialisation zeroes the fields not set below, so no stack contents travel to the
    // master with the attributes.
    NAEStreamAttr attr{};
    attr.type = type;
    attr.direction = direct;
    attr.track = track;
    attr.protocol = protocol;
    attr.sampleFreq = 48000;
    attr.channels = 2;
    attr.bitRate = 64000;
    attr.streamIndex = index;
    return attr;
}

// An rtp stream opened through the master: channel, site and stream.
NAEStream *OpenRtp(u32 direct, u32 track)
{
    // The open is answered before this returns, so the result can be used at once. A refused open
    // comes back as nullptr, which callers check for.
    NAEStreamAttr attr = Attr(NAE_STREAM_RTP, direct, track);
    return NAEStreamFromHandle(NAEStreamOpen(&attr));
}

// An rtp entry put in use through the table alone, as the codec open does
// once it has its channel.
NAEStream *TableRtp(u32 direct, u32 track)
{
    // No message reaches the master on this path, so no channel or codec site is created. Cases
    // use it when only the table, the cache or the start and stop handling matters, and they take
    // the slot as the channel.
    NAEStream *stream = NAEStreamCreate(NAE_STREAM_RTP, direct);
    if (stream != nullptr) {
        NAEStreamAttr attr = Attr(NAE_STREAM_RTP, direct, track);
        NAEStreamInit(stream, &attr);
    }
    return stream;
}

AudioMsg StartMsg(u32 channel, u32 start)
{
    // start 1 lets the channel's send stream deliver and 0 stops it. The cases hand the message
    // straight to AudSetOutStreamStart on their own thread, so it has taken effect when that call
    // returns.
    return Plain(MSG_OUT_STREAM_START, channel, start);
}

std::string Packet(size_t length, char fill)
{
    // Parentheses select the count and fill constructor; braces would be taken as a list of
    // characters.
    return std::string(length, fill);
}

// Fixture of all cases here: a case passes its body to InEngine, which builds the queues, tasks
// and master in the child, runs the body and then releases the streams. State in the engine's
// table therefore does not carry over from one case to the next.
class StreamTest : public audmtest::EngineFileTest {
protected:
    // With one cpu configured, the single slave answering as kCpu is enough to bring the master to
    // ready.
    StreamTest() : EngineFileTest(audmtest::OneCpuTerminal()) {}

    // Runs fn in a child whose engine is ready for streams.
    void InEngine(const std::function<void(LogRecorder &)> &fn)
    {
        // An ASSERT in this lambda leaves the lambda alone, so a failed set-up step skips the case
        // body rather than running it on a half-built engine.
        InConfigured([&](LogRecorder &log) {
            ASSERT_EQ(0u, AudsInitSysQue());
            log.Clear();  // the cases look at what comes after the queues
            // The order matters: the tasks need the queues made above, and both must be listening
            // before the master starts to send to them. Destruction runs in reverse, so the master
            // goes before the tasks that answer it.
            EngineTask slave("AUDCTRL", 0, true, AnswerSlave);
            EngineTask swh("AUDSWH", 0, true, AnswerSwitch);
            Master master;
            // Set before the body runs, since WaitForMsg is given these pointers there.
            g_slave = &slave;
            g_swh = &swh;
            // The playback task's fetch for the submix stream, as the entry hands it over.
            static const NAESubmixFetch kSubmixFetch = {AudAoGetQueData, AudResetAoDevSrcInfo};
            // The table is static, so the address handed over stays valid after this lambda has
            // returned.
            NAESetSubmixFetch(&kSubmixFetch);
            // Starts the handshake: the slave reports itself initialised, the master sends
            // MSG_CPU_CONFIG, AnswerSlave replies MSG_SLAVE_CFG_OK, and AudmIsReady turns
            // non-zero.
            AudioMsg initOk = Plain(MSG_SLAVE_INIT_OK, kCpu, 1);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&initOk));
            ASSERT_TRUE(WaitReady());
            // A failed ASSERT inside the body returns from the body alone, so the release after it
            // still runs.
            fn(log);
            (void)NAEReleaseAllCodecStream();
        });
    }
};

// ---- open and close through the master ----

TEST_F(StreamTest, ARefusedOpenIsAnsweredAtOnceWithNoStream)
{
    InEngine([](LogRecorder &log) {
        // why is the log text that tells which check refused the open; the null result alone would
        // not show that the intended check did it.
        struct Case {
            const char *name;
            NAEStreamAttr attr;
            const char *why;
        };
        // The last three cases sit just past a limit: types run 0 to 5, directions are 0 and 1,
        // and slots run 0 to 29.
        const Case cases[] = {
            {"raw", Attr(NAE_STREAM_RAW, NAE_STREAM_SEND), "stream is null"},
            {"vad", Attr(NAE_STREAM_VAD, NAE_STREAM_RECEIVE), "stream is null"},
            {"rtp of a protocol no site takes", Attr(NAE_STREAM_RTP, NAE_STREAM_SEND, kOutTrack, 0, 5),
             "set codec failed"},
            {"rtcp before its rtp", Attr(NAE_STREAM_RTCP, NAE_STREAM_SEND, kInTrack), "no match rtp stream"},
            {"type 6", Attr(6, NAE_STREAM_SEND), "NAEStreamDoOpen invalid param"},
            {"direction 2", Attr(NAE_STREAM_ANDROID, 2), "NAEStreamDoOpen invalid param"},
            {"android slot 30", Attr(NAE_STREAM_ANDROID, NAE_STREAM_SEND, 0, 30), "invalid direct"},
        };
        for (const Case &c : cases) {
            // Cleared for every case, so the counts of 1 below belong to this open alone.
            log.Clear();
            EXPECT_EQ(nullptr, NAEStreamOpen(&c.attr)) << c.name;
            EXPECT_EQ(1u, log.Matching(c.why).size()) << c.name;
            // The master answered: the synchronous send succeeded, no time-out.
            EXPECT_EQ(1u, log.Matching("] end, ret:0x0").size()) << c.name;
        }
        // Null attributes are refused as well, with nothing expected of the log.
        EXPECT_EQ(nullptr, NAEStreamOpen(nullptr));
        // Splits i into a table position of 30 slots per type and 6 types per direction. For
        // example i = 215 gives type 215 / 30 % 6 = 1, direction 215 / 180 = 1 and slot 215 % 30 =
        // 5. No refused open may have left an entry in use.
        for (u32 i = 0; i < NAE_STREAM_ENTRY_NUM; i++) {
            EXPECT_EQ(0u, IsNAEStreamInit(i / 30 % 6, i / 180, i % 30)) << i;
        }
    });
}

TEST_F(StreamTest, AnAndroidAndASubmixStreamOpenAtTheirIndexAndCloseFree)
{
    InEngine([](LogRecorder &log) {
        for (u32 type : {NAE_STREAM_ANDROID, NAE_STREAM_SUBMIX}) {
            // The track is non-zero so that the 0 read after the close shows that the close
            // cleared it.
            NAEStreamAttr attr = Attr(type, NAE_STREAM_SEND, 0x1234, 3);
            void *handle = NAEStreamOpen(&attr);
            // The handle is the address of the table entry itself, chosen by the streamIndex of
            // the attributes and not by a search for a free slot.
            ASSERT_EQ(static_cast<void *>(NAEStreamEntry(NAE_STREAM_SEND, type, 3)), handle) << type;
            NAEStream *stream = NAEStreamFromHandle(handle);
            EXPECT_EQ(1u, IsNAEStreamInit(type, NAE_STREAM_SEND, 3));
            // For these two types the channel is the index asked for, here 3.
            EXPECT_EQ(3u, stream->channel.load());
            EXPECT_EQ(48000, NAEGetStreamSample(NAE_STREAM_SEND, type, 3));
            EXPECT_EQ(2, NAEGetStreamChannelNums(NAE_STREAM_SEND, type, 3));
            (void)NAEStreamClose(handle);
            EXPECT_EQ(0u, IsNAEStreamInit(type, NAE_STREAM_SEND, 3));
            EXPECT_EQ(1u, stream->sendStopped.load());
            NAEStreamAttr after{};
            // The attributes of a closed entry can still be read; the call succeeds and reports
            // the cleared track.
            ASSERT_EQ(0, NAEStreamGetAttr(stream, &after));
            EXPECT_EQ(0u, after.track);
            EXPECT_EQ(3u, stream->channel.load()) << "the channel stays until the next open";
        }
        // The log is not cleared between the two types, so a count of 1 shows that the submix open
        // did not go through OpenPrimHal, and the next line that the android close is not logged
        // as a submix close.
        EXPECT_EQ(1u, log.Matching("OpenPrimHal [direct 1][type 3][streamId 3]").size());
        EXPECT_EQ(1u, log.Matching("Submix close").size());
        // Slot 30 and direction 2 lie outside the table; the getters answer -1 instead of reading
        // past it.
        EXPECT_EQ(-1, NAEGetStreamSample(NAE_STREAM_SEND, NAE_STREAM_SUBMIX, 30));
        EXPECT_EQ(-1, NAEGetStreamChannelNums(2, NAE_STREAM_SUBMIX, 0));
    });
}

TEST_F(StreamTest, ASendRtpStreamOpensItsCodecAndClosesIt)
{
    InEngine([](LogRecorder &) {
        NAEStream *rtp = OpenRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        const u32 channel = rtp->channel.load();
        // Channel numbers given to rtp streams start at 1.
        EXPECT_EQ(1u, channel);
        EXPECT_EQ(1u, rtp->sendStopped.load()) << "a send stream starts stopped";
        Got got{};
        // The second parameter of MSG_ENC_HOLD is the hold flag: the open sends 0 and the close
        // further down sends 1. The first parameter is the channel.
        ASSERT_TRUE(WaitForMsg(g_slave, MSG_ENC_HOLD, 0, &got));
        EXPECT_EQ(channel, got.msg.sdwParam1);
        // Matched by msgId alone, because the case makes no claim about this message's second
        // parameter.
        ASSERT_TRUE(WaitForMsg(g_slave, MSG_ENC_SITE_STREAM_INFO, 0, &got, true));
        ASSERT_TRUE(got.hasData);
        ASSERT_EQ(8u, got.data.size());
        // The payload is two 32-bit words, the track and then the channel, 8 bytes in all. It is
        // copied out rather than cast, since the byte buffer promises no alignment for u32.
        u32 info[2] = {};
        std::memcpy(info, got.data.data(), sizeof(info));
        EXPECT_EQ(kOutTrack, info[0]);
        EXPECT_EQ(channel, info[1]);
        EXPECT_EQ(1u, got.msg.uwSubMsgID);

        // The stream is started first so that the close has something to stop: sendStopped goes
        // from 1 to 0 here and must be 1 again afterwards.
        AudioMsg start = StartMsg(channel, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        (void)NAEStreamClose(rtp);
        EXPECT_EQ(0u, rtp->inUse.load());
        EXPECT_EQ(1u, rtp->sendStopped.load());
        // The stop went to the switch task, then the codec was held and deleted.
        ASSERT_TRUE(WaitForMsg(g_swh, static_cast<u16>(AUD_MSG_STOP_SEND_STREAM), NAE_STREAM_RTP, &got));
        EXPECT_EQ(channel, got.msg.sdwParam1);
        ASSERT_TRUE(WaitForMsg(g_slave, MSG_ENC_HOLD, 1, &got));
        ASSERT_TRUE(WaitForMsg(g_slave, MSG_DEL_ENCODER, 0, &got, true));
        EXPECT_EQ(channel, got.msg.sdwParam1);

        // A second close deletes nothing: the channel may be another's by now.
        (void)NAEStreamClose(rtp);
        // The marker travels through the master to the slave behind anything the second close
        // could have sent. Once it has arrived, an extra hold would already be in the record, so
        // the count below does not depend on timing.
        AudioMsg marker = Plain(MSG_SDLOCN_BEGIN, 0x4d41524b);
        ASSERT_EQ(0u, NAESendSimpMsgToAudmCtrl(&marker));
        ASSERT_TRUE(WaitForMsg(g_slave, MSG_SDLOCN_BEGIN, 0, &got));
        // Counts holds with flag 1. The first close accounts for one; a second would mean that
        // closing a closed stream still acted on the channel.
        size_t holds = 0;
        for (const Got &g : g_slave->All()) {
            holds += g.msg.msgId == MSG_ENC_HOLD && g.msg.sdwParam2 == 1 ? 1 : 0;
        }
        EXPECT_EQ(1u, holds);
    });
}

TEST_F(StreamTest, WithSoftType2AnRtpOpenAnswersTheFirstStreamOfItsTrack)
{
    InEngine([](LogRecorder &log) {
        // The setting is changed in the live configuration, after the engine became ready, and the
        // next open already follows it.
        AudmGetSysXmlInfo()->terminal.softType = 2;
        NAEStream *first = OpenRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, first);
        // The second open does create a stream of its own, in slot 2 as the next line shows, but
        // the caller is handed the first stream with the same direction and track.
        EXPECT_EQ(first, OpenRtp(NAE_STREAM_SEND, kOutTrack));
        EXPECT_EQ(1u, IsNAEStreamInit(NAE_STREAM_RTP, NAE_STREAM_SEND, 2));
        EXPECT_EQ(1u, log.Matching("correct rtp stream, dir:1 port:0xbb000007").size());
        // No rtp stream of the track: the answer stands.
        NAEStreamAttr refused = Attr(NAE_STREAM_RTP, NAE_STREAM_RECEIVE, kInTrack, 0, 5);
        // Protocol 5 makes this open fail, and no receive stream has the track, so there is
        // nothing to put in place of the null answer.
        EXPECT_EQ(nullptr, NAEStreamOpen(&refused));
        AudmGetSysXmlInfo()->terminal.softType = 0;
    });
}

TEST_F(StreamTest, AnRtcpStreamPairsWithTheRtpStreamOfTheOtherDirection)
{
    InEngine([](LogRecorder &) {
        // Takes slot 1 so that the stream under test gets slot 2. The rtcp stream must then land
        // at index 2, which could not be mistaken for a default or for the first free slot.
        NAEStream *first = TableRtp(NAE_STREAM_RECEIVE, 0xAA000001u);
        NAEStream *rtp = TableRtp(NAE_STREAM_RECEIVE, kInTrack);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, rtp);
        EXPECT_EQ(2u, rtp->slot);
        // The search needs both direction and track to match: the same track looked up as send
        // finds nothing.
        EXPECT_EQ(rtp, NAEStreamRtpRequest(NAE_STREAM_RECEIVE, kInTrack));
        EXPECT_EQ(nullptr, NAEStreamRtpRequest(NAE_STREAM_SEND, kInTrack));

        // The rtcp stream is send while its rtp stream is receive. The open finds the partner by
        // track, then takes over its slot and its channel.
        NAEStreamAttr attr = Attr(NAE_STREAM_RTCP, NAE_STREAM_SEND, kInTrack);
        void *handle = NAEStreamOpen(&attr);
        ASSERT_EQ(static_cast<void *>(NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTCP, 2)), handle);
        NAEStream *rtcp = NAEStreamFromHandle(handle);
        EXPECT_EQ(rtp->channel.load(), rtcp->channel.load());
        // Generated RTCP of every send channel waits in the one shared cache.
        EXPECT_EQ(static_cast<u32>(Q_DEC_OUT00_F), NAEGetCacheQueId(NAE_STREAM_RTCP, 2));
        // The decode site's feedback goes from the open on, with no start
        // message, and stops with the close.
        const u8 report[8] = {0x80, 204, 0, 1, 1, 2, 3, 4};
        // Would be dropped if an rtcp send stream began stopped as an rtp one does; here the open
        // alone must have cleared the stop.
        NAEOnData(report, sizeof(report), NAE_STREAM_RTCP, rtcp->channel.load());
        u8 read[16] = {};
        ASSERT_EQ(static_cast<i32>(sizeof(report)), NAEStreamRead(handle, read, sizeof(read)));
        EXPECT_EQ(0, std::memcmp(report, read, sizeof(report)));
        (void)NAEStreamClose(handle);
        EXPECT_EQ(0u, IsNAEStreamInit(NAE_STREAM_RTCP, NAE_STREAM_SEND, 2));
        EXPECT_EQ(1u, rtcp->sendStopped.load());
    });
}

TEST_F(StreamTest, TheThirtiethRtpStreamOfOneDirectionIsRefused)
{
    InEngine([](LogRecorder &log) {
        std::vector<NAEStream *> open;
        // Slots and channels both count from 1, so one direction holds 29 rtp streams although it
        // has 30 entries. The two numbers stay equal as long as they are opened in step.
        for (u32 i = 1; i <= 29; i++) {
            NAEStream *stream = OpenRtp(NAE_STREAM_SEND, 0xBB000000u | i);
            ASSERT_NE(nullptr, stream) << i;
            EXPECT_EQ(i, stream->slot);
            EXPECT_EQ(i, stream->channel.load());
            open.push_back(stream);
        }
        log.Clear();
        // The channels run out first, so this open fails before it looks for a slot. The direct
        // NAEStreamCreate below reaches the slot search and logs its own text.
        EXPECT_EQ(nullptr, OpenRtp(NAE_STREAM_SEND, 0xBB00001Eu));
        EXPECT_EQ(1u, log.Matching("create channel failed").size());
        EXPECT_EQ(nullptr, NAEStreamCreate(NAE_STREAM_RTP, NAE_STREAM_SEND));
        EXPECT_EQ(1u, log.Matching("no usable rtp stream").size());
        // A free channel while every stream slot is taken (a close whose
        // channel went first): the refused open leaves no channel behind.
        ASSERT_EQ(0u, AudDeleteChannel(AUDM_SITE_DIRECT_SEND, 29));
        // Now the channel is created and the slot search fails, the reverse of the refusal above.
        // The log was not cleared in between, hence the count of 2.
        EXPECT_EQ(nullptr, OpenRtp(NAE_STREAM_SEND, 0xBB00001Fu));
        EXPECT_EQ(2u, log.Matching("no usable rtp stream").size());
        EXPECT_FALSE(AudIsValidChannelStat(AUDM_SITE_DIRECT_SEND, 29));
        u32 channel = 0;
        // Getting 29 proves that it was given back. The track is that of stream 29, as 0x1D is 29,
        // so channel and slot 29 belong together again for the rest of the case.
        ASSERT_EQ(0u, AudCreateChannel(AUDM_SITE_DIRECT_SEND, 0xBB00001Du, &channel));
        EXPECT_EQ(29u, channel) << "the channel is free again";
        // The other direction has its own 29.
        EXPECT_NE(nullptr, OpenRtp(NAE_STREAM_RECEIVE, kInTrack));
        // NAEStreamCreate has no rtcp slot to give although no rtcp stream is open; such a stream
        // gets its slot by pairing in the open.
        EXPECT_EQ(nullptr, NAEStreamCreate(NAE_STREAM_RTCP, NAE_STREAM_SEND));
        // A close frees slot and channel for the next open.
        (void)NAEStreamClose(open[4]);
        EXPECT_EQ(0u, open[4]->inUse.load());
        NAEStream *again = OpenRtp(NAE_STREAM_SEND, 0xBB000020u);
        // open[4] is the stream of i = 5, so the reopened stream must get both slot 5 and channel
        // 5.
        EXPECT_EQ(open[4], again);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(5u, again->channel.load());
    });
}

TEST_F(StreamTest, ReleaseFreesEveryEntry)
{
    InEngine([](LogRecorder &log) {
        NAEStream *rtp = TableRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        // Started so that sendStopped is 0 before the release, which makes the 1 expected
        // afterwards the work of the release.
        AudioMsg start = StartMsg(rtp->slot, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        // InEngine releases once more after the body, so a release with nothing in use has to be
        // harmless too.
        EXPECT_EQ(0u, NAEReleaseAllCodecStream());
        EXPECT_EQ(0u, rtp->inUse.load());
        EXPECT_EQ(1u, rtp->sendStopped.load());
        EXPECT_EQ(1u, log.Matching("Release AllCodecStream end").size());
    });
}

// The codec sites in use are announced deleted with their own direction.
TEST_F(StreamTest, ReleaseDeletesTheCodecSitesInUse)
{
    InEngine([](LogRecorder &log) {
        // A site's port is the base of its direction plus the channel: the logged ports below are
        // aa000005 for channel 5 and bb000006 for channel 6.
        const AudsCodecStreamInfo rcv{AUDS_CODEC_DEC_PORT_BASE + 5, 5};
        const AudsCodecStreamInfo snd{AUDS_CODEC_ENC_PORT_BASE + 6, 6};
        // The last argument marks the site in use with 1 and takes it out of use with 0.
        ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&rcv, AUDS_CODEC_DIRECT_DECODE, 1));
        ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&snd, AUDS_CODEC_DIRECT_ENCODE, 1));
        EXPECT_EQ(0u, NAEReleaseAllCodecStream());
        const auto deleted = log.Matching("codec stream info delete direct[");
        // Must be an ASSERT, since the two checks below index into the result. The receive site is
        // announced before the send site.
        ASSERT_EQ(2u, deleted.size());
        EXPECT_NE(std::string::npos, deleted[0].text.find("direct[rcv] codecPort[aa000005] channel[5]"));
        EXPECT_NE(std::string::npos, deleted[1].text.find("direct[snd] codecPort[bb000006] channel[6]"));
        (void)AudsCodecStreamUpdateConfig(&rcv, AUDS_CODEC_DIRECT_DECODE, 0);
        (void)AudsCodecStreamUpdateConfig(&snd, AUDS_CODEC_DIRECT_ENCODE, 0);
    });
}

// ---- writes and reads ----

TEST_F(StreamTest, AWriteOrReadOfAHandleThatNamesNoOpenStreamIsRefused)
{
    InEngine([](LogRecorder &log) {
        NAEStream *open = TableRtp(NAE_STREAM_RECEIVE, kInTrack);
        ASSERT_NE(nullptr, open);
        // Slot 9 is a real table address that was never opened, so the handle passes any address
        // check and must be refused for not being in use.
        NAEStream *closed = NAEStreamEntry(NAE_STREAM_RECEIVE, NAE_STREAM_RTP, 9);
        int outside = 0;
        char buffer[64] = {};
        struct Case {
            const char *name;
            void *handle;
            const void *data;
            u32 length;
        };
        // Each row breaks a single condition and keeps the others valid. The address inside an
        // entry shows that lying within the table is not enough; a handle has to be the start of
        // an entry.
        const Case cases[] = {
            {"null stream", nullptr, buffer, 4},
            {"address outside the table", &outside, buffer, 4},
            {"address inside an entry", reinterpret_cast<char *>(open) + 4, buffer, 4},
            {"closed entry", closed, buffer, 4},
            {"null data", open, nullptr, 4},
            {"length 0", open, buffer, 0},
        };
        for (const Case &c : cases) {
            log.Clear();
            EXPECT_EQ(-1, NAEStreamWrite(c.handle, c.data, c.length)) << c.name;
            EXPECT_EQ(1u, log.Matching("NAEStreamWrite invalid param").size()) << c.name;
            // The cast is harmless because these reads are refused before anything is written to
            // the buffer.
            EXPECT_EQ(-1, NAEStreamRead(c.handle, const_cast<void *>(c.data), c.length)) << c.name;
            EXPECT_EQ(1u, log.Matching("NAEStreamRead invalid param").size()) << c.name;
        }
        // An rtp receive write goes to the switch task: 0.
        EXPECT_EQ(0, NAEStreamWrite(open, buffer, 4));
        // A close of a handle that names no stream only answers.
        (void)NAEStreamClose(&outside);
        EXPECT_EQ(1u, open->inUse.load());
    });
}

TEST_F(StreamTest, ASendStreamDeliversOnlyAfterItsStartOnePacketPerReadOldestFirst)
{
    InEngine([](LogRecorder &log) {
        NAEStream *rtp = OpenRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        const u32 channel = rtp->slot;
        // Large enough for the biggest packet the cache takes, so no read below fails for want of
        // room.
        char buffer[NAE_CACHE_LARGE] = {};

        // The stream is open but not started, so the packet is dropped on arrival instead of
        // waiting for the start.
        NAEOnData("early", 5, NAE_STREAM_RTP, channel);
        EXPECT_EQ(0u, NAEGetCacheNum(NAE_STREAM_RTP, channel));
        EXPECT_EQ(-1, NAEStreamRead(rtp, buffer, sizeof(buffer)));

        AudioMsg start = StartMsg(channel, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        // The sizes alternate between the pool for up to 1024 bytes and the one for up to 2048, so
        // the order is checked across both pools.
        const std::vector<std::string> packets = {Packet(20, 'a'), Packet(1024, 'b'), Packet(2048, 'c'),
                                                  Packet(1, 'd')};
        for (const std::string &p : packets) {
            NAEOnData(p.data(), static_cast<u32>(p.size()), NAE_STREAM_RTP, channel);
        }
        EXPECT_EQ(packets.size(), NAEGetCacheNum(NAE_STREAM_RTP, channel));
        for (const std::string &p : packets) {
            ASSERT_EQ(static_cast<i32>(p.size()), NAEStreamRead(rtp, buffer, sizeof(buffer)));
            EXPECT_EQ(p, std::string(buffer, p.size()));
        }
        // An empty cache answers -1, the same as a refused read.
        EXPECT_EQ(-1, NAEStreamRead(rtp, buffer, sizeof(buffer)));

        // Stopped again: dropped, and what waited is cleared.
        NAEOnData("late", 4, NAE_STREAM_RTP, channel);
        AudioMsg stop = StartMsg(channel, 0);
        ASSERT_EQ(0u, AudSetOutStreamStart(&stop));
        // The one packet cleared is "late", which was cached while the stream still ran.
        EXPECT_EQ(1u, log.Matching("Stop[1] Send Stream[type:rtp channel:1] success, clear queCache:1").size());
        NAEOnData("later", 5, NAE_STREAM_RTP, channel);
        EXPECT_EQ(0u, NAEGetCacheNum(NAE_STREAM_RTP, channel));
    });
}

TEST_F(StreamTest, APacketLargerThanTheBufferStaysForTheNextRead)
{
    InEngine([](LogRecorder &) {
        NAEStream *rtp = TableRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        AudioMsg start = StartMsg(rtp->slot, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        const std::string big = Packet(300, 'x');
        NAEOnData(big.data(), 300, NAE_STREAM_RTP, rtp->slot);
        NAEOnData("next", 4, NAE_STREAM_RTP, rtp->slot);
        // One byte short of the packet's 300.
        char small[299] = {};
        EXPECT_EQ(-1, NAEStreamRead(rtp, small, sizeof(small)));
        // Read twice, because a packet consumed by the first failure would let "next" through
        // here, and 4 bytes do fit into small.
        EXPECT_EQ(-1, NAEStreamRead(rtp, small, sizeof(small)));
        char buffer[300] = {};
        ASSERT_EQ(300, NAEStreamRead(rtp, buffer, sizeof(buffer)));
        EXPECT_EQ(big, std::string(buffer, 300));
        // The order survives the failed reads: the large packet came out first, and "next" follows
        // it.
        ASSERT_EQ(4, NAEStreamRead(rtp, small, sizeof(small)));
        EXPECT_EQ("next", std::string(small, 4));
    });
}

TEST_F(StreamTest, TheCacheTakesPacketsUpTo2048BytesAndDropsItsOldestWhenFull)
{
    InEngine([](LogRecorder &log) {
        struct Src {
            u32 length;
            u32 pool;
            u32 size;
        };
        // Lengths on both sides of each limit: 1024 is the last for the small pool, 1025 the first
        // for the large one, and 2049 fits neither and yields AUD_QUE_NUM with size 0.
        for (const Src &s : {Src{1, Q_DATA_1K_E, 1024}, Src{1024, Q_DATA_1K_E, 1024}, Src{1025, Q_DATA_2K_E, 2048},
                             Src{2048, Q_DATA_2K_E, 2048}, Src{2049, AUD_QUE_NUM, 0}}) {
            // A start value no pool has, so the 0 expected for 2049 must have been written by the
            // call.
            u32 size = 99;
            EXPECT_EQ(s.pool, NAEGetCacheSrc(s.length, &size)) << s.length;
            EXPECT_EQ(s.size, size) << s.length;
        }
        NAEStream *rtp = TableRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        const u32 channel = rtp->slot;
        AudioMsg start = StartMsg(channel, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        const std::string tooLong = Packet(2049, 'z');
        // Refused before it is cached even though the stream is started; the size 0 of the lookup
        // above shows up in the log.
        NAEOnData(tooLong.data(), 2049, NAE_STREAM_RTP, channel);
        EXPECT_EQ(0u, NAEGetCacheNum(NAE_STREAM_RTP, channel));
        EXPECT_EQ(1u, log.Matching("bufSize: 0").size());

        // The encode cache holds 20: the 21st packet pushes out the first.
        for (u32 i = 0; i < 21; i++) {
            const u32 word = i;
            // The payload is the packet's own number, 0 to 20, so the first read tells which
            // packet was pushed out.
            NAEOnData(&word, sizeof(word), NAE_STREAM_RTP, channel);
        }
        EXPECT_EQ(20u, NAEGetCacheNum(NAE_STREAM_RTP, channel));
        u32 word = 0;
        ASSERT_EQ(4, NAEStreamRead(rtp, &word, sizeof(word)));
        // Packet 0 was dropped, which leaves 1 to 20 waiting. The full queue is logged once, for
        // the 21st packet.
        EXPECT_EQ(1u, word);
        EXPECT_EQ(1u, log.Matching("NAECacheData que is full").size());

        // Out of range: nothing happens.
        NAEOnData("x", 1, 6, channel);
        NAEOnData("x", 1, NAE_STREAM_RTP, 30);
        // AUD_QUE_NUM is the answer for "no queue"; a caller must not use it as a queue id.
        EXPECT_EQ(AUD_QUE_NUM, NAEGetCacheQueId(NAE_STREAM_RTP, 30));
        EXPECT_EQ(-1, NAEReadFromCache(&word, sizeof(word), 6, 0));
    });
}

TEST_F(StreamTest, TheSwitchTaskStopsASendStream)
{
    InEngine([](LogRecorder &) {
        NAEStream *rtp = TableRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        AudioMsg start = StartMsg(rtp->slot, 1);
        ASSERT_EQ(0u, AudSetOutStreamStart(&start));
        EXPECT_EQ(0u, rtp->sendStopped.load());
        struct Case {
            u64 channel;
            u64 type;
            u32 result;
        };
        // The third case has 1 in its low 32 bits, the channel that is really open. Its refusal
        // shows that the full 64-bit parameter is checked before it is narrowed to a channel
        // number.
        for (const Case &c : {Case{30, NAE_STREAM_RTP, 1u}, Case{1, 6, 1u}, Case{1ull << 32 | 1, NAE_STREAM_RTP, 1u},
                              Case{rtp->slot, NAE_STREAM_RTP, 0u}}) {
            AudioMsg msg = Plain(static_cast<u16>(AUD_MSG_STOP_SEND_STREAM), c.channel, c.type);
            EXPECT_EQ(c.result, AudSwhStopSendStream(&msg)) << c.channel << " " << c.type;
        }
        EXPECT_EQ(1u, rtp->sendStopped.load());
        EXPECT_EQ(1u, AudSwhStopSendStream(nullptr));
        EXPECT_EQ(1u, AudSetOutStreamStart(nullptr));
        // Channel 30 is one past the last slot.
        AudioMsg far = StartMsg(30, 1);
        EXPECT_EQ(1u, AudSetOutStreamStart(&far));
    });
}

// ---- android ----

TEST_F(StreamTest, AnAndroidWriteTakes1536BytesDeinterleavedIntoTheCaptureQueue)
{
    InEngine([](LogRecorder &log) {
        NAEStreamAttr attr = Attr(NAE_STREAM_ANDROID, NAE_STREAM_RECEIVE, 0, 0);
        void *handle = NAEStreamOpen(&attr);
        ASSERT_NE(nullptr, handle);
        std::vector<i16> frames(NAE_PRIM_HAL_FRAMES * 2);
        for (u32 f = 0; f < NAE_PRIM_HAL_FRAMES; f++) {
            // Left carries f and right carries -f, so swapped or still interleaved channels would
            // show in the queue node.
            frames[2 * f] = static_cast<i16>(f);
            frames[2 * f + 1] = static_cast<i16>(-static_cast<i32>(f));
        }
        const u32 writesBefore = NAEGetPrimHalInfo()->writeCount;
        // The length must match exactly: 384 frames of 2 channels with 2 bytes each make 1536, and
        // one byte less or more is refused.
        for (u32 length : {1535u, 1537u}) {
            EXPECT_EQ(-1, NAEStreamWrite(handle, frames.data(), length)) << length;
        }
        EXPECT_EQ(1u, log.Matching("NAEPrimHalDataToAIQue failed, len:1535").size());
        ASSERT_EQ(1536, NAEStreamWrite(handle, frames.data(), 1536));
        ASSERT_EQ(1536, NAEStreamWrite(handle, frames.data(), 1536));
        // Two successful writes, so the two refused ones were not counted.
        EXPECT_EQ(writesBefore + 2, NAEGetPrimHalInfo()->writeCount);
        EXPECT_EQ(2u, NAEGetPrimHalInfo()->ringIndex);
        EXPECT_EQ(0u, NAEGetPrimHalInfo()->interval[0]);

        AcmQueHander *queues = AudsQueHandlePtr();
        u32 err = 0;
        // Takes the oldest node straight from the capture queue, as its consumer would; the second
        // write's node stays queued.
        AcmStQueHeader *node = AcmQueGetEx(queues, Q_AI_ANDROID_PLAY_F, &err, "test", __LINE__);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(2u, node->channelNum);
        EXPECT_EQ(384u, node->samplesPerChannel);
        // The samples follow the queue header as planes: 384 left samples, then 384 right ones.
        // Frame 5 is therefore at index 5 for left and at 384 + 5 = 389 for right.
        const auto *planes = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        EXPECT_EQ(5, planes[5]);
        EXPECT_EQ(-5, planes[384 + 5]);
        // A node taken from a queue belongs to the taker until it is returned.
        EXPECT_EQ(0u, AcmQueReturnEx(queues, node, "test", __LINE__));
        (void)NAEStreamClose(handle);
    });
}

TEST_F(StreamTest, AnAndroidReadFillsEightChannelsFromTheRecordQueues)
{
    InEngine([](LogRecorder &) {
        NAEStreamAttr attr = Attr(NAE_STREAM_ANDROID, NAE_STREAM_SEND, 0, 1);
        void *handle = NAEStreamOpen(&attr);
        ASSERT_NE(nullptr, handle);
        // 6144 bytes are 3072 samples, 384 frames of 8 channels. The fill of 1 differs from both
        // posted values, so a sample the read left out would be noticed.
        std::vector<i16> buffer(NAE_PRIM_HAL_READ_BYTES / 2, 1);
        EXPECT_EQ(-1, NAEStreamRead(handle, buffer.data(), NAE_PRIM_HAL_READ_BYTES - 2));

        AcmQueHander *queues = AudsQueHandlePtr();
        // Takes an empty node, fills one plane with a constant and posts it to the queue, which
        // passes the node on to the reader. An ASSERT in here leaves only the helper, not the
        // case.
        auto post = [queues](u32 queue, i16 value) {
            u32 err = 0;
            AcmStQueHeader *node = AcmQueGetEx(queues, Q_RAW_DATA_8MS_E, &err, "test", __LINE__);
            ASSERT_NE(nullptr, node);
            auto *plane = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
            for (u32 f = 0; f < NAE_PRIM_HAL_FRAMES; f++) {
                plane[f] = value;
            }
            ASSERT_EQ(0u, AcmQuePostEx(queues, node, queue));
        };
        post(Q_ANDROID_RECORD_MIC_F, 7);
        post(Q_ANDROID_RECORD_AUX_F, 9);
        const u32 readsBefore = NAEGetPrimHalRecordCnt();
        ASSERT_EQ(6144, NAEStreamRead(handle, buffer.data(), NAE_PRIM_HAL_READ_BYTES));
        EXPECT_EQ(readsBefore + 1, NAEGetPrimHalRecordCnt());
        // The first and the last frame, so a period filled only in part is caught.
        for (u32 f : {0u, 383u}) {
            for (u32 c = 0; c < 8; c++) {
                // Channel 6 comes from the aux queue and the other seven from the mic queue. In
                // frame 383 the aux sample is at 383 * 8 + 6 = 3070.
                EXPECT_EQ(c == 6 ? 9 : 7, buffer[f * 8 + c]) << f << " " << c;
            }
        }
        (void)NAEStreamClose(handle);
    });
}

TEST_F(StreamTest, ASubmixReadWithoutPlaybackDataGivesNothingAndNeverOverrunsTheBuffer)
{
    InEngine([](LogRecorder &log) {
        NAEStreamAttr attr = Attr(NAE_STREAM_SUBMIX, NAE_STREAM_SEND, 0, 0);
        void *handle = NAEStreamOpen(&attr);
        ASSERT_NE(nullptr, handle);
        // 16 bytes more than a period, all preset to 0x5A, so a write past the 1536 bytes becomes
        // visible.
        std::vector<u8> buffer(1536 + 16, 0x5A);
        // A stereo 48 kHz period is 1536 bytes: a smaller buffer is refused.
        EXPECT_EQ(0, NAEStreamRead(handle, buffer.data(), 1535));
        EXPECT_EQ(1u, log.Matching("readDataLen[1536] out of range[1535]").size());
        // The size is right this time, so the read gets as far as the fetch, which fails because
        // nothing is being played. A submix read without data answers 0, where the other stream
        // types answer -1.
        EXPECT_EQ(0, NAEStreamRead(handle, buffer.data(), 1536));
        EXPECT_EQ(1u, log.Matching("AudAoGetQueData SUBMIX_L failed").size());
        for (size_t i = 1536; i < buffer.size(); i++) {
            EXPECT_EQ(0x5A, buffer[i]);
        }
        (void)NAEStreamClose(handle);
    });
}

// ---- the table under concurrent use ----

TEST_F(StreamTest, ReadersAndTheSwitchTaskMeetOpensAndClosesSafely)
{
    InEngine([](LogRecorder &) {
        // Holds slot 1 for the whole case, so the rtp opens in the loop below come out at slot 2
        // every time.
        NAEStream *rtp = TableRtp(NAE_STREAM_SEND, kOutTrack);
        ASSERT_NE(nullptr, rtp);
        const u32 channel = rtp->slot;
        std::atomic<bool> done{false};
        // Results are ignored on purpose, since a stream may be open or closed at any of these
        // calls. What counts is that the calls return while entries change under them.
        std::thread reader([&] {
            char buffer[64];
            // The entry's address is fixed in the table, so the thread can use it before, during
            // and after the time the stream is open.
            NAEStream *opened = NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTP, 2);
            while (!done.load()) {
                (void)NAEStreamRead(rtp, buffer, sizeof(buffer));
                (void)NAEStreamRead(NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_ANDROID, 2), buffer, sizeof(buffer));
                (void)NAEGetStreamSample(NAE_STREAM_SEND, NAE_STREAM_ANDROID, 2);
                (void)NAEStreamWrite(opened, buffer, sizeof(buffer));
                (void)NAEStreamRead(opened, buffer, sizeof(buffer));
            }
        });
        std::thread producer([&] {
            u32 i = 0;
            while (!done.load()) {
                // Every 50th pass, beginning with the first, stops the stream and the others start
                // it. Stops that clear the cache thus meet the reader taking packets from it.
                AudioMsg start = StartMsg(channel, i % 50 == 0 ? 0 : 1);
                (void)AudSetOutStreamStart(&start);
                NAEOnData(&i, sizeof(i), NAE_STREAM_RTP, channel);
                i++;
            }
        });
        // Each round opens and closes slot 2 of both the android and the rtp type, the entries the
        // reader is using at the same time.
        for (u32 round = 0; round < 50; round++) {
            NAEStreamAttr attr = Attr(NAE_STREAM_ANDROID, NAE_STREAM_SEND, round, 2);
            void *handle = NAEStreamOpen(&attr);
            ASSERT_NE(nullptr, handle);
            (void)NAEStreamClose(handle);
            NAEStream *opened = OpenRtp(NAE_STREAM_SEND, 0xBB000000u | (round + 1));
            ASSERT_EQ(NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTP, 2), opened);
            (void)NAEStreamClose(opened);
        }
        // Both threads use locals of this body by reference, so they are told to end and joined
        // before it returns.
        done.store(true);
        reader.join();
        producer.join();
        // Fifty opens and closes of its neighbour, and all the starts and stops, must leave the
        // stream in slot 1 open.
        EXPECT_EQ(1u, rtp->inUse.load());
    });
}

}  // namespace
