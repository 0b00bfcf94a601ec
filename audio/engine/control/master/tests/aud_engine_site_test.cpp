// The master's codec channels, sites and conference-channel messages over
// the real message system; every case runs in a forked child that is
// "AUDIO_MAIN". SiteTest calls the site functions on the test thread with a
// recording task in the place of AUDMCTRL, so it sees what they post to the
// master's queue; ConfChannelTest runs the real master task with a test
// AUDCTRL and sends it the conference-channel messages.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;
using audmtest::Ask;
using audmtest::kMarkerId;
using audmtest::Master;
using audmtest::OfId;
using audmtest::Slaves;

// Each direction has a channel table of its own, so channel 1 can exist as a send channel and as a
// receive channel at the same time. The tests pass 2 where they need a direction that is neither.
constexpr u32 kSend = AUDM_SITE_DIRECT_SEND;
constexpr u32 kRecv = AUDM_SITE_DIRECT_RECV;

// Words not set here stay zero, so FEC, the AAC-LD words and the G.722.1C code mode are off unless
// a test sets them afterwards. The bit rate is in bits per second, while the records the master
// gets carry thousands: 56000 here is 56 there. The default 16000 Hz comes back as sample rate
// index 1.
AudCodecInfo Codec(u32 type, u32 bitRate, u32 sampleFreq = 16000, u32 payloadType = 9)
{
    AudCodecInfo info{};
    info.codecType = type;
    info.redPayloadType = 127;
    info.payloadType = payloadType;
    info.sampleFreq = sampleFreq;
    info.channels = 1;
    info.bitRate = bitRate;
    return info;
}

// Takes the codec by value so that a test can pass the result of Codec() directly;
// AudmSetSendCodec needs an address, and the parameter gives it one that lives as long as the
// call.
u32 SetSend(u32 channel, AudCodecInfo info)
{
    return AudmSetSendCodec(channel, &info);
}

// The result is AUDM_SITE_INVALID if the call fails without writing its output. The check is an
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value, so a failure is
// recorded and the test goes on.
u32 CreateChannel(u32 direction, u32 port)
{
    u32 channel = AUDM_SITE_INVALID;
    EXPECT_EQ(0u, AudCreateChannel(direction, port, &channel));
    return channel;
}

// Copies the bytes into a T instead of casting the string's buffer, so alignment does not matter;
// T has to be trivially copyable. On a size mismatch the failure is recorded and a zeroed record
// is returned, so the checks after it fail on values and never read past the data.
template <typename T>
T Record(const Got &got)
{
    T record{};
    EXPECT_TRUE(got.hasData);
    EXPECT_EQ(sizeof(T), got.data.size()) << "msg " << got.msg.msgId;
    if (got.data.size() == sizeof(T)) {
        memcpy(&record, got.data.data(), sizeof(T));
    }
    return record;
}

// A recording AUDMCTRL: what the site functions posted since the last look.
class Posts {
public:
    // The task has to carry this name: the site functions address their posts to the master's
    // task, and the sentinel of Drain goes to the same queue.
    Posts() : task_("AUDMCTRL") {}

    // Sends a sentinel behind the posts and returns what came before it.
    std::vector<Got> Drain()
    {
        // The number tells this call's sentinel from one that an earlier, failed call left behind
        // and that came late.
        const u64 seq = ++sentinels_;
        AudioMsg sentinel = Plain(audmsgtest::kSentinelId, seq);
        // The sentinel enters the queue from the same thread as the posts, after them, so once it
        // is seen everything posted before it has been recorded too.
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDMCTRL, &sentinel, 0));
        std::vector<Got> taken;
        // Waits for at least one message beyond those already returned. With two posts A and B and
        // nothing seen yet it waits for 1, may find only A, waits for 2, then for 3, and finds the
        // sentinel at index 2: A and B are returned and seen_ becomes 3.
        for (size_t count = seen_ + 1;;) {
            if (!task_.WaitCount(count)) {
                ADD_FAILURE() << "sentinel " << seq << " did not come";
                // seen_ stays where it was, so messages that did arrive are not lost: the next
                // Drain goes through them again.
                return taken;
            }
            const std::vector<Got> all = task_.All();
            for (size_t i = seen_; i < all.size(); ++i) {
                if (all[i].msg.msgId == audmsgtest::kSentinelId && all[i].msg.sdwParam1 == seq) {
                    for (size_t j = seen_; j < i; ++j) {
                        // A late sentinel of an earlier call can lie between the posts; it is
                        // dropped here so that tests count real messages only.
                        if (all[j].msg.msgId != audmsgtest::kSentinelId) {
                            taken.push_back(all[j]);
                        }
                    }
                    // Steps over the sentinel itself, so the next call starts with the first
                    // message after it.
                    seen_ = i + 1;
                    return taken;
                }
            }
            // Asks for one more than was just searched, so the loop sleeps until something new
            // arrives instead of searching the same messages again.
            count = all.size() + 1;
        }
    }

private:
    EngineTask task_;
    // Index in the task's record of the first message that Drain has not returned yet.
    size_t seen_ = 0;
    u64 sentinels_ = 0;
};

// The site functions on the test thread; what they post reaches the
// recording AUDMCTRL.
class SiteTest : public ::testing::Test {
protected:
    // Each call runs fn in a process of its own, so channels and loop tables changed in one test
    // are not seen by the next; tests that expect the first channel to be 1 rely on this. The log
    // recorder is built before the recording task and outlives it, so lines written while the task
    // starts or stops still have a recorder.
    void InSites(const std::function<void(Posts &, LogRecorder &)> &fn)
    {
        InEngineProcess([&] {
            LogRecorder log;
            Posts master;
            fn(master, log);
        });
    }
};

// ---- protocol selection ----

TEST(SiteProtocolTest, ProtocolComesFromCodecTypeAndBitRate)
{
    struct Case {
        u32 codecType;
        u32 kbps;
        // PROTOCOL_BUTT stands for "no protocol for this pair". G.722 is asked for with the type
        // PROTOCOL_G722_48K at every rate, and the rate picks the protocol: 48, 56 and 64 give
        // three different ones, 32 gives none.
        u32 protocol;
    } const cases[] = {
        {PROTOCOL_G711U, 64, PROTOCOL_G711U},       {PROTOCOL_G711U, 56, PROTOCOL_BUTT},
        {PROTOCOL_G722_48K, 48, PROTOCOL_G722_48K}, {PROTOCOL_G722_48K, 56, PROTOCOL_G722_56K},
        {PROTOCOL_G722_48K, 64, PROTOCOL_G722_64K}, {PROTOCOL_G722_48K, 32, PROTOCOL_BUTT},
        {PROTOCOL_OPUS, 30, PROTOCOL_OPUS},         {PROTOCOL_AAC_LD, 128, PROTOCOL_AAC_LD},
        {PROTOCOL_BUTT, 64, PROTOCOL_BUTT},         {PROTOCOL_PCM, 64, PROTOCOL_PCM},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.protocol, AudGetAudioProtocolNum(c.codecType, c.kbps)) << c.codecType << " at " << c.kbps;
    }
}

TEST(SiteProtocolTest, EnumerationMappingsAndSampleRates)
{
    // 0 and 1 pass through both mappings unchanged.
    for (u32 v : {0u, 1u}) {
        EXPECT_EQ(v, EnumTranslateWinTypeJVQ2Audio(v));
        EXPECT_EQ(v, EnumTranslateG7221CCodeModeJVQ2Audio(v));
    }
    // Values beyond the range of a mapping end at a fixed last value instead of passing through: 7
    // becomes 2 for LATM and 9 becomes 5 for the packet mode, while the packet mode 4 is in range
    // and stays 4.
    EXPECT_EQ(2u, EnumTranslateLatmJVQ2Audio(7));
    EXPECT_EQ(2u, EnumTranslateBrModeJVQ2Audio(2));
    EXPECT_EQ(4u, EnumTranslatePktModeJVQ2Audio(4));
    EXPECT_EQ(5u, EnumTranslatePktModeJVQ2Audio(9));
    EXPECT_EQ(5u, AudGetSampleRateNumber(48000));
    // A rate without an index of its own gives 8. Other tests here see 1 for 16000 Hz and 3 for
    // 32000 Hz.
    EXPECT_EQ(8u, AudGetSampleRateNumber(12345));
}

// ---- opening sites ----

TEST_F(SiteTest, SendCodecSelectsItsProtocolOrTheSiteIsRefused)
{
    InSites([](Posts &master, LogRecorder &log) {
        // One row is one attempt to open a send site. A null refusal marks a row that must open;
        // otherwise it holds the log text, and the protocol column is not looked at.
        struct Case {
            u32 codecType;
            u32 bitRate;
            u32 result;
            u32 protocol; // in MSG_ADD_ENCODER when the site opens
            const char *refusal;
        } const cases[] = {
            {PROTOCOL_G722_48K, 56000, 0, PROTOCOL_G722_56K, nullptr},
            {PROTOCOL_G722_48K, 48000, 0, PROTOCOL_G722_48K, nullptr},
            {PROTOCOL_G722_48K, 32000, 0xFFFFFFFFu, 0, "invalid enc protocol(PROTOCOL_BUTT) ~!"},
            {PROTOCOL_G729, 8000, 0xFFFFFFFFu, 0, "invalid enc protocol(PROTOCOL_G729) ~!"},
            {PROTOCOL_OPUS, 30000, 0, PROTOCOL_OPUS, nullptr},
        };
        for (const Case &c : cases) {
            // The checks below expect exactly one matching log line and one add message, so what
            // the previous row left in the log and in the queue has to go first.
            log.Clear();
            (void)master.Drain();
            // The G.722 rows share one port, yet each gets a channel that is not open yet; on a
            // channel that was already open the second row would be refused.
            const u32 channel = CreateChannel(kSend, 0x100 + c.codecType);
            EXPECT_EQ(c.result, SetSend(channel, Codec(c.codecType, c.bitRate)))
                << c.codecType << " at " << c.bitRate;
            // The filter is needed because opening a send site posts other messages besides the
            // add, such as the encode status.
            std::vector<Got> adds = OfId(master.Drain(), MSG_ADD_ENCODER);
            if (c.refusal != nullptr) {
                EXPECT_TRUE(adds.empty());
                EXPECT_EQ(1u, log.Matching(c.refusal).size()) << c.refusal;
                // A refused codec must leave the direction closed, or later opens of the channel
                // would be taken for second opens.
                EXPECT_EQ(0u, AudGetConfSiteInfo(channel)->sendOpen);
                continue;
            }
            ASSERT_EQ(1u, adds.size());
            const AudmAddEncoderMsg add = Record<AudmAddEncoderMsg>(adds[0]);
            EXPECT_EQ(channel, add.siteIndex);
            EXPECT_EQ(c.protocol, add.enc.protocol);
            // The site functions turn bits per second into thousands: 56000 arrives as 56.
            EXPECT_EQ(c.bitRate / 1000, add.enc.bitRate);
            EXPECT_EQ(1u, add.enc.sampleRateIndex);
            // The call is made on the test thread, but the post names the master's task as its
            // sender.
            EXPECT_EQ("AUDMCTRL", adds[0].sendTask);
            EXPECT_EQ(1u, AudGetConfSiteInfo(channel)->sendOpen);
        }
    });
}

TEST_F(SiteTest, SecondOpenOfOneDirectionIsRefused)
{
    InSites([](Posts &master, LogRecorder &log) {
        const u32 send = CreateChannel(kSend, 0x200);
        const u32 recv = CreateChannel(kRecv, 0x200);
        // One codec serves both directions; the send side and the receive side of the same port
        // are opened and refused independently.
        const AudCodecInfo opus = Codec(PROTOCOL_OPUS, 30000, 48000, 116);
        EXPECT_EQ(0u, AudmSetSendCodec(send, &opus));
        EXPECT_EQ(0xFFFFFFFFu, AudmSetSendCodec(send, &opus));
        EXPECT_EQ(1u, log.Matching("Err. Out-Direction Chn is already Open.~!  ").size());
        EXPECT_EQ(0u, AudmSetRcvCodec(recv, &opus));
        EXPECT_EQ(0xFFFFFFFFu, AudmSetRcvCodec(recv, &opus));
        EXPECT_EQ(1u, log.Matching("Err. In-Direction Chn is already Open.~! ulSiteIndex[1]").size());
        // The queue is looked at once, after all four calls, so an add posted by a refused second
        // open would show up as a count of 2.
        const std::vector<Got> all = master.Drain();
        EXPECT_EQ(1u, OfId(all, MSG_ADD_ENCODER).size());
        EXPECT_EQ(1u, OfId(all, MSG_ADD_DECODER).size());
        // The encode status goes on once, for the one open.
        const std::vector<Got> status = OfId(all, MSG_ENCODE_STATUS);
        ASSERT_EQ(1u, status.size());
        EXPECT_EQ(1u, status[0].msg.sdwParam1);
        // Without a capture task no HAL says how many microphones are
        // linked: no 3A work mode, and the site opens all the same.
        EXPECT_TRUE(OfId(all, MSG_3A_WORK_MODE).empty());
        EXPECT_EQ(1u, log.Matching("AudConfSet3AWorkMode faied, reurn[-1]").size());
    });
}

TEST_F(SiteTest, FecFlagGivesFecOnAndVersion)
{
    InSites([](Posts &master, LogRecorder &) {
        struct Case {
            u32 fecFlag;
            u32 fecOn;
            u32 fecVersion;
        } const cases[] = {{0, 0, 2}, {2, 1, 2}, {3, 0, 3}};
        // Of these flags only 2 turns FEC on. Flag 3 changes the version to 3 but leaves fecOn at
        // 0, and flag 0 keeps version 2 with FEC off, so the version says nothing about whether
        // FEC is on.
        for (const Case &c : cases) {
            (void)master.Drain();
            AudCodecInfo info = Codec(PROTOCOL_G711A, 64000, 8000, 8);
            info.fecFlag = c.fecFlag;
            // The ports differ by the flag (0x300, 0x302, 0x303), and the channels of earlier rows
            // stay open; each row therefore opens a fresh pair.
            const u32 send = CreateChannel(kSend, 0x300 + c.fecFlag);
            const u32 recv = CreateChannel(kRecv, 0x300 + c.fecFlag);
            ASSERT_EQ(0u, AudmSetSendCodec(send, &info));
            ASSERT_EQ(0u, AudmSetRcvCodec(recv, &info));
            const std::vector<Got> all = master.Drain();
            ASSERT_EQ(1u, OfId(all, MSG_ADD_ENCODER).size());
            ASSERT_EQ(1u, OfId(all, MSG_ADD_DECODER).size());
            const AudmAddEncoderMsg enc = Record<AudmAddEncoderMsg>(OfId(all, MSG_ADD_ENCODER)[0]);
            const AudmAddDecoderMsg dec = Record<AudmAddDecoderMsg>(OfId(all, MSG_ADD_DECODER)[0]);
            // Encoder and decoder are checked against the same row: both directions must translate
            // the flag alike.
            EXPECT_EQ(c.fecOn, enc.enc.fecOn) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecVersion, enc.enc.fecVersion) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecOn, dec.dec.fecOn) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecVersion, dec.dec.fecVersion) << "flag " << c.fecFlag;
            // The FEC payload type is filled in even when fecOn is 0.
            EXPECT_EQ(AUDM_FEC_PT, enc.enc.fecPayloadType);
            EXPECT_EQ(AUDM_FEC_PT, dec.dec.fecPayloadType);
        }
    });
}

TEST_F(SiteTest, AddRecordsCarryTheCodecWordsOfTheirProtocol)
{
    InSites([](Posts &master, LogRecorder &) {
        // AAC-LD at 32 kHz: its words, mapped, and payload mode 0.
        AudCodecInfo aac = Codec(PROTOCOL_AAC_LD, 64000, 32000, 98);
        aac.channels = 2;
        aac.aacLdSubFrameNum = 2;
        // Out of range on purpose, as is the bit rate mode 7 below: the records must carry the
        // mapped values 5 and 2, not the raw words.
        aac.aacLdPktMode = 9;
        aac.aacLdLatmBand = 1;
        aac.aacLdBrMode = 7;
        aac.aacLdWinType = 1;
        aac.zovEveFlag = 1;
        // Differs from the 127 that Codec() sets, so the check on the record proves that the given
        // value is carried and not a default.
        aac.redPayloadType = 100;
        const u32 send = CreateChannel(kSend, 0x400);
        const u32 recv = CreateChannel(kRecv, 0x400);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &aac));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &aac));
        // One Drain holds the posts of both opens; the add records are then picked out by message
        // id, so their order among the other posts is not tested here.
        std::vector<Got> all = master.Drain();
        const AudmAddEncoderMsg enc = Record<AudmAddEncoderMsg>(OfId(all, MSG_ADD_ENCODER).at(0));
        EXPECT_EQ(1u, enc.enc.one);
        EXPECT_EQ(98u, enc.enc.payloadType);
        EXPECT_EQ(100u, enc.enc.redPayloadType);
        EXPECT_EQ(3u, enc.enc.sampleRateIndex);
        EXPECT_EQ(2u, enc.enc.channels);
        // The object type is not among the words set above: the AAC-LD path supplies 23 itself,
        // and a protocol without AAC-LD words leaves it 0, as the G.722.1C part below shows.
        EXPECT_EQ(23u, enc.enc.aacLdObjectType);
        EXPECT_EQ(2u, enc.enc.aacLdSubFrameNum);
        EXPECT_EQ(5u, enc.enc.aacLdPktMode);
        EXPECT_EQ(2u, enc.enc.aacLdBrMode);
        EXPECT_EQ(1u, enc.enc.zovEveOn);
        // Fixed words, not derived from the codec: the 64000 also appears in the local Opus loop,
        // which runs at 48. The last two words are 0 here, whereas that loop has 950 and 50.
        const u32 zovEve[AUDM_ZOVEVE_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 0, 0};
        EXPECT_EQ(0, memcmp(zovEve, enc.enc.zovEve, sizeof(zovEve)));
        const AudmAddDecoderMsg dec = Record<AudmAddDecoderMsg>(OfId(all, MSG_ADD_DECODER).at(0));
        EXPECT_EQ(recv, dec.siteIndex);
        EXPECT_EQ(1u, dec.dec.rcvMarker);
        EXPECT_EQ(0u, dec.dec.payloadMode);
        EXPECT_EQ(20.0f, dec.dec.packTimeMs);
        EXPECT_EQ(23u, dec.dec.aacLdObjectType);
        EXPECT_EQ(5u, dec.dec.aacLdPktMode);
        // One zovEveFlag in the codec switches the words on in both the encoder and the decoder
        // record.
        EXPECT_EQ(1u, dec.dec.zovEveOn);
        // The payload type of a protocol without a fixed one goes to both loop tables.
        EXPECT_EQ(98u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(98u, AudConfGetLoopRcvPt(PROTOCOL_AAC_LD));

        // G.722.1C: the code mode only, no AAC-LD words; payload mode 1.
        AudCodecInfo g7221 = Codec(PROTOCOL_G7221_C, 48000, 32000, 102);
        // Mapped by EnumTranslateG7221CCodeModeJVQ2Audio: 4 is out of range and arrives as 2.
        g7221.g7221CCodeMode = 4;
        // Set although the protocol does not use it, to show that a stray AAC-LD word is not
        // copied: the record must hold 0.
        g7221.aacLdSubFrameNum = 2;
        // New channels, because the first pair is still open and would refuse a second codec.
        const u32 send2 = CreateChannel(kSend, 0x401);
        const u32 recv2 = CreateChannel(kRecv, 0x401);
        ASSERT_EQ(0u, AudmSetSendCodec(send2, &g7221));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv2, &g7221));
        all = master.Drain();
        const AudmAddEncoderMsg enc2 = Record<AudmAddEncoderMsg>(OfId(all, MSG_ADD_ENCODER).at(0));
        EXPECT_EQ(2u, enc2.enc.g7221CCodeMode);
        EXPECT_EQ(0u, enc2.enc.aacLdObjectType);
        EXPECT_EQ(0u, enc2.enc.aacLdSubFrameNum);
        const AudmAddDecoderMsg dec2 = Record<AudmAddDecoderMsg>(OfId(all, MSG_ADD_DECODER).at(0));
        EXPECT_EQ(1u, dec2.dec.payloadMode);
        EXPECT_EQ(2u, dec2.dec.g7221CCodeMode);

        // A fixed payload type leaves the loop send table alone.
        const u32 send3 = CreateChannel(kSend, 0x402);
        // The payload type 120 is passed in, and the loop table must still answer 116 for Opus.
        ASSERT_EQ(0u, SetSend(send3, Codec(PROTOCOL_OPUS, 30000, 48000, 120)));
        EXPECT_EQ(116u, AudConfGetLoopSendPt(PROTOCOL_OPUS));
    });
}

// ---- channels ----

TEST_F(SiteTest, ChannelsRunFromOneToTwentyNine)
{
    InSites([](Posts &, LogRecorder &log) {
        u32 channel = 0;
        // A null output pointer is refused and takes no channel: the loop below still starts at 1.
        EXPECT_EQ(0xFFFFFFFFu, AudCreateChannel(kSend, 1, nullptr));
        EXPECT_EQ(0xFFFFFFFFu, AudCreateChannel(2, 1, &channel));
        EXPECT_EQ(1u, log.Matching("AudCreateChannel invalid param, direct: 2").size());
        // Channels are handed out from 1 upwards. Index 0 is never given out here; it is the site
        // on which the local loop runs its encoder and decoder.
        for (u32 expected = 1; expected <= 29; expected++) {
            ASSERT_EQ(0u, AudCreateChannel(kSend, 0x500 + expected, &channel));
            EXPECT_EQ(expected, channel);
        }
        // With all 29 taken the result is 6, and the output is overwritten with 0xFFFFFFFF, so a
        // caller that ignores the result does not go on with the 29 of the previous call.
        EXPECT_EQ(6u, AudCreateChannel(kSend, 0x600, &channel));
        EXPECT_EQ(0xFFFFFFFFu, channel);
        EXPECT_EQ(1u, log.Matching("AudCreateSendChn over max channel num").size());
        // The other direction has its own table.
        EXPECT_EQ(0u, AudCreateChannel(kRecv, 0x600, &channel));
        EXPECT_EQ(1u, channel);

        // Channel 7 is then the only free one, so the next create has to return it.
        EXPECT_EQ(0u, AudDeleteChannel(kSend, 7));
        EXPECT_FALSE(AudIsValidChannelStat(kSend, 7));
        EXPECT_EQ(0u, AudCreateChannel(kSend, 0x601, &channel));
        EXPECT_EQ(7u, channel);
        EXPECT_EQ(7u, AudGetChannelByPort(kSend, 0x601));
        // 0x507 was the port of channel 7 before the delete; the lookup must not find the reused
        // channel under its old port.
        EXPECT_EQ(AUDM_SITE_INVALID, AudGetChannelByPort(kSend, 0x507));

        // The two numbers just outside the range 1 to 29.
        for (u32 bad : {0u, 30u}) {
            EXPECT_EQ(7u, AudDeleteChannel(kSend, bad));
        }
        EXPECT_EQ(7u, AudDeleteChannel(2, 1));
        AudmChannelInfo *record = nullptr;
        // The handle gives access to the channel's own record. After reuse it shows the new port
        // and the start values, a redundancy payload type of 127 and volume scales of 1.
        EXPECT_EQ(0u, AudGetChannelHandle(kSend, 7, &record));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0x601u, record->portId);
        EXPECT_EQ(127u, record->redPayloadType);
        EXPECT_EQ(1.0f, record->volumeScale[0]);
        EXPECT_EQ(1.0f, record->volumeScale[1]);
    });
}

TEST_F(SiteTest, CodecOfAMissingChannelOrWithoutRecordIsRefused)
{
    InSites([](Posts &master, LogRecorder &) {
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        const u32 send = CreateChannel(kSend, 0x700);
        // A missing codec or channel gives 0xFFFFFFFD, which callers can tell from the 0xFFFFFFFF
        // of a codec that was refused or a direction already open.
        EXPECT_EQ(0xFFFFFFFDu, AudmSetSendCodec(send, nullptr));
        EXPECT_EQ(0xFFFFFFFDu, AudmSetRcvCodec(send, nullptr));
        // Channel 2 is in range but was not created, 0 and 30 are out of range, and 0xFFFFFFFF is
        // what a failed create leaves in its output.
        for (u32 channel : {0u, 2u, 30u, 0xFFFFFFFFu}) {
            EXPECT_EQ(0xFFFFFFFDu, AudmSetSendCodec(channel, &g711)) << channel;
        }
        // A send channel is no receive channel.
        EXPECT_EQ(0xFFFFFFFDu, AudmSetRcvCodec(send, &g711));
        EXPECT_TRUE(OfId(master.Drain(), MSG_ADD_DECODER).empty());
    });
}

// ---- closing sites ----

TEST_F(SiteTest, EncodeStatusStaysOnWhileAnotherSiteSends)
{
    InSites([](Posts &master, LogRecorder &log) {
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        // Creating a channel does not make it a sender: of the channels 1 to 5 only 3 and 5 get a
        // codec, so the count of senders has to go by open sites and not by existing channels.
        for (u32 i = 1; i <= 5; i++) {
            (void)CreateChannel(kSend, 0x800 + i);
        }
        ASSERT_EQ(0u, AudmSetSendCodec(3, &g711));
        ASSERT_EQ(0u, AudmSetSendCodec(5, &g711));
        (void)master.Drain();

        // Channel 5 still sends, so only the delete of the encoder goes out; an encode status of 0
        // here would switch the status off under a running sender.
        EXPECT_EQ(0u, AudEngineDelSite(kSend, 3));
        std::vector<Got> all = master.Drain();
        std::vector<Got> del = OfId(all, MSG_DEL_ENCODER);
        ASSERT_EQ(1u, del.size());
        EXPECT_EQ(3u, del[0].msg.sdwParam1);
        EXPECT_TRUE(OfId(all, MSG_ENCODE_STATUS).empty());
        EXPECT_EQ(1u, log.Matching("encode channel[5] in using, keep encode status").size());

        // Now no send site is open any more, and the status 0 is posted along with the delete.
        EXPECT_EQ(0u, AudEngineDelSite(kSend, 5));
        std::vector<Got> status = OfId(master.Drain(), MSG_ENCODE_STATUS);
        ASSERT_EQ(1u, status.size());
        EXPECT_EQ(0u, status[0].msg.sdwParam1);

        // Closed already, or never opened.
        EXPECT_EQ(1u, AudEngineDelSite(kSend, 5));
        EXPECT_EQ(1u, log.Matching("Site[5],out-direction has been delete").size());
        EXPECT_EQ(1u, AudEngineDelSite(kRecv, 4));
        EXPECT_EQ(1u, log.Matching("Site[4],In-direction has been delete").size());
        EXPECT_EQ(9u, AudEngineDelSite(kSend, 0));
        EXPECT_EQ(9u, AudEngineDelSite(2, 3));
        EXPECT_TRUE(OfId(master.Drain(), MSG_DEL_ENCODER).empty());

        // A closed direction opens again.
        EXPECT_EQ(0u, AudmSetSendCodec(3, &g711));
    });
}

TEST_F(SiteTest, ClosingADirectionResetsItsLoopTable)
{
    InSites([](Posts &master, LogRecorder &) {
        // The payload type 101 is chosen to differ from 98, the value the loop tables go back to;
        // with 98 a missing reset could not be seen.
        const AudCodecInfo aac = Codec(PROTOCOL_AAC_LD, 64000, 48000, 101);
        const u32 send = CreateChannel(kSend, 0x900);
        const u32 recv = CreateChannel(kRecv, 0x900);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &aac));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &aac));
        EXPECT_EQ(0u, AudEngineDelSite(kRecv, recv));
        // Closing the receive side puts only the receive table back; the send table keeps 101
        // until the send side is closed.
        EXPECT_EQ(98u, AudConfGetLoopRcvPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(101u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(0u, AudEngineDelSite(kSend, send));
        EXPECT_EQ(98u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        std::vector<Got> del = OfId(master.Drain(), MSG_DEL_DECODER);
        ASSERT_EQ(1u, del.size());
        EXPECT_EQ(recv, del[0].msg.sdwParam1);
        // Deleting the channels leaves nothing open behind.
        EXPECT_EQ(0u, AudDeleteChannel(kSend, send));
        EXPECT_EQ(0u, AudDeleteChannel(kRecv, recv));
    });
}

// ---- the conference-channel messages through the real master ----

// Marker of Through: routed to the local cpu.
constexpr u64 kSiteMarker = 0x53495445;

// Here the master handles the messages itself, so the tests look at two things: what it passes on
// to AUDCTRL, and what it leaves in the site tables, which they can read because everything runs
// in one process.
class ConfChannelTest : public audmtest::EngineFileTest {
protected:
    ConfChannelTest() : EngineFileTest(audmtest::OneCpuTerminal()) {}

    // In a child: the configuration read, the master and a test AUDCTRL.
    void InMaster(const std::function<void(LogRecorder &)> &fn)
    {
        InConfigured([&](LogRecorder &log) {
            // The slave comes before the master and goes after it, so the task that receives the
            // master's posts exists for the master's whole life.
            Slaves slave(false, kSiteMarker);
            slave_ = &slave;
            Master master;
            (void)Through(Plain(kMarkerId)); // the master's start is behind us
            fn(log);
            // An ASSERT that fails in fn leaves only fn, so this line is still reached and no
            // pointer to the finished slave remains.
            slave_ = nullptr;
        });
    }

    // Sends msg to the master from the engine interface and returns what
    // reached AUDCTRL for it, the master's own follow-ups included: the
    // second marker goes out after the first came through, so it queues
    // behind everything the master posted to itself meanwhile.
    std::vector<Got> Through(AudioMsg msg, bool withData = false)
    {
        // Messages recorded before this index belong to earlier calls. After Mark the earlier
        // position is used instead, so posts made directly by the test are included.
        const size_t before = marked_ ? mark_ : slave_->Size();
        // A mark serves one call; without this the next one would return the same messages again.
        marked_ = false;
        // The last argument tells the message system that the message has data attached. It must
        // agree with how msg was built, by WithData or by Plain.
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &msg, withData ? 1 : 0));
        WaitMarker(slave_->SendMarker());
        WaitMarker(slave_->SendMarker());
        std::vector<Got> all = slave_->All();
        std::vector<Got> between;
        for (size_t i = before; i < all.size(); ++i) {
            // The markers come through the same task as the real messages and are left out, so an
            // empty result means that the master sent nothing on.
            if (!slave_->IsMarker(all[i])) {
                between.push_back(all[i]);
            }
        }
        return between;
    }

    std::vector<Got> ThroughData(u16 msgId, const std::string &data) { return Through(WithData(msgId, data), true); }

    // The next Through also returns what arrives from now on, before its message.
    void Mark()
    {
        // Call it before the test thread itself uses the site functions. The running master may
        // pass their posts on before Through takes its own count, and they would then be missing
        // from the result.
        mark_ = slave_->Size();
        marked_ = true;
    }

private:
    // A marker that does not come is recorded as a failure, and Through still returns what has
    // arrived.
    void WaitMarker(u64 seq) { EXPECT_TRUE(slave_->WaitMarker(seq)) << "marker " << seq << " did not come through"; }

    Slaves *slave_ = nullptr;
    size_t mark_ = 0;
    bool marked_ = false;
};

// The whole object representation is taken, padding included, so it suits arrays and records made
// up of plain words.
template <typename T>
std::string Bytes(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof(record));
}

TEST_F(ConfChannelTest, DeleteMessagesCloseSitesAndFreeChannels)
{
    InMaster([this](LogRecorder &log) {
        // What the engine interface does on the master thread for a stream open.
        Mark();
        const u32 send = CreateChannel(kSend, 0xA00);
        const u32 recv = CreateChannel(kRecv, 0xA00);
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &g711));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &g711));
        // The opens above went straight into the master's queue from this thread; the hold message
        // queues behind them, and its Through collects all of it thanks to the mark.
        std::vector<Got> opened = Through(Plain(MSG_ENC_HOLD, send, 0));
        // The adds went on to the codec cpu with their records, the hold after them.
        ASSERT_EQ(1u, OfId(opened, MSG_ADD_ENCODER).size());
        EXPECT_EQ(send, Record<AudmAddEncoderMsg>(OfId(opened, MSG_ADD_ENCODER)[0]).siteIndex);
        ASSERT_EQ(1u, OfId(opened, MSG_ADD_DECODER).size());
        EXPECT_EQ(recv, Record<AudmAddDecoderMsg>(OfId(opened, MSG_ADD_DECODER)[0]).siteIndex);
        ASSERT_EQ(1u, OfId(opened, MSG_ENC_HOLD).size());
        EXPECT_EQ(send, OfId(opened, MSG_ENC_HOLD)[0].msg.sdwParam1);
        EXPECT_EQ(1u, OfId(Through(Plain(MSG_DEC_HOLD, recv, 0)), MSG_DEC_HOLD).size());

        // The codec is closed first and the channel freed later by a message of its own. In
        // between the channel exists without a codec, which is what the second codec delete below
        // runs into.
        std::vector<Got> got = Through(Plain(MSG_DEL_SEND_CODEC, send));
        ASSERT_EQ(1u, OfId(got, MSG_DEL_ENCODER).size());
        EXPECT_EQ(send, OfId(got, MSG_DEL_ENCODER)[0].msg.sdwParam1);
        // This was the only sender, so the status 0 follows, as in the case where the last of
        // several sites closes.
        ASSERT_EQ(1u, OfId(got, MSG_ENCODE_STATUS).size());
        EXPECT_EQ(0u, OfId(got, MSG_ENCODE_STATUS)[0].msg.sdwParam1);
        EXPECT_EQ(1u, log.Matching("Delete site direct: send, channel: 1 success!").size());

        got = Through(Plain(MSG_DEL_RCV_CODEC, recv));
        ASSERT_EQ(1u, OfId(got, MSG_DEL_DECODER).size());
        EXPECT_EQ(recv, OfId(got, MSG_DEL_DECODER)[0].msg.sdwParam1);

        // A second delete of the codec fails in the master and sends nothing.
        EXPECT_TRUE(Through(Plain(MSG_DEL_RCV_CODEC, recv)).empty());
        // The 1 is the result of AudEngineDelSite for a direction that is already closed; the
        // master logs it together with the message id.
        EXPECT_EQ(1u, log.Matching("Msg[1810] Send Failed,  ret = 1").size());

        // Freeing a channel concerns only the master's table, so nothing reaches AUDCTRL.
        EXPECT_TRUE(Through(Plain(MSG_DEL_SEND_CHANNEL, send)).empty());
        EXPECT_TRUE(Through(Plain(MSG_DEL_RCV_CHANNEL, recv)).empty());
        EXPECT_FALSE(AudIsValidChannelStat(kSend, send));
        EXPECT_FALSE(AudIsValidChannelStat(kRecv, recv));
        EXPECT_TRUE(Through(Plain(MSG_DEL_SEND_CHANNEL, 30)).empty());
        // 30 is past the last channel, and the 7 is the result AudDeleteChannel gives for it.
        EXPECT_EQ(1u, log.Matching("Msg[1807] Send Failed,  ret = 7").size());
    });
}


// A stream closed and opened again on the same port while the delete of its
// channel still waits in the master's queue (a codec reset freed the channel
// first): the new open gets another channel, which the queued delete leaves
// alone; once that delete is handled the channel is free again.
TEST_F(ConfChannelTest, AChannelWhoseDeleteIsQueuedIsNotHandedOutAgain)
{
    InMaster([this](LogRecorder &) {
        // Both directions run through the same steps, because each has its own table and its own
        // delete message.
        for (u32 direction : {kSend, kRecv}) {
            const u32 first = CreateChannel(direction, 0xB00);
            ASSERT_EQ(0u, AudDeleteChannel(direction, first));  // the reset's delete, handled
            // From here until the delete is handled the channel is free in the table but held
            // back. Without that the create below would get the same channel, and the queued
            // delete would then close the reopened stream.
            AudChannelDeletePosted(direction, first);            // the close's, queued
            const u32 reopened = CreateChannel(direction, 0xB00);
            EXPECT_NE(first, reopened) << direction;
            const u16 del = direction == kSend ? MSG_DEL_SEND_CHANNEL : MSG_DEL_RCV_CHANNEL;
            // The master now handles the old delete. It must not touch the reopened channel, and
            // it ends the holding back of the first one.
            EXPECT_TRUE(Through(Plain(del, first)).empty());
            EXPECT_TRUE(AudIsValidChannelStat(direction, reopened)) << direction;
            // Getting the first channel again proves that it was really released and is not held
            // back for good.
            EXPECT_EQ(first, CreateChannel(direction, 0xB01)) << direction;
            // a post that failed gives the channel back at once
            AudChannelDeletePosted(direction, reopened);
            // Takes back the note made by AudChannelDeletePosted when no delete message will come;
            // otherwise the channel would stay held back after it is freed.
            AudChannelDeleteHandled(direction, reopened);
            ASSERT_EQ(0u, AudDeleteChannel(direction, reopened));
            EXPECT_EQ(reopened, CreateChannel(direction, 0xB02)) << direction;
            for (u32 channel : {first, reopened}) {
                ASSERT_EQ(0u, AudDeleteChannel(direction, channel));
            }
        }
    });
}

// A capability request as the server sends it: {port; 18 codec words}.
std::string CapRequest(u32 port, u32 type, u32 bitRate, u32 payloadType, u32 channels = 2, u32 word16 = 0)
{
    // 19 words are 76 bytes, the full length of a request; a request of another length is refused
    // by the master.
    u32 words[19] = {};
    words[0] = port;
    AudRcvCodecCap cap{};
    cap.codec = Codec(type, bitRate, 48000, payloadType);
    // The default of 2 channels is there to show that the stored entry does not simply copy the
    // request: for Opus it holds 1.
    cap.codec.channels = channels;
    // Comes back as word16 of the stored entry, which the first request checks with 77.
    cap.extra[2] = word16;
    // The capability starts right behind the port, in words 1 to 18.
    memcpy(&words[1], &cap, sizeof(cap));
    return std::string(reinterpret_cast<const char *>(words), sizeof(words));
}

TEST_F(ConfChannelTest, ReceiveCapabilitiesAreStoredPerSiteAndSent)
{
    InMaster([this](LogRecorder &log) {
        const u32 recv = CreateChannel(kRecv, 0xB00);

        // The request names the port, and the master looks up the receive channel for it: 0xB00
        // goes in, and the entry that goes out carries the channel as siteIndex.
        std::vector<Got> got = ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 30000, 116, 2, 77));
        ASSERT_EQ(1u, OfId(got, MSG_ADD_CODEC_CAP).size());
        const AudmDecCodecCap sent = Record<AudmDecCodecCap>(OfId(got, MSG_ADD_CODEC_CAP)[0]);
        EXPECT_EQ(1u, sent.used);
        EXPECT_EQ(recv, sent.desc.siteIndex);
        EXPECT_EQ(static_cast<u32>(PROTOCOL_OPUS), sent.desc.protocol);
        EXPECT_EQ(116u, sent.desc.payloadType);
        EXPECT_EQ(1u, sent.desc.channels); // one channel but for AAC-LD
        EXPECT_EQ(30u, sent.desc.bitRate);
        EXPECT_EQ(5u, sent.desc.sampleRateIndex);
        EXPECT_EQ(77u, sent.desc.word16);
        EXPECT_EQ(AUDM_FEC_PT, sent.desc.fecPayloadType);
        EXPECT_EQ(2u, sent.desc.fecVersion);
        EXPECT_EQ(20.0f, sent.desc.packTimeMs);
        EXPECT_EQ(0u, sent.desc.entryIndex);
        EXPECT_EQ(0u, sent.desc.specialised);

        // The same protocol and payload type rewrite their entry.
        got = ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 40000, 116));
        ASSERT_EQ(1u, OfId(got, MSG_ADD_CODEC_CAP).size());
        // Entry 0 changes from 30 to 40 and entry 1 stays unused, so a repeated request neither
        // adds an entry nor uses up room in the table.
        EXPECT_EQ(40u, GetAudmDecCodecCap(recv, 0)->desc.bitRate);
        EXPECT_EQ(0u, GetAudmDecCodecCap(recv, 1)->used);

        // G.722 is specialised by its bit rate, and each rate is an entry of its own.
        (void)ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_G722_48K, 56000, 9));
        (void)ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_G722_48K, 64000, 9));
        // Both G.722 requests have the type PROTOCOL_G722_48K and payload type 9. They do not
        // overwrite each other because the protocol is first made specific by the rate: 56000 goes
        // to entry 1, 64000 to entry 2. The type as requested stays in codecTypeBefore.
        const AudmDecCodecCap *g722 = GetAudmDecCodecCap(recv, 1);
        EXPECT_EQ(static_cast<u32>(PROTOCOL_G722_56K), g722->desc.protocol);
        EXPECT_EQ(static_cast<u32>(PROTOCOL_G722_48K), g722->desc.codecTypeBefore);
        EXPECT_EQ(1u, g722->desc.specialised);
        EXPECT_EQ(static_cast<u32>(PROTOCOL_G722_64K), GetAudmDecCodecCap(recv, 2)->desc.protocol);

        // PCM at its fixed settings.
        (void)ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_PCM, 1536000, 99, 1));
        // The requested rate of 1536000, payload type 99 and single channel are all replaced: the
        // entry holds 64, 116 and 2.
        const AudmDecCodecCap *pcm = GetAudmDecCodecCap(recv, 3);
        EXPECT_EQ(1u, pcm->used);
        EXPECT_EQ(116u, pcm->desc.payloadType);
        EXPECT_EQ(127u, pcm->desc.redPayloadType);
        EXPECT_EQ(2u, pcm->desc.channels);
        EXPECT_EQ(64u, pcm->desc.bitRate);
        EXPECT_EQ(5u, pcm->desc.sampleRateIndex);

        // A short request, or one for a port without a receive channel, stores nothing.
        EXPECT_TRUE(ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 30000, 117).substr(0, 40))
                        .empty());
        EXPECT_TRUE(
            ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 30000, 117) + std::string(8192, 'x'))
                .empty());
        EXPECT_EQ(2u, log.Matching("invalid rcv codec cap msg").size());
        EXPECT_TRUE(ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB01, PROTOCOL_OPUS, 30000, 117)).empty());
        // The channel in the text is 0xFFFFFFFF printed as an unsigned number, the result of a
        // port lookup that found nothing.
        EXPECT_EQ(1u, log.Matching("invalid Channel,channel=4294967295 codecType=PROTOCOL_OPUS payloadType=117").size());
        EXPECT_EQ(0u, GetAudmDecCodecCap(recv, 4)->used);

        // Thirty entries a site; the thirty-first distinct one is silently not stored.
        for (u32 pt = 200; pt < 226; pt++) {
            ASSERT_EQ(1u, OfId(ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 30000, pt)),
                                 MSG_ADD_CODEC_CAP)
                              .size());
        }
        EXPECT_EQ(225u, GetAudmDecCodecCap(recv, 29)->desc.payloadType);
        EXPECT_TRUE(ThroughData(MSG_SET_RCV_CODEC_CAP, CapRequest(0xB00, PROTOCOL_OPUS, 30000, 230)).empty());
        // The three are the short request, the long one and the one for the unknown port. The
        // request that found the table full adds none, so the log gives no sign of it.
        EXPECT_EQ(3u, log.Matching("Msg[1806] Send Failed").size());
        // Sites and entries both end at 29; beyond that the lookup returns null instead of an
        // entry.
        EXPECT_EQ(nullptr, GetAudmDecCodecCap(30, 0));
        EXPECT_EQ(nullptr, GetAudmDecCodecCap(1, 30));

        // Deleting clears the site's entries; site 0 is refused.
        EXPECT_TRUE(Through(Plain(MSG_DEL_DEC_CAP, recv)).empty());
        for (u32 i = 0; i < AUDM_DEC_CAP_NUM; i++) {
            EXPECT_EQ(0u, GetAudmDecCodecCap(recv, i)->used) << i;
        }
        EXPECT_TRUE(Through(Plain(MSG_DEL_DEC_CAP, 0)).empty());
        EXPECT_EQ(1u, log.Matching("Invalid Site Index, Pro Del Codec Cap Failed. siteIndex[0]").size());
    });
}

TEST_F(ConfChannelTest, PacketLossReportGoesToTheLocalSlaveWithTheSendChannel)
{
    InMaster([this](LogRecorder &log) {
        (void)CreateChannel(kSend, 0xC00);
        // The second send channel is used, so that the expected index is 2 and cannot be mistaken
        // for the first or for a default.
        const u32 send = CreateChannel(kSend, 0xC01);
        // The port comes first, then four words that are passed on as they are.
        const u32 report[5] = {0xC01, 250, 3, 4, 5};
        const std::string bytes(reinterpret_cast<const char *>(report), sizeof(report));
        std::vector<Got> got = ThroughData(MSG_REMOTE_PKT_LOSS, bytes);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(MSG_REMOTE_PKT_LOSS, got[0].msg.msgId);
        EXPECT_EQ("AUDMCTRL", got[0].sendTask);
        const AudRemotePktLoss loss = Record<AudRemotePktLoss>(got[0]);
        // The master replaces the port by the send channel's index in the same field: 0xC01 goes
        // in, 2 comes out.
        EXPECT_EQ(send, loss.portId);
        EXPECT_EQ(250u, loss.words[0]);
        EXPECT_EQ(5u, loss.words[3]);

        // The length has to be exactly 20 bytes; one with 16 and one with 21 are both refused.
        EXPECT_TRUE(ThroughData(MSG_REMOTE_PKT_LOSS, bytes.substr(0, 16)).empty());
        EXPECT_TRUE(ThroughData(MSG_REMOTE_PKT_LOSS, bytes + "x").empty());
        EXPECT_EQ(2u, log.Matching("for remote loss rate info msg").size());
        const u32 unknown[5] = {0xC02, 1, 2, 3, 4};
        EXPECT_TRUE(
            ThroughData(MSG_REMOTE_PKT_LOSS, std::string(reinterpret_cast<const char *>(unknown), sizeof(unknown)))
                .empty());
        // No send channel has port 0xC02. The failed lookup is logged as a signed number, hence
        // -1.
        EXPECT_EQ(1u, log.Matching("invalid siteIndex[-1]").size());
        // A plain message naming an address is no report.
        EXPECT_TRUE(Through(Plain(MSG_REMOTE_PKT_LOSS, reinterpret_cast<u64>(report), sizeof(report))).empty());
    });
}

TEST_F(ConfChannelTest, VolumeScalesOpusRateAndUnknownIds)
{
    InMaster([this](LogRecorder &log) {
        const u32 send = CreateChannel(kSend, 0xD00);
        const u32 recv = CreateChannel(kRecv, 0xD01);
        // The first parameter is the port, not the channel, and the master finds the channel by
        // port and direction. The second is the scale.
        EXPECT_TRUE(Through(Plain(MSG_SET_CHANNEL_INPUT_VOL_SCALE, 0xD00, 40)).empty());
        EXPECT_TRUE(Through(Plain(MSG_SET_CHANNEL_OUTPUT_VOL_SCALE, 0xD01, 60)).empty());
        AudmChannelInfo *record = nullptr;
        ASSERT_EQ(0u, AudGetChannelHandle(kSend, send, &record));
        // The message writes element 1; element 0 keeps its start value of 1.
        EXPECT_EQ(40.0f, record->volumeScale[1]);
        EXPECT_EQ(1.0f, record->volumeScale[0]);
        ASSERT_EQ(0u, AudGetChannelHandle(kRecv, recv, &record));
        EXPECT_EQ(60.0f, record->volumeScale[1]);
        // A scale far outside an int is stored and logged saturated.
        EXPECT_TRUE(Through(Plain(MSG_SET_CHANNEL_OUTPUT_VOL_SCALE, 0xD01, static_cast<u64>(INT64_C(-4300000000000000000))))
                        .empty());
        // The 64-bit parameter is read as a signed number; read as unsigned it would be a large
        // positive scale. The comparison is exact because both sides are the same value rounded to
        // a float.
        EXPECT_EQ(-4.3e18f, record->volumeScale[1]);
        // The smallest 32-bit int: the stored float is limited to the range of an int before it is
        // printed.
        EXPECT_EQ(1u, log.Matching("level: -2147483648").size());

        // The receive channel's port has no send channel.
        EXPECT_TRUE(Through(Plain(MSG_SET_CHANNEL_INPUT_VOL_SCALE, 0xD01, 40)).empty());
        EXPECT_EQ(1u, log.Matching("Msg[1813] Send Failed,  ret = 7").size());

        // Ids without an action in the master are reported with result 15, and nothing is passed
        // on for them.
        for (u16 id : {u16{1802}, u16{1805}, u16{1812}, u16{1821}, u16{1999}}) {
            EXPECT_TRUE(Through(Plain(id)).empty());
            EXPECT_EQ(1u, log.Matching("Msg[" + std::to_string(id) + "] Send Failed,  ret = 15").size()) << id;
        }
        // MSG_RESET_CODEC reaches the stream release, which finds no stream
        // open here: nothing goes on, and nothing fails.
        EXPECT_TRUE(Through(Plain(MSG_RESET_CODEC)).empty());
        EXPECT_EQ(0u, log.Matching("Msg[1818] Send Failed").size());
    });
}

TEST_F(ConfChannelTest, SiteStreamInfoGoesToTheLocalSlaveWithItsData)
{
    InMaster([this](LogRecorder &log) {
        // Two words whose content the master does not look up: the same bytes must come out, even
        // though no channel has been created.
        const u32 info[2] = {0xA00, 3};
        const std::string bytes(reinterpret_cast<const char *>(info), sizeof(info));
        for (u16 id : {u16{MSG_DEC_SITE_STREAM_INFO}, u16{MSG_ENC_SITE_STREAM_INFO}}) {
            std::vector<Got> got = Through(WithData(id, bytes, 1), true);
            ASSERT_EQ(1u, got.size()) << id;
            EXPECT_EQ(id, got[0].msg.msgId);
            EXPECT_EQ(1u, got[0].msg.uwSubMsgID);
            EXPECT_EQ(bytes, got[0].data);
            // A plain message carries only an address and a length in its parameters. It is not
            // passed on, and each of the two ids leaves one log line, which makes the 2 checked
            // below.
            EXPECT_TRUE(Through(Plain(id, reinterpret_cast<u64>(info), sizeof(info))).empty()) << id;
        }
        EXPECT_EQ(2u, log.Matching("has no data of its own, not sent").size());
    });
}

u32 LoopStatusAnswer()
{
    const std::string answer = Ask(Plain(MSG_DIAG_GET_STATUS_INFO));
    // Filled with a value that is no loop type, so an answer that is too short fails the caller's
    // comparison instead of looking like a valid state.
    u32 words[2] = {0xFFFF, 0xFFFF};
    EXPECT_EQ(sizeof(words), answer.size());
    // Copies no more than either side holds; the size check above only records a failure and does
    // not stop the function.
    memcpy(words, answer.data(), std::min(answer.size(), sizeof(words)));
    return words[1];
}

// Gives the loop parameters as message data. The first one comes back as the second parameter of
// MSG_SET_LOOP.
std::string Loop(u32 param, u32 type, u32 protocol, u32 channels = 1)
{
    const AudLoopParam loop = {param, type, protocol, channels};
    return Bytes(loop);
}

TEST_F(ConfChannelTest, LocalOpusLoopRunsSiteZeroBackToBack)
{
    InMaster([this](LogRecorder &) {
        // Sets the rate of the Opus loop in advance; it appears as 48 in the encoder record of the
        // loop started next.
        EXPECT_TRUE(Through(Plain(AUDM_MSG_LOOP_OPUS_BITRATE, 48)).empty());
        std::vector<Got> got = ThroughData(MSG_SET_AUDIO_LOOP, Loop(7, LOOP_LOCAL_CODE, PROTOCOL_OPUS));
        std::vector<u16> ids;
        for (const Got &g : got) {
            ids.push_back(g.msg.msgId);
        }
        // The order is part of the contract: encoder and decoder are added before the loop is set
        // and the holds are sent, and the streams are connected last, after the stream information
        // of both sides.
        const std::vector<u16> expected = {MSG_ADD_ENCODER,          MSG_ADD_DECODER,          MSG_SET_LOOP,
                                           MSG_ENC_HOLD,             MSG_DEC_HOLD,             MSG_DEC_SITE_STREAM_INFO,
                                           MSG_ENC_SITE_STREAM_INFO, MSG_DEV_STREAM_CONNECT};
        ASSERT_EQ(expected, ids);
        const u32 zovEve[AUDM_ZOVEVE_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50};
        const AudmAddEncoderMsg enc = Record<AudmAddEncoderMsg>(got[0]);
        EXPECT_EQ(0u, enc.siteIndex);
        EXPECT_EQ(static_cast<u32>(PROTOCOL_OPUS), enc.enc.protocol);
        EXPECT_EQ(116u, enc.enc.payloadType);
        EXPECT_EQ(127u, enc.enc.redPayloadType);
        EXPECT_EQ(1u, enc.enc.loopWord);
        EXPECT_EQ(5u, enc.enc.sampleRateIndex);
        EXPECT_EQ(48u, enc.enc.bitRate);
        EXPECT_EQ(1u, enc.enc.zovEveOn);
        EXPECT_EQ(0u, enc.enc.fecOn);
        EXPECT_EQ(0, memcmp(zovEve, enc.enc.zovEve, sizeof(zovEve)));
        const AudmAddDecoderMsg dec = Record<AudmAddDecoderMsg>(got[1]);
        EXPECT_EQ(0u, dec.siteIndex);
        EXPECT_EQ(116u, dec.dec.payloadType);
        EXPECT_EQ(1u, dec.dec.payloadMode);
        EXPECT_EQ(1u, dec.dec.zovEveOn);
        // The decoder record carries the same words as the encoder, but in its tail.
        EXPECT_EQ(0, memcmp(zovEve, dec.dec.tail, sizeof(zovEve)));
        // The first parameter gives the kind of loop: 2 for the local codec loop, 3 for the remote
        // one and 0 for off.
        EXPECT_EQ(2u, got[2].msg.sdwParam1);
        EXPECT_EQ(0u, got[3].msg.sdwParam1);
        EXPECT_EQ(0u, got[4].msg.sdwParam2);
        const u32 decInfo[2] = {0xAA000000u, 0};
        EXPECT_EQ(Bytes(decInfo), got[5].data);
        EXPECT_EQ(1u, got[5].msg.uwSubMsgID);
        const u32 encInfo[2] = {0xBB000000u, 0};
        EXPECT_EQ(Bytes(encInfo), got[6].data);
        // The stream number 0xAA000000 from the decoder's information, widened to 64 bits with its
        // sign: the top bit is set, so the upper half becomes all ones.
        EXPECT_EQ(0xFFFFFFFFAA000000ull, got[7].msg.sdwParam1);
        EXPECT_EQ(static_cast<u32>(LOOP_LOCAL_CODE), LoopStatusAnswer());

        // Stopping: the loop off, the stream disconnected.
        got = ThroughData(MSG_SET_AUDIO_LOOP, Loop(7, LOOP_NONE, PROTOCOL_OPUS));
        ASSERT_EQ(1u, OfId(got, MSG_SET_LOOP).size());
        EXPECT_EQ(0u, OfId(got, MSG_SET_LOOP)[0].msg.sdwParam1);
        EXPECT_EQ(7u, OfId(got, MSG_SET_LOOP)[0].msg.sdwParam2);
        ASSERT_EQ(1u, OfId(got, MSG_DEC_SITE_STREAM_INFO).size());
        // The sub id is 0 when the stream ends and 1 when it starts; the receiver tells the two
        // apart by this and not by the message id.
        EXPECT_EQ(0u, OfId(got, MSG_DEC_SITE_STREAM_INFO)[0].msg.uwSubMsgID);
        EXPECT_EQ(1u, OfId(got, MSG_DEV_STREAM_DISCONNECT).size());
        EXPECT_TRUE(OfId(got, MSG_ADD_ENCODER).empty());
        EXPECT_EQ(static_cast<u32>(LOOP_NONE), LoopStatusAnswer());
    });
}

TEST_F(ConfChannelTest, LoopTypesAndRefusals)
{
    InMaster([this](LogRecorder &log) {
        // A protocol without a local loop posts no add message.
        std::vector<Got> got = ThroughData(MSG_SET_AUDIO_LOOP, Loop(1, LOOP_LOCAL_CODE, PROTOCOL_G719));
        EXPECT_TRUE(OfId(got, MSG_ADD_ENCODER).empty());
        EXPECT_TRUE(OfId(got, MSG_SET_LOOP).empty());
        EXPECT_EQ(1u, log.Matching("Start Local Loop Fail!").size());
        EXPECT_EQ(1u, log.Matching("Msg[1811] Send Failed").size());
        // The type is recorded before the loop is started, so the status answers with the
        // requested type even after a failed start.
        EXPECT_EQ(static_cast<u32>(LOOP_LOCAL_CODE), LoopStatusAnswer());

        // AAC-LD keeps the given channel count and its fixed words.
        got = ThroughData(MSG_SET_AUDIO_LOOP, Loop(1, LOOP_LOCAL_CODE, PROTOCOL_AAC_LD, 2));
        ASSERT_EQ(1u, OfId(got, MSG_ADD_ENCODER).size());
        const AudmAddEncoderMsg aac = Record<AudmAddEncoderMsg>(OfId(got, MSG_ADD_ENCODER)[0]);
        // The channel count is taken from the request, while the rate of 64, the payload type 98
        // and the packet mode 3 are set by the loop itself.
        EXPECT_EQ(2u, aac.enc.channels);
        EXPECT_EQ(64u, aac.enc.bitRate);
        EXPECT_EQ(98u, aac.enc.payloadType);
        EXPECT_EQ(3u, aac.enc.aacLdPktMode);
        EXPECT_EQ(0u, aac.enc.zovEveOn);

        got = ThroughData(MSG_SET_AUDIO_LOOP, Loop(5, LOOP_REMOTE_CODE, PROTOCOL_OPUS));
        // The remote loop adds no encoder or decoder at site 0: the one message with kind 3 and
        // the given parameter 5 is all that goes out.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(MSG_SET_LOOP, got[0].msg.msgId);
        EXPECT_EQ(3u, got[0].msg.sdwParam1);
        EXPECT_EQ(5u, got[0].msg.sdwParam2);
        EXPECT_EQ(static_cast<u32>(LOOP_REMOTE_CODE), LoopStatusAnswer());

        // This type sends nothing to AUDCTRL, but the master records it, as the status answer
        // shows.
        EXPECT_TRUE(ThroughData(MSG_SET_AUDIO_LOOP, Loop(5, LOOP_LOCAL_DIRECT, PROTOCOL_OPUS)).empty());
        EXPECT_EQ(static_cast<u32>(LOOP_LOCAL_DIRECT), LoopStatusAnswer());
        EXPECT_TRUE(ThroughData(MSG_SET_AUDIO_LOOP, Loop(5, 9, PROTOCOL_OPUS)).empty());
        EXPECT_EQ(1u, log.Matching("Invalid Loop Type !!!").size());
        EXPECT_TRUE(ThroughData(MSG_SET_AUDIO_LOOP, Loop(5, LOOP_NONE, PROTOCOL_OPUS).substr(0, 12)).empty());
        EXPECT_EQ(1u, log.Matching("loopParaPtr is NULL").size());
        // Neither the unknown type 9 nor the request cut to 12 bytes changed the recorded type; it
        // is still the one set before them.
        EXPECT_EQ(static_cast<u32>(LOOP_LOCAL_DIRECT), LoopStatusAnswer());
    });
}

}  // namespace
